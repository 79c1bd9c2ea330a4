#pragma once
// A sentence made fit for a terminal. Refusals name what the user gave (a path, an option) and
// what the system says (a process's command), and any of them may hold control characters:
// echoed raw, a hostile name could move the cursor, retitle the window or change its colours.

#include <string>
#include <string_view>

namespace text {

// `text` with every control character written as \xHH: the C0 controls, DEL, the C1 controls
// (U+0080 to U+009F) and every byte that is not part of a well-formed UTF-8 character, since a
// terminal in another encoding might read such a byte as a control. Everything else is kept.
std::string Printable(std::string_view text);

// `text` of many lines, such as a table, made Printable line by line: its newlines are kept,
// every other control is written out.
std::string PrintableLines(std::string_view text);

}  // namespace text
