#include "tests/support/device_link.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace testing_support {

DeviceLink::DeviceLink(const std::string& target) {
  char directory[] = "/tmp/prostokat-link-XXXXXX";
  if (mkdtemp(directory) == nullptr) throw std::runtime_error("mkdtemp");
  directory_ = directory;
  path_ = directory_ + "/ttyUSB0";
  PointAt(target);
}

DeviceLink::~DeviceLink() {
  unlink(path_.c_str());
  rmdir(directory_.c_str());
}

void DeviceLink::PointAt(const std::string& target) {
  const std::string fresh = directory_ + "/next";
  unlink(fresh.c_str());
  if (symlink(target.c_str(), fresh.c_str()) != 0) throw std::runtime_error("symlink");
  if (std::rename(fresh.c_str(), path_.c_str()) != 0) throw std::runtime_error("rename");
}

}  // namespace testing_support
