/*
 * Loads a table image, sets its password and writes it back; a failed read returns before the
 * write.
 */
#include "store/TableFileStamps.h"

#include "store/internal/ParadoxFile.h"

namespace qh {

ErrorCode ProtectTableFile(const std::string& dbPath, const std::string& password) {
  TableImage image;
  if (ErrorCode error = ReadTableFile(dbPath, {}, image)) return error;
  image.password = password;
  return WriteTableFile(dbPath, image);
}

}  // namespace qh
