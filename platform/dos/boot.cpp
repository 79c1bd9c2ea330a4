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
#include "platform/dos/program_arguments.h"
#include "platform/dos/signals.h"
#include "platform/line/device_list.h"
#include "platform/line/host_serial_line.h"
#include "platform/line/loopback_plug.h"
#include "platform/line/no_line.h"
#include "platform/line/remote_line.h"
#include "platform/pc/pc_machine.h"
#include "platform/terminal/terminal_view.h"
#include "version.h"

namespace dos {

namespace {

constexpr int kCannotStart = 2;

// Everything the program stands on, alive for the whole run. It is given back by the exit
// chain, never by a destructor: the program ends through Halt, deep inside its own code.
struct Machine {
  SignalPipe signals;
  std::unique_ptr<pc::PcMachine> pc;
  std::unique_ptr<terminal::TerminalView> view;
  std::unique_ptr<ConsoleHost> console;
};

Machine* machine = nullptr;
ExitHandler saved_exit_handler = nullptr;

int Refuse(const std::string& sentence) {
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

std::unique_ptr<line::Line> OpenLine(const LineChoice& choice, std::string& error) {
  switch (choice.kind) {
    case LineKind::kLoopback:
      return std::make_unique<line::LoopbackPlug>();
    case LineKind::kNone:
      return std::make_unique<line::NoLine>();
    case LineKind::kDevice: {
      if (IsOwnTerminal(choice.device)) {
        error = choice.device +
                " is the terminal prostokat runs in; name the serial device to test instead.";
        return nullptr;
      }
      line::HostSerialLine::OpenFailure failure;
      auto device = line::HostSerialLine::Open(choice.device, failure);
      if (!device) error = failure.sentence;
      return device;
    }
    case LineKind::kRemote: {
      auto remote = line::RemoteLine::Open(choice.remote);
      if (!remote) {
        error = remote.Why();
        return nullptr;
      }
      return std::move(remote).Value();
    }
  }
  return nullptr;
}

// Opens the lines the run can reach: every one named on the command line, and the program's
// own port even where it was left at its default.
bool OpenLines(const PlatformOptions& options, std::array<std::unique_ptr<line::Line>, 4>& lines,
               std::string& error) {
  const int program_port = ComPortOfProgram(options.program_arguments);
  for (int com = 1; com <= 4; ++com) {
    const LineChoice& choice = options.com[static_cast<std::size_t>(com - 1)];
    if (!choice.given && com != program_port) continue;
    lines[static_cast<std::size_t>(com - 1)] = OpenLine(choice, error);
    if (!lines[static_cast<std::size_t>(com - 1)]) return false;
  }
  return true;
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
  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  if (!parsed.options) return Refuse(parsed.error);
  const PlatformOptions& options = *parsed.options;
  if (options.help) return std::fputs(UsageText().c_str(), stdout), 0;
  if (options.version) return std::printf("prostokat %s\n", kVersion), 0;
  if (options.list) return ListDevices(), 0;

  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return Refuse("standard input and output must be a terminal; run prostokat in a terminal.");
  }
  std::array<std::unique_ptr<line::Line>, 4> lines;
  std::string error;
  if (!OpenLines(options, lines, error)) return Refuse(error);

  // Waits are timed to the microsecond; the default slack of 50 us would add up over a pause
  // made of thousands of 1 ms waits.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

  machine = new Machine;
  machine->pc = std::make_unique<pc::PcMachine>(std::move(lines));
  machine->view = terminal::TerminalView::Start(STDIN_FILENO, STDOUT_FILENO, error);
  if (!machine->view) return Refuse(error);
  machine->console = std::make_unique<ConsoleHost>(*machine->pc, *machine->view, machine->signals);
  pc::UsePortIo(*machine->pc);
  platform::UseConsoleBackend(*machine->console);

  RuntimeStartUp();
  FrameworkDriversStartUp(GiveTerminalBack);
  SetProgramArguments(options.program_arguments);
  entry();
  Halt(0);
}

}  // namespace dos
