#pragma once
// A telnet COM-PORT-OPTION server of the test's own on 127.0.0.1, for what ser2net cannot be
// made to do or show: a server that sets another speed than the one asked, and the framing it
// was asked for, which a pty behind ser2net cannot take. It opens each connection as
// ser2net does, agrees to COM-PORT-OPTION, answers every SET-BAUDRATE with the speed it is
// told to confirm (a question of 0 too) and every other setting with the value asked, and
// echoes the data bytes, as a port with a loopback plug would, or not; such a port's receiver
// sees the break sent, which it tells with NOTIFY-LINESTATE. One connection at a time, on a
// thread of its own.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace testing_support {

class ComPortServer {
 public:
  // `echo`: data bytes come back, as through a loopback plug; otherwise the port is silent.
  explicit ComPortServer(std::uint32_t confirmed_speed, bool echo = true);
  ~ComPortServer();
  ComPortServer(const ComPortServer&) = delete;
  ComPortServer& operator=(const ComPortServer&) = delete;

  std::string Name() const;
  // SET-BAUDRATE commands taken so far, questions (0) among them.
  int SpeedCommands() const { return speed_commands_; }
  // The framing last asked for, as the COM-PORT-OPTION values say it (0: not asked yet).
  struct Framing {
    int data_size = 0;
    int parity = 0;  // 1 none, 2 odd, 3 even, 4 mark, 5 space
    int stop_size = 0;
    friend bool operator==(const Framing&, const Framing&) = default;
  };
  Framing AskedFraming() const { return {data_size_, parity_, stop_size_}; }

 private:
  void Serve();
  void ServeClient(int client);

  std::uint32_t confirmed_speed_;
  bool echo_;
  int listener_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};
  std::atomic<int> speed_commands_{0};
  std::atomic<int> data_size_{0};
  std::atomic<int> parity_{0};
  std::atomic<int> stop_size_{0};
  std::thread thread_;
};

}  // namespace testing_support
