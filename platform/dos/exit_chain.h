#pragma once
// The run-time's exit chain. One head entry holds a handler or null. At every end of the
// program, normal or through the run-time error exit, the run-time takes the head, sets it to
// null and calls the handler, for as long as the head is not null. A module that enters itself
// keeps the head it replaced and puts it back when called, so earlier entries run after it.

#include <functional>

namespace dos {

// An entry of the chain: a plain function, as the run-time's variable holds it.
using ExitHandler = void (*)();

// The chain's head, read and written directly, as the run-time's variable would be.
ExitHandler& ExitChainHead();

// The run-time's own start-up, before every other module's: it enters the run-time's exit
// handler, which therefore runs last of the chain and does `give_back` (on this machine, what the
// run-time took for the program: its serial devices).
void RuntimeStartUp(std::function<void()> give_back);

// Normal end: runs the chain, then ends the process with `code`.
[[noreturn]] void Halt(int code);

// The run-time's error exit: reports "Runtime error N" once the chain has given the terminal
// back, then ends the process with `code`.
[[noreturn]] void RunError(int code);

// Runs the chain to its end without ending the process. Halt and RunError use it; tests call it.
void RunExitChain();

}  // namespace dos
