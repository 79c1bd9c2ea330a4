#pragma once
// pyserial's RFC 2217 server (serial.rfc2217.PortManager) in front of its loop:// port: a server
// someone else wrote, for tests to hold our end of the protocol against. It runs
// pyserial_rfc2217_server.py under Debian's /usr/bin/python3 (python3-serial), as a child of the
// test on a free port of 127.0.0.1, serving one client at a time, and dies with the test.
//
// What the far port does (pyserial 3.5's loop://, read from its source):
//   - data comes back as it was sent, at no speed of its own;
//   - CTS follows RTS and DSR follows DTR, DCD is always on and RI always off; a client finds
//     RTS and DTR on when it connects;
//   - NOTIFY-MODEMSTATE comes on every change of the inputs the modem-state mask lets through
//     (the server looks every 10 ms), and once when the client agrees to COM-PORT-OPTION;
//   - SET-BAUDRATE, -DATASIZE, -PARITY, -STOPSIZE and SET-CONTROL's break, DTR and RTS are
//     answered with the value taken; the requests for a state and both masks are never answered;
//   - there is no line status: NOTIFY-LINESTATE never comes of itself, whatever the mask and
//     whatever break was sent, and a client's NOTIFY-LINESTATE is answered with 0.

#include <sys/types.h>

#include <optional>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

class PyserialRfc2217Server {
 public:
  // Returns once the server listens. Throws, saying why, when python3-serial is not installed
  // or the server does not start.
  PyserialRfc2217Server();
  ~PyserialRfc2217Server();
  PyserialRfc2217Server(const PyserialRfc2217Server&) = delete;
  PyserialRfc2217Server& operator=(const PyserialRfc2217Server&) = delete;

  int Port() const { return port_; }
  // "rfc2217://127.0.0.1:PORT", as the program is given it.
  std::string Name() const;
  // What the server has logged so far, a line each: what it was asked ("set baud rate: 19200",
  // "changed RTS to inactive", "modem state mask: 0xff") and the modem-state notices it sent
  // ("NOTIFY_MODEMSTATE: 161"). Each line is written before anything the server sends after it,
  // so once a test holds an answer, the log holds all the server was asked before.
  std::string Log() const;

 private:
  void Stop();

  TempDir directory_;
  std::optional<ChildProcess> process_;
  int port_ = 0;
};

}  // namespace testing_support
