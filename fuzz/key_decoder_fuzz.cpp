// Any byte stream from a terminal decodes into whole DOS keys: an extended key's zero is always
// followed by its code, and once the short delay has passed nothing is left pending.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace {

void CheckWholeKeys(const std::vector<std::uint8_t>& keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != 0) continue;
    if (i + 1 >= keys.size()) std::abort();  // a zero with no code after it
    ++i;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte says after which input bytes the escape delay runs out.
  const std::uint8_t expire_pattern = data[0];
  terminal::KeyDecoder decoder;
  std::vector<std::uint8_t> keys;
  for (std::size_t i = 1; i < size; ++i) {
    decoder.Feed(data[i], keys);
    if ((expire_pattern >> (i % 8)) & 1) {
      decoder.Expire(keys);
      if (decoder.Pending()) std::abort();
      CheckWholeKeys(keys);
    }
  }
  decoder.Expire(keys);
  if (decoder.Pending()) std::abort();
  CheckWholeKeys(keys);
  return 0;
}
