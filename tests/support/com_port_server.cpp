#include "tests/support/com_port_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/line/telnet_codec.h"

namespace testing_support {

namespace {

namespace telnet = line::telnet;

constexpr std::uint8_t kSetBaudRate = 1;
constexpr std::uint8_t kSetDataSize = 2;
constexpr std::uint8_t kSetParity = 3;
constexpr std::uint8_t kSetStopSize = 4;
constexpr std::uint8_t kSetControl = 5;
constexpr std::uint8_t kBreakOn = 5;
constexpr std::uint8_t kServerOffset = 100;
constexpr std::uint8_t kNotifyLineState = kServerOffset + 6;
constexpr std::uint8_t kBreakDetect = 0x10;

void WriteAllOf(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) return;
    done += static_cast<std::size_t>(wrote);
  }
}

}  // namespace

ComPortServer::ComPortServer(std::uint32_t confirmed_speed, bool echo)
    : confirmed_speed_(confirmed_speed),
      echo_(echo),
      listener_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 ||
      bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 4) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      pipe2(stop_, O_CLOEXEC) != 0) {
    throw std::runtime_error("no COM-PORT-OPTION server on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

ComPortServer::~ComPortServer() {
  close(stop_[1]);
  thread_.join();
  close(stop_[0]);
  close(listener_);
}

std::string ComPortServer::Name() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }

void ComPortServer::Serve() {
  for (;;) {
    std::array<pollfd, 2> entries{pollfd{stop_[0], POLLIN, 0}, pollfd{listener_, POLLIN, 0}};
    if (poll(entries.data(), entries.size(), -1) < 0 || entries[0].revents != 0) return;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    ServeClient(client);
    close(client);
  }
}

void ComPortServer::ServeClient(int client) {
  // ser2net's own opening.
  WriteAllOf(client, {0xff, 0xfb, 0x03, 0xff, 0xfd, 0x03, 0xff, 0xfd, 0x00, 0xff, 0xfb, 0x00, 0xff,
                      0xfd, 0x2c});
  telnet::Decoder decoder;
  std::array<std::uint8_t, 512> buffer{};
  for (;;) {
    std::array<pollfd, 2> entries{pollfd{stop_[0], POLLIN, 0}, pollfd{client, POLLIN, 0}};
    if (poll(entries.data(), entries.size(), -1) < 0 || entries[0].revents != 0) return;
    const ssize_t got = read(client, buffer.data(), buffer.size());
    if (got <= 0) return;
    std::vector<std::uint8_t> out;
    for (ssize_t i = 0; i < got; ++i) {
      const telnet::Decoded decoded = decoder.Feed(buffer[static_cast<std::size_t>(i)]);
      if (decoded.kind == telnet::Decoded::Kind::kData && echo_) {
        telnet::AppendData(decoded.byte, out);
      }
      if (decoded.kind != telnet::Decoded::Kind::kSubnegotiation ||
          decoded.option != telnet::kComPortOption) {
        continue;
      }
      const std::span<const std::uint8_t> asked = decoder.Subnegotiation();
      if (asked.empty()) continue;
      std::array<std::uint8_t, telnet::kMaxSubnegotiation> answer{};
      std::copy(asked.begin(), asked.end(), answer.begin());
      if (asked.size() == 2 && asked[0] >= kSetDataSize && asked[0] <= kSetStopSize) {
        (asked[0] == kSetDataSize ? data_size_
         : asked[0] == kSetParity ? parity_
                                  : stop_size_) = asked[1];
      }
      if (asked[0] == kSetBaudRate && asked.size() == 5) {
        ++speed_commands_;
        for (int byte = 0; byte < 4; ++byte) {
          answer[static_cast<std::size_t>(1 + byte)] =
              static_cast<std::uint8_t>(confirmed_speed_ >> (24 - 8 * byte));
        }
      }
      answer[0] = static_cast<std::uint8_t>(asked[0] + kServerOffset);
      telnet::AppendSubnegotiation(telnet::kComPortOption, std::span(answer).first(asked.size()),
                                   out);
      // The looped port's receiver sees the break its transmitter holds.
      if (echo_ && asked.size() == 2 && asked[0] == kSetControl && asked[1] == kBreakOn) {
        telnet::AppendSubnegotiation(telnet::kComPortOption,
                                     std::array{kNotifyLineState, kBreakDetect}, out);
      }
    }
    WriteAllOf(client, out);
  }
}

}  // namespace testing_support
