// An empty root for a statically linked binary: a temporary directory holding the binary as
// /hookcast and only what a test places there, run through chroot.
#pragma once

#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace support {

// Whether the ELF file at `path` names no program interpreter, so that it runs where no
// shared library exists.
bool IsStaticallyLinked(const std::string& path);

// The chroot command on PATH, or "".
std::string FindChroot();

class EmptyRoot {
 public:
  // A root holding `binary` as /hookcast.
  explicit EmptyRoot(const std::string& binary);
  bool Ok() const { return ok_; }
  const std::string& Path() const { return dir_.Path(); }

  // Copies `from` (a file, or the files of a directory) to `to` inside the root.
  bool Place(const std::string& from, const std::string& to) const;
  // Writes `content` to the file `to` inside the root.
  bool Write(const std::string& to, const std::string& content) const;
  // Copies the shared object `path` to the same path inside the root, with every library
  // it needs (as ldd names them), so that a program in the root could load it.
  bool PlaceWithLibraries(const std::string& path) const;

  // `chroot` running /hookcast with `args` in the root, with a quiet environment and `env`
  // added to it, and no standard input.
  Invocation Run(const std::string& chroot, std::vector<std::string> args,
                 const std::vector<std::string>& env = {}) const;

 private:
  TempDir dir_;
  bool ok_ = false;
};

}  // namespace support
