#include "platform/dos/program_arguments.h"

#include <utility>

namespace dos {

namespace {
std::vector<std::string> program_arguments;
}  // namespace

void SetProgramArguments(std::vector<std::string> arguments) {
  program_arguments = std::move(arguments);
}

int ParamCount() { return static_cast<int>(program_arguments.size()); }

std::string ParamStr(int index) {
  if (index < 1 || index > ParamCount()) return "";
  return program_arguments[static_cast<std::size_t>(index - 1)];
}

}  // namespace dos
