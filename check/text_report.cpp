#include "check/text_report.h"

#include "check/explanation.h"
#include "check/line_words.h"
#include "check/modem_manager_note.h"
#include "platform/line/remote_failure.h"

namespace check {

namespace {

using probe::Verdict;

std::string OnOff(bool on) { return on ? "on" : "off"; }

std::string PassesText(const VerdictTally& verdicts, bool interrupted) {
  return std::to_string(verdicts.Passes()) + (interrupted ? " (interrupted)" : "") + ": Sending " +
         std::to_string(verdicts.Of(Verdict::kSending)) + ", Short " +
         std::to_string(verdicts.Of(Verdict::kShort)) + ", Failure " +
         std::to_string(verdicts.Of(Verdict::kFailure));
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
  return RoundTripFigures(trips) + " (" + answers + ")";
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
    report += LineTitle(record.name, record.com) + "\n";
    report += Row("passes", PassesText(record.verdicts, interrupted));
    report += Row("verdict", VerdictHistoryText(record.verdicts));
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
