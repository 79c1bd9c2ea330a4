#include "check/interval_report.h"

#include "check/json_report.h"
#include "check/line_words.h"
#include "check/qualify/qualify_report.h"
#include "check/summary_text.h"
#include "check/text_report.h"
#include "platform/text/json_string.h"

namespace check {

namespace {

using probe::Verdict;

std::string Count(std::uint64_t count) { return std::to_string(count); }

}  // namespace

std::string IntervalJson(const LineRecord& line, const LineInterval& interval) {
  const VerdictCounts& verdicts = interval.verdicts;
  std::string object = "{\"line\":" + text::JsonString(line.name);
  object += ",\"com\":" + (line.com == 0 ? std::string("null") : Count(line.com));
  object += ",\"interval\":true";
  object += ",\"from_pass\":" + Count(interval.from_pass);
  object += ",\"to_pass\":" + Count(interval.to_pass);
  object += ",\"passes\":" + Count(verdicts.Total());
  object += ",\"sending\":" + Count(verdicts.Of(Verdict::kSending));
  object += ",\"short\":" + Count(verdicts.Of(Verdict::kShort));
  object += ",\"failure\":" + Count(verdicts.Of(Verdict::kFailure));
  object += ",\"answers\":" + Count(interval.round_trips.Count());
  object += ",\"lost\":" + Count(interval.lost);
  object += ",\"round_trip_ms\":" + RoundTripJson(interval.round_trips);
  if (interval.line_errors) {
    object += ",\"line_errors\":" + qualify::LineErrorsJson(*interval.line_errors);
  } else {
    object +=
        ",\"line_errors\":null,\"line_errors_why\":" + text::JsonString(interval.line_errors_why);
  }
  return object + "}\n";
}

std::string IntervalText(const LineRecord& line, const LineInterval& interval) {
  const VerdictCounts& verdicts = interval.verdicts;
  // What was settled at the end of a run ended just after a cut falls after its last pass.
  const std::string passes =
      interval.to_pass < interval.from_pass
          ? "after pass " + Count(interval.to_pass)
          : "passes " + Count(interval.from_pass) + "-" + Count(interval.to_pass);
  std::string text = "interval " + LineTitle(line.name, line.com) + " " + passes + ": Sending " +
                     Count(verdicts.Of(Verdict::kSending)) + ", Short " +
                     Count(verdicts.Of(Verdict::kShort)) + ", Failure " +
                     Count(verdicts.Of(Verdict::kFailure)) + "; round trip " +
                     RoundTripText(interval.round_trips);
  if (interval.lost != 0) text += ", " + Count(interval.lost) + " lost";
  text += "; line errors ";
  text += interval.line_errors ? qualify::LineErrorsText(*interval.line_errors)
                               : "not counted (" + std::string(interval.line_errors_why) + ")";
  return text + "\n";
}

}  // namespace check
