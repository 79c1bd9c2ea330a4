#pragma once
// The one ASCII-only rendering of bytes: what names a remote port, as typed or as a server sent
// it, stands in a sentence with every byte that is not plain printable ASCII shown as '?', so
// that neither reaches the terminal as a control character.

#include <string>
#include <string_view>

namespace text {

std::string PlainAscii(std::string_view bytes);

}  // namespace text
