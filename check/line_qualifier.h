#pragma once
// One line under the whole check: the probe's passes (LineProber), then the tests that qualify
// the line beyond it, one after another in their order (rate, stream, wiring, break), while every
// other line of the thread goes through its own in the same wait. Each test is a few stages, each
// waiting for what the line brings or for a moment of its own: the qualifier is the line's intake
// for the tests, and a watched thing of the wait's with the next moment it wants attention, so
// the thread sleeps in its wait alone. The line's error counts are read when it is taken and once
// its tests are over; their change is the run's.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "check/check_options.h"
#include "check/line_prober.h"
#include "check/line_record.h"
#include "check/line_work.h"
#include "check/qualify/pacer.h"
#include "check/qualify/pattern.h"
#include "check/qualify/qualify_report.h"
#include "check/qualify/stream.h"
#include "platform/dos/start/command_line.h"
#include "platform/line/line.h"
#include "platform/wait/wait.h"
#include "platform/wait/watched.h"

namespace check {

// How a line's modem inputs and its break are waited for, by what kind of line it is.
struct SettleTimes {
  // How long the inputs are given to settle after a step where the line owes none: a device
  // asked with TIOCMGET cannot say when they move.
  waiting::Duration quiet;
  // The longest answers are waited for after the last that came, and a break to come back.
  waiting::Duration longest;
};

// A device's or the plug's inputs are there once the driver has them; a remote port's come in
// a notice after the server has looked, which a network and a busy server can hold up.
SettleTimes SettleTimesFor(const std::optional<line::NetworkTimes>& network);

// The line's settings as the platform's line layer takes them.
line::LineSettings SettingsOf(const qualify::LineFormat& format);

class LineQualifier final : public LineWork, public waiting::Watched, public waiting::Intake {
 public:
  // Sets the line to the asked speed and framing for the probe and the tests both, and reads
  // its error counts before anything is sent.
  LineQualifier(line::Line& line, const dos::LineChoice& choice, LineRecord& record,
                const CheckOptions& options, waiting::Wait& wait);
  ~LineQualifier() override;
  LineQualifier(const LineQualifier&) = delete;
  LineQualifier& operator=(const LineQualifier&) = delete;

  void StartPass() override { prober_.StartPass(); }
  void EndPass() override { prober_.EndPass(); }
  void AbandonPass() override { prober_.AbandonPass(); }
  void StartTests() override;
  bool TestsDone() const override { return stage_ == Stage::kDone; }
  void AbandonTests() override;
  // The probe's record, then every test's result and the change of the error counts, and the
  // ways they fail the line.
  void Finish() override;
  LineTally Tally() const override { return prober_.Tally(); }
  LineTally CutTally() override { return prober_.CutTally(); }

  // ---- The wait's side ----
  int WaitDescriptor() const override { return -1; }
  short WaitEvents() const override { return 0; }
  std::optional<waiting::TimePoint> NextWakeTime() const override;
  void Attend(short revents, waiting::TimePoint now) override;
  Readiness InputReadiness(waiting::TimePoint now) const override;
  void TakeInput(waiting::TimePoint now) override;

 private:
  enum class Stage {
    kWaiting,      // the probe's passes
    kRate,         // the burst's answers
    kStream,       // the pattern going out
    kStreamTail,   // its last characters coming back
    kWiringStep,   // an output set, its inputs settling
    kBreakOn,      // the break on the wire
    kBreakLooked,  // the break over, looked for
    kDone,
  };

  // The next of the tests asked, after `test`, begun at `now`; kDone after the last.
  void BeginAfter(std::optional<qualify::LineTest> test, waiting::TimePoint now);
  void Begin(qualify::LineTest test, waiting::TimePoint now);
  void BeginRate(waiting::TimePoint now);
  void EndRate();
  void BeginStream(waiting::TimePoint now);
  void SendStream(waiting::TimePoint now);
  void EndStream(waiting::TimePoint now);
  void BeginWiring(waiting::TimePoint now);
  void SetWiringStep(waiting::TimePoint now);
  void EndWiringStep(waiting::TimePoint now);
  void BeginBreak(waiting::TimePoint now);
  void EndBreak(waiting::TimePoint now);
  bool BreakCameBack();
  // What the line holds now, in reads of `span`s each with the time it came at: a byte the line
  // said when it would come (the loopback plug's) comes at that time, any other when read.
  template <typename Take>
  void ReadLine(waiting::TimePoint now, Take take);
  void Drain();
  void ApplyState();
  // `characters` on the wire at the asked speed and framing: a slow line's answers are that far
  // apart.
  waiting::Duration CharacterTimes(std::uint64_t characters) const;
  waiting::Duration AnswerGap() const;
  // The reason the break cannot be sent on this line, or nullopt when it can.
  std::optional<std::string> WhyNoBreak() const;

  line::Line& line_;
  dos::LineChoice choice_;
  LineRecord& record_;
  const CheckOptions& options_;
  waiting::Wait& wait_;
  LineProber prober_;
  SettleTimes settle_;
  line::PortState state_;
  std::vector<qualify::LineTest> tests_;
  line::LineErrorReading errors_before_;

  Stage stage_ = Stage::kWaiting;
  std::optional<qualify::LineTest> current_;
  std::optional<waiting::TimePoint> wake_;  // the stage's own next moment
  waiting::TimePoint last_take_{};
  waiting::TimePoint stage_began_{};
  std::optional<waiting::TimePoint> last_arrival_;  // in this stage

  // The rate's burst.
  std::uint64_t burst_ = 0;
  std::uint64_t answers_ = 0;
  std::vector<qualify::Arrival> arrivals_;
  // The stream.
  std::optional<qualify::PatternGenerator> generator_;
  std::optional<qualify::Pacer> pacer_;
  std::optional<qualify::PatternReceiver> receiver_;
  waiting::TimePoint stream_ends_{};
  // The wiring: the step under way, and what each step read.
  std::size_t step_ = 0;
  bool awaiting_notice_ = false;  // the line owed the step's inputs when it was set
  std::array<qualify::InputLevels, qualify::kWiringSteps> readings_{};
  // The break: the counts before it, and the null characters that came since it began.
  std::optional<line::LineErrorCounts> breaks_before_;
  std::uint64_t nulls_ = 0;

  qualify::QualifyRecord results_;
};

}  // namespace check
