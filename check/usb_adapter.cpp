#include "check/usb_adapter.h"

#include <stdlib.h>
#include <unistd.h>

#include <memory>

namespace check {

std::string UsbSerialAdapterOf(const std::string& device, std::string_view adapters) {
  const std::unique_ptr<char, decltype(&free)> resolved(realpath(device.c_str(), nullptr), free);
  if (!resolved) return "";
  const std::string path = resolved.get();
  const std::string name = path.substr(path.rfind('/') + 1);
  if (name.empty()) return "";
  const std::string adapter_entry = std::string(adapters) + "/" + name;
  return access(adapter_entry.c_str(), F_OK) == 0 ? name : "";
}

}  // namespace check
