#pragma once
// Why a serial device cannot be used, told as the one sentence the user reads: the device, the
// reason and what to try, where what to try is to list the machine's devices a hint for the top
// to tell, since only it knows the program's name.

#include <string>

#include "platform/line/device_holders.h"
#include "platform/line/tty_kind.h"
#include "platform/result.h"

namespace line {

enum class OpenFault {
  kOsError,        // a call on the device failed; the errno says why
  kSystemConsole,  // the console test refused the device before anything touched it
  kOwnTerminal,    // the terminal the program is shown on, or /dev/tty
};

// Why `path` cannot be used; `os_error` is the errno of the failed call (kOsError only).
platform::Refusal OpenFailure(const std::string& path, OpenFault fault, int os_error = 0);

// The sentence for a tty that process `pid` (`command`) has as its controlling terminal.
std::string HeldTerminalSentence(const std::string& path, int pid, const std::string& command);

// How another program keeps a tty from us: by its lock (flock), or by exclusive use (TIOCEXCL),
// which keeps out every later open but root's.
enum class Keeping { kLock, kExclusiveUse };

// The sentence for a tty that another program keeps, naming the processes `holders` that have
// it open. A tty in exclusive use that no process has open, every process seen, was left so by
// a program that ended; what frees it depends on whether it is a pty's slave side (`pty`).
std::string KeptDeviceSentence(const std::string& path, Keeping keeping,
                               const DeviceHolders& holders, bool pty);

// Why a tty of `kind`, which is no serial line, cannot be used.
platform::Refusal NotASerialLine(const std::string& path, TtyKind kind);

}  // namespace line
