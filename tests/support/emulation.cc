/*
 * Works out which interpreter the kernel would start a program through, by comparing the program's
 * first bytes with the entries of each mounted binfmt_misc. EmulatorOf reads those bytes once,
 * goes through the mount folders listed in mountinfo, parses each entry file into an Entry and
 * returns the interpreter of the first that matches. A program or folder that cannot be read gives
 * no match.
 */
#include "support/emulation.h"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace support {
namespace {

// The folders where binfmt_misc is mounted, from /proc/self/mountinfo: the fifth field,
// its spaces and backslashes written as octal escapes, of lines whose type after " - " is
// binfmt_misc.
std::vector<std::string> binfmtMounts() {
  std::vector<std::string> found;
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mounts, line)) {
    const std::size_t dash = line.find(" - ");
    // The 12 characters include the space after the type, so a longer type name with the same
    // beginning does not pass.
    if (dash == std::string::npos || line.compare(dash + 3, 12, "binfmt_misc ") != 0)
      continue;
    std::istringstream fields(line.substr(0, dash));
    std::string field;
    for (int i = 0; i < 5 && fields >> field; ++i) {
    }
    std::string path;
    for (std::size_t i = 0; i < field.size(); ++i) {
      // A backslash and three octal digits stand for one byte: \040 gives 0 * 64 + 4 * 8 + 0 = 32,
      // a space.
      if (field[i] == '\\' && i + 3 < field.size()) {
        path += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                  (field[i + 3] - '0'));
        i += 3;
      } else {
        path += field[i];
      }
    }
    found.push_back(path);
  }
  return found;
}

// Upper-case digits give -1 too, which makes fromHex reject the whole string.
int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// binfmt_misc's lower-case hex digits as bytes; nullopt when they are not.
std::optional<std::string> fromHex(const std::string& hex) {
  if (hex.size() % 2 != 0)
    return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hexDigit(hex[i]);
    const int low = hexDigit(hex[i + 1]);
    if (high < 0 || low < 0)
      return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

struct Entry {
  bool enabled = false;
  std::string interpreter;
  std::size_t offset = 0;
  std::string magic, mask;
};

// A magic that is not valid hex becomes empty, and matches() refuses an empty one. The limit of
// eight digits on the offset keeps std::stoul from overflowing.
Entry readEntry(const std::filesystem::path& file) {
  Entry entry;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, value;
    words >> key >> value;
    if (key == "enabled")
      entry.enabled = true;
    else if (key == "interpreter")
      entry.interpreter = value;
    else if (key == "offset" && !value.empty() &&
             value.find_first_not_of("0123456789") == std::string::npos && value.size() < 9)
      entry.offset = std::stoul(value);
    else if (key == "magic")
      entry.magic = fromHex(value).value_or("");
    else if (key == "mask")
      entry.mask = fromHex(value).value_or("");
  }
  return entry;
}

// Only bits set in the mask are compared, and bytes beyond the mask's end count as 0xff: under
// 0xfe, 0x02 and 0x03 are equal.
bool matches(const Entry& entry, const std::string& head) {
  if (!entry.enabled || entry.magic.empty() || head.size() < entry.offset + entry.magic.size())
    return false;
  for (std::size_t i = 0; i < entry.magic.size(); ++i) {
    const unsigned char mask =
        i < entry.mask.size() ? static_cast<unsigned char>(entry.mask[i]) : 0xff;
    if ((static_cast<unsigned char>(head[entry.offset + i]) & mask) !=
        (static_cast<unsigned char>(entry.magic[i]) & mask))
      return false;
  }
  return true;
}

}  // namespace

std::string EmulatorOf(const std::string& program) {
  std::ifstream in(program, std::ios::binary);
  std::string head(256, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A short file leaves fewer than 256 bytes; matches() checks the length before it indexes.
  head.resize(static_cast<std::size_t>(in.gcount()));
  for (const std::string& mount : binfmtMounts()) {
    std::ifstream status(mount + "/status");
    std::string state;
    if (!(status >> state) || state != "enabled")
      continue;
    // Given an error code, the iterator does not throw on a folder it cannot open, and the loop
    // body is skipped.
    std::error_code ec;
    for (const auto& file : std::filesystem::directory_iterator(mount, ec)) {
      const std::string name = file.path().filename().string();
      if (name == "status" || name == "register")
        continue;
      const Entry entry = readEntry(file.path());
      if (matches(entry, head))
        return entry.interpreter;
    }
  }
  return "";
}

}  // namespace support
