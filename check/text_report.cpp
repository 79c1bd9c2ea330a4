#include "check/text_report.h"

#include "check/explanation.h"
#include "check/modem_manager_note.h"
#include "platform/line/remote_failure.h"
#include "platform/text/printable.h"

namespace check {

namespace {

using probe::Verdict;

std::string OnOff(bool on) { return on ? "on" : "off"; }

// The name as the user gave it, which may hold controls: shown, not obeyed.
std::string Header(const LineRecord& record) {
  const std::string name = text::Printable(record.name);
  if (record.com == 0) return name;
  return name + " (COM" + std::to_string(record.com) + ")";
}

std::string PassesText(const VerdictTally& verdicts, bool interrupted) {
  return std::to_string(verdicts.Passes()) + (interrupted ? " (interrupted)" : "") + ": Sending " +
         std::to_string(verdicts.Of(Verdict::kSending)) + ", Short " +
         std::to_string(verdicts.Of(Verdict::kShort)) + ", Failure " +
         std::to_string(verdicts.Of(Verdict::kFailure));
}

std::string VerdictText(const VerdictTally& verdicts) {
  if (!verdicts.First()) return "none: no pass was made";
  std::string text = std::string(VerdictName(*verdicts.First())) + " from pass 1";
  if (const auto change = verdicts.FirstChange()) {
    return text + ", " + std::string(VerdictName(change->to)) + " from pass " +
           std::to_string(change->pass);
  }
  return text + ", unchanged";
}

std::string Counted(std::uint64_t count, const char* one, const char* more) {
  return std::to_string(count) + " " + (count == 1 ? one : more);
}

std::string RoundTripText(const LineRecord& record) {
  const RoundTrips& trips = record.round_trips;
  const std::string lost = std::to_string(record.lost) + " lost";
  if (trips.Count() == 0) return record.lost == 0 ? "no answers" : "no answers (" + lost + ")";
  std::string answers = Counted(trips.Count(), "answer", "answers");
  if (record.lost != 0) answers += ", " + lost;
  return "median " + Milliseconds(*trips.Quantile(0.5), 3) + " ms, p99 " +
         Milliseconds(*trips.Quantile(0.99), 3) + " ms, max " + Milliseconds(*trips.Max(), 3) +
         " ms (" + answers + ")";
}

std::string Row(const char* label, const std::string& text) {
  std::string row = "  ";
  row += label;
  row.resize(14, ' ');
  return row + text + "\n";
}

}  // namespace

std::string ModemText(const std::optional<line::ModemStatus>& modem) {
  if (!modem) return "not reported";
  return "CTS " + OnOff(modem->cts) + ", DSR " + OnOff(modem->dsr) + ", DCD " +
         OnOff(modem->carrier) + ", RI " + OnOff(modem->ring);
}

std::string TextReport(std::span<const LineRecord> records, bool interrupted) {
  std::string report;
  for (const LineRecord& record : records) {
    if (!report.empty()) report += "\n";
    report += Header(record) + "\n";
    report += Row("passes", PassesText(record.verdicts, interrupted));
    report += Row("verdict", VerdictText(record.verdicts));
    report += Row("round trip", RoundTripText(record));
    report += Row("modem", ModemText(record.modem));
    for (const line::LineFault& fault : record.faults) {
      report += Row("fault", line::LineFaultSentence(fault));
    }
    if (const auto why = Explanation(record)) report += Row("why", *why);
    if (const auto note = ModemManagerNote(record)) report += Row("note", *note);
    for (const qualify::TextRow& row : qualify::QualifyTextRows(record.qualify)) {
      report += Row(row.label.c_str(), row.text);
    }
    for (const std::string& failure : record.failures) report += Row("fails", failure);
  }
  return report;
}

}  // namespace check
