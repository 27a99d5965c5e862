// Whether the kernel starts a program through an interpreter of binfmt_misc (qemu's
// user-mode emulation of another processor, for a suite built for another architecture).
#pragma once

#include <string>

namespace support {

// The interpreter that an enabled binfmt_misc entry, of a binfmt_misc mounted where this
// process sees it, gives the executable `program` by its magic bytes; "" when there is
// none, and the program runs on the processor itself.
std::string EmulatorOf(const std::string& program);

}  // namespace support
