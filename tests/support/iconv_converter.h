#pragma once
// The C library's own character set converter, as a second opinion on our code page tables.

#include <iconv.h>

#include <cstddef>
#include <string>

namespace testing_support {

class IconvConverter {
 public:
  IconvConverter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~IconvConverter() {
    if (ok()) iconv_close(handle_);
  }
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;

  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // The converted bytes, or nothing when the converter refuses the input.
  std::string Convert(std::string input) {
    std::string output(input.size() * 4 + 16, '\0');
    char* in = input.data();
    std::size_t in_left = input.size();
    char* out = output.data();
    std::size_t out_left = output.size();
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(handle_, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1)) return {};
    output.resize(output.size() - out_left);
    return output;
  }

 private:
  iconv_t handle_;
};

}  // namespace testing_support
