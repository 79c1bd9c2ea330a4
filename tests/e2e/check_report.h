#pragma once
// The line check run straight from a test, and its JSON Lines report read back: the same way for
// every test of the check's command line.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/direct_run.h"

namespace testing_support {

// `prostokat --check` with `arguments`, its output through pipes; a run that hangs is ended.
DirectRun RunCheck(std::vector<std::string> arguments);

// One object for each line of a JSON Lines report.
std::vector<nlohmann::json> ParseReport(const std::string& report);

}  // namespace testing_support
