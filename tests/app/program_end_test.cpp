// The whole end of a run on the emulated PC, in order: the driver's exit handler (its sixteen
// reads of the receive buffer and the vector given back), then the framework's, then the
// run-time's, after a normal end and after a run-time error alike. Both end the process, so each
// run is a death test, and the last handler tells on stderr what the bus saw.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/port_preview.h"
#include "app/program.h"
#include "platform/dos/exit_chain.h"
#include "platform/dos/framework.h"
#include "platform/dos/program_arguments.h"
#include "platform/pc/pc_machine.h"
#include "serial/serial_driver.h"
#include "tests/app/app_fixture.h"
#include "tests/serial/bus_tap.h"

namespace app_test {
namespace {

using serial_test::Access;

constexpr std::uint16_t kFrameworkMark = 1;
constexpr std::uint16_t kRuntimeMark = 2;
constexpr int kWriteFault = 101;  // "disk write error": the terminal no longer takes output
constexpr const char* kInOrder = "the end ran in order\n";

class ProgramEndOnTheMachine : public testing::Test {
 protected:
  ProgramEndOnTheMachine() : machine_({}), tap_(machine_) {}

  void SetUp() override {
    platform::UseConsoleBackend(console_);
    pc::UsePortIo(tap_);
    serial::ResetDriverStateForTesting();
    dos::ExitChainHead() = nullptr;
    dos::SetProgramArguments({});
    app::LastKey = 0;
    app::PreviewOn = false;
    unhooked_ = machine_.GetVector(0x0C);
  }

  // The start-ups in the machine's order: the run-time's, then the framework's driver layer;
  // the program's entry runs the serial driver's itself.
  void StartAndRunTheProgram() {
    dos::RuntimeStartUp([this] { ReportTheEnd(); });
    dos::FrameworkDriversStartUp([this] { tap_.Note(kFrameworkMark); });
    app::ProgramMain();
  }

  // From the last probe on, the bus must have seen the driver's handler and then the two
  // others, and nothing else.
  void ReportTheEnd() {
    tap_.Note(kRuntimeMark);
    const std::vector<Access>& log = tap_.Log();
    const auto last_probe = std::find(log.rbegin(), log.rend(), serial_test::Out(0x3F8, 0x55));
    if (last_probe == log.rend()) {
      std::fputs("no probe was sent\n", stderr);
      return;
    }
    const std::vector<Access> end(std::next(last_probe).base(), log.end());
    const std::vector<Access> expected = serial_test::Joined({
        {serial_test::Out(0x3F8, 0x55)},
        serial_test::Repeated(16, serial_test::In(0x3F8, 0x00)),
        {serial_test::SetVector(0x0C, unhooked_)},
        {serial_test::Mark(kFrameworkMark)},
        {serial_test::Mark(kRuntimeMark)},
    });
    const std::string seen = end == expected ? kInOrder : testing::PrintToString(end) + "\n";
    std::fputs(seen.c_str(), stderr);
  }

  WaitingConsole console_;
  pc::PcMachine machine_;  // nothing plugged in: the chain's order needs no line
  serial_test::BusTap tap_;
  pc::InterruptHandler unhooked_ = nullptr;
};

TEST_F(ProgramEndOnTheMachine, ANormalEndRunsTheDriversHandlerThenTheFrameworksThenTheRuntimes) {
  console_.Type("\x1b");
  EXPECT_EXIT(StartAndRunTheProgram(), testing::ExitedWithCode(0), kInOrder);
}

TEST_F(ProgramEndOnTheMachine, ARunTimeErrorRunsTheSameChainBeforeItIsReported) {
  // The terminal fails during the first probe's wait, as a write to a closed one would.
  console_.during_wait = [this] {
    if (console_.delays.back().milliseconds == 10) dos::RunError(kWriteFault);
  };
  EXPECT_EXIT(StartAndRunTheProgram(), testing::ExitedWithCode(kWriteFault),
              std::string(kInOrder) + "Runtime error 101\n");
}

}  // namespace
}  // namespace app_test
