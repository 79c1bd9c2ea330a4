#include "tests/support/far_end.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {

FarEnd::FarEnd(Mode mode) : mode_(mode) {
  char name[128];
  // A speed the program never uses, so a test can tell its settings from the device's own.
  termios raw{};
  cfmakeraw(&raw);
  cfsetspeed(&raw, B1200);
  if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) throw std::runtime_error("openpty");
  device_path_ = name;
  if (pipe(stop_pipe_) != 0) throw std::runtime_error("pipe");
  thread_ = std::thread([this] { Run(); });
}

FarEnd::~FarEnd() {
  [[maybe_unused]] const ssize_t written = write(stop_pipe_[1], "x", 1);
  thread_.join();
  if (master_ >= 0) close(master_);
  close(slave_);
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
}

void FarEnd::SetMode(Mode mode) {
  std::lock_guard lock(mutex_);
  mode_ = mode;
}

void FarEnd::Send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t count = write(master_, bytes.data() + sent, bytes.size() - sent);
    if (count > 0) {
      sent += static_cast<std::size_t>(count);
    } else {
      pollfd writable{master_, POLLOUT, 0};
      poll(&writable, 1, 100);
    }
  }
}

std::size_t FarEnd::ReceivedCount() const {
  std::lock_guard lock(mutex_);
  return received_.size();
}

std::string FarEnd::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<FarEnd::Clock::time_point> FarEnd::ReceiveTimes() const {
  std::lock_guard lock(mutex_);
  return times_;
}

bool FarEnd::WaitForReceived(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return received_changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}

void FarEnd::HangUp() {
  std::lock_guard lock(mutex_);
  close(master_);
  master_ = -1;
}

speed_t FarEnd::SlaveSpeed() const {
  termios settings{};
  tcgetattr(slave_, &settings);
  return cfgetospeed(&settings);
}

bool FarEnd::SlaveIsLocked() const {
  const int probe = open(device_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (probe < 0) return true;
  const bool locked = flock(probe, LOCK_EX | LOCK_NB) != 0;
  close(probe);
  return locked;
}

void FarEnd::Run() {
  char buffer[4096];
  for (;;) {
    int master;
    {
      std::lock_guard lock(mutex_);
      master = master_;
    }
    pollfd fds[2] = {{stop_pipe_[0], POLLIN, 0}, {master, POLLIN, 0}};
    poll(fds, master >= 0 ? 2 : 1, 50);
    if (fds[0].revents != 0) return;
    if (master < 0 || (fds[1].revents & POLLIN) == 0) continue;
    const ssize_t count = read(master, buffer, sizeof buffer);
    if (count <= 0) continue;
    const auto now = Clock::now();
    std::string answer;
    {
      std::lock_guard lock(mutex_);
      received_.append(buffer, static_cast<std::size_t>(count));
      times_.insert(times_.end(), static_cast<std::size_t>(count), now);
      if (mode_ == Mode::kEcho) answer.assign(buffer, static_cast<std::size_t>(count));
      if (mode_ == Mode::kZeros) answer.assign(static_cast<std::size_t>(count), '\0');
    }
    received_changed_.notify_all();
    if (!answer.empty()) {
      [[maybe_unused]] const ssize_t written = write(master, answer.data(), answer.size());
    }
  }
}

}  // namespace testing_support
