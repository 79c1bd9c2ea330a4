#pragma once
// The program's own command-line arguments, as DOS hands them over: the platform's options are
// already taken out.

#include <string>
#include <vector>

namespace dos {

void SetProgramArguments(std::vector<std::string> arguments);

// How many arguments the program has.
int ParamCount();

// Argument `index`, counted from 1; the empty text beyond ParamCount.
std::string ParamStr(int index);

}  // namespace dos
