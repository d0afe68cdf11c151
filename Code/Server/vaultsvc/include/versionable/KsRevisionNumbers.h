// The revision-number rules of document types that need no vault: the numbering settings a document type holds,
// the first value of a level and the increment of one field of a structured number.
//
// A structured number has one field per level: level index 0 (the base), 1 (the first level below it) and 2
// (every deeper level), each with a numbering kind:
//   0 no field; 1 a..z, aa..; 2 A..Z, AA..; 3 1, 2, ..; 4 0, 1, ..; 5 a..z, a1..z1, ..; 6 A..Z, A1..Z1, ..
// A level may start blank: its first value is then the type's blank code.
#pragma once

#include <Base/Types.h>

#include <string>
#include <string_view>

namespace edm {

// The numbering settings of a document type; a document without type numbers with system 0 (nothing changes).
struct KsNumberingSettings {
  LONG system = 0;  // 0 none, 1 the type's script, 2-4 structured
  LONG moment = 0;  // 1 at submit; 0 or 2 when a revision is made
  LONG kinds[3] = {0, 0, 0};
  bool blankFirst[3] = {false, false, false};
  std::u16string blankCode;
  std::u16string separator;
  bool excludeHardToRead = false;
  bool increaseOnQuickChange = false;
  bool increaseOnInitialSubmit = false;
  bool increaseOnInitialReleaseFromWorkArea = false;
};

// Where a structured number is numbered: the depth of the section's context (work areas, or projects in project
// mode), its level index, and the separator between fields ("" when the number has one field only).
struct KsNumberingLevel {
  LONG depth = 0;
  LONG index = 0;
  bool projectMode = false;
  std::u16string separator;
};

// One structured increase: the settings, the situation and the level the number is counted at.
struct KsStructuredIncrease {
  const KsNumberingSettings* settings;
  bool userContext;
  bool increase;
  bool atSubmit;
  bool projectMode;
  std::u16string separator;
  LONG depth;
  LONG level;
  LONG kind;
};

// The level index of a numbering depth: 0 for depth 0, 1 for depth 1, 2 deeper.
LONG KsLevelIndexOfDepth(LONG depth);

// The first value of the level (index 0-2) with kind: the blank code without surrounding blanks when the level
// starts blank (*blank true then), else the kind's first value ("" for kind 0 or a kind outside 1-6).
std::u16string KsLevelInitialValue(const KsNumberingSettings& settings, LONG level, LONG kind, bool* blank);

// The next value of a letter field (kinds 1, 2, 5, 6). field: the current text, or null for a field that is no
// text. E_UNEXPECTED when the field and the level's first value are both invalid for the kind.
HRESULT KsIncrementLetterValue(const KsNumberingSettings& settings, LONG level, LONG kind,
                               const std::u16string* field, std::u16string* next);

// The next value of a number field (kinds 3, 4). field as above. A first value that is no number gives
// DISP_E_TYPEMISMATCH.
HRESULT KsIncrementNumberValue(const KsNumberingSettings& settings, LONG level, LONG kind,
                               const std::u16string* field, std::u16string* next);

// The number of "\" in a context path; counting stops at a "\" that ends the path.
LONG KsContextPathDepth(std::u16string_view path);

}  // namespace edm
