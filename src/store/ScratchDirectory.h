// The running instance's own scratch directory. Several instances share one
// installation, so every scratch table (the contract lines being edited,
// query and statistics results) and every scratch text file (the laid-out
// reports and contract) lives in a directory that belongs to this instance
// alone: .qiheng-scratch/<instance>/ under the installation (the current
// directory), or under the user's runtime directory when the installation
// cannot be written. It is made on first use and removed when the engine
// stops or the process ends; an instance holds a lock on <instance>.lck
// beside it while it runs, so that a later start can tell and remove the
// directories of instances that are gone (killed, or cut off by a power
// failure).
#pragma once
#include <string>

#include "platform/Types.h"

namespace qh {

// The path of `name` (a bare file name such as "REPORT_0.FIL") in this
// instance's scratch directory, made if need be; "" when no scratch
// directory can be made (the caller's open then fails as for any other
// file that cannot be written).
std::string ScratchFilePath(const char* name);

// The scratch directory itself (absolute), made if need be; "" as above,
// and then *failure, when given, says why: 124 when the disk or directory
// may not be written (read-only, or no permission to make it), 114 for a
// directory that cannot be had otherwise.
std::string ScratchDirectory(ErrorCode* failure = nullptr);

// Whether a bare table name (upper-case, without ".DB") is one of the
// system's scratch tables, which resolve into the scratch directory: the
// contract scratch tables ("SALETEMP" and its kind: four letters and
// "TEMP"), "TMPTABLE", "RLTTABLE" and "DELTABLE".
bool IsScratchTableName(const std::string& name);

// Removes this instance's scratch directory and lets its lock go.
void RemoveScratchDirectory();

// Removes the scratch directories of instances that no longer run, in the
// installation and the runtime directory.
void RemoveAbandonedScratch();

}  // namespace qh
