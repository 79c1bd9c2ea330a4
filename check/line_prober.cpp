#include "check/line_prober.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <span>

namespace check {

LineProber::LineProber(line::Line& line, LineRecord& record, waiting::Wait& wait,
                       const line::LineSettings& settings)
    : line_(line),
      wait_(wait),
      clock_(wait.TheClock()),
      record_(record),
      pace_(line::CharacterTime(settings), kPaceBank) {
  line_.Apply(
      {.settings = settings, .modem_control = line::ModemControl{.dtr = true, .rts = true}});
  wait_.Watch(line_, this);
  record_.interval.line_errors = line_.ReadLineErrors();
}

LineProber::~LineProber() { wait_.Unwatch(line_); }

void LineProber::StartPass() {
  received_ = 0;
  first_byte_ = 0;
  const waiting::TimePoint sent = clock_.Now();
  line_.Send(probe::kProbeByte);
  answers_.Sent(sent);
}

void LineProber::EndPass() {
  // The screen program's count is a 16-bit word; any number of bytes above zero reads the same.
  const auto count = static_cast<std::int16_t>(
      std::min<std::uint64_t>(received_, std::numeric_limits<std::int16_t>::max()));
  const probe::Verdict verdict = probe::JudgeLine(count, first_byte_);
  record_.verdicts.Add(verdict);
  if (record_.timeline) record_.timeline->Add(verdict);
  answers_.PassEnded(verdict == probe::Verdict::kShort);
}

void LineProber::AbandonPass() { answers_.PassAbandoned(); }

void LineProber::Finish() {
  answers_.Finish(clock_.Now());
  record_.modem = line_.ReadModemStatus();
  record_.faults = line_.Faults();
  record_.network = line_.Network();
  record_.line_errors = line_.ReadLineErrors();
}

LineTally LineProber::Tally() const { return {.verdicts = record_.verdicts, .cut = nullptr}; }

LineTally LineProber::CutTally() {
  LineInterval interval = CutInterval(record_, line_.ReadLineErrors());
  auto cut = std::make_shared<const LineCut>(LineCut{std::move(interval), record_});
  return {.verdicts = record_.verdicts, .cut = std::move(cut)};
}

// Asked for a few bytes at a time, as a UART's FIFO hands them over; woken for once its pace
// allows them only where the last take left some in the line.
waiting::Intake::Readiness LineProber::InputReadiness(waiting::TimePoint now) const {
  const auto from = pace_.TimeAllowing(kHandOver, now);
  return {.now = !from, .from = line_may_hold_more_ ? from : std::nullopt};
}

void LineProber::TakeInput(waiting::TimePoint now) {
  // A line that said when its input would be there (the loopback plug's byte coming off the
  // wire) had it there at that moment, however late the wait woke for it.
  const auto due = line_.InputDueTime();
  const waiting::TimePoint arrival = due && *due <= now ? *due : now;
  const std::size_t wanted = std::min(pace_.Allowed(now), buffer_.size());
  if (wanted == 0) {
    line_may_hold_more_ = true;  // not asked: it may well hold more
    return;
  }
  const std::size_t count = line_.Receive(std::span(buffer_).first(wanted));
  pace_.Take(count, now);
  line_may_hold_more_ = count == wanted;
  if (count == 0) return;
  if (received_ == 0) first_byte_ = buffer_[0];
  received_ += count;
  answers_.Arrived(arrival, count);
}

}  // namespace check
