#include "platform/dos/boot.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/console_backend.h"
#include "platform/dos/command_line.h"
#include "platform/dos/console_host.h"
#include "platform/dos/exit_chain.h"
#include "platform/dos/framework.h"
#include "platform/dos/machine_wait.h"
#include "platform/dos/program_arguments.h"
#include "platform/dos/signals.h"
#include "platform/line/device_list.h"
#include "platform/line/host_serial_line.h"
#include "platform/line/loopback_plug.h"
#include "platform/line/no_line.h"
#include "platform/pc/pc_machine.h"
#include "platform/terminal/terminal_view.h"
#include "version.h"

namespace dos {

namespace {

constexpr int kCannotStart = 2;

// Everything the program stands on, alive for the whole run. It is given back by the exit
// chain, never by a destructor: the program ends through Halt, deep inside its own code.
struct Machine {
  std::unique_ptr<SignalPipe> signals;
  std::unique_ptr<pc::PcMachine> pc;
  std::unique_ptr<terminal::TerminalView> view;
  std::unique_ptr<MachineWait> wait;
  std::unique_ptr<ConsoleHost> console;
};

Machine* machine = nullptr;
ExitHandler saved_exit_handler = nullptr;

int RefuseStart(const std::string& sentence) {
  std::fprintf(stderr, "prostokat: %s\n", sentence.c_str());
  return kCannotStart;
}

// A line on the terminal the screen is drawn on would take the keys and scramble the screen.
bool IsOwnTerminal(const std::string& device) {
  struct stat line_status {};
  struct stat terminal_status {};
  if (stat(device.c_str(), &line_status) != 0 || !S_ISCHR(line_status.st_mode)) return false;
  const bool controlling_terminal =
      major(line_status.st_rdev) == 5 && minor(line_status.st_rdev) == 0;
  return controlling_terminal ||
         (fstat(STDIN_FILENO, &terminal_status) == 0 && S_ISCHR(terminal_status.st_mode) &&
          terminal_status.st_rdev == line_status.st_rdev);
}

platform::Result<std::unique_ptr<line::Line>> OpenLine(const LineChoice& choice) {
  using Opened = std::unique_ptr<line::Line>;
  switch (choice.kind) {
    case LineKind::kLoopback:
      return Opened(std::make_unique<line::LoopbackPlug>());
    case LineKind::kNone:
      return Opened(std::make_unique<line::NoLine>());
    case LineKind::kDevice: {
      if (IsOwnTerminal(choice.device)) {
        return platform::Refuse(
            choice.device +
            " is the terminal prostokat runs in; name the serial device to test instead.");
      }
      auto device = line::HostSerialLine::Open(choice.device);
      if (!device) return platform::Refuse(device.Why());
      return Opened(std::move(device).Value());
    }
  }
  return Opened(std::make_unique<line::NoLine>());
}

using ComLines = std::array<std::unique_ptr<line::Line>, pc::kComPorts>;

// Opens the lines the run can reach: every one named on the command line, and the program's
// own port even where it was left at its default.
platform::Result<ComLines> OpenLines(const PlatformOptions& options) {
  const int program_port = ComPortOfProgram(options.program_arguments);
  ComLines lines;
  for (int com = 1; com <= pc::kComPorts; ++com) {
    const LineChoice& choice = options.com[static_cast<std::size_t>(com - 1)];
    if (!choice.given && com != program_port) continue;
    auto opened = OpenLine(choice);
    if (!opened) return platform::Refuse(opened.Why());
    lines[static_cast<std::size_t>(com - 1)] = std::move(opened).Value();
  }
  return lines;
}

void ListDevices() {
  const auto devices = line::ListSerialDevices();
  if (devices.empty()) std::puts("No serial devices found.");
  for (const auto& device : devices) {
    std::printf("%s%s\n", device.path.c_str(), device.is_console ? "  (system console)" : "");
    for (const auto& alias : device.by_id) std::printf("    %s\n", alias.c_str());
  }
}

// The run-time's own exit handler, last in the chain: the serial devices get their settings
// back and are unlocked.
void RuntimeExitHandler() {
  ExitChainHead() = saved_exit_handler;
  if (machine != nullptr) machine->pc.reset();
}

void RuntimeStartUp() {
  saved_exit_handler = ExitChainHead();
  ExitChainHead() = RuntimeExitHandler;
}

void GiveTerminalBack() {
  if (machine != nullptr && machine->view) machine->view->Stop(machine->console->Screen());
}

}  // namespace

int Boot(int argc, char** argv, ProgramEntry entry) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const auto parsed = ParseCommandLine(arguments);
  if (!parsed) return RefuseStart(parsed.Why());
  const PlatformOptions& options = parsed.Value();
  if (options.help) return std::fputs(UsageText().c_str(), stdout), 0;
  if (options.version) return std::printf("prostokat %s\n", kVersion), 0;
  if (options.list) return ListDevices(), 0;

  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return RefuseStart(
        "standard input and output must be a terminal; run prostokat in a terminal.");
  }
  auto lines = OpenLines(options);
  if (!lines) return RefuseStart(lines.Why());

  // Waits are timed to the microsecond; the default slack of 50 us would add up over a pause
  // made of thousands of 1 ms waits.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

  auto signals = SignalPipe::Install();
  if (!signals) return RefuseStart(signals.Why());
  machine = new Machine;
  machine->signals = std::move(signals).Value();
  machine->pc = std::make_unique<pc::PcMachine>(std::move(lines).Value());
  auto view = terminal::TerminalView::Start(STDIN_FILENO, STDOUT_FILENO);
  if (!view) return RefuseStart(view.Why());
  machine->view = std::move(view).Value();
  machine->wait = std::make_unique<MachineWait>(*machine->pc, *machine->signals);
  machine->console = std::make_unique<ConsoleHost>(machine->wait->Get(), *machine->view);
  pc::UsePortIo(*machine->pc);
  platform::UseConsoleBackend(*machine->console);

  RuntimeStartUp();
  FrameworkDriversStartUp(GiveTerminalBack);
  SetProgramArguments(options.program_arguments);
  entry();
  Halt(0);
}

}  // namespace dos
