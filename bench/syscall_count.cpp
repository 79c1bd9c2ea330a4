#include "bench/syscall_count.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_process.h"

namespace bench {
namespace {

constexpr const char* kStrace = "/usr/bin/strace";
constexpr auto kDetachTimeout = std::chrono::seconds(5);

// The "calls" column of strace's closing "total" row.
std::optional<long> TotalCalls(const std::string& path) {
  std::ifstream summary(path);
  std::string line;
  while (std::getline(summary, line)) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    if (words.size() >= 4 && words.back() == "total") return std::stol(words[3]);
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> SyscallsPerPass(pid_t pid, const testing_support::PtyRecorder& probes,
                                      Nanos stretch) {
  if (access(kStrace, X_OK) != 0) return std::nullopt;
  const std::string summary =
      (std::filesystem::temp_directory_path() / ("prostokat-bench-strace-" + std::to_string(pid)))
          .string();
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  // strace counts from its attach, a moment after this, to its detach: the passes are counted
  // over the same stretch, give or take one.
  const std::size_t from = probes.Count();
  ChildProcess strace({{kStrace, "-c", "-f", "-o", summary, "-p", std::to_string(pid)},
                       {"PATH=/usr/bin:/bin"},
                       null,
                       -1,
                       false});
  close(null);
  std::this_thread::sleep_for(stretch);
  strace.Signal(SIGINT);
  strace.WaitForExit(kDetachTimeout);
  const std::size_t passes = probes.Count() - from;
  const std::optional<long> calls = TotalCalls(summary);
  std::filesystem::remove(summary);
  if (!calls || passes == 0) return std::nullopt;
  return double(*calls) / double(passes);
}

}  // namespace bench
