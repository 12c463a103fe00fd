#pragma once

#include <string_view>

namespace pellorin::files {

// Writes all bytes to fd, going on after a signal interrupts a write and after short writes.
// Returns 0, or the errno of the write that failed (EIO for a write that took nothing).
int WriteAll(int fd, std::string_view bytes);

} // namespace pellorin::files
