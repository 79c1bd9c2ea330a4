#include "platform/dos/boot.h"

#include <sys/prctl.h>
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
#include "platform/dos/open_line.h"
#include "platform/dos/program_arguments.h"
#include "platform/dos/signals.h"
#include "platform/line/device_list.h"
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

// The one place that tells the user why the run cannot start.
int RefuseStart(const std::string& name, const std::string& sentence) {
  std::fprintf(stderr, "%s: %s\n", name.c_str(), sentence.c_str());
  return kCannotStart;
}

using ComLines = std::array<std::unique_ptr<line::Line>, pc::kComPorts>;

// Opens the lines the run can reach: every one named on the command line, and the program's
// own port even where it was left at its default.
platform::Result<ComLines> OpenLines(const PlatformOptions& options,
                                     const ProgramDescription& program) {
  const int program_port = program.com_port(options.program_arguments);
  ComLines lines;
  for (int com = 1; com <= pc::kComPorts; ++com) {
    const LineChoice& choice = options.com[static_cast<std::size_t>(com - 1)];
    if (!choice.given && com != program_port) continue;
    auto opened = OpenLine(choice, program.name);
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

// What the run-time gives back last of all: the serial devices get their settings back and are
// unlocked.
void GiveLinesBack() {
  if (machine != nullptr) machine->pc.reset();
}

void GiveTerminalBack() {
  if (machine != nullptr && machine->view) machine->view->Stop(machine->console->Screen());
}

}  // namespace

int Boot(int argc, char** argv, const ProgramDescription& program) {
  const std::string name(program.name);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const auto parsed = ParseCommandLine(arguments, name);
  if (!parsed) return RefuseStart(name, parsed.Why());
  const PlatformOptions& options = parsed.Value();
  if (options.help) return std::fputs(program.usage.c_str(), stdout), 0;
  if (options.version) return std::printf("%s %s\n", name.c_str(), kVersion), 0;
  if (options.list) return ListDevices(), 0;
  if (options.check) {
    if (program.line_check == nullptr) {
      return RefuseStart(name, "unknown option --check; see " + name + " --help.");
    }
    const platform::Result<int> checked = program.line_check(options, program.name);
    return checked ? checked.Value() : RefuseStart(name, checked.Why());
  }

  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return RefuseStart(
        name, "standard input and output must be a terminal; run " + name + " in a terminal.");
  }
  auto lines = OpenLines(options, program);
  if (!lines) return RefuseStart(name, lines.Why());

  // Waits are timed to the microsecond; the default slack of 50 us would add up over a pause
  // made of thousands of 1 ms waits.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

  auto signals = SignalPipe::Install();
  if (!signals) return RefuseStart(name, signals.Why());
  machine = new Machine;
  machine->signals = std::move(signals).Value();
  machine->pc = std::make_unique<pc::PcMachine>(std::move(lines).Value());
  auto view = terminal::TerminalView::Start(STDIN_FILENO, STDOUT_FILENO, name);
  if (!view) return RefuseStart(name, view.Why());
  machine->view = std::move(view).Value();
  machine->wait = std::make_unique<MachineWait>(*machine->pc, *machine->signals);
  machine->console = std::make_unique<ConsoleHost>(machine->wait->Get(), *machine->view);
  pc::UsePortIo(*machine->pc);
  platform::UseConsoleBackend(*machine->console);

  RuntimeStartUp(GiveLinesBack);
  FrameworkDriversStartUp(GiveTerminalBack);
  SetProgramArguments(options.program_arguments);
  program.entry();
  Halt(0);
}

}  // namespace dos
