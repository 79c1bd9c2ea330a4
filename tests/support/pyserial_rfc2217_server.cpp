#include "tests/support/pyserial_rfc2217_server.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <stdexcept>
#include <thread>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// Debian's own interpreter, which python3-serial installs for: a python3 earlier on PATH (a
// pyenv's, a virtualenv's) would not have it.
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kScript = PROSTOKAT_PYSERIAL_RFC2217_SERVER_SCRIPT;
// What the script exits with when it cannot import pyserial.
constexpr int kNoPyserial = 3;
// A loaded machine may take seconds to start Python and import pyserial.
constexpr auto kListenPatience = std::chrono::seconds(30);
constexpr auto kPollStep = std::chrono::milliseconds(5);

Launch ServerLaunch(int log) {
  // -I: nothing of the test's environment (PYTHONPATH, a user's site-packages) decides which
  // pyserial runs.
  return Launch{.argv = {kPython, "-I", kScript},
                .environment = EnvironmentWith({}),
                .output = log,
                .own_session = false,
                // Nothing of the test's (a pty master, a socket) may be kept alive by the server.
                .only_standard_descriptors = true,
                .input_path = "/dev/null"};
}

std::string Why(int status, const std::string& log) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoPyserial) {
    return "python3-serial is not installed (" + std::string(kPython) +
           " cannot import serial.rfc2217); run tools/setup-deps";
  }
  return "pyserial's RFC 2217 server ended before it listened: " + log;
}

}  // namespace

PyserialRfc2217Server::PyserialRfc2217Server() {
  if (access(kPython, X_OK) != 0) {
    throw std::runtime_error(std::string(kPython) + " is not there; run tools/setup-deps");
  }
  const std::string log_path = (directory_.Path() / "server.log").string();
  const int log_file = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log_file < 0) throw std::runtime_error("cannot make the pyserial server's log " + log_path);
  process_.emplace(ServerLaunch(log_file));
  close(log_file);
  const std::regex listening("listening on ([0-9]+)\n");
  const auto give_up = Clock::now() + kListenPatience;
  for (;;) {
    std::smatch match;
    const std::string log = Log();
    if (std::regex_search(log, match, listening)) {
      port_ = std::stoi(match[1]);
      return;
    }
    if (const auto status = process_->WaitForExit(std::chrono::nanoseconds(0))) {
      process_.reset();
      throw std::runtime_error(Why(*status, Log()));
    }
    if (Clock::now() >= give_up) {
      Stop();
      throw std::runtime_error("pyserial's RFC 2217 server did not listen: " + log);
    }
    std::this_thread::sleep_for(kPollStep);
  }
}

PyserialRfc2217Server::~PyserialRfc2217Server() { Stop(); }

void PyserialRfc2217Server::Stop() {
  process_.reset();  // killed and reaped
}

std::string PyserialRfc2217Server::Name() const {
  return "rfc2217://127.0.0.1:" + std::to_string(port_);
}

std::string PyserialRfc2217Server::Log() const {
  return ReadWholeFile(directory_.Path() / "server.log");
}

}  // namespace testing_support
