// The --list table from device descriptions.

#include "platform/line/device_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using line::DeviceTable;
using line::SerialDevice;

SerialDevice Device(const std::string& path, const std::string& driver) {
  SerialDevice device;
  device.path = path;
  device.driver = driver;
  return device;
}

SerialDevice Ftdi(int latency_timer_ms) {
  SerialDevice device = Device("/dev/ttyUSB0", "ftdi_sio");
  device.by_id = {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0"};
  device.usb = line::UsbAdapter{.vendor_id = "0403",
                                .product_id = "6001",
                                .manufacturer = "FTDI",
                                .product = "FT232R USB UART",
                                .serial = "A10K1234"};
  device.latency_timer =
      line::LatencyTimer{latency_timer_ms, "/sys/class/tty/ttyUSB0/device/latency_timer"};
  return device;
}

TEST(DeviceTable, SaysWhenThereIsNothing) {
  EXPECT_EQ(DeviceTable({}), "No serial devices found.\n");
}

TEST(DeviceTable, GivesEachDeviceItsPathAndItsDetailsIndentedBelow) {
  SerialDevice console = Device("/dev/ttyAMA0", "serial");
  console.is_console = true;
  // No driver known, and a USB adapter that names nothing but its ids.
  SerialDevice board = Device("/dev/ttyACM0", "");
  board.by_id = {"/dev/serial/by-id/usb-Arduino_a", "/dev/serial/by-id/usb-Arduino_b"};
  board.usb = line::UsbAdapter{};
  board.usb->vendor_id = "2341";
  board.usb->product_id = "0043";
  const std::vector<SerialDevice> devices = {console, Ftdi(1), board};
  EXPECT_EQ(DeviceTable(devices),
            "/dev/ttyAMA0  (system console, never opened)\n"
            "    driver:        serial\n"
            "/dev/ttyUSB0\n"
            "    by-id:         /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0\n"
            "    USB id:        0403:6001\n"
            "    manufacturer:  FTDI\n"
            "    product:       FT232R USB UART\n"
            "    serial:        A10K1234\n"
            "    driver:        ftdi_sio\n"
            "    latency timer: 1 ms\n"
            "/dev/ttyACM0\n"
            "    by-id:         /dev/serial/by-id/usb-Arduino_a\n"
            "    by-id:         /dev/serial/by-id/usb-Arduino_b\n"
            "    USB id:        2341:0043\n");
}

TEST(DeviceTable, SaysAfterThePathWhichProcessHasTheDeviceAsItsTerminal) {
  SerialDevice getty_line = Ftdi(1);
  getty_line.terminal_of = line::TerminalHolder{812, "agetty"};
  // The console is refused whoever has it: that is the reason given.
  SerialDevice console = Device("/dev/ttyAMA0", "serial");
  console.is_console = true;
  console.terminal_of = line::TerminalHolder{640, "agetty"};
  const std::string table = DeviceTable(std::vector{getty_line, console});
  EXPECT_TRUE(table.starts_with(
      "/dev/ttyUSB0  (the terminal of process 812 (agetty), not a free serial line)\n"
      "    by-id:         /dev/serial/by-id/"))
      << table;
  EXPECT_TRUE(
      table.ends_with("/dev/ttyAMA0  (system console, never opened)\n"
                      "    driver:        serial\n"))
      << table;
}

TEST(DeviceTable, WarnsOfALatencyTimerAboveOneMillisecondAndSaysHowToSetIt) {
  const std::string table = DeviceTable(std::vector{Ftdi(16)});
  EXPECT_NE(table.find("    latency timer: 16 ms\n"
                       "                   above 1 ms, an echo can come after the 10 ms probe"),
            std::string::npos)
      << table;
  EXPECT_TRUE(
      table.ends_with("                   echo 1 > /sys/class/tty/ttyUSB0/device/latency_timer\n"))
      << table;
}

}  // namespace
