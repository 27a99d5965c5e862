// A fresh directory for one test, removed with everything in it at the end.
#pragma once

#include <string>
#include <string_view>

namespace support {

class TempDir {
 public:
  // Creates a new directory under the system's temporary directory; Path() is empty when
  // that fails.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // The path of `name` inside the directory.
  std::string File(std::string_view name) const;
  // Writes `content` to `name` inside the directory and returns its path ("" on failure).
  std::string Write(std::string_view name, std::string_view content) const;

 private:
  std::string path_;
};

// The whole content of the file at `path`, or what could be read of it ("" when it cannot
// be opened).
std::string ReadFile(const std::string& path);

}  // namespace support
