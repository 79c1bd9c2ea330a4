#include "check/line_qualifier.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "check/qualify/rate.h"
#include "check/qualify/wiring.h"

namespace check {

namespace {

using qualify::LineTest;
using waiting::Duration;
using waiting::TimePoint;
using namespace std::chrono_literals;

// The break as long as a person would hold it, and far longer than any character: a receiver
// cannot take it for anything else.
constexpr auto kBreakLength = 250ms;
// The stream is sent and taken a few characters at a time, as a UART's FIFO fills and empties:
// a wake-up for every character of a fast line would cost the thread more than the line.
constexpr auto kStreamTick = 2ms;
// A burst's answers are over once none came for this long (and two characters' time) after the
// last, or past the settle time after the burst; or after this long in all (or twice the
// burst's time on the wire), whatever the line still brings.
constexpr auto kRateGap = 300ms;
constexpr auto kRateLongest = 3s;

constexpr std::uint8_t kBurstCharacter = 0x55;

// A line that owes its inputs after a change stops owing them once they are shown, or once it
// has given the far end its own time to show them; this is only for a far end that never
// answers at all.
constexpr auto kOwedInputsLongest = 10s;

std::string Sentence(const char* reason) {
  std::string sentence = reason != nullptr ? reason : "the line counts no errors";
  if (!sentence.empty() && sentence.front() >= 'a' && sentence.front() <= 'z') {
    sentence.front() = static_cast<char>(sentence.front() - 'a' + 'A');
  }
  if (!sentence.empty() && sentence.back() != '.') sentence += '.';
  return sentence;
}

qualify::LineErrorCounts CountsOf(const line::LineErrorCounts& counts) {
  return {counts.frame, counts.parity, counts.overrun, counts.buffer_overrun, counts.brk};
}

qualify::InputLevels LevelsOf(const line::ModemStatus& status) {
  return {.cts = status.cts, .dsr = status.dsr, .dcd = status.carrier, .ri = status.ring};
}

line::Parity ParityOf(qualify::Parity parity) {
  switch (parity) {
    case qualify::Parity::kNone:
      return line::Parity::kNone;
    case qualify::Parity::kOdd:
      return line::Parity::kOdd;
    case qualify::Parity::kEven:
      return line::Parity::kEven;
    case qualify::Parity::kMark:
      return line::Parity::kMark;
    case qualify::Parity::kSpace:
      return line::Parity::kSpace;
  }
  return line::Parity::kNone;
}

bool IsRawTcp(const dos::LineChoice& choice) {
  return choice.kind == dos::LineKind::kRemote &&
         choice.remote.protocol == line::RemoteName::Protocol::kRawTcp;
}

// The result slot of `test` is filled.
bool Reported(const qualify::QualifyRecord& record, LineTest test) {
  switch (test) {
    case LineTest::kProbe:
      return true;
    case LineTest::kRate:
      return record.rate.has_value();
    case LineTest::kStream:
      return record.stream.has_value();
    case LineTest::kWiring:
      return record.wiring.has_value();
    case LineTest::kBreak:
      return record.brk.has_value();
  }
  return true;
}

void ReportNotRun(qualify::QualifyRecord& record, LineTest test, const std::string& why) {
  const qualify::NotRun not_run{why};
  switch (test) {
    case LineTest::kProbe:
      break;
    case LineTest::kRate:
      record.rate = not_run;
      break;
    case LineTest::kStream:
      record.stream = not_run;
      break;
    case LineTest::kWiring:
      record.wiring = not_run;
      break;
    case LineTest::kBreak:
      record.brk = not_run;
      break;
  }
}

}  // namespace

SettleTimes SettleTimesFor(const std::optional<line::NetworkTimes>& network) {
  if (!network) return {.quiet = 50ms, .longest = 200ms};
  // A server looks at its port every so often (pyserial every 10 ms, ser2net at once) and tells
  // what it saw over the network; a busy one is given a good second.
  const Duration trip = network->round_trip.value_or(network->connect_time);
  return {.quiet = 50ms, .longest = std::max<Duration>(1s, 10 * trip)};
}

line::LineSettings SettingsOf(const qualify::LineFormat& format) {
  return {.bits_per_second = format.bits_per_second,
          .data_bits = format.data_bits,
          .parity = ParityOf(format.parity),
          .stop_bits = format.stop_bits};
}

LineQualifier::LineQualifier(line::Line& line, const dos::LineChoice& choice, LineRecord& record,
                             const CheckOptions& options, waiting::Wait& wait)
    : line_(line),
      choice_(choice),
      record_(record),
      options_(options),
      wait_(wait),
      prober_(line, record, wait, SettingsOf(options.qualify.format)),
      settle_(SettleTimesFor(line.Network())),
      state_{.settings = SettingsOf(options.qualify.format),
             .modem_control = line::ModemControl{.dtr = true, .rts = true}},
      tests_(options.qualify.tests.InOrder()),
      errors_before_(line.ReadLineErrors()) {
  record_.probed = options.qualify.tests.Has(LineTest::kProbe);
}

LineQualifier::~LineQualifier() { wait_.Unwatch(*this); }

void LineQualifier::StartTests() {
  wait_.Watch(*this);
  wait_.Watch(line_, this);
  BeginAfter(std::nullopt, wait_.Now());
}

void LineQualifier::AbandonTests() {
  if (stage_ == Stage::kDone || stage_ == Stage::kWaiting) return;
  // The line is left as the probe leaves it.
  state_.break_on = false;
  state_.modem_control = line::ModemControl{.dtr = true, .rts = true};
  ApplyState();
  stage_ = Stage::kDone;
  wake_.reset();
}

void LineQualifier::Finish() {
  prober_.Finish();
  // A test the end cut off has not qualified the line.
  std::vector<std::string> cut_off;
  for (const LineTest test : tests_) {
    if (Reported(results_, test)) continue;
    ReportNotRun(results_, test, "The check was ended before this test was over.");
    cut_off.push_back("The check was ended before the " + std::string(qualify::LineTestName(test)) +
                      " test was over.");
  }
  const line::LineErrorReading after = line_.ReadLineErrors();
  if (errors_before_.counts && after.counts) {
    results_.line_errors =
        qualify::CountsBetween(CountsOf(*errors_before_.counts), CountsOf(*after.counts));
  } else {
    results_.line_errors = qualify::NotRun{Sentence(after.counts ? errors_before_.why : after.why)};
  }
  record_.qualify = results_;
  record_.failures = qualify::QualifyFailures(results_, options_.qualify.expected_wiring);
  record_.failures.insert(record_.failures.end(), cut_off.begin(), cut_off.end());
}

std::optional<TimePoint> LineQualifier::NextWakeTime() const { return wake_; }

void LineQualifier::Attend(short /*revents*/, TimePoint now) {
  if (!wake_ || now < *wake_) return;
  switch (stage_) {
    case Stage::kRate:
      EndRate();
      BeginAfter(LineTest::kRate, now);
      break;
    case Stage::kStream:
      SendStream(now);
      break;
    case Stage::kStreamTail:
      EndStream(now);
      break;
    case Stage::kWiringStep:
      EndWiringStep(now);
      break;
    case Stage::kBreakOn:
      state_.break_on = false;
      ApplyState();
      stage_ = Stage::kBreakLooked;
      wake_ = now + settle_.longest;
      break;
    case Stage::kBreakLooked:
      EndBreak(now);
      break;
    case Stage::kWaiting:
    case Stage::kDone:
      wake_.reset();
      break;
  }
}

waiting::Intake::Readiness LineQualifier::InputReadiness(TimePoint now) const {
  if (stage_ == Stage::kStream || stage_ == Stage::kStreamTail) {
    const TimePoint from = last_take_ + kStreamTick;
    return {.now = now >= from, .from = from};
  }
  return {};
}

void LineQualifier::TakeInput(TimePoint now) {
  last_take_ = now;
  switch (stage_) {
    case Stage::kRate:
      ReadLine(now, [this](std::span<const std::uint8_t> bytes, TimePoint at) {
        arrivals_.push_back({.at = at, .characters = bytes.size()});
        answers_ += bytes.size();
        last_arrival_ = at;
      });
      if (answers_ >= burst_) {
        EndRate();
        BeginAfter(LineTest::kRate, now);
      } else if (last_arrival_) {
        wake_ =
            std::min(*last_arrival_ + AnswerGap(),
                     stage_began_ + std::max<Duration>(kRateLongest, 2 * CharacterTimes(burst_)));
      }
      break;
    case Stage::kStream:
    case Stage::kStreamTail:
      ReadLine(now, [this](std::span<const std::uint8_t> bytes, TimePoint at) {
        receiver_->Take(bytes, at);
        answers_ += bytes.size();
        last_arrival_ = at;
      });
      if (stage_ == Stage::kStreamTail) {
        if (answers_ >= pacer_->SentCount()) {
          EndStream(now);
        } else if (last_arrival_) {
          wake_ = std::max(*wake_, *last_arrival_ + settle_.longest + CharacterTimes(2));
        }
      }
      break;
    case Stage::kWiringStep:
      Drain();
      // A remote port's inputs are there once its notice behind the change has come.
      if (awaiting_notice_ && !line_.ModemStatusOwed()) EndWiringStep(now);
      break;
    case Stage::kBreakOn:
    case Stage::kBreakLooked:
      ReadLine(now, [this](std::span<const std::uint8_t> bytes, TimePoint) {
        nulls_ += static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), 0));
      });
      if (stage_ == Stage::kBreakLooked && BreakCameBack()) EndBreak(now);
      break;
    case Stage::kWaiting:
    case Stage::kDone:
      Drain();
      break;
  }
}

void LineQualifier::BeginAfter(std::optional<LineTest> test, TimePoint now) {
  auto next = tests_.begin();
  if (test) next = std::find(tests_.begin(), tests_.end(), *test) + 1;
  for (; next != tests_.end(); ++next) {
    if (*next == LineTest::kProbe) continue;
    Begin(*next, now);
    return;
  }
  stage_ = Stage::kDone;
  wake_.reset();
}

void LineQualifier::Begin(LineTest test, TimePoint now) {
  stage_began_ = now;
  last_arrival_.reset();
  answers_ = 0;
  Drain();
  switch (test) {
    case LineTest::kRate:
      return BeginRate(now);
    case LineTest::kStream:
      return BeginStream(now);
    case LineTest::kWiring:
      return BeginWiring(now);
    case LineTest::kBreak:
      return BeginBreak(now);
    case LineTest::kProbe:
      return BeginAfter(test, now);
  }
}

// The burst goes out at once, so that the wire alone paces what comes back.
void LineQualifier::BeginRate(TimePoint now) {
  const qualify::LineFormat& format = options_.qualify.format;
  burst_ = qualify::RateBurstCharacters(format);
  arrivals_.clear();
  const auto character =
      static_cast<std::uint8_t>(kBurstCharacter & ((1u << format.data_bits) - 1));
  for (std::uint64_t i = 0; i < burst_; ++i) line_.Send(character);
  stage_ = Stage::kRate;
  wake_ = now + AnswerGap() + settle_.longest;
}

void LineQualifier::EndRate() {
  results_.rate = qualify::MeasureRate(options_.qualify.format, arrivals_);
}

void LineQualifier::BeginStream(TimePoint now) {
  const qualify::QualifyOptions& asked = options_.qualify;
  generator_.emplace(asked.pattern, asked.format.data_bits);
  pacer_.emplace(asked.format, now);
  receiver_.emplace(asked.pattern, asked.format.data_bits);
  stream_ends_ = now + std::chrono::duration_cast<Duration>(options_.stream_length);
  stage_ = Stage::kStream;
  SendStream(now);
}

// What the pace has due by now, and never beyond the stream's end.
void LineQualifier::SendStream(TimePoint now) {
  const std::uint64_t due = pacer_->Due(std::min(now, stream_ends_));
  for (std::uint64_t i = 0; i < due; ++i) line_.Send(generator_->Next());
  pacer_->Sent(due);
  if (now >= stream_ends_) {
    stage_ = Stage::kStreamTail;
    wake_ = now + settle_.longest + CharacterTimes(2);
    return;
  }
  wake_ = std::min(stream_ends_, std::max(pacer_->NextDue(), now + kStreamTick));
}

void LineQualifier::EndStream(TimePoint now) {
  results_.stream = receiver_->Result(pacer_->SentCount());
  BeginAfter(LineTest::kStream, now);
}

std::optional<std::string> LineQualifier::WhyNoBreak() const {
  if (choice_.kind == dos::LineKind::kNone) return "No line is connected.";
  if (IsRawTcp(choice_)) return "A raw TCP port carries no break.";
  return std::nullopt;
}

void LineQualifier::BeginWiring(TimePoint now) {
  step_ = 0;
  SetWiringStep(now);
}

// A device's or the plug's inputs are read once the step has settled; a remote port's once the
// notice that shows them after the change has come, or the line has given up waiting for it.
void LineQualifier::SetWiringStep(TimePoint now) {
  const qualify::WiringStep& step = qualify::WiringPlan()[step_];
  state_.modem_control = line::ModemControl{.dtr = step.dtr, .rts = step.rts};
  ApplyState();
  stage_ = Stage::kWiringStep;
  awaiting_notice_ = line_.ModemStatusOwed();
  wake_ = now + (awaiting_notice_ ? kOwedInputsLongest : settle_.quiet);
}

void LineQualifier::EndWiringStep(TimePoint now) {
  const auto inputs = line_.ReadModemStatus();
  if (!inputs) {
    results_.wiring = qualify::NotRun{
        line_.ModemStatusOwed()
            ? std::string("The far end did not show its modem inputs after the outputs changed.")
            : Sentence(line_.NoModemStatusWhy())};
    // The outputs go back up as the probe had them.
    state_.modem_control = line::ModemControl{.dtr = true, .rts = true};
    ApplyState();
    return BeginAfter(LineTest::kWiring, now);
  }
  readings_[step_] = LevelsOf(*inputs);
  if (++step_ < qualify::kWiringSteps) return SetWiringStep(now);
  results_.wiring = qualify::DecideWiring(readings_);
  BeginAfter(LineTest::kWiring, now);
}

void LineQualifier::BeginBreak(TimePoint now) {
  if (auto why = WhyNoBreak()) {
    results_.brk = qualify::NotRun{std::move(*why)};
    return BeginAfter(LineTest::kBreak, now);
  }
  breaks_before_ = line_.ReadLineErrors().counts;
  nulls_ = 0;
  state_.break_on = true;
  ApplyState();
  stage_ = Stage::kBreakOn;
  wake_ = now + kBreakLength;
}

// Nothing else is sent while the break is looked for, so a null character that comes is the
// break as a receiver without PARMRK hands it over.
bool LineQualifier::BreakCameBack() {
  qualify::BreakEvidence evidence;
  evidence.marked_nulls = nulls_;
  const auto counts = line_.ReadLineErrors().counts;
  if (breaks_before_ && counts) evidence.breaks_counted = counts->brk - breaks_before_->brk;
  return qualify::BreakSeen(evidence);
}

void LineQualifier::EndBreak(TimePoint now) {
  results_.brk = qualify::BreakResult{.sent = true, .seen = BreakCameBack()};
  BeginAfter(LineTest::kBreak, now);
}

template <typename Take>
void LineQualifier::ReadLine(TimePoint now, Take take) {
  std::array<std::uint8_t, 512> buffer;
  for (;;) {
    if (const auto due = line_.InputDueTime()) {
      if (*due > now || line_.Receive(std::span(buffer).first(1)) == 0) return;
      take(std::span<const std::uint8_t>(buffer.data(), 1), *due);
      continue;
    }
    const std::size_t count = line_.Receive(buffer);
    if (count == 0) return;
    take(std::span<const std::uint8_t>(buffer.data(), count), now);
    if (count < buffer.size()) return;
  }
}

// What the probe or the test before left in the line is no part of the next.
void LineQualifier::Drain() {
  ReadLine(wait_.Now(), [](std::span<const std::uint8_t>, TimePoint) {});
}

void LineQualifier::ApplyState() { line_.Apply(state_); }

Duration LineQualifier::CharacterTimes(std::uint64_t characters) const {
  return static_cast<Duration::rep>(characters) * line::CharacterTime(state_.settings);
}

Duration LineQualifier::AnswerGap() const { return kRateGap + CharacterTimes(2); }

}  // namespace check
