#pragma once
// The report files of --junit= and --html=, each written whole or not at all (a temporary file
// beside it, renamed over it), so that a CI job or a browser never reads half of one. A failure
// is the one sentence "cannot write the JUnit report to PATH: REASON".

#include "check/check_options.h"
#include "check/run_summary.h"
#include "platform/result.h"

namespace check {

// Asked before any line is taken: each file asked for can be made where it is to go.
platform::Status CheckReportFiles(const CheckOptions& options);

// The HTML page, where asked for: at the end, and at each interval while the run goes on.
platform::Status WriteHtmlFile(const CheckOptions& options, const RunSummary& run);

// Every report file asked for, at the end of the run.
platform::Status WriteReportFiles(const CheckOptions& options, const RunSummary& run);

}  // namespace check
