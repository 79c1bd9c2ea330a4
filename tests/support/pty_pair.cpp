#include "tests/support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testing_support {

namespace {

using std::chrono::steady_clock;

constexpr unsigned short kColumns = 80;
constexpr unsigned short kRows = 25;
constexpr int kNoLimit = -1;

std::runtime_error Failure(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

int MillisecondsLeft(std::optional<steady_clock::time_point> deadline) {
  if (!deadline) return kNoLimit;
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(*deadline - steady_clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool Passed(std::optional<steady_clock::time_point> deadline) {
  return deadline && steady_clock::now() >= *deadline;
}

}  // namespace

PtyPair::PtyPair(Kind kind) {
  termios raw{};
  cfmakeraw(&raw);
  cfsetspeed(&raw, B1200);
  const winsize size{kRows, kColumns, 0, 0};
  std::array<char, 128> name{};
  const bool raw_kind = kind == Kind::kRaw;
  if (openpty(&master_, &slave_, name.data(), raw_kind ? &raw : nullptr,
              raw_kind ? nullptr : &size) != 0) {
    throw Failure("openpty");
  }
  slave_path_ = name.data();
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
  HangUp();
  LetGo();
}

void PtyPair::WriteToFarEnd(std::string_view bytes, std::chrono::milliseconds timeout) const {
  if (!WriteAll(master_, bytes, steady_clock::now() + timeout)) {
    throw std::runtime_error("the far end of " + slave_path_ + " could not put " +
                             std::to_string(bytes.size()) + " bytes on the line within " +
                             std::to_string(timeout.count()) +
                             " ms: nobody reads the device, or the far end is hung up");
  }
}

void PtyPair::WriteToFarEnd(const std::vector<std::uint8_t>& bytes) const {
  WriteToFarEnd({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::vector<std::uint8_t> PtyPair::ReadAtFarEnd(std::size_t count,
                                                std::chrono::milliseconds timeout) const {
  const auto deadline = steady_clock::now() + timeout;
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 256> chunk{};
  while (bytes.size() < count) {
    pollfd readable{master_, POLLIN, 0};
    if (poll(&readable, 1, MillisecondsLeft(deadline)) <= 0) break;
    const ssize_t got = read(master_, chunk.data(), std::min(chunk.size(), count - bytes.size()));
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  }
  return bytes;
}

void PtyPair::HangUp() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

void PtyPair::LetGo() {
  if (slave_ >= 0) close(slave_);
  slave_ = -1;
}

bool WriteAll(int fd, std::string_view bytes,
              std::optional<std::chrono::steady_clock::time_point> deadline, int stop) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (Passed(deadline)) return false;
    // Full: whoever reads the other side is busy. Sleep until there is room.
    std::array<pollfd, 2> fds{{{fd, POLLOUT, 0}, {stop, POLLIN, 0}}};
    poll(fds.data(), fds.size(), MillisecondsLeft(deadline));  // a negative fd is skipped
    if (fds[1].revents != 0) return false;
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
  }
  return true;
}

}  // namespace testing_support
