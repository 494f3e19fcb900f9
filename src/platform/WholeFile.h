// Writing a file whole: the new contents go into a new file beside it,
// written through to the disk and renamed over it, so that a power failure
// leaves either the old file or the new one, never a part of either.
#pragma once
#include <sys/types.h>

#include <string>

namespace qh {

// False when the file cannot be written; it is then as it was and no new
// file stays behind. `mode`: the permissions of the file written.
bool WriteFileWhole(const std::string& path, const std::string& text, mode_t mode);

}  // namespace qh
