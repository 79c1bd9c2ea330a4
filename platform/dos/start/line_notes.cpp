#include "platform/dos/start/line_notes.h"

#include "platform/line/remote_failure.h"
#include "platform/text/printable.h"

namespace dos {

std::string LineFaultNotes(std::string_view program_name, std::string_view line_name,
                           std::span<const line::LineFault> faults) {
  std::string notes;
  for (const line::LineFault& fault : faults) {
    notes.append(program_name).append(": ").append(text::Printable(line_name)).append(": ");
    notes.append(line::LineFaultSentence(fault)).append("\n");
  }
  return notes;
}

}  // namespace dos
