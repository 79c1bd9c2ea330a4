// The floor of the pace: the least a program can do to send one byte every 10 ms. It writes
// 0x55 to its standard output and sleeps to the next absolute deadline, so its wake-up
// lateness never adds up. It runs until it is killed.

#include <time.h>
#include <unistd.h>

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

}  // namespace

int main() {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  for (;;) {
    if (write(STDOUT_FILENO, &kProbeByte, 1) < 0) return 1;  // the pty is gone
    Advance(deadline);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
    }
  }
}
