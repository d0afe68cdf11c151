// A dialog template as the resource compiler stores it (the extended form: DLGTEMPLATEEX with
// DLGITEMTEMPLATEEX items), read into plain values. Geometry stays in dialog units.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct CV_EXPORT DialogItemTemplate {
  DWORD helpId = 0;
  DWORD exStyle = 0;
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  int id = 0;
  // The window class: a predefined atom (0x80 Button .. 0x85 ComboBox) is given as its name.
  std::u16string className;
  std::u16string text;
  WORD textOrdinal = 0;  // an icon or bitmap id given instead of a text
  std::vector<unsigned char> data;
};

struct CV_EXPORT DialogTemplate {
  DWORD helpId = 0;
  DWORD exStyle = 0;
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::u16string caption;
  WORD fontSize = 8;
  WORD fontWeight = 0;
  bool fontItalic = false;
  std::u16string fontFace;
  std::vector<DialogItemTemplate> items;

  // Nothing for bytes that are not a well-formed extended template.
  static std::optional<DialogTemplate> Parse(const void* bytes, size_t size);
  // The dialog resource id of module (null: the program); nothing when absent or malformed.
  static std::optional<DialogTemplate> Load(HMODULE module, WORD id);
};
