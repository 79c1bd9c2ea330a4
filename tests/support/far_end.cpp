#include "tests/support/far_end.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace testing_support {

FarEnd::FarEnd(Mode mode) : mode_(mode) {
  char name[128];
  // A speed the program never uses, so a test can tell its settings from the device's own.
  termios raw{};
  cfmakeraw(&raw);
  cfsetspeed(&raw, B1200);
  if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) throw std::runtime_error("openpty");
  device_path_ = name;
  // Kept from the tmux server and every other child the test starts: a copy of the master
  // held elsewhere would keep the line alive through HangUp.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Non-blocking, so that no write can hang a test whose program stopped reading.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  thread_ = std::thread([this] { Run(); });
}

FarEnd::~FarEnd() {
  StopReading();
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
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

bool FarEnd::SendWithin(const std::string& bytes, std::chrono::milliseconds timeout) {
  const auto give_up = Clock::now() + timeout;
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (Clock::now() > give_up) return false;
    const ssize_t count = write(master_, bytes.data() + sent, bytes.size() - sent);
    if (count > 0) {
      sent += static_cast<std::size_t>(count);
      continue;
    }
    pollfd writable{master_, POLLOUT, 0};
    poll(&writable, 1, 100);
  }
  return true;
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

bool FarEnd::WaitUntilAllReceived(std::chrono::milliseconds timeout) const {
  const auto give_up = Clock::now() + timeout;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (master_ < 0) return true;  // hung up: nothing more can come
      int unread = 0;
      if (reader_waiting_ && ioctl(master_, FIONREAD, &unread) == 0 && unread == 0) return true;
    }
    if (Clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void FarEnd::HangUp() {
  // The reader stops first: closed under its feet, the master's number could be handed to the
  // next pty opened, and the reader would take that pty's bytes.
  StopReading();
  std::lock_guard lock(mutex_);
  close(master_);
  master_ = -1;
}

void FarEnd::HangUpAndLetGo() {
  HangUp();
  close(slave_);
  slave_ = -1;
}

void FarEnd::StopReading() {
  if (!thread_.joinable()) return;
  [[maybe_unused]] const ssize_t written = write(stop_pipe_[1], "x", 1);
  thread_.join();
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

std::size_t FarEnd::UnreadAtDevice() const {
  int waiting = 0;
  if (ioctl(slave_, FIONREAD, &waiting) != 0) return 0;
  return static_cast<std::size_t>(waiting);
}

void FarEnd::Answer(int master, const std::string& answer) const {
  std::size_t sent = 0;
  while (sent < answer.size()) {
    const ssize_t count = write(master, answer.data() + sent, answer.size() - sent);
    if (count > 0) {
      sent += static_cast<std::size_t>(count);
      continue;
    }
    // Full: the program is busy taking a flood. Wait for room, or for the end of the test.
    pollfd fds[2] = {{stop_pipe_[0], POLLIN, 0}, {master, POLLOUT, 0}};
    poll(fds, 2, 50);
    if (fds[0].revents != 0 || (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
  }
}

void FarEnd::Run() {
  char buffer[4096];
  for (;;) {
    int master;
    {
      std::lock_guard lock(mutex_);
      master = master_;
      reader_waiting_ = true;
    }
    pollfd fds[2] = {{stop_pipe_[0], POLLIN, 0}, {master, POLLIN, 0}};
    poll(fds, master >= 0 ? 2 : 1, 50);
    {
      std::lock_guard lock(mutex_);
      reader_waiting_ = false;
    }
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
    Answer(master, answer);
  }
}

}  // namespace testing_support
