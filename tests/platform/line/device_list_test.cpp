// The device list over a sysfs and /dev tree of the test's own.

#include "platform/line/device_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using line::DeviceListRoots;
using line::ListSerialDevices;

class DeviceListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.WriteFile("sys/devices/platform/serial8250/.keep", "");
    dir_.WriteFile("sys/devices/usb1/1-1/.keep", "");
    dir_.WriteFile("sys/class/tty/console/active", "tty0 ttyS0\n");
    dir_.WriteFile("sys/class/tty/tty1/dev", "4:1");  // a virtual console: no hardware
    dir_.WriteFile("sys/class/tty/ptmx/dev", "5:2");
    dir_.WriteFile("dev/serial/by-id/.keep", "");
  }

  // A tty backed by hardware; `uart_type` as the serial core writes it, empty for none.
  void AddTty(const std::string& name, const std::string& device, const std::string& uart_type) {
    dir_.Link("sys/class/tty/" + name + "/device", dir_.Path() / "sys/devices" / device);
    if (!uart_type.empty()) dir_.WriteFile("sys/class/tty/" + name + "/type", uart_type + "\n");
    dir_.WriteFile("dev/" + name, "");
  }

  std::string Dev(const std::string& name) const { return (dir_.Path() / "dev" / name).string(); }

  DeviceListRoots Roots() const {
    return {.sys_class_tty = (dir_.Path() / "sys/class/tty").string(),
            .dev = (dir_.Path() / "dev").string(),
            .serial_by_id = (dir_.Path() / "dev/serial/by-id").string()};
  }

  testing_support::TempDir dir_;
};

std::vector<std::string> Paths(const std::vector<line::SerialDevice>& devices) {
  std::vector<std::string> paths;
  for (const auto& device : devices) paths.push_back(device.path);
  return paths;
}

TEST_F(DeviceListTest, ListsHardwareTtysInNaturalOrder) {
  AddTty("ttyS10", "platform/serial8250", "4");
  AddTty("ttyS0", "platform/serial8250", "4");
  AddTty("ttyS2", "platform/serial8250", "4");
  AddTty("ttyUSB0", "usb1/1-1", "");
  EXPECT_EQ(Paths(ListSerialDevices(Roots())),
            (std::vector<std::string>{Dev("ttyS0"), Dev("ttyS2"), Dev("ttyS10"), Dev("ttyUSB0")}));
}

TEST_F(DeviceListTest, LeavesOutPortSlotsWithoutAUart) {
  AddTty("ttyS0", "platform/serial8250", "4");
  AddTty("ttyS1", "platform/serial8250", "0");
  EXPECT_EQ(Paths(ListSerialDevices(Roots())), std::vector<std::string>{Dev("ttyS0")});
}

TEST_F(DeviceListTest, MarksTheConsole) {
  AddTty("ttyS0", "platform/serial8250", "4");
  AddTty("ttyUSB0", "usb1/1-1", "");
  const auto devices = ListSerialDevices(Roots());
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_TRUE(devices[0].is_console);
  EXPECT_FALSE(devices[1].is_console);
}

TEST_F(DeviceListTest, GivesTheByIdNamesThatLeadToADevice) {
  AddTty("ttyUSB0", "usb1/1-1", "");
  AddTty("ttyUSB1", "usb1/1-1", "");
  const std::string by_id = (dir_.Path() / "dev/serial/by-id").string();
  dir_.Link("dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0", "../../ttyUSB0");
  dir_.Link("dev/serial/by-id/usb-FTDI_FT232R_A1-if00", "../../ttyUSB0");
  const auto devices = ListSerialDevices(Roots());
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].by_id, (std::vector<std::string>{by_id + "/usb-FTDI_FT232R_A1-if00",
                                                        by_id + "/usb-FTDI_FT232R_A1-if00-port0"}));
  EXPECT_TRUE(devices[1].by_id.empty());
}

TEST_F(DeviceListTest, IsEmptyWhereThereIsNothingToRead) {
  EXPECT_TRUE(ListSerialDevices({.sys_class_tty = "/nonexistent/tty",
                                 .dev = "/nonexistent",
                                 .serial_by_id = "/nonexistent/by-id"})
                  .empty());
  EXPECT_TRUE(ListSerialDevices(Roots()).empty());  // only virtual ttys
}

}  // namespace
