#include "check/outcome.h"

#include <algorithm>

namespace check {

ExitCode OutcomeOf(std::span<const LineRecord> records) {
  // A fault the line found fails it whatever its verdicts: a line that ran at another speed
  // than asked, or was silent for a reason of its own, has not passed; nor has one that failed
  // a test beyond the probe. A line not probed is judged by its tests alone.
  const bool all_sending = std::ranges::all_of(records, [](const LineRecord& record) {
    return (!record.probed || record.verdicts.AllSending()) && record.faults.empty() &&
           record.failures.empty();
  });
  return all_sending && !records.empty() ? kAllSending : kNotAllSending;
}

}  // namespace check
