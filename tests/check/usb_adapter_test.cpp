#include "check/usb_adapter.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace check {
namespace {

using testing_support::TempDir;

// A device node, a by-id link to it, and the kernel's list of USB serial adapters, all in a
// directory of the test's own.
TEST(UsbSerialAdapter, FoundByTheDevicesOwnNameWhereverItsPathLeads) {
  const TempDir tree;
  const auto adapter = tree.WriteFile("dev/ttyUSB3", "");
  const auto by_id = tree.Link("dev/serial/by-id/usb-FTDI_FT232R-if00-port0", adapter);
  const auto plain = tree.WriteFile("dev/ttyS9", "");
  tree.WriteFile("sys/ttyUSB3/latency_timer", "16\n");
  const std::string adapters = (tree.Path() / "sys").string();

  EXPECT_EQ(UsbSerialAdapterOf(adapter.string(), adapters), "ttyUSB3");
  EXPECT_EQ(UsbSerialAdapterOf(by_id.string(), adapters), "ttyUSB3");
  EXPECT_EQ(UsbSerialAdapterOf(plain.string(), adapters), "");
  EXPECT_EQ(UsbSerialAdapterOf((tree.Path() / "dev/missing").string(), adapters), "");
}

}  // namespace
}  // namespace check
