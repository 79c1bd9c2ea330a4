// The floor of the pace: the least a program can do to send one byte every 10 ms. It writes
// 0x55 to its standard output and sleeps to the next absolute deadline, so its wake-up
// lateness never adds up. With --read-echo it is the floor of a line that answers: until the
// deadline it also waits in ppoll() for the reply on its standard input and reads it, which is
// one more wake-up per period. It runs until it is killed.

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace {

constexpr long kPeriodNs = 10'000'000;
constexpr long kNsPerSecond = 1'000'000'000;
constexpr unsigned char kProbeByte = 0x55;

void Advance(timespec& deadline) {
  deadline.tv_nsec += kPeriodNs;
  if (deadline.tv_nsec >= kNsPerSecond) {
    deadline.tv_nsec -= kNsPerSecond;
    ++deadline.tv_sec;
  }
}

// Time left until `deadline`, or zero.
timespec Until(const timespec& deadline) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long left = (deadline.tv_sec - now.tv_sec) * kNsPerSecond + deadline.tv_nsec - now.tv_nsec;
  if (left < 0) left = 0;
  return {static_cast<time_t>(left / kNsPerSecond), static_cast<long>(left % kNsPerSecond)};
}

void ReadEchoUntil(const timespec& deadline) {
  std::array<unsigned char, 64> buffer{};
  pollfd input{STDIN_FILENO, POLLIN, 0};
  for (;;) {
    const timespec left = Until(deadline);
    if (left.tv_sec == 0 && left.tv_nsec == 0) return;
    if (ppoll(&input, 1, &left, nullptr) <= 0) return;
    if (read(STDIN_FILENO, buffer.data(), buffer.size()) <= 0) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool read_echo = argc > 1 && std::strcmp(argv[1], "--read-echo") == 0;
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  for (;;) {
    if (write(STDOUT_FILENO, &kProbeByte, 1) < 0) return 1;  // the pty is gone
    Advance(deadline);
    if (read_echo) ReadEchoUntil(deadline);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
    }
  }
}
