#include "tests/support/tmux_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "tests/support/child_process.h"
#include "tests/support/poll_until.h"

namespace testing_support {

namespace {
std::atomic<int> session_counter{0};
// A command that has closed its output and still runs is a fault of the test's machine.
constexpr auto kCommandPatience = std::chrono::seconds(30);
}  // namespace

std::string RunCommand(const std::string& command) {
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed: " + command);
  std::string text;
  {
    ChildProcess shell({.argv = {"/bin/sh", "-c", command},
                        .environment = EnvironmentWith({}),
                        .input = STDIN_FILENO,
                        .output = output[1],
                        .error = STDERR_FILENO,
                        .own_session = false});
    close(output[1]);
    std::array<char, 4096> buffer;
    for (;;) {
      const ssize_t count = read(output[0], buffer.data(), buffer.size());
      if (count > 0) {
        text.append(buffer.data(), static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        break;
      }
    }
    close(output[0]);
    shell.WaitOrKill(kCommandPatience);
  }
  return text;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

TmuxSession::TmuxSession(const std::string& command, int columns, int rows)
    : socket_("prostokat-test-" + std::to_string(getpid()) + "-" +
              std::to_string(session_counter++)) {
  // The pane stays after the command ends, so its exit status can be read.
  Tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
       " -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 -e TERM=tmux-256color " + ShellQuote(command) +
       " \\; set-option -g remain-on-exit on \\; set-option -g status off");
}

TmuxSession::~TmuxSession() { Tmux("kill-server 2>/dev/null"); }

std::string TmuxSession::Tmux(const std::string& arguments) const {
  return RunCommand("tmux -L " + socket_ + " " + arguments);
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::string words;
  for (const auto& key : keys) words.append(" ").append(ShellQuote(key));
  Tmux("send-keys -t 0" + words);
}

void TmuxSession::SendLiteral(const std::string& text) {
  // "--" ends tmux's options, so a text such as "-255" is sent, not read as a flag.
  Tmux("send-keys -t 0 -l -- " + ShellQuote(text));
}

void TmuxSession::SendBytes(const std::string& bytes) {
  std::string hex;
  char word[8];
  for (const unsigned char byte : bytes) {
    std::snprintf(word, sizeof word, " 0x%02x", byte);
    hex += word;
  }
  Tmux("send-keys -t 0 -H" + hex);
}

ScreenCapture TmuxSession::Capture() const {
  return ScreenCapture::Parse(Tmux("capture-pane -p -e -N -t 0"));
}

ScreenCapture TmuxSession::CaptureWithHistory() const {
  return ScreenCapture::Parse(Tmux("capture-pane -p -e -N -S - -t 0"));
}

bool TmuxSession::CursorVisible() const {
  return Tmux("display-message -p -t 0 '#{cursor_flag}'").starts_with("1");
}

bool TmuxSession::AlternateScreen() const {
  return Tmux("display-message -p -t 0 '#{alternate_on}'").starts_with("1");
}

std::string TmuxSession::PaneTty() const {
  std::string tty = Tmux("display-message -p -t 0 '#{pane_tty}'");
  while (!tty.empty() && tty.back() == '\n') tty.pop_back();
  return tty;
}

std::optional<ScreenCapture> TmuxSession::WaitFor(
    const std::function<bool(const ScreenCapture&)>& ready,
    std::chrono::milliseconds timeout) const {
  std::optional<ScreenCapture> capture;
  const bool shown = PollUntil(
      [&] {
        capture = Capture();
        return ready(*capture);
      },
      timeout, std::chrono::milliseconds(20));
  if (!shown) return std::nullopt;
  return capture;
}

bool TmuxSession::WaitForText(const std::string& utf8, std::chrono::milliseconds timeout) const {
  return WaitFor([&](const ScreenCapture& capture) { return capture.Contains(utf8); }, timeout)
      .has_value();
}

void TmuxSession::Resize(int columns, int rows) {
  Tmux("resize-window -t 0 -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

int TmuxSession::PanePid() const {
  // A leading zero reads an empty answer (a pane already gone) as no process.
  return std::stoi(std::string("0").append(Tmux("display-message -p -t 0 '#{pane_pid}'")));
}

bool TmuxSession::PaneDead() const {
  return Tmux("display-message -p -t 0 '#{pane_dead}'").starts_with("1");
}

bool TmuxSession::WaitForExit(std::chrono::milliseconds timeout) const {
  return PollUntil([&] { return PaneDead(); }, timeout, std::chrono::milliseconds(20));
}

}  // namespace testing_support
