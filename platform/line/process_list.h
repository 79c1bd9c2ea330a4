#pragma once
// The machine's processes as /proc lists them: one directory a process, named by its number.

#include <dirent.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace line {

struct DirectoryCloser {
  void operator()(DIR* directory) const { closedir(directory); }
};
// A directory open for readdir, closed when it goes.
using Directory = std::unique_ptr<DIR, DirectoryCloser>;

// Calls `visit(pid, name)` for every process listed under `proc_root`, `name` being its
// directory's name there. False when the list cannot be read, so nothing was visited.
bool ForEachProcess(const std::string& proc_root,
                    const std::function<void(int pid, std::string_view name)>& visit);

}  // namespace line
