#include "tests/support/device_link.h"

namespace testing_support {

namespace {
constexpr const char* kLinkName = "ttyUSB0";
}  // namespace

DeviceLink::DeviceLink(const std::string& target)
    : path_((directory_.Path() / kLinkName).string()) {
  PointAt(target);
}

void DeviceLink::PointAt(const std::string& target) { directory_.Link(kLinkName, target); }

}  // namespace testing_support
