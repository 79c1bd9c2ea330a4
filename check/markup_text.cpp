#include "check/markup_text.h"

#include "platform/text/printable.h"

namespace check {

namespace {

// U+FFFE and U+FFFF are well-formed UTF-8 but no XML character; they become U+FFFD.
constexpr std::string_view kNonCharacters[] = {"\xEF\xBF\xBE", "\xEF\xBF\xBF"};
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// `printable` holds no control but newlines, and only well-formed UTF-8.
std::string Escape(std::string_view printable) {
  std::string escaped;
  escaped.reserve(printable.size());
  while (!printable.empty()) {
    const char c = printable.front();
    std::size_t taken = 1;
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        if (printable.starts_with(kNonCharacters[0]) || printable.starts_with(kNonCharacters[1])) {
          escaped += kReplacement;
          taken = kReplacement.size();
        } else {
          escaped += c;
        }
    }
    printable.remove_prefix(taken);
  }
  return escaped;
}

}  // namespace

std::string MarkupText(std::string_view text) { return Escape(text::Printable(text)); }

std::string MarkupLines(std::string_view text) { return Escape(text::PrintableLines(text)); }

}  // namespace check
