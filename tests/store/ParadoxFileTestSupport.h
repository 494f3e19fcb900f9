// Test support for the table files: a temporary directory, tables of every
// field type with values written the way pxlib writes them, pxlib as the
// reference reader (kept quiet), a comparison of table images, and small
// changes made to tables held in their blocks.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "store/internal/ParadoxFile.h"
#include "store/internal/ParadoxFileBlocks.h"

extern "C" {
#include <paradox.h>
}

namespace qh::test {

class TableDir {
 public:
  TableDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qh-pxfile-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TableDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TableDir(const TableDir&) = delete;
  TableDir& operator=(const TableDir&) = delete;

  std::string File(const std::string& name) const { return (path_ / name).string(); }
  // The names in the directory, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// pxlib's own handler prints to stdout; this one only counts.
inline void QuietPxlibErrors(pxdoc_t*, int, const char*, void* count) {
  if (count) ++*static_cast<int*>(count);
}

inline pxdoc_t* NewPxlibDocument(int* errors = nullptr) {
  return PX_new3(QuietPxlibErrors, nullptr, nullptr, nullptr, errors);
}

// The Paradox descriptor code of our type letters, as pxlib names them.
inline int PxlibType(char letter) {
  switch (letter) {
    case 'A':
      return pxfAlpha;
    case 'D':
      return pxfDate;
    case 'S':
      return pxfShort;
    case 'L':
      return pxfLong;
    case '$':
      return pxfCurrency;
    case 'N':
      return pxfNumber;
    case 'B':
      return pxfLogical;
    case 'M':
      return pxfMemoBLOb;
    case 'X':
      return pxfBLOb;
    case 'T':
      return pxfTime;
    case '@':
      return pxfTimestamp;
    case 'I':
      return pxfAutoInc;
    case '#':
      return pxfBCD;
    case 'Y':
      return pxfBytes;
    default:
      return 0;
  }
}

inline TableImage MakeImage(std::vector<FieldSpec> fields, uint16_t keyFields = 0) {
  TableImage image;
  image.fields = std::move(fields);
  image.keyFields = keyFields;
  for (const FieldSpec& f : image.fields)
    image.recordSize = static_cast<uint16_t>(image.recordSize + f.size);
  return image;
}

// Field j of record i: blank now and then, otherwise a value of its type
// put with pxlib's own encoders. Alpha texts are GB2312, cut on a
// character boundary, and led by the record number so that they sort.
inline void PutSampleValue(pxdoc_t* doc, const FieldSpec& field, size_t i, size_t j, uint8_t* at) {
  std::memset(at, 0, field.size);
  if (j > 0 && (i + j) % 7 == 3) return;  // blank
  char* out = reinterpret_cast<char*>(at);
  const int n = static_cast<int>(i);
  switch (field.type) {
    case 'A': {
      char text[300];
      std::snprintf(text, sizeof text, "%07d合同%s", n, (i % 3) ? "销售合同管理" : "");
      size_t length = std::min<size_t>(std::strlen(text), field.size);
      // Keep whole two-byte characters.
      size_t cut = 0;
      while (cut < length) {
        size_t step = (static_cast<uint8_t>(text[cut]) >= 0x80) ? 2 : 1;
        if (cut + step > length) break;
        cut += step;
      }
      std::memcpy(out, text, cut);
      break;
    }
    case 'N':
    case '$':
    case '@':
      PX_put_data_double(doc, out, 8, n * 1.25 - 1000.5);
      break;
    case 'D':
      PX_put_data_long(doc, out, 4, 700000 + n);
      break;
    case 'S':
      PX_put_data_short(doc, out, 2, static_cast<short>(n % 60000 - 30000));
      break;
    case 'L':
    case 'T':
      PX_put_data_long(doc, out, 4, n * 7 - 5000);
      break;
    case 'I':
      PX_put_data_long(doc, out, 4, n + 1);
      break;
    case 'B':
      PX_put_data_byte(doc, out, 1, static_cast<char>(i % 2));
      break;
    default:
      for (size_t k = 0; k < field.size; ++k) at[k] = static_cast<uint8_t>(i * 31 + k + 1);
  }
}

inline void FillSampleRecords(TableImage& image, size_t count) {
  pxdoc_t* doc = NewPxlibDocument();
  image.records.assign(count * image.recordSize, 0);
  for (size_t i = 0; i < count; ++i) {
    uint8_t* at = image.Record(i);
    for (size_t j = 0; j < image.fields.size(); ++j) {
      PutSampleValue(doc, image.fields[j], i, j, at);
      at += image.fields[j].size;
    }
  }
  PX_delete(doc);
}

// What pxlib reads from a table file: fields and raw records, through the
// primary index when one is given.
struct PxlibTable {
  bool opened = false;
  bool indexUsed = false;
  int fileType = -1;
  int keyFields = 0;
  std::vector<FieldSpec> fields;
  std::vector<uint8_t> records;
  int recordCount = 0;
};

inline PxlibTable ReadWithPxlib(const std::string& dbPath, const std::string& indexPath = "") {
  PxlibTable table;
  FILE* file = std::fopen(dbPath.c_str(), "rb");
  if (!file) return table;
  pxdoc_t* doc = NewPxlibDocument();
  FILE* indexFile = nullptr;
  pxdoc_t* usedIndex = nullptr;
  if (PX_open_fp(doc, file) == 0) {
    table.opened = true;
    table.fileType = doc->px_head->px_filetype;
    table.keyFields = doc->px_head->px_primarykeyfields;
    if (!indexPath.empty() && (indexFile = std::fopen(indexPath.c_str(), "rb"))) {
      pxdoc_t* index = NewPxlibDocument();
      if (PX_open_fp(index, indexFile) == 0 && PX_read_primary_index(index) == 0 &&
          PX_add_primary_index(doc, index) == 0) {
        // The table uses the index document but does not free it.
        table.indexUsed = true;
        usedIndex = index;
      } else {
        PX_delete(index);
      }
    }
    pxfield_t* fields = PX_get_fields(doc);
    for (int i = 0; i < PX_get_num_fields(doc); ++i) {
      table.fields.push_back({fields[i].px_fname, static_cast<char>(fields[i].px_ftype),
                              static_cast<uint16_t>(fields[i].px_flen)});
    }
    table.recordCount = PX_get_num_records(doc);
    const int recordSize = PX_get_recordsize(doc);
    std::vector<char> record(static_cast<size_t>(recordSize));
    for (int i = 0; i < table.recordCount; ++i) {
      if (!PX_get_record(doc, i, record.data())) {
        table.opened = false;
        break;
      }
      table.records.insert(table.records.end(), record.begin(), record.end());
    }
  }
  PX_delete(doc);
  if (usedIndex) PX_delete(usedIndex);
  std::fclose(file);
  if (indexFile) std::fclose(indexFile);
  return table;
}

inline void ExpectPxlibReadsImage(const PxlibTable& table, const TableImage& image) {
  ASSERT_TRUE(table.opened);
  EXPECT_EQ(table.fileType, image.keyFields ? pxfFileTypIndexDB : pxfFileTypNonIndexDB);
  EXPECT_EQ(table.keyFields, image.keyFields);
  ASSERT_EQ(table.fields.size(), image.fields.size());
  for (size_t i = 0; i < image.fields.size(); ++i) {
    EXPECT_EQ(table.fields[i].name, image.fields[i].name) << "field " << i;
    EXPECT_EQ(table.fields[i].type, PxlibType(image.fields[i].type)) << "field " << i;
    EXPECT_EQ(table.fields[i].size, image.fields[i].size) << "field " << i;
  }
  EXPECT_EQ(static_cast<size_t>(table.recordCount), image.RecordCount());
  EXPECT_TRUE(table.records == image.records);
}

inline void ExpectSameTable(const TableImage& actual, const TableImage& expected) {
  ASSERT_EQ(actual.fields.size(), expected.fields.size());
  for (size_t i = 0; i < expected.fields.size(); ++i) {
    EXPECT_EQ(actual.fields[i].name, expected.fields[i].name) << "field " << i;
    EXPECT_EQ(actual.fields[i].type, expected.fields[i].type) << "field " << i;
    EXPECT_EQ(actual.fields[i].size, expected.fields[i].size) << "field " << i;
    EXPECT_EQ(actual.fields[i].decimals, expected.fields[i].decimals) << "field " << i;
  }
  EXPECT_EQ(actual.keyFields, expected.keyFields);
  EXPECT_EQ(actual.recordSize, expected.recordSize);
  EXPECT_EQ(actual.RecordCount(), expected.RecordCount());
  EXPECT_TRUE(actual.records == expected.records);
  EXPECT_EQ(actual.password, expected.password);
  EXPECT_EQ(actual.fileVersion, expected.fileVersion);
  EXPECT_EQ(actual.sortOrder, expected.sortOrder);
  if (expected.fileVersion >= 5) {
    EXPECT_EQ(actual.codePage, expected.codePage);
    EXPECT_EQ(actual.sortOrderName, expected.sortOrderName);
  }
}

// A change of a few records in the middle of a table, as saving a contract
// makes one: `erase` records removed from position `at`; `insert` records
// put in, on a keyed table at `at` with keys between the records around it
// (its first field an alpha field of 10 bytes whose last byte is free), on
// an unkeyed one at the end; then `overwrite` records from `at` on changed
// in their last byte.
struct SmallChange {
  size_t at = 0, erase = 0, insert = 0, overwrite = 0;
};

inline void ApplyChange(TableBlocks& table, const SmallChange& change) {
  const bool keyed = table.Shape().keyFields > 0;
  const size_t size = table.Shape().recordSize;
  for (size_t i = 0; i < change.erase; ++i) table.Erase(change.at);
  std::vector<uint8_t> record(size);
  for (size_t i = 0; i < change.insert; ++i) {
    std::memcpy(record.data(), table.Record(keyed ? change.at - 1 : 0), size);
    if (keyed) {
      record[9] = static_cast<uint8_t>('A' + i);
      ASSERT_EQ(table.Insert(change.at + i, record.data()), 0);
    } else {
      record[size - 1] = static_cast<uint8_t>(i);
      ASSERT_EQ(table.Insert(table.Count(), record.data()), 0);
    }
  }
  for (size_t i = 0; i < change.overwrite; ++i) {
    std::memcpy(record.data(), table.Record(change.at + i), size);
    record[size - 1] ^= 0x5A;
    table.Overwrite(change.at + i, record.data());
  }
}

}  // namespace qh::test
