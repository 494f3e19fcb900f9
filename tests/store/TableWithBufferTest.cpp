// The table-with-buffer handle: opened together, closed together (also when
// it goes out of scope or is moved over), and a failed open leaves nothing
// open behind.
#include <gtest/gtest.h>

#include <utility>

#include "store/TableStoreTestSupport.h"
#include "store/TableWithBuffer.h"

namespace qh::test {
namespace {

class TableWithBufferTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Create("CODES", {"Code"}, {"A8"}, 1);
    Create("OTHER", {"Code"}, {"A8"}, 1);
  }
  // TableDelete refuses a table while a handle on it is open (83); a table
  // no handle holds is deleted by the check.
  static bool AnyHandleOpen(const char* path) {
    return TableDelete(path) == EngineError::TableIsOpen;
  }
};

TEST_F(TableWithBufferTest, ClosesItselfAtTheEndOfItsScope) {
  {
    TableWithBuffer codes;
    ASSERT_EQ(codes.Open("CODES"), 0);
    EXPECT_TRUE(codes.IsOpen());
    EXPECT_NE(codes.Table(), 0);
    EXPECT_NE(codes.Buffer(), 0);
    InsertTexts(codes.Table(), codes.Buffer(), {"A1"});
    EXPECT_TRUE(AnyHandleOpen("CODES"));
  }
  TableWithBuffer codes;
  ASSERT_EQ(codes.Open("CODES"), 0);
  EXPECT_EQ(Column(codes.Table(), codes.Buffer(), 1), (std::vector<std::string>{"A1"}));
  EXPECT_EQ(codes.Close(), 0);
  EXPECT_FALSE(codes.IsOpen());
  EXPECT_EQ(codes.Close(), 0) << "closing a closed handle does nothing";
  EXPECT_FALSE(AnyHandleOpen("CODES"));
}

TEST_F(TableWithBufferTest, MovingHandsTheTablesOverAndClosesWhatWasReplaced) {
  TableWithBuffer codes;
  ASSERT_EQ(codes.Open("CODES"), 0);
  TableWithBuffer moved(std::move(codes));
  EXPECT_FALSE(codes.IsOpen());
  EXPECT_TRUE(moved.IsOpen());

  TableWithBuffer other;
  ASSERT_EQ(other.Open("OTHER"), 0);
  other = std::move(moved);
  EXPECT_FALSE(AnyHandleOpen("OTHER")) << "the replaced table was closed";
  EXPECT_TRUE(AnyHandleOpen("CODES"));
  EXPECT_EQ(other.Close(), 0);
  EXPECT_FALSE(AnyHandleOpen("CODES"));
}

TEST_F(TableWithBufferTest, AFailedOpenLeavesTheHandleClosed) {
  TableWithBuffer missing;
  EXPECT_EQ(missing.Open("NOSUCH"), EngineError::TableNotFound);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.Table(), 0);
  EXPECT_EQ(missing.Buffer(), 0);

  // Reopening a handle on another table closes the first one.
  TableWithBuffer codes;
  ASSERT_EQ(codes.Open("CODES"), 0);
  ASSERT_EQ(codes.Open("OTHER"), 0);
  EXPECT_FALSE(AnyHandleOpen("CODES"));
  EXPECT_EQ(codes.Close(), 0);
}

}  // namespace
}  // namespace qh::test
