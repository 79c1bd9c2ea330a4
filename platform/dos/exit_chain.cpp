#include "platform/dos/exit_chain.h"

#include <cstdio>
#include <cstdlib>

namespace dos {

namespace {
ExitHandler head = nullptr;
}  // namespace

ExitHandler& ExitChainHead() { return head; }

void RunExitChain() {
  while (head != nullptr) {
    const ExitHandler handler = head;
    head = nullptr;
    handler();
  }
}

void Halt(int code) {
  RunExitChain();
  std::fflush(nullptr);
  std::_Exit(code);
}

void RunError(int code) {
  RunExitChain();
  std::fprintf(stderr, "Runtime error %d\n", code);
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace dos
