// Thousands of random changes to a table through the engine, against a
// plain list of what the table must hold: inserts anywhere (splitting full
// blocks), deletes one by one and in runs (emptying blocks, which are then
// used again), updates, key changes, the contract editor's loop that
// deletes every match of a first-match search, and passes over every match
// by next-match searches, reading or deleting. Now and then the table is
// closed and written back (mostly in place), the engine restarted and the
// file read again, another process changes it, and pxlib reads the file.
// First-match searches through either of two handles must always find the
// model's first match, and a pass its every match.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ParadoxFileTestSupport.h"
#include "TableStoreTestSupport.h"

namespace qh {
namespace {

using test::EngineTest;

// Code A8 (the key of the keyed table), Name A12, Amount N, Line S.
constexpr size_t kRecordSize = 8 + 12 + 8 + 2;

struct Line {
  std::string code, name;
  double amount = 0;
  int16_t line = 0;
  bool operator==(const Line&) const = default;
};

void PutLine(RecordHandle buffer, const Line& l) {
  ASSERT_EQ(RecordBufferClear(buffer), 0);
  ASSERT_EQ(FieldPutText(buffer, 1, l.code.c_str()), 0);
  ASSERT_EQ(FieldPutText(buffer, 2, l.name.c_str()), 0);
  ASSERT_EQ(FieldPutNumber(buffer, 3, l.amount), 0);
  ASSERT_EQ(FieldPutShort(buffer, 4, l.line), 0);
}

Line GetLine(TableHandle table, RecordHandle buffer) {
  Line l;
  char text[32];
  EXPECT_EQ(RecordGet(table, buffer), 0);
  EXPECT_EQ(FieldGetText(buffer, 1, sizeof text, text), 0);
  l.code = text;
  EXPECT_EQ(FieldGetText(buffer, 2, sizeof text, text), 0);
  l.name = text;
  EXPECT_EQ(FieldGetNumber(buffer, 3, &l.amount), 0);
  EXPECT_EQ(FieldGetShort(buffer, 4, &l.line), 0);
  return l;
}

// Records as stored, decoded with pxlib's decoders.
std::vector<Line> Decode(const std::vector<uint8_t>& records) {
  std::vector<Line> lines;
  pxdoc_t* doc = test::NewPxlibDocument();
  for (size_t at = 0; at + kRecordSize <= records.size(); at += kRecordSize) {
    char* record = reinterpret_cast<char*>(const_cast<uint8_t*>(records.data())) + at;
    Line l;
    l.code.assign(record, strnlen(record, 8));
    l.name.assign(record + 8, strnlen(record + 8, 12));
    EXPECT_GT(PX_get_data_double(doc, record + 20, 8, &l.amount), 0);
    short line = 0;
    EXPECT_GT(PX_get_data_short(doc, record + 28, 2, &line), 0);
    l.line = line;
    lines.push_back(l);
  }
  PX_delete(doc);
  return lines;
}

// The file as pxlib reads it, through the index beside it when there is one.
std::vector<Line> PxlibLines(const std::string& db, const std::string& index = "") {
  const test::PxlibTable read = test::ReadWithPxlib(db, index);
  EXPECT_TRUE(read.opened);
  EXPECT_EQ(read.indexUsed, !index.empty());
  return Decode(read.records);
}

// The file as the engine's reader reads it.
std::vector<Line> FileLines(const std::string& db) {
  TableImage image;
  EXPECT_EQ(ReadTableFile(db, {}, image), 0);
  return Decode(image.records);
}

class RandomChanges : public EngineTest, public ::testing::WithParamInterface<uint16_t> {
 protected:
  static constexpr int kNames = 12;
  std::mt19937 random_{20240611};
  std::vector<Line> model_;
  bool keyed_ = false;
  int serial_ = 0;
  unsigned area_ = 0;
  TableHandle table_[2] = {};
  RecordHandle buffer_[2] = {};

  size_t Below(size_t n) { return n ? random_() % n : 0; }
  std::string Name() { return "N" + std::to_string(Below(kNames)); }
  // Codes come near each other for a while, as the lines of one contract.
  Line NewLine() {
    if (Below(40) == 0) area_ = static_cast<unsigned>(Below(10000));
    Line l;
    char code[9];
    std::snprintf(code, sizeof code, "%04u%03u", area_, static_cast<unsigned>(Below(1000)));
    l.code = code;
    l.name = Name();
    l.amount = static_cast<double>(++serial_) * 0.5;
    l.line = static_cast<int16_t>(serial_ % 30000);
    return l;
  }
  // Where a new line goes in the model (key order when keyed).
  size_t PlaceOf(const Line& l) const {
    if (!keyed_) return model_.size();
    return static_cast<size_t>(
        std::lower_bound(model_.begin(), model_.end(), l,
                         [](const Line& a, const Line& b) { return a.code < b.code; }) -
        model_.begin());
  }
  bool KeyTaken(const std::string& code) const {
    return keyed_ &&
           std::any_of(model_.begin(), model_.end(), [&](const Line& l) { return l.code == code; });
  }

  ino_t Inode() const {
    struct stat st;
    return stat((directory_ / "LINES.DB").c_str(), &st) == 0 ? st.st_ino : 0;
  }
  void OpenBoth() {
    for (int h = 0; h < 2; ++h) Open("LINES", &table_[h], &buffer_[h]);
  }
  void CloseBoth() {
    for (int h = 0; h < 2; ++h) {
      ASSERT_EQ(TableClose(table_[h]), 0);
      ASSERT_EQ(RecordBufferClose(buffer_[h]), 0);
    }
  }
  void ExpectTableIsModel(const char* when) {
    std::vector<Line> stored;
    for (ErrorCode e = RecordFirst(table_[0]); e == 0; e = RecordNext(table_[0])) {
      stored.push_back(GetLine(table_[0], buffer_[0]));
    }
    ASSERT_TRUE(stored == model_) << when << ": " << stored.size() << " stored, " << model_.size()
                                  << " expected";
  }

  void Insert(int h) {
    Line l = NewLine();
    while (KeyTaken(l.code)) l = NewLine();
    PutLine(buffer_[h], l);
    ASSERT_EQ(RecordInsert(table_[h], buffer_[h]), 0);
    const size_t at = PlaceOf(l);
    model_.insert(model_.begin() + static_cast<ptrdiff_t>(at), l);
    ASSERT_EQ(CurrentNumber(table_[h]), static_cast<int32_t>(at + 1));
  }
  void DeleteRun(int h, size_t run) {
    if (model_.empty()) return;
    const size_t at = Below(model_.size());
    run = std::min(run, model_.size() - at);
    ASSERT_EQ(RecordGoto(table_[h], static_cast<int32_t>(at + 1)), 0);
    for (size_t i = 0; i < run; ++i) ASSERT_EQ(RecordDelete(table_[h]), 0);
    model_.erase(model_.begin() + static_cast<ptrdiff_t>(at),
                 model_.begin() + static_cast<ptrdiff_t>(at + run));
  }
  void Update(int h, bool newKey) {
    if (model_.empty()) return;
    const size_t at = Below(model_.size());
    ASSERT_EQ(RecordGoto(table_[h], static_cast<int32_t>(at + 1)), 0);
    Line l = model_[at];
    l.name = Name();
    l.amount += 1;
    if (newKey && keyed_) {
      do l.code = NewLine().code;
      while (KeyTaken(l.code));
    }
    PutLine(buffer_[h], l);
    ASSERT_EQ(RecordUpdate(table_[h], buffer_[h]), 0);
    size_t place = at;
    if (keyed_) {
      model_.erase(model_.begin() + static_cast<ptrdiff_t>(at));
      place = PlaceOf(l);
      model_.insert(model_.begin() + static_cast<ptrdiff_t>(place), l);
    } else {
      model_[at] = l;
    }
    ASSERT_EQ(CurrentNumber(table_[h]), static_cast<int32_t>(place + 1));
  }
  // A first-match search on Name must find the model's first match.
  void Search(int h, const std::string& name) {
    ASSERT_EQ(FieldPutText(buffer_[h], 2, name.c_str()), 0);
    const ErrorCode e = FieldSearch(table_[h], buffer_[h], 2, 0);
    const auto first =
        std::find_if(model_.begin(), model_.end(), [&](const Line& l) { return l.name == name; });
    if (first == model_.end()) {
      ASSERT_EQ(e, EngineError::RecordNotFound) << name;
      return;
    }
    ASSERT_EQ(e, 0) << name;
    ASSERT_EQ(CurrentNumber(table_[h]), static_cast<int32_t>(first - model_.begin() + 1)) << name;
    ASSERT_TRUE(GetLine(table_[h], buffer_[h]) == *first);
  }
  // The editor's way of removing a contract's lines: search, delete, again.
  void DeleteEveryMatch(int h) {
    const std::string name = Name();
    for (int guard = 0; guard < 10000; ++guard) {
      ASSERT_EQ(FieldPutText(buffer_[h], 2, name.c_str()), 0);
      if (FieldSearch(table_[h], buffer_[h], 2, 0) != 0) break;
      const int32_t number = CurrentNumber(table_[h]);
      ASSERT_EQ(model_[static_cast<size_t>(number - 1)].name, name);
      ASSERT_EQ(RecordDelete(table_[h]), 0);
      model_.erase(model_.begin() + number - 1);
      // A line of another name put in before the next search.
      if (Below(3) == 0) Insert(1 - h);
    }
    ASSERT_TRUE(
        std::none_of(model_.begin(), model_.end(), [&](const Line& l) { return l.name == name; }));
  }
  // Every match in one pass, a first-match search and then next-match
  // searches (as a contract's lines are read, then replaced): the model's
  // matches in order, also when an earlier pass for the name and the
  // changes made since have taught the search where the matches end.
  void SearchEveryMatch(int h, const std::string& name) {
    std::vector<int32_t> found, expected;
    for (size_t i = 0; i < model_.size(); ++i) {
      if (model_[i].name == name) expected.push_back(static_cast<int32_t>(i + 1));
    }
    ASSERT_EQ(FieldPutText(buffer_[h], 2, name.c_str()), 0);
    ErrorCode e = FieldSearch(table_[h], buffer_[h], 2, 0);
    for (; e == 0 && found.size() <= model_.size(); e = FieldSearch(table_[h], buffer_[h], 2, 1)) {
      found.push_back(CurrentNumber(table_[h]));
    }
    ASSERT_EQ(e, EngineError::RecordNotFound) << name;
    ASSERT_EQ(found, expected) << name;
  }
  // One pass that deletes every match: after each delete the next-match
  // search goes on from the record that took its place.
  void DeleteEveryMatchInOnePass(int h) {
    const std::string name = Name();
    ASSERT_EQ(FieldPutText(buffer_[h], 2, name.c_str()), 0);
    ErrorCode e = FieldSearch(table_[h], buffer_[h], 2, 0);
    for (; e == 0; e = FieldSearch(table_[h], buffer_[h], 2, 1)) {
      const int32_t number = CurrentNumber(table_[h]);
      ASSERT_EQ(model_[static_cast<size_t>(number - 1)].name, name);
      ASSERT_EQ(RecordDelete(table_[h]), 0);
      model_.erase(model_.begin() + number - 1);
    }
    ASSERT_EQ(e, EngineError::RecordNotFound) << name;
    ASSERT_TRUE(
        std::none_of(model_.begin(), model_.end(), [&](const Line& l) { return l.name == name; }));
  }
  // Another process deletes a run and inserts a few lines, then writes.
  void ChangeInAnotherProcess() {
    const size_t at = Below(model_.size());
    const size_t run = std::min<size_t>(Below(40), model_.size() - at);
    std::vector<Line> added;
    for (int i = 0; i < 5; ++i) {
      Line l = NewLine();
      while (KeyTaken(l.code)) l = NewLine();
      added.push_back(l);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TableHandle table;
      RecordHandle buffer;
      if (TableOpen("LINES", &table) || RecordBufferOpen(table, &buffer)) _exit(1);
      if (run && RecordGoto(table, static_cast<int32_t>(at + 1))) _exit(2);
      for (size_t i = 0; i < run; ++i) {
        if (RecordDelete(table)) _exit(3);
      }
      for (const Line& l : added) {
        PutLine(buffer, l);
        if (RecordInsert(table, buffer)) _exit(4);
      }
      _exit(TableClose(table) ? 5 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    model_.erase(model_.begin() + static_cast<ptrdiff_t>(at),
                 model_.begin() + static_cast<ptrdiff_t>(at + run));
    for (const Line& l : added) {
      model_.insert(model_.begin() + static_cast<ptrdiff_t>(PlaceOf(l)), l);
    }
  }
};

TEST_P(RandomChanges, KeepTheTableAsTheModelThroughWritesReloadsAndPxlib) {
  keyed_ = GetParam() > 0;
  Create("LINES", {"Code", "Name", "Amount", "Line"}, {"A8", "A12", "N", "S"}, GetParam());
  OpenBoth();
  for (int i = 0; i < 3000; ++i) Insert(0);
  CloseBoth();
  OpenBoth();

  constexpr int kSteps = 3000;
  int inPlace = 0, writes = 0;
  for (int step = 1; step <= kSteps; ++step) {
    const int h = static_cast<int>(Below(2));
    const size_t pick = Below(110);
    if (pick < 35) {
      Insert(h);
    } else if (pick < 47) {
      DeleteRun(h, 1);
    } else if (pick < 50) {
      DeleteRun(h, 10 + Below(140));  // may empty a block or two
    } else if (pick < 62) {
      Update(h, Below(3) == 0);
    } else if (pick < 90) {
      Search(h, Name());
    } else if (pick < 92) {
      DeleteEveryMatch(h);
    } else if (pick < 100) {
      Search(1 - h, Name());
    } else if (pick < 108) {
      SearchEveryMatch(h, Name());
    } else {
      DeleteEveryMatchInOnePass(h);
    }
    if (HasFatalFailure()) return;
    // Below two thousand lines the table is refilled.
    while (model_.size() < 2000) Insert(h);

    if (step % 17 == 0) {
      const ino_t before = Inode();
      CloseBoth();
      inPlace += Inode() == before;
      ++writes;
      const std::string db = (directory_ / "LINES.DB").string();
      ASSERT_TRUE(FileLines(db) == model_) << step;
      if (step % 85 == 0) {
        const std::string index = keyed_ ? (directory_ / "LINES.PX").string() : "";
        ASSERT_TRUE(PxlibLines(db, index) == model_) << step;
      }
      OpenBoth();
    }
    if (step % 331 == 0) {
      CloseBoth();
      ASSERT_NO_FATAL_FAILURE(ChangeInAnotherProcess());
      OpenBoth();
      ASSERT_NO_FATAL_FAILURE(ExpectTableIsModel("after the other process"));
      ASSERT_NO_FATAL_FAILURE(Search(0, Name()));
    }
    if (step % 997 == 0) {
      CloseBoth();
      ASSERT_EQ(EngineExit(), 0);
      ASSERT_EQ(EngineInit(), 0);
      OpenBoth();
      ASSERT_NO_FATAL_FAILURE(ExpectTableIsModel("restarted"));
    }
  }
  CloseBoth();
  EXPECT_TRUE(PxlibLines((directory_ / "LINES.DB").string()) == model_);
  // Both ways of writing were taken, many times each.
  EXPECT_GT(inPlace, writes / 5);
  EXPECT_LT(inPlace, writes);
}

INSTANTIATE_TEST_SUITE_P(KeyedAndUnkeyed, RandomChanges, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Keyed" : "Unkeyed"; });

}  // namespace
}  // namespace qh
