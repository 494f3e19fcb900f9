// The demo installation as the program and its tests find it: every
// catalogued table opens through CONFIG's directories, keys are in order,
// the contract tables hold their fields at the positions the contract form,
// print-out and registration read, the dictionary describes every field,
// and the same today always writes the same files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "DemoTestSupport.h"
#include "demo/HelpText.h"
#include "store/TableCatalog.h"
#include "store/internal/ParadoxFile.h"

namespace qh::test {
namespace {

constexpr int kSlotCount = kCatalogSlots;
// Catalog slot of ENGCH, the field dictionary that ReadDictionary loads.
constexpr int kDictionarySlot = 34;
// Catalog slot of the goods lines of contracts in force; their list of headers is slot 30.
constexpr int kWorkSlot = 32;

// One demo installation shared by the tests that only read it.
const std::string& SharedInstallation() {
  // Function-local statics are set up once, in the order written, so the directory exists before
  // the installation is written into it. Both live until the program ends, which lets many tests
  // read the same files.
  static TempDirectory directory;
  static ErrorCode written = WriteDemoInstallation(directory.path(), kDemoToday);
  // The write happens once but its result is kept, so a failed write is reported again by each
  // test that asks for the installation.
  EXPECT_EQ(written, 0);
  return directory.path();
}

// Binary mode keeps every byte as stored, which the comparisons of table files need. A file that
// cannot be opened reads as an empty string, not as an error.
std::string FileContent(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The three group directories as CONFIG records 3, 4 and 5 give them.
std::vector<std::string> ConfigDirectories(const std::string& root) {
  // A failed open or a missing record ends the loop early without a report, so the result may hold
  // fewer than three directories. Callers that need three have to check the size.
  OpenTable config(root + "/CONFIG");
  std::vector<std::string> directories;
  for (int32_t record = 3; record <= 5 && config.error() == 0; ++record) {
    // Room for 24 characters and the terminator. The buffer is cleared for each record, so no text
    // is carried over from the one before.
    char text[25] = {};
    if (RecordGoto(config.table(), record) != 0) break;
    RecordGet(config.table(), config.buffer());
    FieldGetText(config.buffer(), 2, sizeof text, text);
    directories.push_back(text);
  }
  return directories;
}

// The path a catalog slot names once the configuration has been read.
std::string SlotPath(const std::string& root, int slot) {
  // The catalog is shared state, so it is reset before the entry is read; the directory digit
  // tested below belongs to the entry's unconfigured form.
  ResetTableCatalog();
  const char* text = TableCatalog[slot];
  // A leading digit picks a CONFIG directory and is dropped from the name. An entry "2NAME" takes
  // index 1, which is CONFIG record 4; if that holds "X/", the path is root/X/NAME. The directory
  // must bring its own slash, since none is added here. With too few directories at() throws.
  if (text[0] >= '1' && text[0] <= '3') {
    return root + "/" + ConfigDirectories(root).at(static_cast<size_t>(text[0] - '1')) + (text + 1);
  }
  return root + "/" + text;
}

// One ENGCH record less its name, filled from fields 2 to 5. The meaning of codeSlot and lookup
// depends on kind.
struct DictionaryEntry {
  std::string kind;
  // For kinds G, Z and X, the catalog slot of the code table that belongs to the field.
  int16_t codeSlot = 0;
  // Letters that stand for positions, with A as the first. For the code kinds they are fields of
  // the code table; for kind A two of them are operands on the goods-line form and the third is
  // the operation.
  std::string lookup;
  std::string caption;
};

// ENGCH by name, and its names in table order.
struct Dictionary {
  std::map<std::string, DictionaryEntry> entries;
  // Kept beside the map because the map sorts by name, while the prefix search must meet the names
  // in the order of the records.
  std::vector<std::string> order;
};

Dictionary ReadDictionary(const std::string& root) {
  Dictionary dictionary;
  OpenTable engch(SlotPath(root, kDictionarySlot));
  EXPECT_EQ(engch.error(), 0);
  engch.ForEach([&] {
    DictionaryEntry entry;
    entry.kind = engch.Value(2);
    FieldGetShort(engch.buffer(), 3, &entry.codeSlot);
    entry.lookup = engch.Value(4);
    entry.caption = engch.Value(5);
    dictionary.order.push_back(engch.Value(1));
    // If a name occurred twice, the later record would win here, while the order list would hold
    // the name both times.
    dictionary.entries[engch.Value(1)] = entry;
  });
  return dictionary;
}

// Starts and stops the engine around each test, while the installation on disk is shared. Tests
// built on this fixture must leave the files unchanged.
class DemoInstallationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineInit();
    root_ = SharedInstallation();
    // Without the passwords STAFF and ORGANIZE would not open, and the tests that walk through
    // every table would fail on them.
    RegisterDemoPasswords(root_);
  }
  void TearDown() override { EngineExit(); }

  std::string root_;
};

TEST_F(DemoInstallationTest, ConfigNamesThreeRelativeDirectoriesThatExist) {
  std::vector<std::string> directories = ConfigDirectories(root_);
  ASSERT_EQ(directories.size(), 3u);
  for (const std::string& directory : directories) {
    // The check must stop the test, because back() and front() below are undefined for an empty
    // string.
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(directory.back(), '/') << directory;
    // The directories are joined to the installation root, so neither a leading slash nor a drive
    // letter with its colon may appear.
    EXPECT_NE(directory.front(), '/') << directory;
    EXPECT_EQ(directory.find(':'), std::string::npos) << directory;
    EXPECT_TRUE(std::filesystem::is_directory(root_ + "/" + directory)) << directory;
  }
}

TEST_F(DemoInstallationTest, EveryCatalogedTableOpensThroughConfigDirectories) {
  // Slots that tasks fill or create at run time have no table in the demo.
  const std::set<std::string> scratch = {"USER", "TMPTABLE", "RLTTABLE"};
  for (int slot = 0; slot < kSlotCount; ++slot) {
    ResetTableCatalog();
    // The raw catalog entry is compared, before SlotPath turns it into a path, so the scratch
    // names are matched without a directory digit.
    if (scratch.count(TableCatalog[slot])) continue;
    OpenTable table(SlotPath(root_, slot));
    EXPECT_EQ(table.error(), 0) << "slot " << slot << " " << SlotPath(root_, slot);
    int32_t records = 0;
    TableRecordCount(table.table(), &records);
    // Opening is not enough: a table without records would leave the demo with nothing to show for
    // that slot.
    EXPECT_GT(records, 0) << "slot " << slot;
  }
}

TEST_F(DemoInstallationTest, TablesOfTheCurrentDirectoryOpenByTheirNames) {
  std::filesystem::path previous = std::filesystem::current_path();
  // The working directory belongs to the whole process. Only EXPECT is used until it is set back,
  // since an ASSERT would return early and leave the later tests in the wrong directory.
  std::filesystem::current_path(root_);
  // Two of the names use backslashes, so this also checks that such paths are resolved and not
  // taken as plain file names.
  for (const char* path : {"CONFIG", "ORGANIZE", ".\\SALETEMP", "DBF\\MONYRATE"}) {
    OpenTable table(path);
    EXPECT_EQ(table.error(), 0) << path;
  }
  std::filesystem::current_path(previous);
}

TEST_F(DemoInstallationTest, KeyedTablesAreInKeyOrderWithUniqueKeys) {
  const std::vector<std::string> passwords = DemoPasswords(root_);
  std::set<std::string> keyed;
  for (const std::string& file : TableFiles(root_)) {
    // The file is read directly to learn its number of key fields, so the passwords are passed
    // along here and not taken from the engine.
    TableImage image;
    ASSERT_EQ(ReadTableFile(file, passwords, image), 0) << file;
    std::string name = std::filesystem::path(file).stem().string();
    if (image.keyFields == 0) continue;
    keyed.insert(name);
    EXPECT_EQ(image.keyFields, 1) << name;
    OpenTable table(TablePathOf(file));
    // Text keys are compared as strings and other types as numbers. As text "10" would sort before
    // "9", so a correct numeric table would seem out of order.
    bool numeric = table.Type(1)[0] != 'A';
    std::vector<std::string> keys;
    std::vector<double> numbers;
    table.ForEach([&] {
      keys.push_back(table.Value(1));
      numbers.push_back(std::atof(table.Value(1).c_str()));
    });
    for (size_t i = 1; i < keys.size(); ++i) {
      // The comparison is strict, so two equal neighbours fail as well; order and uniqueness are
      // checked in one step. Tables with no record or a single one pass.
      bool ascending = numeric ? numbers[i - 1] < numbers[i] : keys[i - 1] < keys[i];
      EXPECT_TRUE(ascending) << name << ": " << keys[i - 1] << " before " << keys[i];
    }
  }
  // The expected names are listed so that the loop above cannot pass just because a table lost its
  // key and was skipped.
  for (const char* name : {"SALENAME", "SALEWNAM", "GOODS", "CLIENT", "STAFF", "ORGANIZE", "ENGCH",
                           "CODETRAN", "CNTCSTYL", "NATIZONE", "CHANFLAG", "MONYRATE"}) {
    EXPECT_TRUE(keyed.count(name)) << name << " is not keyed";
  }
  for (const char* name : {"SALECNTC", "SALEWORK", "SALETEMP", "CONFIG", "SEACOND", "STACOND"}) {
    EXPECT_FALSE(keyed.count(name)) << name << " is keyed";
  }
}

// The positions that the contract form, the print-out (fields 12-19, 23)
// and the registration (quantity 16, completed 25, third number 26) read.
TEST_F(DemoInstallationTest, ContractTablesHoldTheHeaderAndGoodsLineFields) {
  // The full type is compared for header fields, width included: "A16" is text of 16 characters.
  const std::map<uint16_t, std::string> headerTypes = {
      {1, "A16"}, {2, "D"},  {3, "A10"}, {4, "A8"},  {5, "A8"}, {6, "A32"},
      {7, "A8"},  {8, "A8"}, {9, "A1"},  {10, "A8"}, {11, "N"}};
  // Only the type letter counts for goods-line fields, so their widths may change. Fields 20 to 22
  // and 24 are not checked here.
  const std::map<uint16_t, char> lineTypes = {{12, 'A'}, {13, 'A'}, {14, 'A'}, {15, '$'},
                                              {16, 'N'}, {17, '$'}, {18, '$'}, {19, 'D'},
                                              {23, 'A'}, {25, 'N'}, {26, 'N'}};
  for (int slot : {5, 32, 38}) {
    // Slot 38 is opened as SALETEMP in the root and not through SlotPath. It must have the same
    // layout as the two contract tables.
    std::string path = slot == 38 ? root_ + "/SALETEMP" : SlotPath(root_, slot);
    OpenTable table(path);
    ASSERT_EQ(table.error(), 0) << path;
    // Field 26 is the highest position read below, so a shorter table must stop the test first.
    ASSERT_GE(table.Fields(), 26) << path;
    for (const auto& [field, type] : headerTypes) {
      EXPECT_EQ(table.Type(field), type) << path << " field " << field;
      // The prefix "Explain" marks header fields. It must be on fields 1 to 11 and on no later
      // one, because the goods-line form's fields are counted by leaving out the names that carry
      // it.
      EXPECT_EQ(table.Name(field).compare(0, 7, "Explain"), 0) << path << " field " << field;
    }
    for (uint16_t field = 12; field <= table.Fields(); ++field) {
      EXPECT_NE(table.Name(field).compare(0, 7, "Explain"), 0) << path << " field " << field;
    }
    for (const auto& [field, type] : lineTypes) {
      EXPECT_EQ(table.Type(field)[0], type) << path << " field " << field;
    }
  }
  for (int slot : {28, 30}) {
    OpenTable list(SlotPath(root_, slot));
    ASSERT_EQ(list.error(), 0);
    // A list holds the header and nothing else, which lets CheckContracts compare fields 1 to 11
    // of a line and a list record one for one.
    ASSERT_EQ(list.Fields(), 11);
    for (const auto& [field, type] : headerTypes) EXPECT_EQ(list.Type(field), type);
  }
}

// Fields 2 and 3 of the goods table, held under the goods code; contract lines repeat them in
// fields 13 and 14.
struct Goods {
  std::string name, spec;
};
// Fields 2, 3, 4 and 15 of the client table, held under the client code; contract lines repeat
// them in fields 6 to 9.
struct Client {
  std::string name, zone, clientClass, grade;
};

// Checks one contract table against its list: lines of a contract follow
// each other and repeat the list's header, amounts and totals add up, and
// goods and customers are those of the master tables.
void CheckContracts(const std::string& linesPath, const std::string& listPath,
                    const std::map<std::string, Goods>& goods,
                    const std::map<std::string, Client>& clients, bool inForce,
                    std::set<std::string>& numbers) {
  // List records by contract number. Field n sits at index n - 1.
  std::map<std::string, std::vector<std::string>> headers;
  OpenTable list(listPath);
  ASSERT_EQ(list.error(), 0);
  list.ForEach([&] {
    std::vector<std::string> header;
    for (uint16_t field = 1; field <= 11; ++field) header.push_back(list.Value(field));
    headers[list.Value(1)] = header;
    // The set is passed from one call to the next, so a number that occurs in both lists is caught
    // as well as one repeated within a list.
    EXPECT_TRUE(numbers.insert(list.Value(1)).second) << "number used twice " << list.Value(1);
  });

  OpenTable lines(linesPath);
  ASSERT_EQ(lines.error(), 0);
  std::set<std::string> finished;
  std::string current;
  double sum = 0, total = 0;
  // Closes the contract whose lines have just been read: compares the sum with the total and notes
  // the number as done. Before the first line there is no current number and nothing to close.
  auto finish = [&] {
    if (current.empty()) return;
    EXPECT_NEAR(sum, total, 1e-6) << current;
    finished.insert(current);
  };
  lines.ForEach([&] {
    std::string number = lines.Value(1);
    // A new number closes the contract before it. With lines of A, A, B, A, the step to B marks A
    // as finished, and the last line is then reported because A has already been closed.
    if (number != current) {
      finish();
      EXPECT_FALSE(finished.count(number)) << "lines of " << number << " are not together";
      current = number;
      sum = 0;
      // The total is taken from the first line only. The comparison with the list record below
      // makes sure the other lines carry the same one.
      total = lines.Number(11);
    }
    auto header = headers.find(number);
    // Inside the lambda an ASSERT leaves only the callback for this line, so its remaining checks
    // and its share of the sum are skipped.
    ASSERT_NE(header, headers.end()) << number << " has no list record";
    for (uint16_t field = 1; field <= 11; ++field) {
      EXPECT_EQ(lines.Value(field), header->second[field - 1]) << number << " field " << field;
    }
    double price = lines.Number(15), quantity = lines.Number(16), amount = lines.Number(17);
    EXPECT_GT(price, 0);
    EXPECT_GT(quantity, 0);
    // The product of one line must match almost to the last bit, while the sum over a contract may
    // drift by 1e-6 from repeated rounding.
    EXPECT_DOUBLE_EQ(amount, price * quantity) << number;
    // Field 18 is added on top of the amount. A line of price 10 and quantity 3 has the amount 30;
    // with 2 in field 18 it adds 32 to the contract's total.
    sum += amount + lines.Number(18);

    auto item = goods.find(lines.Value(12));
    ASSERT_NE(item, goods.end()) << "goods " << lines.Value(12);
    EXPECT_EQ(lines.Value(13), item->second.name);
    EXPECT_EQ(lines.Value(14), item->second.spec);
    auto client = clients.find(lines.Value(5));
    ASSERT_NE(client, clients.end()) << "customer " << lines.Value(5);
    EXPECT_EQ(lines.Value(6), client->second.name);
    EXPECT_EQ(lines.Value(7), client->second.zone);
    EXPECT_EQ(lines.Value(8), client->second.clientClass);
    EXPECT_EQ(lines.Value(9), client->second.grade);

    EngineDate signedOn = 0, delivery = 0;
    FieldGetDate(lines.buffer(), 2, &signedOn);
    FieldGetDate(lines.buffer(), 19, &delivery);
    // Delivery on the day of signing is not allowed; it must be at least one day later.
    EXPECT_GT(delivery, signedOn);
    EXPECT_FALSE(lines.Value(23).empty());
    // The completed quantity lies between 0 and the quantity ordered, and stays 0 while the
    // contract is not in force.
    double done = lines.Number(25);
    EXPECT_GE(done, 0);
    EXPECT_LE(done, quantity);
    if (!inForce) {
      EXPECT_EQ(done, 0) << number;
    }
  });
  // No further number follows the last contract, so it has to be closed by hand; otherwise its
  // total would go unchecked and the count below would be one short.
  finish();
  // Each finished number should have a list record, so equal counts mean that no list record is
  // left without lines.
  EXPECT_EQ(finished.size(), headers.size()) << "contracts without lines in " << linesPath;
}

TEST_F(DemoInstallationTest, ContractsAgreeWithTheirListsAndMasterTables) {
  std::map<std::string, Goods> goods;
  OpenTable goodsTable(SlotPath(root_, 0));
  goodsTable.ForEach([&] {
    goods[goodsTable.Value(1)] = {goodsTable.Value(2), goodsTable.Value(3)};
  });
  std::map<std::string, Client> clients;
  OpenTable clientTable(SlotPath(root_, 1));
  clientTable.ForEach([&] {
    // The order of the values must follow the members of Client: name, zone, class, grade.
    clients[clientTable.Value(1)] = {clientTable.Value(2), clientTable.Value(3),
                                     clientTable.Value(4), clientTable.Value(15)};
  });
  EXPECT_GE(goods.size(), 40u);
  EXPECT_GE(clients.size(), 30u);

  std::set<std::string> numbers;
  CheckContracts(SlotPath(root_, 5), SlotPath(root_, 28), goods, clients, false, numbers);
  // The set grows over both calls, so the contracts in force are the difference: 12 after the
  // first call and 40 after the second would mean 28 in force.
  size_t notInForce = numbers.size();
  CheckContracts(SlotPath(root_, 32), SlotPath(root_, 30), goods, clients, true, numbers);
  size_t inForce = numbers.size() - notInForce;
  EXPECT_GT(notInForce, 0u);
  EXPECT_GT(inForce, notInForce);
  EXPECT_GE(numbers.size(), 35u);
  EXPECT_LE(numbers.size(), 45u);
}

TEST_F(DemoInstallationTest, ContractDatesCountBackFromToday) {
  EngineDate today = 0;
  // DateEncode takes month, day, year in that order. Engine dates are day numbers, so they can be
  // compared and subtracted directly.
  DateEncode(static_cast<int16_t>(kDemoToday.month), static_cast<int16_t>(kDemoToday.day),
             static_cast<int16_t>(kDemoToday.year), &today);
  for (int slot : {5, 32}) {
    OpenTable lines(SlotPath(root_, slot));
    // The searches start from opposite ends: newest from the blank date and oldest from today, so
    // any earlier contract date moves oldest down.
    EngineDate newest = kBlankDate, oldest = today;
    lines.ForEach([&] {
      EngineDate date = 0;
      FieldGetDate(lines.buffer(), 2, &date);
      newest = std::max(newest, date);
      oldest = std::min(oldest, date);
    });
    EXPECT_LE(newest, today) << slot;
    // 731 days are two years with one leap day, 365 + 366.
    EXPECT_GE(oldest, today - 731) << slot;
  }
  // Contracts in force spread over the two years, the others are recent.
  OpenTable work(SlotPath(root_, 30));
  EngineDate oldest = today;
  work.ForEach([&] {
    EngineDate date = 0;
    FieldGetDate(work.buffer(), 2, &date);
    oldest = std::min(oldest, date);
  });
  // At least one contract in force must be more than 365 days old, so that the demo reaches back
  // beyond a single year.
  EXPECT_LT(oldest, today - 365);
}

TEST_F(DemoInstallationTest, DictionaryDescribesEveryFieldOfEveryTable) {
  Dictionary dictionary = ReadDictionary(root_);
  for (const std::string& file : TableFiles(root_)) {
    OpenTable table(TablePathOf(file));
    ASSERT_EQ(table.error(), 0) << file;
    for (uint16_t field = 1; field <= table.Fields(); ++field) {
      auto entry = dictionary.entries.find(table.Name(field));
      ASSERT_NE(entry, dictionary.entries.end()) << file << " " << table.Name(field);
      EXPECT_FALSE(entry->second.caption.empty()) << table.Name(field);
      // size() counts bytes, not characters, so a caption in a two-byte character set has room for
      // four.
      EXPECT_LE(entry->second.caption.size(), 8u) << table.Name(field);
      EXPECT_LE(entry->second.lookup.size(), 6u) << table.Name(field);
    }
  }
  // These names must be described whether or not a table has a field of that name.
  for (const char* name : {"Radio", "ChgNum", "ChgRadio"}) {
    EXPECT_TRUE(dictionary.entries.count(name)) << name;
  }
}

// The query and statistics dialogs find the field of a chosen caption as
// the first whose caption begins with it: within a table no caption may be
// the start of another field's caption.
TEST_F(DemoInstallationTest, CaptionsWithinATableTellTheFieldsApart) {
  Dictionary dictionary = ReadDictionary(root_);
  for (const std::string& file : TableFiles(root_)) {
    OpenTable table(TablePathOf(file));
    // Each pair is tried both ways round, since either caption may be the start of the other: "No"
    // begins "Note", though not the reverse. Equal captions fail both times, and an empty one
    // fails against every other field.
    for (uint16_t a = 1; a <= table.Fields(); ++a) {
      const std::string& caption = dictionary.entries[table.Name(a)].caption;
      for (uint16_t b = 1; b <= table.Fields(); ++b) {
        if (a == b) continue;
        const std::string& other = dictionary.entries[table.Name(b)].caption;
        EXPECT_NE(other.compare(0, caption.size(), caption), 0)
            << file << ": " << table.Name(a) << " and " << table.Name(b);
      }
    }
  }
}

// Reports find a caption by the field name less its last character: the
// first ENGCH record in table order starting with it must be the field's
// own, also for the names of the statistics result (a field name plus a
// digit).
TEST_F(DemoInstallationTest, ShortenedFieldNamesFindTheirOwnCaptions) {
  Dictionary dictionary = ReadDictionary(root_);
  // Repeats the search by shortened name: drops the last character and takes the first match in
  // table order. "ChgNum" is searched as "ChgNu", so an earlier record beginning with "ChgNu"
  // would supply the wrong caption.
  auto captionByPrefix = [&](const std::string& name) {
    std::string prefix = name.substr(0, name.size() - 1);
    for (const std::string& candidate : dictionary.order) {
      if (candidate.compare(0, prefix.size(), prefix) == 0) {
        return dictionary.entries[candidate].caption;
      }
    }
    // The marker is not empty on purpose to the comparison: operator[] gives an unknown name an
    // empty caption, and returning an empty string here would let the two match.
    return std::string("(none)");
  };
  for (const std::string& file : TableFiles(root_)) {
    OpenTable table(TablePathOf(file));
    for (uint16_t field = 1; field <= table.Fields(); ++field) {
      std::string name = table.Name(field);
      EXPECT_EQ(captionByPrefix(name), dictionary.entries[name].caption) << file << " " << name;
      // With a digit added, the dropped character is the digit, so the search uses the whole field
      // name. It goes wrong if a longer name with the same beginning stands earlier in the table.
      EXPECT_EQ(captionByPrefix(name + "0"), dictionary.entries[name].caption) << name << "0";
    }
  }
  for (const char* name : {"Radio", "ChgNum", "ChgRadio"}) {
    EXPECT_EQ(captionByPrefix(std::string(name) + "1"), dictionary.entries[name].caption);
  }
}

// Code fields (G, Z) hold only values of their code tables, and the
// lookups of the goods-line form point at the fields they need.
TEST_F(DemoInstallationTest, CodeFieldsHoldValuesOfTheirCodeTables) {
  Dictionary dictionary = ReadDictionary(root_);
  for (const std::string& file : TableFiles(root_)) {
    OpenTable table(TablePathOf(file));
    for (uint16_t field = 1; field <= table.Fields(); ++field) {
      const DictionaryEntry& entry = dictionary.entries[table.Name(field)];
      if (entry.kind != "G" && entry.kind != "Z" && entry.kind != "X") continue;
      // Both bounds must hold before SlotPath uses the number as an index into the catalog.
      ASSERT_GE(entry.codeSlot, 0);
      ASSERT_LT(entry.codeSlot, kSlotCount);
      OpenTable codes(SlotPath(root_, entry.codeSlot));
      ASSERT_EQ(codes.error(), 0) << table.Name(field) << " slot " << entry.codeSlot;
      // An empty lookup must stop here, as its first letter may be read below to choose the code
      // field.
      ASSERT_FALSE(entry.lookup.empty()) << table.Name(field);
      // Each letter must name a field the code table has: "C" is field 3 and needs at least three
      // fields.
      for (char letter : entry.lookup)
        EXPECT_LE(letter - 'A' + 1, codes.Fields()) << table.Name(field);
      // Kind X needs a valid code table and lookup, but its values are not held to that table.
      if (entry.kind == "X") continue;
      // Kind Z takes its codes from field 1, kind G from the field named by the first lookup
      // letter; "B" gives field 2.
      uint16_t codeField = entry.kind == "Z" ? 1 : static_cast<uint16_t>(entry.lookup[0] - 'A' + 1);
      std::set<std::string> values;
      codes.ForEach([&] { values.insert(codes.Value(codeField)); });
      table.ForEach([&] {
        std::string value = table.Value(field);
        // A field left blank is accepted; only a value that is present has to be a known code.
        if (!value.empty()) {
          EXPECT_TRUE(values.count(value)) << file << " " << table.Name(field) << " " << value;
        }
      });
    }
  }

  OpenTable scratch(root_ + "/SALETEMP");
  // The fields as the goods-line form counts them, without the eleven header fields. Index 0 is
  // therefore table field 12.
  std::vector<std::string> formFields;
  for (uint16_t field = 1; field <= scratch.Fields(); ++field) {
    if (scratch.Name(field).compare(0, 7, "Explain") != 0)
      formFields.push_back(scratch.Name(field));
  }
  ASSERT_EQ(formFields.size(), scratch.Fields() - 11u);
  const DictionaryEntry& amount = dictionary.entries[scratch.Name(17)];
  ASSERT_EQ(amount.kind, "A");
  ASSERT_EQ(amount.lookup.size(), 3u);
  // Operand letters count form fields, not table fields. "D" is index 3, which is table field 15,
  // the price; "E" is index 4, table field 16, the quantity.
  EXPECT_EQ(formFields.at(static_cast<size_t>(amount.lookup[0] - 'A')), scratch.Name(15));
  EXPECT_EQ(formFields.at(static_cast<size_t>(amount.lookup[1] - 'A')), scratch.Name(16));
  // The third letter is the operation and not a field; "C" gives 3.
  EXPECT_EQ(amount.lookup[2] - 'A' + 1, 3) << "multiply";
  EXPECT_EQ(dictionary.entries[scratch.Name(16)].kind, "Y") << "quantity totals with its amount";
}

TEST_F(DemoInstallationTest, SavedQueriesAndStatisticsFitTheTablesTheyName) {
  Dictionary dictionary = ReadDictionary(root_);
  // The table is a temporary and is closed again as soon as its field count has been read.
  auto fieldCount = [&](int slot) { return OpenTable(SlotPath(root_, slot)).Fields(); };
  std::set<std::pair<std::string, std::string>> conditionParts;
  for (int slot : {35, 36}) {
    OpenTable saved(SlotPath(root_, slot));
    int records = 0;
    saved.ForEach([&] {
      // Field 1 of a saved record is the catalog slot of the table it was made for.
      int table = std::atoi(saved.Value(1).c_str());
      // Fields 3 and 4 hold one character for each field of that table, so another length would
      // set characters against the wrong fields.
      EXPECT_EQ(saved.Value(3).size(), fieldCount(table)) << saved.Value(2);
      EXPECT_EQ(saved.Value(4).size(), fieldCount(table)) << saved.Value(2);
      // Only the records of slot 36 are collected; the statistics below refer to them by the pair
      // of fields 1 and 2.
      if (slot == 36) conditionParts.insert({saved.Value(1), saved.Value(2)});
      ++records;
    });
    EXPECT_GE(records, 3) << slot;
  }
  OpenTable work(SlotPath(root_, kWorkSlot));
  OpenTable statistics(SlotPath(root_, 37));
  int records = 0;
  statistics.ForEach([&] {
    ++records;
    EXPECT_TRUE(conditionParts.count({statistics.Value(1), statistics.Value(2)}))
        << statistics.Value(2);
    std::string units = statistics.Value(3), contents = statistics.Value(4);
    // The lengths are asserted before single letters are read from these strings.
    ASSERT_EQ(units.size(), 3u);
    ASSERT_EQ(contents.size(), 4u);
    ASSERT_EQ(statistics.Value(5).size(), 3u);
    // Here the letter minus "A" is the field number itself, so "B" is field 1. This differs from
    // the dictionary's lookups, where "A" is field 1.
    std::string byType = work.Type(static_cast<uint16_t>(units[0] - 'A'));
    EXPECT_TRUE(byType[0] == 'A' || byType[0] == 'D') << statistics.Value(2);
    std::string contentType = work.Type(static_cast<uint16_t>(contents[1] - 'A'));
    EXPECT_TRUE(contentType == "N" || contentType == "$") << statistics.Value(2);
    // The number of result fields follows from two letters. With "B" as the first letter of
    // contents, extra is 1; if the third letter of units is "H", the value 7, the result has 1 + 3
    // = 4 fields, stored as "E". For any other letter it has 4 * 1 + 7 = 11, stored as "L".
    int extra = contents[0] - 'A', compare = units[2] - 'A';
    int expectedFields = compare == 7 ? extra + 3 : 4 * extra + 7;
    EXPECT_EQ(contents[3] - 'A', expectedFields) << statistics.Value(2);
  });
  EXPECT_GE(records, 3);
}

// The line grid lays out columns of the field's display width (8 cells
// at least, 10 for numbers and dates) inside its frame, 16 pixels narrower
// than the 488 the contract screen and the browsers give it; a column
// wider than that is never shown. The goods-line form draws a value at 88
// pixels into its 496-pixel window, within the row band 8 pixels inside.
TEST_F(DemoInstallationTest, GridsAndTheLineFormShowEveryField) {
  // 472 pixels at 8 pixels a cell make room for 59 cells.
  constexpr int kGridPixels = 488 - 16;
  // 400 pixels, which is 50 characters of 8 pixels.
  constexpr int kFormValuePixels = 496 - 8 - 88;
  // Gives the width in cells: "A4" is raised to 8, "A32" stays 32, "S" takes 8 and the other types
  // 10.
  auto displayWidth = [](const std::string& type) {
    if (type[0] == 'A') return std::max(8, std::atoi(type.c_str() + 1));
    return type[0] == 'S' ? 8 : 10;
  };
  const std::string browsed[] = {SlotPath(root_, 14), SlotPath(root_, 15), root_ + "/DBF/MONYRATE",
                                 root_ + "/SALETEMP"};
  for (const std::string& path : browsed) {
    OpenTable table(path);
    ASSERT_EQ(table.error(), 0) << path;
    for (uint16_t field = 1; field <= table.Fields(); ++field) {
      EXPECT_LE(8 * displayWidth(table.Type(field)), kGridPixels)
          << path << " " << table.Name(field);
    }
  }
  OpenTable lines(root_ + "/SALETEMP");
  // Starts at 12 because the form shows only goods-line fields; the header before them is not
  // drawn there.
  for (uint16_t field = 12; field <= lines.Fields(); ++field) {
    std::string type = lines.Type(field);
    // Unlike the grid, the form has no minimum width for text, and "S" takes 6 characters. "A50"
    // needs exactly 400 pixels and just fits.
    int width = type[0] == 'A' ? std::atoi(type.c_str() + 1) : type[0] == 'S' ? 6 : 10;
    EXPECT_LE(8 * width, kFormValuePixels) << lines.Name(field);
  }
}

TEST_F(DemoInstallationTest, ChangeWarningsHaveAQuietRecordForThisSubsystem) {
  OpenTable flags(SlotPath(root_, 40));
  std::map<int, std::string> records;
  flags.ForEach([&] { records[std::atoi(flags.Value(1).c_str())] = flags.Value(2); });
  // Must be asserted first, since operator[] below would create a missing record with an empty
  // text, in which no "1" is found.
  ASSERT_TRUE(records.count(8));
  EXPECT_GE(records.size(), 3u);
  EXPECT_GE(records[8].size(), 41u - 1);
  // A "1" at any position would be a warning that is switched on.
  EXPECT_EQ(records[8].find('1'), std::string::npos);
}

TEST_F(DemoInstallationTest, HelpFileIsTheHelpText) {
  EXPECT_EQ(FileContent(root_ + "/SWHELP.DOC"), DemoHelpText());
}

// Same shared installation, but no passwords are registered, so a test starts with the protected
// tables closed. This relies on passwords from earlier tests not outliving EngineExit.
class DemoPasswordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineInit();
    root_ = SharedInstallation();
  }
  void TearDown() override { EngineExit(); }
  std::string root_;
};

TEST_F(DemoPasswordTest, SettingsHoldTwoSeedsOfEightAndNineCharactersForTheirOwnerAlone) {
  struct stat st;
  ASSERT_EQ(stat((root_ + "/qiheng-sales.ini").c_str(), &st), 0);
  // The mask leaves out the file type bits. 0600 means that the owner may read and write, and
  // group and others have no access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  Settings settings;
  LoadSettings(root_ + "/qiheng-sales.ini", settings);
  EXPECT_EQ(settings.passwordSeed1.size(), 8u);
  EXPECT_EQ(settings.passwordSeed2.size(), 9u);
  for (char c : settings.passwordSeed1 + settings.passwordSeed2) {
    // Accepts the codes 33 to 126, so blanks, control characters and bytes beyond ASCII are
    // excluded.
    EXPECT_TRUE(c > ' ' && c < 127) << static_cast<int>(c);
  }
}

TEST_F(DemoPasswordTest, ProtectedTablesOpenOnlyWithTheirPasswords) {
  const std::string staff = SlotPath(root_, 2);
  const std::string organization = root_ + "/ORGANIZE";
  const std::vector<std::string> passwords = DemoPasswords(root_);
  // The refusals have to be tested before PasswordAdd, because a password stays in effect for
  // later opens. Each table object is a temporary, so none remains open from one check to the
  // next.
  EXPECT_NE(OpenTable(staff).error(), 0);
  EXPECT_NE(OpenTable(organization).error(), 0);
  PasswordAdd(passwords[0].c_str());
  EXPECT_EQ(OpenTable(staff).error(), 0);
  // The first password opens STAFF alone; the two tables must not share one.
  EXPECT_NE(OpenTable(organization).error(), 0);
  PasswordAdd(passwords[1].c_str());
  EXPECT_EQ(OpenTable(organization).error(), 0);
  // The passwords are nowhere in the files in plain text.
  for (const std::string& file : TableFiles(root_)) {
    std::string content = FileContent(file);
    for (const std::string& password : passwords) {
      EXPECT_EQ(content.find(password), std::string::npos) << file;
    }
  }
}

// Every file of an installation, by path relative to its root.
std::map<std::string, std::string> InstallationFiles(const std::string& root) {
  // Relative paths as keys make installations in different directories comparable.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[std::filesystem::relative(entry.path(), root).string()] = FileContent(entry.path());
    }
  }
  return files;
}

TEST(DemoRepeatTest, SameTodayWritesIdenticalFilesAlsoOverAnOldInstallation) {
  TempDirectory first, second;
  ASSERT_EQ(WriteDemoInstallation(first.path(), kDemoToday), 0);
  ASSERT_EQ(WriteDemoInstallation(second.path(), kDemoToday), 0);
  std::map<std::string, std::string> expected = InstallationFiles(first.path());
  // Without a minimum number of files, two empty installations would count as identical.
  EXPECT_GT(expected.size(), 40u);
  // Compared inside EXPECT_TRUE so that a failure does not print the binary content of every file.
  EXPECT_TRUE(InstallationFiles(second.path()) == expected);

  // Writing again over the first installation replaces every file.
  std::ofstream(first.path() + "/SWHELP.DOC") << "old";
  // The stream above was a temporary, so its text is already on disk when the installation is
  // written again.
  ASSERT_EQ(WriteDemoInstallation(first.path(), kDemoToday), 0);
  std::map<std::string, std::string> again = InstallationFiles(first.path());
  // Checked before the loop, since operator[] adds missing names to the map. Equal counts together
  // with equal content for each expected name leave no room for an extra file.
  EXPECT_EQ(again.size(), expected.size());
  for (const auto& [name, content] : expected) {
    EXPECT_TRUE(again[name] == content) << name << " differs";
  }
}

TEST(DemoRepeatTest, AnotherTodayMovesTheDates) {
  TempDirectory first, second;
  ASSERT_EQ(WriteDemoInstallation(first.path(), kDemoToday), 0);
  ASSERT_EQ(WriteDemoInstallation(second.path(), DateTime{1998, 6, 15}), 0);
  EngineInit();
  std::vector<std::string> firstDates, secondDates;
  {
    // The inner block closes both tables before EngineExit; the dates are copied out as strings
    // and can be used afterwards.
    OpenTable a(SlotPath(first.path(), kWorkSlot));
    a.ForEach([&] { firstDates.push_back(a.Value(2)); });
    OpenTable b(SlotPath(second.path(), kWorkSlot));
    b.ForEach([&] { secondDates.push_back(b.Value(2)); });
  }
  EngineExit();
  // Another today may shift the dates but must not change the number of lines.
  ASSERT_EQ(firstDates.size(), secondDates.size());
  ASSERT_FALSE(firstDates.empty());
  // Dates come out as day numbers in text, so their difference is in days. The first line must
  // move by exactly as much as today did.
  EXPECT_EQ(std::atoi(secondDates[0].c_str()) - std::atoi(firstDates[0].c_str()), 365);
}

// Whatever today is, the staff were born and joined before it, at working
// ages, with an identity card number of the kind issued then, and document
// numbers carry the year the document was filed in.
class DemoTodayTest : public ::testing::TestWithParam<DateTime> {};

TEST_P(DemoTodayTest, MasterTableDatesFollowToday) {
  const DateTime today = GetParam();
  TempDirectory directory;
  ASSERT_EQ(WriteDemoInstallation(directory.path(), today), 0);
  EngineInit();
  RegisterDemoPasswords(directory.path());
  EngineDate day = 0;
  DateEncode(static_cast<int16_t>(today.month), static_cast<int16_t>(today.day),
             static_cast<int16_t>(today.year), &day);
  // Reorders the date to year, month, day, the order in which the card number holds the birth
  // date.
  auto partsOf = [](EngineDate date) {
    int16_t month = 0, dayOfMonth = 0, year = 0;
    DateDecode(date, &month, &dayOfMonth, &year);
    return std::vector<int>{year, month, dayOfMonth};
  };
  {
    // This block, too, makes sure that the tables are closed before the engine stops.
    OpenTable staff(SlotPath(directory.path(), 2));
    ASSERT_EQ(staff.error(), 0);
    int records = 0;
    staff.ForEach([&] {
      ++records;
      EngineDate born = 0, joined = 0;
      FieldGetDate(staff.buffer(), 4, &born);
      FieldGetDate(staff.buffer(), 10, &joined);
      EXPECT_LT(born, joined) << staff.Value(2);
      EXPECT_LT(joined, day) << staff.Value(2);
      // The age limits are plain multiples of 365 and ignore leap days: 16 * 365 is 5840 days, a
      // few days less than 16 calendar years.
      EXPECT_GE(joined - born, 16 * 365) << staff.Value(2);
      EXPECT_GE(day - born, 18 * 365) << staff.Value(2);
      EXPECT_LE(day - born, 65 * 365) << staff.Value(2);
      std::vector<int> birth = partsOf(born);
      char digits[16];
      std::string card = staff.Value(12);
      // The year of today decides the form of the card. A birth on 7 March 1955 appears as
      // "550307" in the 15-character number used before 1999, and as "19550307" in the
      // 18-character one from then on.
      if (today.year < 1999) {
        std::snprintf(digits, sizeof digits, "%02d%02d%02d", birth[0] % 100, birth[1], birth[2]);
        EXPECT_EQ(card.size(), 15u) << card;
      } else {
        std::snprintf(digits, sizeof digits, "%04d%02d%02d", birth[0], birth[1], birth[2]);
        EXPECT_EQ(card.size(), 18u) << card;
      }
      // In both forms the birth date begins after six characters; only its length differs.
      EXPECT_EQ(card.compare(6, std::strlen(digits), digits), 0) << card;
    });
    EXPECT_GT(records, 0);
    // In number order the documents were filed one after the other, each
    // year's numbers counting from 001.
    OpenTable documents(SlotPath(directory.path(), 13));
    EngineDate previous = kBlankDate;
    std::string previousYear;
    int expected = 0;
    documents.ForEach([&] {
      EngineDate filed = 0;
      FieldGetDate(documents.buffer(), 4, &filed);
      EXPECT_LE(filed, day);
      EXPECT_GE(filed, previous);
      previous = filed;
      const std::string number = documents.Value(1);
      // The year stands at index 2 to 5 of the document number, and the running number begins at
      // index 7.
      const std::string year = number.substr(2, 4);
      EXPECT_EQ(year, std::to_string(partsOf(filed)[0])) << number;
      // Counting starts again when the year changes: two documents of 1996 and one of 1997 give 1,
      // 2, 1. The previous year is empty at first, so the first document must be number 1.
      expected = year == previousYear ? expected + 1 : 1;
      previousYear = year;
      EXPECT_EQ(std::atoi(number.c_str() + 7), expected) << number;
    });
  }
  EngineExit();
}

// The first two dates test the 15-character card and the last one the 18-character card. They also
// cover a today close to the start and close to the end of a year.
INSTANTIATE_TEST_SUITE_P(Todays, DemoTodayTest,
                         ::testing::Values(DateTime{1990, 1, 10}, DateTime{1997, 6, 15},
                                           DateTime{2030, 12, 28}),
                         [](const ::testing::TestParamInfo<DateTime>& info) {
                           // Test names must be unique and made of letters, digits or underscores;
                           // the year is enough because no two dates share it.
                           return "Year" + std::to_string(info.param.year);
                         });

TEST(DemoErrorTest, AnInstallationThatCannotBeWrittenIsAnError) {
  TempDirectory directory;
  // A regular file stands where a directory would be needed, so the write fails whatever rights
  // the user running the test has.
  std::ofstream(directory.path() + "/file") << "not a directory";
  EXPECT_NE(WriteDemoInstallation(directory.path() + "/file/demo", kDemoToday), 0);
}

TEST(DemoLinesTest, LinesOptionWritesAboutThatManyGoodsLines) {
  TempDirectory directory;
  // The last argument asks for about 1000 goods lines of contracts in force; the lines not yet in
  // force should come to about a tenth of that.
  ASSERT_EQ(WriteDemoInstallation(directory.path(), kDemoToday, 1000), 0);
  EngineInit();
  int32_t work = 0, contracts = 0, workList = 0;
  {
    // The counts are taken inside a block so that the tables are closed before EngineExit.
    OpenTable lines(SlotPath(directory.path(), kWorkSlot));
    TableRecordCount(lines.table(), &work);
    OpenTable notInForce(SlotPath(directory.path(), 5));
    TableRecordCount(notInForce.table(), &contracts);
    OpenTable list(SlotPath(directory.path(), 30));
    TableRecordCount(list.table(), &workList);
  }
  EngineExit();
  EXPECT_NEAR(work, 1000, 50);
  EXPECT_NEAR(contracts, 100, 10);
  // Integer division gives 142, so at least 143 contracts are needed. The lines must be spread
  // over many contracts, about seven each at the most on average, and not piled onto a few.
  EXPECT_GT(workList, 1000 / 7);
}

}  // namespace
}  // namespace qh::test
