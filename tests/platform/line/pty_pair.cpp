#include "tests/platform/line/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <array>
#include <stdexcept>

namespace line_test {

namespace {

using std::chrono::steady_clock;

int MillisecondsLeft(steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool WaitReadable(int fd, steady_clock::time_point deadline) {
  pollfd watch{fd, POLLIN, 0};
  return poll(&watch, 1, MillisecondsLeft(deadline)) > 0;
}

}  // namespace

PtyPair::PtyPair() {
  std::array<char, 128> name{};
  if (openpty(&master_, &slave_, name.data(), nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  slave_path_ = name.data();
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void PtyPair::WriteToFarEnd(const std::vector<std::uint8_t>& bytes) {
  if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("write to the pty master failed");
  }
}

std::vector<std::uint8_t> PtyPair::ReadAtFarEnd(std::size_t count) {
  const auto deadline = steady_clock::now() + kPatience;
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 256> chunk{};
  while (bytes.size() < count && WaitReadable(master_, deadline)) {
    const ssize_t got = read(master_, chunk.data(), std::min(chunk.size(), count - bytes.size()));
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  }
  return bytes;
}

void PtyPair::HangUp() {
  close(master_);
  master_ = -1;
}

std::vector<std::uint8_t> ReceiveFromLine(line::Line& line, std::size_t count) {
  const auto deadline = steady_clock::now() + kPatience;
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 16> fifo{};  // as much as a 16550 takes at a time
  while (bytes.size() < count && line.WaitDescriptor() >= 0 &&
         WaitReadable(line.WaitDescriptor(), deadline)) {
    line.Service();
    const std::size_t got = line.Receive(fifo);
    bytes.insert(bytes.end(), fifo.begin(), fifo.begin() + static_cast<std::ptrdiff_t>(got));
  }
  return bytes;
}

bool WaitForEvent(const line::Line& line) {
  return line.WaitDescriptor() >= 0 &&
         WaitReadable(line.WaitDescriptor(), steady_clock::now() + kPatience);
}

}  // namespace line_test
