#include "tests/support/remote_start.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/line/line_start.h"
#include "platform/wait/wait.h"

namespace testing_support {

platform::Result<std::unique_ptr<line::RemoteLine>> StartRemoteLine(const line::RemoteName& name) {
  auto opened = line::RemoteLine::Open(name);
  if (!opened) return opened.Refused();
  waiting::Wait wait;
  const std::array<line::Line*, 1> lines = {opened.Value().get()};
  if (auto started = line::FinishStarts(lines, wait); !started) {
    return started.Refused();
  }
  return std::move(opened).Value();
}

platform::Result<std::unique_ptr<line::RemoteLine>> StartRemoteLine(const std::string& name) {
  const auto parsed = line::ParseRemoteName(name);
  if (!parsed) return parsed.Refused();
  return StartRemoteLine(parsed.Value());
}

bool IsLive(const line::RemoteLine& line) {
  return line.WaitDescriptor() >= 0 && !line.NextWakeTime();
}

bool HasGivenUp(const line::RemoteLine& line) {
  const std::vector<line::LineFault> faults = line.Faults();
  return std::any_of(faults.begin(), faults.end(), [](const line::LineFault& fault) {
    return fault.kind == line::LineFault::Kind::kTakenByAnotherClient;
  });
}

}  // namespace testing_support
