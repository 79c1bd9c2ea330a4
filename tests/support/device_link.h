#pragma once
// A device path that the test can move: a symlink in a private directory, pointed at one pty
// and later at another, as udev re-points /dev/serial/by-id/... when an adapter is plugged
// back in. The program is given Path() and never learns where it leads.

#include <string>

#include "tests/support/temp_dir.h"

namespace testing_support {

class DeviceLink {
 public:
  explicit DeviceLink(const std::string& target);
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;

  const std::string& Path() const { return path_; }
  // Re-points the link in one step (a new link renamed over the old): whoever opens Path()
  // sees either the old device or the new one, never no link at all.
  void PointAt(const std::string& target);

 private:
  TempDir directory_;
  std::string path_;
};

}  // namespace testing_support
