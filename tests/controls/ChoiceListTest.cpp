// Choice and check lists: paging and scrolling, the highlight, Enter on a
// check list, appending and clearing entries, and a failed allocation.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "controls/ChoiceList.h"
#include "controls/ControlTestSupport.h"

namespace qh::test {
namespace {

// The lists sit at (8, 18) in an owner at (100, 60): the list window is at
// (108, 78), its text 8 pixels inside, row r at window-relative y 18 r + 4.
const ScreenWindow kOwner{0x81, 1, 100, 60, 200, 300, 12, nullptr};
constexpr int kTextLeft = 108 + 8;
// Row 0 is at y 90 and row 9, the last, at 252; RowY(10) gives 270, below the rows.
constexpr int RowY(int row) {
  return 78 + 8 + 18 * row + 4;
}
// The scrolling tests use 12 entries against these ten rows, so two entries are always out of view
// on the first page.
constexpr uint16_t kWidth = 8, kRows = 10;

std::string Item(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "Item%02d", n);
  return text;
}

// Choices and Checks return active lists, so a highlight is already drawn. The row helpers read
// the screen and not the list, which lets a test compare what is shown with what the list reports.
class ListTest : public ScreenTest {
 protected:
  std::unique_ptr<ChoiceList> Choices(int entries) {
    // Normal rows are 0 on 7 and the highlight is 14 on 2; HighlightedRow relies on these colours.
    auto list = ChoiceListCreate(&kOwner, 8, 18, kWidth, kRows, 0, 7, 14, 2, 2);
    for (int n = 0; n < entries; ++n) list->SetText(Item(n).c_str());
    list->Activate();
    return list;
  }

  std::unique_ptr<CheckList> Checks(int entries) {
    auto list = CheckListCreate(&kOwner, 8, 18, kWidth, kRows, 0, 7, 14, 2, 2);
    for (int n = 0; n < entries; ++n) list->SetText(Item(n).c_str());
    list->Activate();
    return list;
  }

  // The entry text a choice-list row shows.
  static std::string ChoiceRowText(int row) { return RunAt(kTextLeft + 8, RowY(row)).text; }

  // The rows that show an entry, and the row in highlight colours.
  static std::vector<std::string> ShownEntries() {
    std::vector<std::string> shown;
    for (int r = 0; r < kRows; ++r) {
      std::string text = ChoiceRowText(r);
      // A row without a run gives empty text and a cleared row gives blanks; both are skipped, so
      // a position in the result is not a row number.
      if (text.find_first_not_of(' ') != std::string::npos) shown.push_back(text);
    }
    return shown;
  }
  static int HighlightedRow() {
    for (int r = 0; r < kRows; ++r) {
      const ShownRun run = RunAt(kTextLeft + 8, RowY(r));
      if (run.fg == "14" && run.bg == "2") return r;
    }
    return -1;
  }
  static std::vector<std::string> Items(int first, int last) {
    std::vector<std::string> items;
    // The names have six characters, and the list pads them to the width of eight.
    for (int n = first; n <= last; ++n) items.push_back(Item(n) + "  ");
    return items;
  }
};

// End puts the last of 12 entries on row 9, so the top becomes 12 - 10 = 2. PgUp goes back a page
// but stops at top 0 and keeps the row, so the choice moves from 2 + 9 = 11 to 0 + 9 = 9.
TEST_F(ListTest, EndAndPgUpPageAtBothEnds) {
  auto list = Choices(12);
  EXPECT_EQ(list->HandleKey(Key::End), 0);
  EXPECT_EQ(ShownEntries(), Items(2, 11));
  EXPECT_EQ(HighlightedRow(), 9);
  EXPECT_EQ(list->SelectedValue(), 11);
  EXPECT_EQ(list->HandleKey(Key::PgUp), 0);
  EXPECT_EQ(ShownEntries(), Items(0, 9));
  EXPECT_EQ(HighlightedRow(), 9);
  EXPECT_EQ(list->SelectedValue(), 9);
  EXPECT_STREQ(list->GetText(), "Item09");
}

// Top is the first entry shown and row the highlight's place below it. Nine Downs reach row 9 and
// the tenth scrolls to top 1. PgDn moves the top by ten, which leaves only entries 10 and 11 in
// view, so a row of 3 is cut to 1.
TEST_F(ListTest, KeysMoveAndScrollTheHighlight) {
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;
    uint16_t top, row;
  };
  const std::vector<Case> cases = {
      {"Down three times", {Key::Down, Key::Down, Key::Down}, 0, 3},
      {"Down past the last row scrolls", std::vector<KeyCode>(10, Key::Down), 1, 9},
      {"Up at row 0 scrolls back",
       {Key::End, Key::Up, Key::Up, Key::Up, Key::Up, Key::Up, Key::Up, Key::Up, Key::Up, Key::Up,
        Key::Up},
       1,
       0},
      {"Home from the end", {Key::End, Key::Home}, 0, 0},
      {"PgDn shows the next page", {Key::PgDn}, 10, 0},
      {"PgDn cuts the row to the last entry", {Key::Down, Key::Down, Key::Down, Key::PgDn}, 10, 1},
      {"PgDn on the last page goes to the last entry", {Key::PgDn, Key::PgDn}, 10, 1},
      {"End on the last page goes to the last entry", {Key::PgDn, Key::End}, 10, 1},
      {"PgUp on the first page goes to row 0", {Key::Down, Key::Down, Key::PgUp}, 0, 0},
      {"other keys change nothing", {Key::Down, 'a', Key::Tab, Key::Left, Key::Del}, 0, 1},
  };
  for (const Case& c : cases) {
    // A new list for each case, so the keys start from top 0 and row 0.
    auto list = Choices(12);
    for (KeyCode key : c.keys) EXPECT_EQ(list->HandleKey(key), 0) << c.name;
    EXPECT_EQ(list->Top(), c.top) << c.name;
    EXPECT_EQ(list->Row(), c.row) << c.name;
    EXPECT_EQ(list->SelectedValue(), c.top + c.row) << c.name;
    EXPECT_EQ(HighlightedRow(), c.row) << c.name;
    EXPECT_EQ(ChoiceRowText(0), Item(c.top) + "  ") << c.name;
  }
}

TEST_F(ListTest, UpAtTheFirstAndDownAtTheLastEntryDoNothingSilently) {
  auto list = Choices(12);
  list->HandleKey(Key::Up);
  EXPECT_EQ(list->SelectedValue(), 0);
  EXPECT_EQ(list->Top(), 0);
  list->HandleKey(Key::End);
  list->HandleKey(Key::Down);
  EXPECT_EQ(list->SelectedValue(), 11);
  // Still the top that End set; a Down that scrolled or wrapped would have changed it.
  EXPECT_EQ(list->Top(), 2);
  EXPECT_EQ(HighlightedRow(), 9);
  EXPECT_TRUE(machine.tones->tones.empty());
}

TEST_F(ListTest, EnterChoosesTheHighlightedEntry) {
  auto list = Choices(5);
  list->HandleKey(Key::Down);
  list->HandleKey(Key::Down);
  // Enter returns 1 where the moving keys return 0, and it leaves the highlight in place.
  EXPECT_EQ(list->HandleKey(Key::Enter), 1);
  EXPECT_EQ(list->SelectedValue(), 2);
  EXPECT_STREQ(list->GetText(), "Item02");
  EXPECT_EQ(HighlightedRow(), 2);
}

TEST_F(ListTest, HighlightAndNormalColours) {
  auto list = Choices(3);
  const ShownRun bar = RunAt(kTextLeft, RowY(0));  // the blank cell before the text
  EXPECT_EQ(bar.text, " ");
  EXPECT_EQ(bar.bg, "2");
  const ShownRun other = RunAt(kTextLeft + 8, RowY(1));
  EXPECT_EQ(other.fg, "0");
  EXPECT_EQ(other.bg, "7");
  // Deactivating removes the highlight from the screen but keeps the position, so Activate can
  // draw it again on the same row.
  list->Deactivate();
  EXPECT_EQ(HighlightedRow(), -1);
  EXPECT_EQ(list->HandleKey(Key::Down), 0);  // inactive: nothing moves
  EXPECT_EQ(list->SelectedValue(), 0);
  list->Activate();
  EXPECT_EQ(HighlightedRow(), 0);
}

TEST_F(ListTest, EntriesAppendedWhileInactiveShowOnTheVisibleRowsOnly) {
  auto list = ChoiceListCreate(&kOwner, 8, 18, kWidth, kRows, 0, 7, 14, 2, 2);
  // SetText draws a new entry at once if its row is in view, even on an inactive list; entries 10
  // and 11 are only counted. The highlight waits for Activate.
  for (int n = 0; n < 12; ++n) list->SetText(Item(n).c_str());
  EXPECT_EQ(list->Count(), 12);
  EXPECT_EQ(ShownEntries(), Items(0, 9));
  EXPECT_EQ(RunAt(kTextLeft + 8, RowY(10)).x, -1);  // nothing below the window's rows
  EXPECT_EQ(HighlightedRow(), -1);
}

TEST_F(ListTest, LongEntriesAreCutToTheWidth) {
  auto list = Choices(0);
  list->SetText("ABCDEFGHIJ");
  list->SetText("ABCDEFG中");  // the character that does not fit is left out whole
  // A null text is appended as an empty entry, not ignored, which is why the last index below is
  // 2.
  list->SetText(nullptr);
  EXPECT_STREQ(list->GetText(), "ABCDEFGH");
  EXPECT_EQ(ChoiceRowText(0), "ABCDEFGH");
  list->HandleKey(Key::Down);
  EXPECT_STREQ(list->GetText(), "ABCDEFG");
  list->HandleKey(Key::Down);
  EXPECT_STREQ(list->GetText(), "");
  EXPECT_EQ(list->SelectedValue(), 2);
}

// With no entries GetText is null and SelectedValue is -1, yet Enter still returns 1, so a caller
// has to check the value before using the choice.
TEST_F(ListTest, EmptyListShowsAnEmptyBarAndHasNoChoice) {
  auto list = Choices(0);
  EXPECT_EQ(list->GetText(), nullptr);
  EXPECT_EQ(list->SelectedValue(), -1);
  for (KeyCode key : {Key::Down, Key::End, Key::PgDn, Key::PgUp, Key::Up, Key::Home})
    EXPECT_EQ(list->HandleKey(key), 0) << key;
  EXPECT_EQ(list->HandleKey(Key::Enter), 1);
  const ShownRun bar = RunAt(kTextLeft + 8, RowY(0));
  EXPECT_EQ(bar.text, std::string(kWidth, ' '));
  EXPECT_EQ(bar.bg, "2");
}

TEST_F(ListTest, ResetRemovesAllEntriesWhileActive) {
  auto list = ChoiceListCreate(&kOwner, 8, 18, kWidth, kRows, 0, 7, 14, 2, 2);
  for (int n = 0; n < 4; ++n) list->SetText(Item(n).c_str());
  list->Reset();  // inactive: nothing happens
  EXPECT_EQ(list->Count(), 4);
  list->Activate();
  list->HandleKey(Key::Down);
  list->Reset();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(list->GetText(), nullptr);
  EXPECT_EQ(ShownEntries(), std::vector<std::string>{});
  EXPECT_EQ(HighlightedRow(), 0);  // the empty bar
  // The list stays active through Reset, so the next entry becomes the choice without another
  // Activate.
  list->SetText("Again");
  EXPECT_EQ(list->SelectedValue(), 0);
  EXPECT_STREQ(list->GetText(), "Again");
}

// HandleKey returns 0 for Del, but this method returns 2 and keeps the highlight on the entry, so
// the caller knows which one was meant. Down and Enter act as in HandleKey.
TEST_F(ListTest, DelIsReportedByTheKeyWithDelete) {
  auto list = Choices(3);
  EXPECT_EQ(list->ChoiceListKeyWithDelete(Key::Down), 0);
  EXPECT_EQ(list->ChoiceListKeyWithDelete(Key::Del), 2);
  EXPECT_EQ(HighlightedRow(), 1);
  EXPECT_EQ(list->SelectedValue(), 1);
  EXPECT_EQ(list->ChoiceListKeyWithDelete(Key::Enter), 1);
}

TEST_F(ListTest, WindowsAreSizedByKindAndPutBackWhenDestroyed) {
  auto choices = Choices(2);
  ASSERT_NE(choices->Window(), nullptr);
  // The list's offset is added to the owner's position: 100 + 8 and 60 + 18. The choice window is
  // 96 by 204 pixels, and the check window is 8 pixels wider.
  EXPECT_EQ(choices->Window()->x, 108);
  EXPECT_EQ(choices->Window()->y, 78);
  EXPECT_EQ(choices->Window()->width, kWidth * 8 + 32);
  EXPECT_EQ(choices->Window()->height, kRows * 18 + 24);
  // The ten rows end at y 266 and the window at 282, so 272 lies in the margin and shows the
  // background colour 7.
  EXPECT_EQ(machine.screen.At(150, 272), 7);  // below the last row
  auto checks = Checks(2);
  EXPECT_EQ(checks->Window()->width, kWidth * 8 + 40);
  // Both windows start at the same point, so the later one is destroyed first; each then puts back
  // what it covered, and the screen ends up blank.
  checks.reset();
  choices.reset();
  EXPECT_EQ(ScreenTextReadout(), "");
  EXPECT_EQ(machine.screen.At(150, 272), 0);
}

TEST_F(ListTest, FailedAllocationLeavesTheListAsItWas) {
  auto list = Choices(2);
  for (int failing : {0, 1}) {  // the entry, then its text
    // 0 fails the next nothrow allocation; 1 lets one succeed and fails the second. In the second
    // case the entry exists without its text, and the count must still stay at 2.
    FailNothrowAllocation(failing);
    testing::internal::CaptureStdout();
    list->SetText("Lost");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Malloc error!\n");
    EXPECT_EQ(list->Count(), 2);
  }
  EXPECT_EQ(HighlightedRow(), 0);
  EXPECT_EQ(ShownEntries(), Items(0, 1));
  for (int failing : {0, 1}) {  // the list, then its window
    FailNothrowAllocation(failing);
    // A failed creation gives a null pointer whichever of the two allocations fails, so callers
    // must test the result.
    EXPECT_EQ(CheckListCreate(&kOwner, 8, 18, kWidth, kRows, 0, 7, 14, 2, 2), nullptr);
  }
}

// ------------------------------------------------------------ check list

TEST_F(ListTest, EnterTogglesTheMarkOfTheHighlightedEntry) {
  // In a check list Enter returns 1 after toggling the mark, so that result does not mean that a
  // single entry was chosen.
  auto list = Checks(3);
  list->HandleKey(Key::Down);
  EXPECT_EQ(list->HandleKey(Key::Enter), 1);
  EXPECT_EQ(RunAt(kTextLeft, RowY(1)).text, "[X]");
  // The entries form a linked list in the order they were appended, so the one after the first is
  // entry 1.
  EXPECT_EQ(list->FirstEntry()->nextEntry->checked, 1);
  EXPECT_EQ(list->SelectedValue(), 1);
  list->HandleKey(Key::Down);  // the mark stays when the highlight leaves
  EXPECT_EQ(RunAt(kTextLeft, RowY(1)).text, "[X]");
  list->HandleKey(Key::Up);
  EXPECT_EQ(list->HandleKey(Key::Enter), 1);
  EXPECT_EQ(RunAt(kTextLeft, RowY(1)).text, "[ ]");
  EXPECT_EQ(list->FirstEntry()->nextEntry->checked, 0);
}

TEST_F(ListTest, CheckListDrawsTheBoxInTheTextColourAndTheTextBeside) {
  auto list = Checks(2);
  // The box takes three cells of 8 pixels, so the text starts 24 pixels further on. On the
  // highlighted row the box takes the colour 14 but keeps the background 7; the bar's background 2
  // appears with the text.
  const ShownRun box = RunAt(kTextLeft, RowY(0));
  EXPECT_EQ(box.text, "[ ]");
  EXPECT_EQ(box.fg, "14");
  EXPECT_EQ(box.bg, "7");
  const ShownRun text = RunAt(kTextLeft + 24, RowY(0));
  EXPECT_EQ(text.text, "Item00  ");
  EXPECT_EQ(text.bg, "2");
  const ShownRun normal = RunAt(kTextLeft, RowY(1));
  EXPECT_EQ(normal.fg, "0");
  // End moves the highlight to row 1 first, so the check after Reset covers a row that was
  // highlighted.
  list->HandleKey(Key::End);
  list->Reset();
  EXPECT_EQ(RunAt(kTextLeft, RowY(1)).x, -1);  // the rows are cleared
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(list->HandleKey(Key::Enter), 1);  // nothing to toggle
}

}  // namespace
}  // namespace qh::test
