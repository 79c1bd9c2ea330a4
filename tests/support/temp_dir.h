#pragma once
// A directory of the test's own, removed with everything in it when the test ends.

#include <filesystem>
#include <string>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Writes `text` to the file `name` inside the directory (its folders made as needed).
  std::filesystem::path WriteFile(const std::string& name, const std::string& text) const;
  // Points the symlink `name` at `target`, replacing what it pointed at before.
  std::filesystem::path Link(const std::string& name, const std::filesystem::path& target) const;

 private:
  std::filesystem::path path_;
};

// The whole of the file at `path`, as it is now; empty when there is none yet.
std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace testing_support
