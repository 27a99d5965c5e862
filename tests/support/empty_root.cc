/*
 * Builds a throwaway root directory holding one program, and describes how to start that program
 * inside it through chroot. The constructor copies the binary in as /hookcast, and the placing and
 * writing methods then add files at paths given relative to that root, so they start with a slash.
 * The last method only assembles the command and launches nothing, so the root must be filled
 * before its result is used.
 */
#include "support/empty_root.h"

#include <elf.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/tool.h"

namespace support {

namespace fs = std::filesystem;

// Decided by the absence of a PT_INTERP segment, which names the dynamic loader. A file that is
// unreadable, truncated or not 64-bit ELF yields false.
bool IsStaticallyLinked(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Elf64_Ehdr header{};
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header) ||
      header.e_ident[EI_CLASS] != ELFCLASS64)
    return false;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    in.seekg(static_cast<std::streamoff>(header.e_phoff + i * sizeof segment));
    if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment))
      return false;
    if (segment.p_type == PT_INTERP)
      return false;
  }
  return true;
}

std::string FindChroot() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/sbin:/usr/bin:/sbin:/bin";
  std::size_t start = 0;
  // The bound is inclusive so that an empty last entry is still tried. With "/usr/bin", end is 8
  // and start becomes 9, past the size, which ends the loop.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos)
      end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/chroot";
    if (::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return "";
}

EmptyRoot::EmptyRoot(const std::string& binary) {
  std::error_code ec;
  fs::copy_file(binary, dir_.Path() + "/hookcast", ec);
  ok_ = !dir_.Path().empty() && !ec;
}

bool EmptyRoot::Place(const std::string& from, const std::string& to) const {
  std::error_code ec;
  const fs::path target = dir_.Path() + to;
  // A directory's contents are copied into the target, so the target itself must exist; a single
  // file needs only its parent.
  fs::create_directories(fs::is_directory(from) ? target : target.parent_path(), ec);
  if (ec)
    return false;
  // Links are followed: what they point to is outside the root.
  fs::copy(from, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  return !ec;
}

bool EmptyRoot::Write(const std::string& to, const std::string& content) const {
  std::error_code ec;
  const fs::path target = dir_.Path() + to;
  fs::create_directories(target.parent_path(), ec);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out << content;
  return !ec && out.good();
}

bool EmptyRoot::PlaceWithLibraries(const std::string& path) const {
  const std::string log = dir_.Path() + "/.ldd";
  if (RunTool({"ldd", path}, log) != 0)
    return false;
  std::ifstream in(log);
  std::string line;
  bool ok = Place(path, path);
  // "\tlibc.so.6 => /lib/x86_64-linux-gnu/libc.so.6 (0x...)" or "\t/lib64/ld-linux... (0x...)".
  // Each library is also placed in the folder of the first one found by name, where the
  // dynamic loader looks for it by name (the C library names the loader itself).
  fs::path searched;
  while (ok && std::getline(in, line)) {
    const std::size_t arrow = line.find("=> ");
    const std::size_t start = arrow == std::string::npos ? line.find('/') : arrow + 3;
    const std::size_t end = line.find(" (");
    // Skips lines without an absolute path, such as the vdso, which has no slash, or "=> not
    // found", which has no " (".
    if (start == std::string::npos || end == std::string::npos || end <= start ||
        line[start] != '/')
      continue;
    const fs::path library = line.substr(start, end - start);
    // If libc.so.6 comes first, this becomes /lib/x86_64-linux-gnu, and /lib64/ld-linux... is then
    // placed both there and in /lib64.
    if (searched.empty() && arrow != std::string::npos)
      searched = library.parent_path();
    ok = Place(library, library) &&
         (searched.empty() || Place(library, (searched / library.filename()).string()));
  }
  std::error_code ec;
  fs::remove(log, ec);
  return ok;
}

Invocation EmptyRoot::Run(const std::string& chroot, std::vector<std::string> args,
                          const std::vector<std::string>& env) const {
  Invocation invocation;
  invocation.program = chroot;
  // chroot takes the new root first, then the command as seen from inside it; the caller's
  // arguments follow.
  invocation.args = {dir_.Path(), "/hookcast"};
  invocation.args.insert(invocation.args.end(), args.begin(), args.end());
  invocation.env = QuietEnvironment();
  invocation.env.insert(invocation.env.end(), env.begin(), env.end());
  invocation.in = Stdin::kClosed;
  return invocation;
}

}  // namespace support
