#pragma once
// A pty pair that the benchmark holds on both sides. The measured process opens the slave by
// path (a serial line) or gets it as its terminal; the benchmark reads the master. The slave
// stays open here as well, so the master never sees a hang-up between two users.

#include <string>

namespace bench {

class PtyPair {
 public:
  enum class Kind {
    kSerial,    // raw, like a serial device a program configures itself
    kTerminal,  // the line discipline's defaults, 80x25, like a terminal emulator's pty
  };

  explicit PtyPair(Kind kind);  // throws std::runtime_error
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  int Master() const { return master_; }
  int Slave() const { return slave_; }
  const std::string& SlavePath() const { return slave_path_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
};

}  // namespace bench
