/*
 * Describes a table's fields by joining two sources: the engine gives each field's name and type,
 * and the caption dictionary gives the caption, found either by exact name or by scanning for a
 * shortened name. Both open methods run OpenTable, ReadFields and a caption reader in that order,
 * each filling more of the shared entries and stopping at the first failure. The table stays open
 * even after a failure in the later steps, until the close method or the destructor runs.
 * FieldChoice then maps list positions back to entries.
 */
#include "controls/FieldCaptionList.h"

#include <cstdlib>
#include <cstring>

#include "controls/ChoiceList.h"
#include "screen/MessageBox.h"
#include "store/TableCatalog.h"

namespace qh {
namespace {

constexpr uint16_t kNameField = 1, kKindField = 2, kCodeSlotField = 3, kLookupField = 4,
                   kCaptionField = 5;

// Every table operation of the list is shown at once; any failure makes the
// step give 1.
bool Failed(ErrorCode code) {
  return ShowError(code) != 0;
}

}  // namespace

FieldCaptionList::FieldCaptionList(uint16_t slot) {
  FieldCaptionListCreate(slot);
}

FieldCaptionList::~FieldCaptionList() {
  FieldCaptionListClose();
}

void FieldCaptionList::FieldCaptionListCreate(uint16_t newSlot) {
  slot = newSlot;
  fieldCount = 0;
  recordCount = 0;
  tableOpen = 0;
}

uint8_t FieldCaptionList::FieldCaptionListOpen(uint16_t newSlot) {
  if (OpenTable(newSlot) != 0 || ReadFields() != 0) return 1;
  return ReadCaptionsExact();
}

uint8_t FieldCaptionList::FieldCaptionListOpenByPrefix(uint16_t newSlot) {
  if (OpenTable(newSlot) != 0 || ReadFields() != 0) return 1;
  return ReadCaptionsByPrefix();
}

uint8_t FieldCaptionList::FieldCaptionListClose() {
  if (!tableOpen) return 0;
  // tableOpen is cleared before closing, so a failed close is not tried again.
  tableOpen = 0;
  return Failed(TableClose(table)) ? 1 : 0;
}

uint8_t FieldCaptionList::OpenTable(uint16_t newSlot) {
  // A second open describes the table afresh.
  if (FieldCaptionListClose() != 0) return 1;
  slot = newSlot;
  fieldCount = 0;
  recordCount = 0;
  for (FieldEntry& entry : entries) entry = FieldEntry{};
  // Checked before slot indexes TableCatalog; the call to Failed is there for its message only.
  if (slot >= kCatalogSlots) {
    Failed(EngineError::InvalidParameter);
    return 1;
  }
  if (Failed(TableOpen(TableCatalog[slot], &table))) return 1;
  tableOpen = 1;
  return 0;
}

uint8_t FieldCaptionList::ReadFields() {
  uint16_t count = 0;
  if (Failed(FieldCount(table, &count)) || Failed(TableRecordCount(table, &recordCount))) {
    return 1;
  }
  // A table of 40 fields is described up to its 35th.
  fieldCount = count < kCaptionListFields ? count : kCaptionListFields;
  for (uint16_t i = 0; i < fieldCount; ++i) {
    FieldEntry& entry = entries[i];
    // The engine numbers fields from 1, entries count from 0.
    if (Failed(FieldName(table, i + 1, sizeof entry.name, entry.name)) ||
        Failed(FieldType(table, i + 1, sizeof entry.type, entry.type))) {
      return 1;
    }
  }
  return 0;
}

uint8_t FieldCaptionList::OpenCaptions() {
  return Failed(captions_.Open(TableCatalog[CatalogSlot::FieldCaptions])) ? 1 : 0;
}

void FieldCaptionList::CloseCaptions() {
  ShowError(captions_.Close());
}

uint8_t FieldCaptionList::ReadCaptionsExact() {
  if (OpenCaptions() != 0) return 1;
  uint8_t result = 0;
  for (uint16_t i = 0; i < fieldCount && result == 0; ++i) {
    FieldEntry& entry = entries[i];
    char kind[2] = {};
    // The order matters: the name is put in the buffer as the search key, the search finds the
    // record and RecordGet replaces the buffer's content with it. The first failure skips the rest
    // of the chain, so one message is shown.
    if (Failed(FieldPutText(captions_.Buffer(), kNameField, entry.name)) ||
        Failed(FieldSearch(captions_.Table(), captions_.Buffer(), kNameField, 0)) ||
        Failed(RecordGet(captions_.Table(), captions_.Buffer())) ||
        Failed(FieldGetText(captions_.Buffer(), kKindField, sizeof kind, kind)) ||
        Failed(FieldGetShort(captions_.Buffer(), kCodeSlotField, &entry.codeSlot)) ||
        Failed(FieldGetText(captions_.Buffer(), kLookupField, sizeof entry.lookup, entry.lookup)) ||
        Failed(
            FieldGetText(captions_.Buffer(), kCaptionField, sizeof entry.caption, entry.caption))) {
      result = 1;
    }
    entry.kind = kind[0] != '\0' ? kind[0] : ' ';
  }
  CloseCaptions();
  return result;
}

// Only captions are filled in here; kind, codeSlot and lookup keep their defaults ' ', 0 and an
// empty text.
uint8_t FieldCaptionList::ReadCaptionsByPrefix() {
  if (OpenCaptions() != 0) return 1;
  uint8_t result = 0;
  for (uint16_t i = 0; i < fieldCount && result == 0; ++i) {
    FieldEntry& entry = entries[i];
    const size_t length = std::strlen(entry.name);
    // A name of 5 characters is compared on its first 4.
    const size_t prefix = length > 0 ? length - 1 : 0;
    ErrorCode code = RecordFirst(captions_.Table());
    bool found = false;
    while (code == 0) {
      char name[25] = {};
      if (Failed(RecordGet(captions_.Table(), captions_.Buffer())) ||
          Failed(FieldGetText(captions_.Buffer(), kNameField, sizeof name, name))) {
        result = 1;
        break;
      }
      if (std::strncmp(name, entry.name, prefix) == 0) {
        found = true;
        break;
      }
      code = RecordNext(captions_.Table());
    }
    // A failure inside the scan has been shown already; leaving the loop here still passes
    // CloseCaptions.
    if (result != 0) break;
    // The end of the dictionary (or an empty one) means the name is not there.
    if (code != 0 && code != EngineError::EndOfTable && code != EngineError::EmptyTable) {
      Failed(code);
      result = 1;
    } else if (!found) {
      Failed(EngineError::RecordNotFound);
      result = 1;
    } else if (Failed(FieldGetText(captions_.Buffer(), kCaptionField, sizeof entry.caption,
                                   entry.caption))) {
      result = 1;
    }
  }
  CloseCaptions();
  return result;
}

void FieldChoice::Add(ListControl& list, const FieldCaptionList& captions, uint16_t field) {
  // SetText reports nothing, so a grown count is the sign that the entry was added. Position i of
  // fields_ then matches entry number i, provided that both started empty.
  const uint16_t before = list.Count();
  list.SetText(captions.entries[field].caption);
  if (list.Count() != before) fields_.push_back(field);
}

int FieldChoice::FieldAt(int16_t position) const {
  if (position < 0 || static_cast<size_t>(position) >= fields_.size()) return -1;
  return fields_[static_cast<size_t>(position)];
}

uint16_t FieldWidth(const char* typeText) {
  // Types without digits, such as "N", give 0.
  if (typeText == nullptr || typeText[0] == '\0') return 0;
  return static_cast<uint16_t>(std::strtoul(typeText + 1, nullptr, 10));
}

void FieldEntryCopy(const FieldCaptionList& list, FieldEntry* destination, uint16_t i) {
  if (destination == nullptr || i >= kCaptionListFields) return;
  *destination = list.entries[i];
}

}  // namespace qh
