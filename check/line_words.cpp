#include "check/line_words.h"

#include "platform/text/printable.h"

namespace check {

std::string LineTitle(std::string_view name, int com) {
  const std::string shown = text::Printable(name);
  if (com == 0) return shown;
  return shown + " (COM" + std::to_string(com) + ")";
}

std::string VerdictHistoryText(const VerdictTally& verdicts) {
  if (!verdicts.First()) return "none: no pass was made";
  std::string text = std::string(VerdictName(*verdicts.First())) + " from pass 1";
  if (const auto change = verdicts.FirstChange()) {
    return text + ", " + std::string(VerdictName(change->to)) + " from pass " +
           std::to_string(change->pass);
  }
  return text + ", unchanged";
}

std::string RoundTripFigures(const RoundTrips& trips) {
  return "median " + Milliseconds(*trips.Quantile(0.5), 3) + " ms, p99 " +
         Milliseconds(*trips.Quantile(0.99), 3) + " ms, max " + Milliseconds(*trips.Max(), 3) +
         " ms";
}

}  // namespace check
