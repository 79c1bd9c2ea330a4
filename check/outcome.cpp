#include "check/outcome.h"

#include <algorithm>

namespace check {

ExitCode OutcomeOf(std::span<const LineRecord> records) {
  const bool all_sending = std::ranges::all_of(
      records, [](const LineRecord& record) { return record.verdicts.AllSending(); });
  return all_sending && !records.empty() ? kAllSending : kNotAllSending;
}

}  // namespace check
