#include "check/status_line.h"

#include "platform/dos/printable.h"

namespace check {

std::string StatusLine(std::uint64_t pass, std::uint64_t planned,
                       std::span<const LineRecord> records, std::size_t width) {
  // Appended piece by piece: g++ -O3 warns (-Wrestrict) of a literal put before a temporary.
  std::string status = "pass ";
  status += std::to_string(pass);
  if (planned != 0) status.append("/").append(std::to_string(planned));
  for (const LineRecord& record : records) {
    const auto latest = record.verdicts.Latest();
    // A name may hold controls, and the line is on a terminal.
    status.append("  ").append(dos::Printable(record.name)).append(" ");
    status.append(latest ? VerdictName(*latest) : "-");
  }
  const std::size_t room = width > 0 ? width - 1 : 0;
  if (status.size() > room) {
    // Cut before a character's first byte: half a character would show as a stray glyph.
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(status[cut]) & 0xC0) == 0x80) --cut;
    status.resize(cut);
  }
  return status;
}

std::string StatusLineUpdate(const std::string& status) { return "\r" + status + "\x1b[K"; }

}  // namespace check
