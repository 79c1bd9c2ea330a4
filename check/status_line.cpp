#include "check/status_line.h"

#include <array>
#include <vector>

#include "platform/text/printable.h"
#include "platform/text/utf8.h"

namespace check {

namespace {

using probe::Verdict;

constexpr std::array kVerdicts = {Verdict::kSending, Verdict::kShort, Verdict::kFailure};

// Columns on the terminal: a character each.
std::size_t Columns(const std::string& text) { return text::CharacterCount(text); }

// `text` cut to `room` columns, before a character's first byte: half a character would show
// as a stray glyph.
std::string CutTo(std::string text, std::size_t room) {
  text.resize(text::BytesOfCharacters(text, room));
  return text;
}

// "pass 57/100: 20 Sending, 4 Short, 1 Failure", the lines counted by their latest verdict; a
// verdict no line has is left out, to leave the room to the lines.
std::string Head(std::uint64_t pass, std::uint64_t planned, std::span<const LineTally> tallies) {
  // Appended piece by piece: g++ -O3 warns (-Wrestrict) of a literal put before a temporary.
  std::string head = "pass ";
  head += std::to_string(pass);
  if (planned != 0) head.append("/").append(std::to_string(planned));
  const char* separator = ": ";
  for (const Verdict verdict : kVerdicts) {
    std::size_t lines = 0;
    for (const LineTally& tally : tallies) lines += tally.verdicts.Latest() == verdict;
    if (lines == 0) continue;
    head.append(separator).append(std::to_string(lines)).append(" ").append(VerdictName(verdict));
    separator = ", ";
  }
  return head;
}

// Each line with its latest verdict, the failing ones first, in the order named within each.
std::vector<std::string> Entries(std::span<const std::string> names,
                                 std::span<const LineTally> tallies) {
  std::vector<std::string> failing;
  std::vector<std::string> passing;
  for (std::size_t i = 0; i < tallies.size(); ++i) {
    const auto latest = tallies[i].verdicts.Latest();
    // A name may hold controls, and the line is on a terminal.
    std::string entry = text::Printable(names[i]);
    entry.append(" ").append(latest ? VerdictName(*latest) : "-");
    (latest == Verdict::kSending ? passing : failing).push_back(std::move(entry));
  }
  failing.insert(failing.end(), passing.begin(), passing.end());
  return failing;
}

std::string More(std::size_t left_out) { return "  +" + std::to_string(left_out); }

}  // namespace

std::string StatusLine(std::uint64_t pass, std::uint64_t planned,
                       std::span<const std::string> names, std::span<const LineTally> tallies,
                       std::size_t width) {
  const std::size_t room = width > 0 ? width - 1 : 0;
  std::string status = Head(pass, planned, tallies) + ";";
  const std::size_t head_end = status.size();
  const std::vector<std::string> entries = Entries(names, tallies);
  // Whole entries while they fit, and room kept for saying how many did not.
  std::vector<std::size_t> ends;  // where the status ended after each entry taken
  std::size_t taken = 0;
  for (; taken < entries.size(); ++taken) {
    const std::string longer = status + "  " + entries[taken];
    if (Columns(longer) > room) break;
    status = longer;
    ends.push_back(status.size());
  }
  if (taken < entries.size()) {
    while (taken > 0 && Columns(status + More(entries.size() - taken)) > room) {
      --taken;
      ends.pop_back();
      status.resize(ends.empty() ? head_end : ends.back());
    }
    status += More(entries.size() - taken);
  }
  return CutTo(std::move(status), room);
}

std::string StatusLineUpdate(const std::string& status) { return "\r" + status + "\x1b[K"; }

}  // namespace check
