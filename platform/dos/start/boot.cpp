#include "platform/dos/start/boot.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/console_backend.h"
#include "platform/dos/console_host.h"
#include "platform/dos/exit_chain.h"
#include "platform/dos/framework.h"
#include "platform/dos/program_arguments.h"
#include "platform/dos/start/command_line.h"
#include "platform/dos/start/line_notes.h"
#include "platform/dos/start/open_line.h"
#include "platform/dos/start/signals.h"
#include "platform/dos/start/standard_streams.h"
#include "platform/line/device_json.h"
#include "platform/line/device_list.h"
#include "platform/line/device_table.h"
#include "platform/line/open_failure.h"
#include "platform/line/remote_failure.h"
#include "platform/line/saved_tty.h"
#include "platform/pc/pc_machine.h"
#include "platform/terminal/own_terminal.h"
#include "platform/terminal/terminal_type.h"
#include "platform/terminal/terminal_view.h"
#include "platform/text/printable.h"
#include "platform/wait/wait.h"
#include "version.h"

namespace dos {

namespace {

constexpr int kCannotStart = 2;

// A line as the run has it, by the name the user gave it, for the notes at the end.
struct NamedLine {
  std::string name;
  const line::Line* line;
};

// Everything a program stands on, alive for the whole run. Once the run is under way it is given
// back by the exit chain, never by a destructor: the screen program ends through Halt, deep
// inside its own code. Until then a refused start destroys it, which gives back what it took:
// the members go in reverse order, the terminal first, then the lines, the signals last.
struct Machine {
  std::string program_name;
  std::unique_ptr<SignalPipe> signals;  // first: an ending signal in the start waits for the wait
  std::unique_ptr<waiting::Wait> wait;  // the start's remote lines connect in it
  std::vector<std::unique_ptr<line::Line>> lines;  // held here until the PC takes them, if any
  std::unique_ptr<pc::PcMachine> pc;
  std::vector<NamedLine> named_lines;
  std::unique_ptr<terminal::TerminalView> view;
  std::optional<line::SavedTty> terminal_at_crash;
  std::unique_ptr<ConsoleHost> console;
};

Machine* machine = nullptr;

// The one place that tells the user why the run cannot start, and where the refusal becomes a
// sentence that calls the program by its name. What the sentence names came from the user or the
// system and may hold control characters; they are shown, not obeyed.
int RefuseStart(std::string_view name, const platform::Refusal& refusal) {
  const std::string sentence = platform::Sentence(refusal, name);
  std::fprintf(stderr, "%s: %s\n", std::string(name).c_str(), text::Printable(sentence).c_str());
  return kCannotStart;
}

// What sysfs and /proc name (a USB adapter's descriptors, a process's command) was written by
// whoever made the adapter or started the process; it is shown, not obeyed: the table and the
// paths have their controls written out, and JSON escapes them itself.
void ListDevices(ListForm form) {
  const std::vector<line::SerialDevice> devices = line::ListSerialDevices();
  switch (form) {
    case ListForm::kTable:
      std::fputs(text::PrintableLines(line::DeviceTable(devices)).c_str(), stdout);
      return;
    case ListForm::kJson:
      std::fputs(line::DeviceJsonLines(devices).c_str(), stdout);
      return;
    case ListForm::kPaths:
      std::fputs(text::PrintableLines(line::FreeDevicePaths(devices)).c_str(), stdout);
      return;
  }
}

// The exit code of an informational option, which answers and takes nothing; nullopt when none
// was given.
std::optional<int> Inform(const PlatformOptions& options, std::string_view name,
                          const std::string& usage) {
  if (options.help) return std::fputs(usage.c_str(), stdout), 0;
  if (options.version) return std::printf("%s %s\n", std::string(name).c_str(), kVersion), 0;
  if (options.list) return ListDevices(options.list_form), 0;
  return std::nullopt;
}

void TellLineFaults(const Machine& ending) {
  for (const NamedLine& named : ending.named_lines) {
    const std::vector<line::LineFault> faults = named.line->Faults();
    std::fputs(LineFaultNotes(ending.program_name, named.name, faults).c_str(), stderr);
  }
  std::fflush(stderr);
}

// What the run-time gives back last of all: the serial devices get their settings back and are
// unlocked.
void GiveLinesBack() {
  if (machine == nullptr) return;
  TellLineFaults(*machine);
  machine->named_lines.clear();
  machine->pc.reset();
  machine->lines.clear();
}

void GiveTerminalBack() {
  if (machine == nullptr || !machine->view) return;
  machine->wait->BeforeEverySleep({});  // the terminal shows nothing more
  machine->view->Stop(machine->console->Screen());
  machine->terminal_at_crash.reset();  // given back: a crash from here on must not undo again
}

// From here on a crash gives the terminal back as well as the lines.
void ListTerminalForCrash(Machine& starting) {
  const auto undo = starting.view->UndoAtCrash();
  if (undo.modes) starting.terminal_at_crash.emplace(undo.fd, *undo.modes, undo.text);
}

// The start's steps that take something, alike for every program: the timer's slack, the signal
// pipe (a signal from here on waits for the wait) and the wait, then `choices` opened. The lines
// are held in `starting`, named as the user named them.
platform::Status TakeLines(Machine& starting, std::span<const LineChoice> choices,
                           SignalPipe::BrokenPipe broken_pipe) {
  // Waits are timed to the microsecond; the default slack of 50 us would add up over a pause
  // made of thousands of 1 ms waits, and show in every pass of the check.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  auto signals = SignalPipe::Install(broken_pipe);
  if (!signals) return signals.Refused();
  starting.signals = std::move(signals).Value();
  starting.wait = std::make_unique<waiting::Wait>();
  auto lines = OpenLines(choices, *starting.wait);
  if (!lines) return lines.Refused();
  starting.lines = std::move(lines).Value();
  for (std::size_t i = 0; i < choices.size(); ++i) {
    starting.named_lines.push_back({LineName(choices[i]), starting.lines[i].get()});
  }
  return platform::Done{};
}

// ---- The screen program ----

// The lines the run can reach: every one named on the command line, and the program's own
// port even where it was left at its default.
bool RunReaches(const PlatformOptions& options, const ProgramDescription& program, int com) {
  return options.com[static_cast<std::size_t>(com - 1)].given ||
         com == program.com_port(options.program_arguments);
}

// Two ports on one device would each take it for themselves; the second would be refused as
// if another program had it.
platform::Status CheckDistinctDevices(const PlatformOptions& options,
                                      const ProgramDescription& program) {
  for (int first = 1; first <= pc::kComPorts; ++first) {
    for (int second = first + 1; second <= pc::kComPorts; ++second) {
      const LineChoice& a = options.com[static_cast<std::size_t>(first - 1)];
      const LineChoice& b = options.com[static_cast<std::size_t>(second - 1)];
      if (a.kind != LineKind::kDevice || b.kind != LineKind::kDevice ||
          !RunReaches(options, program, first) || !RunReaches(options, program, second) ||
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

// Everything that can be refused without taking anything.
platform::Status CheckBeforeTaking(const PlatformOptions& options,
                                   const ProgramDescription& program) {
  if (const auto own = terminal::CheckOwnTerminal(STDIN_FILENO, STDOUT_FILENO, program.name);
      !own) {
    // From the background, a refusal on the terminal would stop where it means to end.
    signal(SIGTTOU, SIG_IGN);
    return own;
  }
  if (const auto type = terminal::CheckTerminalType(STDOUT_FILENO); !type) return type;
  return CheckDistinctDevices(options, program);
}

// The PC with the lines the run reaches plugged in, each into its own port.
std::unique_ptr<pc::PcMachine> PlugIn(const PlatformOptions& options,
                                      const ProgramDescription& program,
                                      std::vector<std::unique_ptr<line::Line>>& lines) {
  std::array<std::unique_ptr<line::Line>, pc::kComPorts> ports;
  std::size_t next = 0;
  for (int com = 1; com <= pc::kComPorts; ++com) {
    if (RunReaches(options, program, com))
      ports[static_cast<std::size_t>(com - 1)] = std::move(lines[next++]);
  }
  lines.clear();
  return std::make_unique<pc::PcMachine>(std::move(ports));
}

}  // namespace

int Boot(std::span<const std::string> arguments, const ProgramDescription& program) {
  HoldStandardStreams();
  const auto parsed = ParseCommandLine(arguments);
  if (!parsed) return RefuseStart(program.name, parsed.Refused());
  const PlatformOptions& options = parsed.Value();
  if (const auto informed = Inform(options, program.name, program.usage)) return *informed;
  if (auto checked = CheckBeforeTaking(options, program); !checked) {
    return RefuseStart(program.name, checked.Refused());
  }

  auto starting = std::make_unique<Machine>();
  starting->program_name = std::string(program.name);
  std::vector<LineChoice> choices;
  for (int com = 1; com <= pc::kComPorts; ++com) {
    if (RunReaches(options, program, com))
      choices.push_back(options.com[static_cast<std::size_t>(com - 1)]);
  }
  if (auto taken = TakeLines(*starting, choices, SignalPipe::BrokenPipe::kIgnore); !taken) {
    return RefuseStart(program.name, taken.Refused());
  }
  starting->pc = PlugIn(options, program, starting->lines);
  auto view =
      terminal::TerminalView::Start(STDIN_FILENO, STDOUT_FILENO, program.name, *starting->wait);
  if (!view) return RefuseStart(program.name, view.Refused());
  starting->view = std::move(view).Value();
  ListTerminalForCrash(*starting);
  waiting::Wait& wait = *starting->wait;
  wait.OnEndRequest(EndOnSignal);
  terminal::TerminalView& shown = *starting->view;
  AnswerSignals(*starting->signals, wait,
                {[&shown] { shown.Resize(); }, [&shown] { shown.TakeBack(); }});
  starting->pc->RunUnder(wait);
  starting->console = std::make_unique<ConsoleHost>(wait, *starting->view);
  machine = starting.release();
  pc::UsePortIo(*machine->pc);
  platform::UseConsoleBackend(*machine->console);

  RuntimeStartUp(GiveLinesBack);
  FrameworkDriversStartUp(GiveTerminalBack);
  SetProgramArguments(options.program_arguments);
  program.entry();
  Halt(0);
}

int Boot(std::span<const std::string> arguments, const LineProgramDescription& program) {
  const StartedWithout closed = HoldStandardStreams();
  const auto parsed = ParseCommandLine(arguments, ProgramOptions::kOwn);
  if (!parsed) return RefuseStart(program.name, parsed.Refused());
  const PlatformOptions& options = parsed.Value();
  if (const auto informed = Inform(options, program.name, program.usage)) return *informed;
  const auto choices = program.program.Prepare(options, closed);
  if (!choices) return RefuseStart(program.name, choices.Refused());

  auto running = std::make_unique<Machine>();
  running->program_name = std::string(program.name);
  // SIGPIPE is a request to end like every other signal whose default action ends a process: a
  // run with nobody left to read its report ends its passes, and the report's failed write says
  // why.
  if (auto taken = TakeLines(*running, choices.Value(), SignalPipe::BrokenPipe::kEndRequest);
      !taken) {
    return RefuseStart(program.name, taken.Refused());
  }
  // A request to end ends the passes, and the report still follows.
  AnswerSignals(*running->signals, *running->wait);
  machine = running.get();
  RuntimeStartUp(GiveLinesBack);
  const auto code = program.program.Run(running->lines, *running->wait);
  RunExitChain();
  machine = nullptr;
  if (!code) return RefuseStart(program.name, code.Refused());
  return code.Value();
}

}  // namespace dos
