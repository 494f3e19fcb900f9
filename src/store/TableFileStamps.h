// What an installation writer needs beyond the table operations: table
// files carrying a fixed write time, and a table rewritten as one of the
// suite's password-protected tables.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Types.h"

namespace qh {

// The time every table file written from now on carries in its header
// (seconds since 1970); 0, the default, takes the system clock. The demo
// installation fixes it so that the same day always gives the same bytes.
void SetTableWriteTime(uint32_t secondsSince1970);

// Writes the table file at dbPath (a closed, unprotected table) again as a
// table protected by the password.
[[nodiscard]] ErrorCode ProtectTableFile(const std::string& dbPath, const std::string& password);

}  // namespace qh
