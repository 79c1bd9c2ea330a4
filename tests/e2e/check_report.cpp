#include "tests/e2e/check_report.h"

#include <chrono>
#include <sstream>

namespace testing_support {

DirectRun RunCheck(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "--check");
  return RunProstokatDirectly(arguments, Stdio::kPipes, std::chrono::seconds(90));
}

std::vector<nlohmann::json> ParseReport(const std::string& report) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(report);
  std::string text;
  while (std::getline(in, text)) lines.push_back(nlohmann::json::parse(text));
  return lines;
}

}  // namespace testing_support
