// The interface of every input element: text, number and date fields and
// the choice and check lists. Owners hold them as FieldControl and feed them
// keys one at a time; a control answers whether it used the key (0) or
// whether the key ends the editing and belongs to the owner (1).
#pragma once
#include <cstdint>

#include "platform/Types.h"

namespace qh {

class FieldControl {
 public:
  virtual ~FieldControl() = default;
  // 0: the control used (or ignored) the key; 1: the key is for the owner.
  virtual uint8_t HandleKey(KeyCode key) = 0;
  // NUL-terminated, owned by the control (nullptr from an empty list).
  virtual const char* GetText() = 0;
  virtual void SetText(const char* text) = 0;
  virtual void Reset() = 0;
  virtual void Activate() = 0;
  virtual void Deactivate() = 0;
  // The chosen entry's number in the lists; -1 in every field.
  virtual int16_t SelectedValue() { return -1; }
};

}  // namespace qh
