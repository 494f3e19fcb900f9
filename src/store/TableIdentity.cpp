/*
 * Compares two table paths by their resolved keys.
 */
#include "store/TableIdentity.h"

#include "store/internal/TablePath.h"

namespace qh {

ErrorCode SameTable(const char* path, const char* other, bool* same) {
  *same = false;
  TablePath first, second;
  // On error *same stays false, so false means different tables only with 0.
  if (ErrorCode error = ResolveTablePath(path, first)) return error;
  if (ErrorCode error = ResolveTablePath(other, second)) return error;
  *same = first.key == second.key;
  return 0;
}

}  // namespace qh
