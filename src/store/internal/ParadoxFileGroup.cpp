// Changes over several tables written back all or none. Each table's
// write is prepared as it would be alone (its journal or its new files
// and their marker, written beside it), except that it names a group
// record rather than committing by itself. The group record, which lists
// every member, is then written under a temporary name; every file
// written so far, and the directories that hold them, are synced together;
// and the record is renamed into place: that rename is the commit of them
// all. Each member is then finished, its change written into its table or
// its new files renamed in; those are synced together too, before the
// first journal or marker is removed and then the record.
//
// Nothing before the rename needs to reach the disk in any order of its
// own, since a crash before it leaves no record and every member is
// dropped; and nothing after it does either until a journal or marker
// goes, since until then recovery writes every member again. So the syncs
// of one phase are made at once, the file system writing them side by
// side, instead of one after the other.
//
// Recovery of any member reads the record its journal or marker names: when
// the record is there, every member is finished (each under its own write
// lock); when it is not, the group never committed and the member's
// prepared write is dropped, as every other member's is when its turn
// comes. Before any member is finished every member's files are checked,
// so that one that cannot be completed leaves the whole group as it is.
// The record and the members name each other by paths relative to where
// they lie, since an installation shared from several PCs is mounted at a
// different place on each.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>

#include "store/EngineErrors.h"
#include "store/internal/ParadoxFile.h"
#include "store/internal/ParadoxFileDisk.h"
#include "store/internal/TableLock.h"

namespace qh {

namespace {

using namespace disk;

constexpr ErrorCode kDamaged = EngineError::TableCorrupt;
constexpr char kGroupMagic[] = "QIHENG TABLE GROUP";
constexpr char kGroupPrefix[] = "GROUP-";
constexpr char kGroupSuffix[] = ".GRP";
constexpr size_t kHexDigits = 16;
constexpr size_t kMaxGroupFile = 64 * 1024;

struct Member {
  std::string dbPath, lockPath;  // absolute
};

std::string TemporaryPath(const std::string& group) {
  return group + ".tmp";
}

// A name no other group takes: the process, the time and a random number.
std::string NewGroupPath(const std::string& firstTable) {
  std::random_device device;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const uint64_t time =
      static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
  const uint64_t value = (uint64_t{device()} << 32 | device()) ^ (time * 0x9E3779B97F4A7C15ull) ^
                         static_cast<uint64_t>(getpid());
  char name[32];
  std::snprintf(name, sizeof name, "%s%016llX%s", kGroupPrefix,
                static_cast<unsigned long long>(value), kGroupSuffix);
  return DirectoryPrefix(AbsolutePath(firstTable)) + name;
}

std::vector<uint8_t> RecordText(const std::string& group, const std::vector<Member>& members) {
  const std::string directory = DirectoryPrefix(group);
  std::string text = std::string(kGroupMagic) + "\n" + std::to_string(members.size()) + "\n";
  for (const Member& member : members) {
    text +=
        RelativeTo(directory, member.dbPath) + "\n" + RelativeTo(directory, member.lockPath) + "\n";
  }
  char sum[32];
  std::snprintf(sum, sizeof sum, "%016llx\n",
                static_cast<unsigned long long>(
                    ChecksumOf(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
  text += sum;
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Reads the group record: *exists false when there is none, 6 when it is
// there but damaged.
ErrorCode ReadRecord(const std::string& group, std::vector<Member>& members, bool* exists) {
  *exists = false;
  const int fd = open(group.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : ErrnoError(errno);
  FileDescriptor file(fd);
  *exists = true;
  std::string text(kMaxGroupFile + 1, '\0');
  size_t size = 0;
  for (;;) {
    const ssize_t got = read(fd, text.data() + size, text.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ErrnoError(errno);
    if (got == 0) break;
    size += static_cast<size_t>(got);
    if (size == text.size()) return kDamaged;
  }
  text.resize(size);
  const size_t sumAt = text.size() >= kHexDigits + 1 ? text.size() - kHexDigits - 1 : 0;
  if (sumAt == 0 || text.back() != '\n' || text[sumAt - 1] != '\n') return kDamaged;
  char* end = nullptr;
  const uint64_t sum = std::strtoull(text.c_str() + sumAt, &end, 16);
  if (end != text.c_str() + text.size() - 1 ||
      sum != ChecksumOf(reinterpret_cast<const uint8_t*>(text.data()), sumAt)) {
    return kDamaged;
  }
  std::vector<std::string> lines;
  for (size_t start = 0; start < sumAt;) {
    const size_t newline = text.find('\n', start);
    lines.push_back(text.substr(start, newline - start));
    start = newline + 1;
  }
  if (lines.size() < 2 || lines[0] != kGroupMagic) return kDamaged;
  const size_t count = std::strtoul(lines[1].c_str(), &end, 10);
  if (*end != '\0' || lines.size() != 2 + 2 * count) return kDamaged;
  const std::string directory = DirectoryPrefix(group);
  for (size_t i = 0; i < count; ++i) {
    members.push_back(
        {AbsolutePath(directory + lines[2 + 2 * i]), AbsolutePath(directory + lines[3 + 2 * i])});
  }
  return 0;
}

// Not synced: a record that comes back after a power cut names no table
// left to finish, and the next sweep removes it.
void RemoveRecord(const std::string& group) {
  Step();
  unlink(group.c_str());
}

}  // namespace

bool IsGroupRecordName(const std::string& path) {
  const std::string name = BaseName(path);
  const size_t prefix = std::strlen(kGroupPrefix), suffix = std::strlen(kGroupSuffix);
  if (name.size() != prefix + kHexDigits + suffix) return false;
  if (name.compare(0, prefix, kGroupPrefix) != 0) return false;
  if (name.compare(prefix + kHexDigits, suffix, kGroupSuffix) != 0) return false;
  return std::all_of(name.begin() + static_cast<long>(prefix),
                     name.begin() + static_cast<long>(prefix + kHexDigits),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

ErrorCode GroupCommitted(const std::string& group, const std::string& dbPath, bool* committed) {
  *committed = false;
  if (!IsGroupRecordName(group)) return kDamaged;
  std::vector<Member> members;
  bool exists = false;
  if (ErrorCode e = ReadRecord(group, members, &exists)) return e;
  const std::string self = AbsolutePath(dbPath);
  *committed = exists && std::any_of(members.begin(), members.end(),
                                     [&](const Member& m) { return m.dbPath == self; });
  return 0;
}

ErrorCode RecoverGroup(const std::string& self, const std::string& group) {
  if (!IsGroupRecordName(group)) return kDamaged;
  std::vector<Member> members;
  bool exists = false;
  if (ErrorCode e = ReadRecord(group, members, &exists)) return e;
  const std::string selfPath = self.empty() ? std::string() : AbsolutePath(self);
  if (!exists) {
    // Never committed: this member's part is dropped; every other
    // member's goes at its own recovery.
    if (!self.empty()) {
      DropTableFilesOfGroup(self, group);
      RemoveIfPresent(TemporaryPath(group));
    }
    return 0;
  }
  if (!selfPath.empty() && std::none_of(members.begin(), members.end(),
                                        [&](const Member& m) { return m.dbPath == selfPath; })) {
    return kDamaged;
  }
  std::vector<std::unique_ptr<TableLock>> locks;
  for (const Member& member : members) {
    if (member.dbPath == selfPath) continue;
    auto lock = std::make_unique<TableLock>();
    // A member whose writer is at work is finished by that writer first.
    if (lock->Acquire(member.lockPath, false) != 0) return EngineError::TableBusy;
    locks.push_back(std::move(lock));
  }
  for (const Member& member : members) {
    if (ErrorCode e = RecoverTableFilesOfGroup(member.dbPath, group, RecoveryStep::Check)) {
      return e;
    }
  }
  // Every member is complete before any lets go of the record's name, so
  // that whichever member is opened next finds the group.
  for (const Member& member : members) {
    if (ErrorCode e = RecoverTableFilesOfGroup(member.dbPath, group, RecoveryStep::ApplyAndKeep)) {
      return e;
    }
  }
  for (const Member& member : members) ReleaseTableWrite(member.dbPath);
  RemoveRecord(group);
  return 0;
}

ErrorCode WriteTableGroup(std::vector<GroupedWrite>& writes) {
  if (writes.empty()) return 0;
  if (writes.size() == 1) {
    return WriteTableBlocks(writes[0].dbPath, *writes[0].table, *writes[0].stamp);
  }
  const std::string group = NewGroupPath(writes[0].dbPath);
  std::vector<Member> members;
  // Every member's files, and the record under its temporary name, are
  // synced together before the record is renamed into place; every
  // member's change is synced into its table together before any journal
  // or marker goes.
  SyncBatch before, after;
  std::vector<PreparedWrite> prepared(writes.size());
  for (PreparedWrite& write : prepared) write.later = &before;
  size_t ready = 0;
  auto giveUp = [&](ErrorCode e) {
    for (size_t i = 0; i < ready; ++i) AbandonTableWrite(prepared[i]);
    RemoveIfPresent(TemporaryPath(group));
    return e;
  };
  for (GroupedWrite& write : writes) {
    members.push_back({AbsolutePath(write.dbPath), AbsolutePath(write.lockPath)});
    const std::string named = RelativeTo(DirectoryPrefix(members.back().dbPath), group);
    if (ErrorCode e =
            PrepareTableWrite(write.dbPath, *write.table, *write.stamp, named, prepared[ready])) {
      return giveUp(e);
    }
    ++ready;
  }
  // Every member's files are on disk, their names included, before the
  // record that commits them is.
  if (ErrorCode e = WriteWholeFile(TemporaryPath(group), RecordText(group, members), 0, &before)) {
    return giveUp(e);
  }
  for (const Member& member : members) before.AddDirectoryOf(member.dbPath);
  if (ErrorCode e = before.SyncAll()) return giveUp(e);
  Step();
  if (rename(TemporaryPath(group).c_str(), group.c_str()) != 0) return giveUp(ErrnoError(errno));
  SyncDirectory(group);

  // Committed: every member's change is made. What a failure leaves
  // undone the next recovery of any member finishes.
  // Every member keeps its journal or marker until all are complete, and
  // on disk.
  bool complete = true;
  for (PreparedWrite& write : prepared) {
    write.later = &after;
    complete = FinishTableWrite(write, true) && complete;
  }
  complete = after.SyncAll() == 0 && complete;
  if (!complete) return 0;
  for (const GroupedWrite& write : writes) ReleaseTableWrite(write.dbPath);
  RemoveRecord(group);
  return 0;
}

ErrorCode RecoverTableGroups(const std::string& directory) {
  std::vector<std::string> groups;
  if (DIR* dir = opendir(directory.empty() ? "." : directory.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (IsGroupRecordName(entry->d_name)) {
        groups.push_back(AbsolutePath(directory + "/" + entry->d_name));
      }
    }
    closedir(dir);
  }
  ErrorCode result = 0;
  for (const std::string& group : groups) {
    ErrorCode e = RecoverGroup(std::string(), group);
    if (!result) result = e;
  }
  return result;
}

}  // namespace qh
