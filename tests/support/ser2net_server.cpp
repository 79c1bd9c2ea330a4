#include "tests/support/ser2net_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kListenPatience = std::chrono::seconds(5);
constexpr auto kExitPatience = std::chrono::seconds(10);
constexpr auto kPollStep = std::chrono::milliseconds(2);
// Free ports are picked before ser2net binds them; one taken meanwhile is picked again.
constexpr int kLaunchAttempts = 3;
constexpr int kTcpListen = 0x0A;  // the state column of /proc/net/tcp

std::string Ser2netBinary() {
  for (const char* candidate : {"/usr/sbin/ser2net", "/usr/bin/ser2net"}) {
    if (access(candidate, X_OK) == 0) return candidate;
  }
  throw std::runtime_error("ser2net is not installed; run tools/setup-deps");
}

std::string MakeDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ser2net-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace

int FreeTcpPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no free TCP port on 127.0.0.1");
  }
  close(fd);
  return ntohs(address.sin_port);
}

bool ListensOn(int port, pid_t pid) {
  char wanted[8];
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  const std::string tables = pid > 0 ? "/proc/" + std::to_string(pid) + "/net/" : "/proc/net/";
  for (const char* table_name : {"tcp", "tcp6"}) {
    std::ifstream table(tables + table_name);
    std::string line;
    std::getline(table, line);  // the header
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      if (local.ends_with(wanted) && std::stoi(state, nullptr, 16) == kTcpListen) return true;
    }
  }
  return false;
}

Ser2netServer::Ser2netServer(const std::string& device)
    : Ser2netServer(std::vector<Ser2netConnection>{
          {Ser2netConnection::Accepter::kRaw, device},
          {Ser2netConnection::Accepter::kRfc2217, device},
      }) {}

Ser2netServer::Ser2netServer(std::vector<Ser2netConnection> connections, std::string host,
                             int network_namespace)
    : connections_(std::move(connections)),
      host_(std::move(host)),
      network_namespace_(network_namespace),
      directory_(MakeDirectory()) {
  for (int attempt = 0; attempt < kLaunchAttempts; ++attempt) {
    ports_.clear();
    // A port freed again is often the next one handed out: each connection gets one of its own.
    while (ports_.size() < connections_.size()) {
      const int port = FreeTcpPort();
      if (std::find(ports_.begin(), ports_.end(), port) == ports_.end()) ports_.push_back(port);
    }
    WriteConfiguration();
    if (Launch()) return;
    Stop();
  }
  throw std::runtime_error("ser2net does not listen on its ports: " + Log());
}

Ser2netServer::~Ser2netServer() {
  process_.reset();  // killed and reaped
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

std::string Ser2netServer::Name(std::size_t connection) const {
  const bool rfc2217 = connections_.at(connection).accepter != Ser2netConnection::Accepter::kRaw;
  const bool ipv6 = host_.find(':') != std::string::npos;
  return std::string(rfc2217 ? "rfc2217" : "tcp") + "://" + (ipv6 ? "[" + host_ + "]" : host_) +
         ":" + std::to_string(Port(connection));
}

void Ser2netServer::Stop() {
  if (!process_) return;
  process_->Signal(SIGTERM);
  process_->WaitOrKill(kExitPatience);
  process_.reset();
}

void Ser2netServer::Start() {
  if (!Launch()) throw std::runtime_error("ser2net did not listen again: " + Log());
}

void Ser2netServer::StartAs(std::size_t connection, Ser2netConnection::Accepter accepter) {
  connections_.at(connection).accepter = accepter;
  WriteConfiguration();
  Start();
}

void Ser2netServer::Freeze() { process_->Signal(SIGSTOP); }

void Ser2netServer::Thaw() { process_->Signal(SIGCONT); }

std::string Ser2netServer::Log() const {
  std::ifstream log(directory_ + "/ser2net.log");
  return {std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
}

// Clients are never kept waiting for each other (kickolduser) unless a test asks, and bytes go
// out as they come (chardelay off): ser2net's own default delay would add some 3 ms to every
// echo.
void Ser2netServer::WriteConfiguration() const {
  std::ofstream file(directory_ + "/ser2net.yaml");
  file << "%YAML 1.1\n---\n";
  for (std::size_t i = 0; i < connections_.size(); ++i) {
    const Ser2netConnection& connection = connections_[i];
    const char* telnet = connection.accepter == Ser2netConnection::Accepter::kRfc2217
                             ? "telnet(rfc2217),"
                         : connection.accepter == Ser2netConnection::Accepter::kTelnet ? "telnet,"
                                                                                       : "";
    file << "connection: &c" << i << "\n"
         << "    accepter: " << telnet << "tcp," << host_ << "," << ports_[i] << "\n"
         << "    connector: serialdev(nouucplock)," << connection.device << ",9600n81,local\n"
         << "    options: {kickolduser: " << (connection.kick_old_user ? "true" : "false")
         << ", chardelay: false}\n";
  }
}

bool Ser2netServer::Launch() {
  const std::string configuration = directory_ + "/ser2net.yaml";
  const std::string pid_file = directory_ + "/ser2net.pid";
  const int log =
      open((directory_ + "/ser2net.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log < 0) throw std::runtime_error("cannot make ser2net's log in " + directory_);
  process_.emplace(testing_support::Launch{
      .argv = {Ser2netBinary(), "-n", "-d", "-c", configuration, "-P", pid_file},
      .environment = EnvironmentWith({}),
      .output = log,
      .own_session = false,
      // Nothing of the test's (a pty master above all) may be kept alive by the server.
      .only_standard_descriptors = true,
      .network_namespace = network_namespace_,
      .input_path = "/dev/null"});
  close(log);
  const pid_t pid = process_->Pid();
  const auto give_up = Clock::now() + kListenPatience;
  for (;;) {
    bool all = true;
    for (const int port : ports_) all = all && ListensOn(port, network_namespace_ >= 0 ? pid : 0);
    if (all) return true;
    if (process_->WaitForExit(std::chrono::nanoseconds(0))) {
      process_.reset();
      return false;
    }
    if (Clock::now() >= give_up) return false;
    std::this_thread::sleep_for(kPollStep);
  }
}

}  // namespace testing_support
