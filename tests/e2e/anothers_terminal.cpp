#include "tests/e2e/anothers_terminal.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace e2e_test {

namespace {
std::filesystem::path ProcessEntry(int pid) {
  return std::filesystem::path("/proc") / std::to_string(pid);
}
}  // namespace

std::string TerminalOf(int pid) {
  std::error_code error;
  return std::filesystem::read_symlink(ProcessEntry(pid) / "fd" / "0", error).string();
}

AnothersTerminal::AnothersTerminal() : window_("exec sleep 120") {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!Ready()) {
    if (std::chrono::steady_clock::now() > give_up) {
      path_.clear();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The pane's command has become sleep (it is no longer tmux's child on its way there) and has
// its tty.
bool AnothersTerminal::Ready() {
  pid_ = window_.PanePid();
  if (pid_ <= 0) return false;
  std::string command;
  std::ifstream(ProcessEntry(pid_) / "comm") >> command;
  path_ = TerminalOf(pid_);
  return command == "sleep" && path_.starts_with("/dev/pts/");
}

}  // namespace e2e_test
