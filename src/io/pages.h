// Memory pages of large buffers.
#pragma once

#include <cstddef>

namespace io {

// Faults in the pages of a buffer of at least a mebibyte that is about to be filled, in one
// call instead of one trap per page. Smaller buffers, and kernels that cannot, are left
// to fault in as they are used.
void Prefault(void* data, std::size_t size);

}  // namespace io
