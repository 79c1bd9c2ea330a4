#include "check/check_main.h"

#include <cstdio>

#include "check/check_run.h"
#include "check/report_files.h"
#include "platform/files/report_output.h"
#include "platform/terminal/terminal_size.h"

namespace check {

namespace {

constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

}  // namespace

platform::Result<std::vector<dos::LineChoice>> LineCheck::Prepare(
    const dos::PlatformOptions& options, const dos::StartedWithout& closed) {
  auto parsed = ParseCheckOptions(options.program_arguments, options.com);
  if (!parsed) return parsed.Refused();
  // A report that could not get out must be known before any line is taken.
  if (auto output = files::CheckReportOutput(kStandardOutput, closed.output); !output) {
    return output.Refused();
  }
  // A report file that could not be written at the end would lose the whole run.
  if (auto files = CheckReportFiles(parsed.Value()); !files) return files.Refused();
  options_ = std::move(parsed).Value();
  std::vector<dos::LineChoice> choices;
  for (const CheckLine& line : options_->lines) choices.push_back(line.choice);
  return choices;
}

platform::Result<int> LineCheck::Run(std::span<const std::unique_ptr<line::Line>> lines,
                                     waiting::Wait& wait) {
  std::FILE* status = terminal::IsTerminal(kStandardError) ? stderr : nullptr;
  const auto code = RunCheck(*options_, lines, wait, kStandardOutput, status);
  if (!code) return code;
  if (auto closed = files::CloseReport(kStandardOutput); !closed) {
    return closed.Refused();
  }
  return code;
}

}  // namespace check
