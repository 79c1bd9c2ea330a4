#pragma once
// One line under the check's probe: the screen program's pass without its screen. At the start
// of a pass the count of what came back is reset and 0x55 is written; whatever the wait takes in
// from the line until the pass's end counts for it; at the end the screen program's own
// judgement gives the verdict. Every byte that comes back is timed against the probe it answers.
//
// A line is taken no faster than it could carry bytes at its speed and framing, as the screen
// program's UART takes its own: a far end that floods (a network far faster than any serial line)
// leaves the rest in the line, so it costs what a busy serial line costs and no other line of the
// run loses its pace. The machine's wait watches the line, and the prober is what takes the line's
// input there: while its pace allows nothing the wait leaves the line's input unwatched, and
// wakes for it once a few bytes' time has passed.

#include <array>
#include <cstdint>

#include "check/line_record.h"
#include "check/line_work.h"
#include "check/probe_answers.h"
#include "platform/line/line.h"
#include "platform/pc/receive_pace.h"
#include "platform/wait/wait.h"
#include "platform/wait/watched.h"

namespace check {

class LineProber final : public LineWork, public waiting::Intake {
 public:
  // Sets the line as the screen program's driver sets its port, DTR and RTS up, at `settings`
  // (the screen program's 9600 8N1 unless the check was asked for others), and has `wait`
  // watch it, with the prober taking its input, for as long as the prober lives. Every time is
  // read from the wait's clock.
  LineProber(line::Line& line, LineRecord& record, waiting::Wait& wait,
             const line::LineSettings& settings = {});
  ~LineProber() override;
  LineProber(const LineProber&) = delete;
  LineProber& operator=(const LineProber&) = delete;

  void StartPass() override;
  // The verdict on what came in since the start, to the record. The wait has taken in what
  // arrived up to its deadline: input its poll saw, and what a timed line had due by then.
  void EndPass() override;
  // The pass under way gets no verdict, and neither its probe nor an answer to it counts.
  void AbandonPass() override;
  // What is still waiting for its answer is settled; then the modem inputs as the line reports
  // them now, what it found wrong over the run and, over a network, its times.
  void Finish() override;
  LineTally Tally() const override;
  LineTally CutTally() override;

  Readiness InputReadiness(waiting::TimePoint now) const override;
  void TakeInput(waiting::TimePoint now) override;

 private:
  // As a 16550 with its FIFO: 16 bytes banked after a quiet spell, asked for 4 at a time.
  static constexpr std::size_t kPaceBank = 16;
  static constexpr std::size_t kHandOver = 4;

  line::Line& line_;
  waiting::Wait& wait_;
  waiting::Clock clock_;
  LineRecord& record_;
  ProbeAnswers answers_{record_};
  std::uint64_t received_ = 0;  // in this pass
  std::uint8_t first_byte_ = 0;
  pc::ReceivePace pace_;
  bool line_may_hold_more_ = false;  // the last take got all it asked for
  std::array<std::uint8_t, kPaceBank> buffer_{};
};

}  // namespace check
