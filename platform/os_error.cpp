#include "platform/os_error.h"

#include <cstring>

namespace platform {

std::string OsErrorReason(int os_error) {
  const char* description = strerrordesc_np(os_error);
  return description != nullptr ? description : "error " + std::to_string(os_error);
}

}  // namespace platform
