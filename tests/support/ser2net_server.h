#pragma once
// A real ser2net for tests, serving devices the test holds (a pty, or a link to one) on free
// ports of 127.0.0.1, each connection either raw or telnet(rfc2217). It runs in the foreground
// as a child of the test, with a configuration of its own in a private directory, and dies with
// the test. The test can stop it and start it again on the same ports.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace testing_support {

struct Ser2netConnection {
  // kTelnet: telnet without COM-PORT-OPTION, which it refuses.
  enum class Accepter { kRaw, kRfc2217, kTelnet };
  Accepter accepter = Accepter::kRfc2217;
  std::string device;  // the path ser2net opens for each client
  bool kick_old_user = true;
};

class Ser2netServer {
 public:
  // ser2net in front of `device` twice: raw (RawName()) and RFC 2217 (Rfc2217Name()).
  explicit Ser2netServer(const std::string& device);
  // Any connections, on `host` (127.0.0.1 or ::1, or an address of the network namespace
  // `network_namespace` it then runs in); Name(i) reaches the i-th.
  explicit Ser2netServer(std::vector<Ser2netConnection> connections, std::string host = "127.0.0.1",
                         int network_namespace = -1);
  ~Ser2netServer();
  Ser2netServer(const Ser2netServer&) = delete;
  Ser2netServer& operator=(const Ser2netServer&) = delete;

  int Port(std::size_t connection) const { return ports_.at(connection); }
  // "rfc2217://127.0.0.1:PORT" or "tcp://[::1]:PORT", as the program is given it.
  std::string Name(std::size_t connection) const;
  std::string RawName() const { return Name(0); }
  std::string Rfc2217Name() const { return Name(1); }

  // SIGTERM, and waits until the process has gone (ser2net takes a second or two over it).
  void Stop();
  // Starts it again on the same ports; returns once it listens on every one.
  void Start();
  // Starts it again with another accepter on connection `connection`'s port.
  void StartAs(std::size_t connection, Ser2netConnection::Accepter accepter);
  // Stops the process where it is (SIGSTOP) and lets it go on: its connections stay open, and
  // its kernel still acknowledges what comes.
  void Freeze();
  void Thaw();
  // What ser2net printed, for a failing test's message.
  std::string Log() const;

 private:
  void WriteConfiguration() const;
  bool Launch();

  std::vector<Ser2netConnection> connections_;
  std::string host_;
  int network_namespace_ = -1;
  std::vector<int> ports_;
  std::string directory_;
  std::optional<ChildProcess> process_;
};

// A TCP port that nothing uses now, on 127.0.0.1 and ::1 alike.
int FreeTcpPort();
// Whether something listens on `port`, on any local address, as /proc/net/tcp and tcp6 tell;
// in the network namespace of process `pid` when it is given.
bool ListensOn(int port, pid_t pid = 0);

}  // namespace testing_support
