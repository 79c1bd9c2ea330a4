#include "platform/dos/exit_chain.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace dos {

namespace {
ExitHandler head = nullptr;
ExitHandler saved_by_runtime = nullptr;
std::function<void()> runtime_give_back;

void RuntimeExitHandler() {
  head = saved_by_runtime;
  if (runtime_give_back) runtime_give_back();
}
}  // namespace

ExitHandler& ExitChainHead() { return head; }

void RuntimeStartUp(std::function<void()> give_back) {
  runtime_give_back = std::move(give_back);
  saved_by_runtime = head;
  head = RuntimeExitHandler;
}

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
