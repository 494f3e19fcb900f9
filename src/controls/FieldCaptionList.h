// The field-caption list: the fields of one catalogued table (name and type
// text) with the Chinese caption and dictionary data that ENGCH holds for
// each of them. The query, statistics, report and backup tasks derive from
// it (or hold one) and use its entries directly to let the user pick fields
// by caption and to treat each field by its type and kind.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/Types.h"
#include "store/TableStore.h"
#include "store/TableWithBuffer.h"

namespace qh {

class ListControl;

constexpr int kCaptionListFields = 35;

struct FieldEntry {
  char name[25] = {};
  char type[5] = {};  // "A<width>", "N", "$", "D" or "S"
  char kind = ' ';    // ENGCH field 2, blank as ' '
  int16_t codeSlot = 0;
  char lookup[8] = {};
  char caption[9] = {};
};

class FieldCaptionList {
 public:
  explicit FieldCaptionList(uint16_t slot = 0);  // FieldCaptionListCreate
  virtual ~FieldCaptionList();                   // FieldCaptionListClose
  FieldCaptionList(const FieldCaptionList&) = delete;
  FieldCaptionList& operator=(const FieldCaptionList&) = delete;

  // Forgets any earlier description: counts 0, nothing open.
  void FieldCaptionListCreate(uint16_t slot);
  // Opens the slot's table, reads its fields and their captions by exact
  // name; 0 on success, 1 after a failure was shown. The table stays open
  // until FieldCaptionListClose.
  uint8_t FieldCaptionListOpen(uint16_t slot);
  // The same, each caption taken from the first ENGCH record (in table
  // order) whose name begins with the field name less its last character.
  uint8_t FieldCaptionListOpenByPrefix(uint16_t slot);
  // Closes the table when it is open; 0, or 1 after a failure was shown.
  uint8_t FieldCaptionListClose();

  uint16_t slot = 0;
  TableHandle table = 0;
  FieldEntry entries[kCaptionListFields];
  uint16_t fieldCount = 0;  // at most 35: later fields are not described
  int32_t recordCount = 0;
  uint16_t tableOpen = 0;

 private:
  uint8_t OpenTable(uint16_t slot);
  uint8_t ReadFields();
  uint8_t OpenCaptions();
  void CloseCaptions();
  uint8_t ReadCaptionsExact();
  uint8_t ReadCaptionsByPrefix();

  // ENGCH, open while the captions are read.
  TableWithBuffer captions_;
};

// The fields a choice or check list offers by caption, in the order they
// were added. The list's entry number gives back the field the entry was
// built from: two equal captions, or a caption that begins another, never
// pick the wrong field (a search by caption text would).
class FieldChoice {
 public:
  // Appends entry `field`'s caption to the list and remembers the field
  // (nothing when the list could not take the entry).
  void Add(ListControl& list, const FieldCaptionList& captions, uint16_t field);
  // The field (entry index of the caption list) of list entry `position`;
  // -1 when the list has no such entry.
  int FieldAt(int16_t position) const;
  uint16_t Count() const { return static_cast<uint16_t>(fields_.size()); }

 private:
  std::vector<uint16_t> fields_;
};

// The number written after the first character of a type text ("A25": 25).
uint16_t FieldWidth(const char* typeText);
// Copies entry i whole (nothing for an i outside the entries).
void FieldEntryCopy(const FieldCaptionList& list, FieldEntry* destination, uint16_t i);

}  // namespace qh
