#include "bench/pty_pair.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace bench {
namespace {

constexpr unsigned short kColumns = 80;
constexpr unsigned short kRows = 25;

void CloseOnExec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

std::runtime_error Failure(const char* what) {
  return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

PtyPair::PtyPair(Kind kind) {
  termios raw{};
  cfmakeraw(&raw);
  if (openpty(&master_, &slave_, nullptr, kind == Kind::kSerial ? &raw : nullptr, nullptr) != 0) {
    throw Failure("openpty");
  }
  CloseOnExec(master_);
  CloseOnExec(slave_);
  const winsize size{kRows, kColumns, 0, 0};
  std::array<char, 128> name{};
  const char* failed = nullptr;
  if (kind == Kind::kTerminal && ioctl(master_, TIOCSWINSZ, &size) != 0) failed = "TIOCSWINSZ";
  if (failed == nullptr && ttyname_r(slave_, name.data(), name.size()) != 0) failed = "ttyname_r";
  if (failed != nullptr) {
    const std::runtime_error error = Failure(failed);
    close(master_);
    close(slave_);
    throw error;
  }
  slave_path_ = name.data();
}

PtyPair::~PtyPair() {
  close(master_);
  close(slave_);
}

}  // namespace bench
