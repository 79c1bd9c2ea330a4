#include "platform/text/plain_ascii.h"

#include <algorithm>

namespace text {

std::string PlainAscii(std::string_view bytes) {
  std::string plain(bytes);
  std::replace_if(
      plain.begin(), plain.end(), [](char c) { return c < ' ' || c > '~'; }, '?');
  return plain;
}

}  // namespace text
