#include "platform/result.h"

namespace platform {

std::string Sentence(const Refusal& refusal, std::string_view program_name) {
  const std::string name(program_name);
  switch (refusal.hint) {
    case Hint::kNone:
      return refusal.sentence;
    case Hint::kListDevices:
      return refusal.sentence + "; run " + name +
             " --list to see the serial devices of this machine.";
    case Hint::kHelp:
      return refusal.sentence + "; see " + name + " --help.";
  }
  return refusal.sentence;
}

}  // namespace platform
