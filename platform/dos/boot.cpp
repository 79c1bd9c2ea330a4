#include "platform/dos/boot.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/console_backend.h"
#include "platform/dos/command_line.h"
#include "platform/dos/console_host.h"
#include "platform/dos/exit_chain.h"
#include "platform/dos/framework.h"
#include "platform/dos/printable.h"
#include "platform/dos/program_arguments.h"
#include "platform/dos/signals.h"
#include "platform/line/device_list.h"
#include "platform/line/host_serial_line.h"
#include "platform/line/loopback_plug.h"
#include "platform/line/no_line.h"
#include "platform/line/open_failure.h"
#include "platform/line/saved_tty.h"
#include "platform/pc/pc_machine.h"
#include "platform/terminal/terminal_type.h"
#include "platform/terminal/terminal_view.h"
#include "version.h"

namespace dos {

namespace {

constexpr int kCannotStart = 2;

// Everything the program stands on, alive for the whole run. Once the program is entered it is
// given back by the exit chain, never by a destructor: the program ends through Halt, deep
// inside its own code. Until then a refused start destroys it, which gives back what it took:
// the members go in reverse order, the terminal first, then the lines, the signals last.
struct Machine {
  SignalPipe signals;  // first: an ending signal during the start waits for the first wait
  std::unique_ptr<pc::PcMachine> pc;
  std::unique_ptr<terminal::TerminalView> view;
  std::optional<line::SavedTty> terminal_at_crash;
  std::unique_ptr<ConsoleHost> console;
};

Machine* machine = nullptr;
ExitHandler saved_exit_handler = nullptr;

int Refuse(const std::string& sentence) {
  std::fprintf(stderr, "prostokat: %s\n", Printable(sentence).c_str());
  return kCannotStart;
}

std::unique_ptr<line::Line> OpenLine(const LineChoice& choice, std::string& error) {
  switch (choice.kind) {
    case LineKind::kLoopback:
      return std::make_unique<line::LoopbackPlug>();
    case LineKind::kNone:
      return std::make_unique<line::NoLine>();
    case LineKind::kDevice: {
      line::HostSerialLine::OpenFailure failure;
      auto device = line::HostSerialLine::Open(choice.device, failure);
      if (!device) error = failure.sentence;
      return device;
    }
  }
  return nullptr;
}

// The lines the run can reach: every one named on the command line, and the program's own
// port even where it was left at its default.
bool RunReaches(const PlatformOptions& options, int com) {
  return options.com[static_cast<std::size_t>(com - 1)].given ||
         com == ComPortOfProgram(options.program_arguments);
}

// Two ports on one device would each take it for themselves; the second would be refused as
// if another program had it.
platform::Status CheckDistinctDevices(const PlatformOptions& options) {
  for (int first = 1; first <= 4; ++first) {
    for (int second = first + 1; second <= 4; ++second) {
      const LineChoice& a = options.com[static_cast<std::size_t>(first - 1)];
      const LineChoice& b = options.com[static_cast<std::size_t>(second - 1)];
      if (a.kind != LineKind::kDevice || b.kind != LineKind::kDevice ||
          !RunReaches(options, first) || !RunReaches(options, second) ||
          !line::NameSameDevice(a.device, b.device)) {
        continue;
      }
      const std::string names = a.device == b.device ? a.device : a.device + " and " + b.device;
      return platform::Refuse("COM" + std::to_string(first) + " and COM" + std::to_string(second) +
                              " name the same device (" + names +
                              "); give each port a device of its own.");
    }
  }
  return platform::Done{};
}

bool OpenLines(const PlatformOptions& options, std::array<std::unique_ptr<line::Line>, 4>& lines,
               std::string& error) {
  for (int com = 1; com <= 4; ++com) {
    if (!RunReaches(options, com)) continue;
    lines[static_cast<std::size_t>(com - 1)] =
        OpenLine(options.com[static_cast<std::size_t>(com - 1)], error);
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
  if (machine == nullptr || !machine->view) return;
  machine->view->Stop(machine->console->Screen());
  machine->terminal_at_crash.reset();  // given back: a crash from here on must not undo again
}

// From here on a crash gives the terminal back as well as the lines.
void ListTerminalForCrash(Machine& starting) {
  const auto undo = starting.view->UndoAtCrash();
  if (undo.modes) starting.terminal_at_crash.emplace(undo.fd, *undo.modes, undo.text);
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
  // Everything that can be refused without taking anything is asked first.
  if (const auto type = terminal::CheckTerminalType(STDOUT_FILENO); !type) {
    return Refuse(type.Why());
  }
  if (const auto distinct = CheckDistinctDevices(options); !distinct) {
    return Refuse(distinct.Why());
  }

  // Waits are timed to the microsecond; the default slack of 50 us would add up over a pause
  // made of thousands of 1 ms waits.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

  auto starting = std::make_unique<Machine>();
  std::array<std::unique_ptr<line::Line>, 4> lines;
  std::string error;
  if (!OpenLines(options, lines, error)) return Refuse(error);
  starting->pc = std::make_unique<pc::PcMachine>(std::move(lines));
  starting->view = terminal::TerminalView::Start(STDIN_FILENO, STDOUT_FILENO, error);
  if (!starting->view) return Refuse(error);
  ListTerminalForCrash(*starting);
  starting->console =
      std::make_unique<ConsoleHost>(*starting->pc, *starting->view, starting->signals);
  machine = starting.release();
  pc::UsePortIo(*machine->pc);
  platform::UseConsoleBackend(*machine->console);

  RuntimeStartUp();
  FrameworkDriversStartUp(GiveTerminalBack);
  SetProgramArguments(options.program_arguments);
  entry();
  Halt(0);
}

}  // namespace dos
