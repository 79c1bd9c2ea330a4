#include "check/report_files.h"

#include <string_view>

#include "check/html_report.h"
#include "check/junit_report.h"
#include "platform/files/atomic_write.h"

namespace check {

namespace {

constexpr std::string_view kJunitFile = "the JUnit report";
constexpr std::string_view kHtmlFile = "the HTML page";

// The writer's sentence ended as every other sentence of the check's is.
platform::Status Ended(platform::Status status) {
  if (status) return status;
  return platform::Refuse(status.Why() + ".");
}

}  // namespace

platform::Status CheckReportFiles(const CheckOptions& options) {
  if (!options.junit.empty()) {
    if (auto writable = files::CheckWritable(options.junit, kJunitFile); !writable) {
      return Ended(writable);
    }
  }
  if (!options.html.empty()) return Ended(files::CheckWritable(options.html, kHtmlFile));
  return platform::Done{};
}

platform::Status WriteHtmlFile(const CheckOptions& options, const RunSummary& run) {
  if (options.html.empty()) return platform::Done{};
  return Ended(files::WriteAtomically(options.html, HtmlReport(run), kHtmlFile));
}

platform::Status WriteReportFiles(const CheckOptions& options, const RunSummary& run) {
  if (!options.junit.empty()) {
    if (auto written = files::WriteAtomically(options.junit, JunitReport(run), kJunitFile);
        !written) {
      return Ended(written);
    }
  }
  return WriteHtmlFile(options, run);
}

}  // namespace check
