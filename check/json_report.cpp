#include "check/json_report.h"

#include <optional>

#include "check/explanation.h"
#include "check/modem_manager_note.h"
#include "platform/line/remote_failure.h"
#include "platform/text/json_string.h"

namespace check {

namespace {

using probe::Verdict;
using text::JsonString;

std::string Null() { return "null"; }
std::string Bool(bool value) { return value ? "true" : "false"; }

std::string VerdictValue(std::optional<Verdict> verdict) {
  if (!verdict) return Null();
  switch (*verdict) {
    case Verdict::kSending:
      return "\"sending\"";
    case Verdict::kShort:
      return "\"short\"";
    case Verdict::kFailure:
      return "\"failure\"";
  }
  return Null();
}

std::string ModemValue(const std::optional<line::ModemStatus>& modem) {
  if (!modem) return Null();
  return "{\"cts\":" + Bool(modem->cts) + ",\"dsr\":" + Bool(modem->dsr) +
         ",\"dcd\":" + Bool(modem->carrier) + ",\"ri\":" + Bool(modem->ring) + "}";
}

// Each fault as its kind and its sentence; a speed the server set with both speeds.
std::string FaultsValue(const std::vector<line::LineFault>& faults) {
  std::string array = "[";
  for (const line::LineFault& fault : faults) {
    if (array.size() > 1) array += ",";
    array += "{\"kind\":" + JsonString(line::LineFaultName(fault.kind));
    if (fault.kind == line::LineFault::Kind::kOtherSpeed) {
      array += ",\"asked_speed\":" + std::to_string(fault.asked_speed) +
               ",\"server_speed\":" + std::to_string(fault.server_speed);
    }
    array += ",\"text\":" + JsonString(line::LineFaultSentence(fault)) + "}";
  }
  return array + "]";
}

std::string FailuresValue(const std::vector<std::string>& failures) {
  std::string array = "[";
  for (const std::string& failure : failures) {
    if (array.size() > 1) array += ",";
    array += JsonString(failure);
  }
  return array + "]";
}

std::string Field(const char* name, const std::string& value) {
  return std::string(",\"") + name + "\":" + value;
}

std::string LineObject(const LineRecord& record, bool interrupted) {
  const VerdictTally& verdicts = record.verdicts;
  const auto change = verdicts.FirstChange();
  const auto why = Explanation(record);
  std::string object = "{\"line\":" + JsonString(record.name);
  object += Field("com", record.com == 0 ? Null() : std::to_string(record.com));
  object += Field("passes", std::to_string(verdicts.Passes()));
  object += Field("interrupted", Bool(interrupted));
  object += Field("sending", std::to_string(verdicts.Of(Verdict::kSending)));
  object += Field("short", std::to_string(verdicts.Of(Verdict::kShort)));
  object += Field("failure", std::to_string(verdicts.Of(Verdict::kFailure)));
  object += Field("first_verdict", VerdictValue(verdicts.First()));
  object += Field("changed_at_pass", change ? std::to_string(change->pass) : Null());
  object += Field("changed_to", VerdictValue(change ? std::optional(change->to) : std::nullopt));
  object += Field("answers", std::to_string(record.round_trips.Count()));
  object += Field("lost", std::to_string(record.lost));
  object += Field("round_trip_ms", RoundTripJson(record.round_trips));
  object += Field("modem", ModemValue(record.modem));
  object += Field("faults", FaultsValue(record.faults));
  object += Field("explanation", why ? JsonString(*why) : Null());
  const auto note = ModemManagerNote(record);
  object += Field("note", note ? JsonString(*note) : Null());
  object += qualify::QualifyJsonFields(record.qualify);
  object += Field("failures", FailuresValue(record.failures));
  return object + "}\n";
}

}  // namespace

std::string RoundTripJson(const RoundTrips& trips) {
  if (trips.Count() == 0) return Null();
  return "{\"median\":" + Milliseconds(*trips.Quantile(0.5), 3) +
         ",\"p99\":" + Milliseconds(*trips.Quantile(0.99), 3) +
         ",\"max\":" + Milliseconds(*trips.Max(), 3) + "}";
}

std::string JsonReport(std::span<const LineRecord> records, bool interrupted) {
  std::string report;
  for (const LineRecord& record : records) report += LineObject(record, interrupted);
  return report;
}

}  // namespace check
