// A parsed registration script (internal to the registrar): root blocks of key nodes.
#pragma once

#include <Base/Types.h>
#include <Registry/Registry.h>

#include <string>
#include <utility>
#include <vector>

struct CvRegistrarNode {
  enum class Kind { Key, Value };
  enum class Mode { Normal, NoRemove, ForceRemove, Delete };
  Kind kind = Kind::Key;
  Mode mode = Mode::Normal;
  std::u16string name;
  bool hasData = false;    // a key's default value, or always for a Value node
  DWORD type = REG_NONE;
  std::vector<BYTE> data;  // as RegSetValueExW takes it
  std::vector<CvRegistrarNode> children;
};

struct CvRegistrarRoot {
  HKEY root;
  std::vector<CvRegistrarNode> keys;
};

// Parses script, replacing %NAME% from replacements (keys upper-case). False for a malformed script or an
// unknown replacement name.
bool CvParseRegistrarScript(const std::u16string& script,
                            const std::vector<std::pair<std::u16string, std::u16string>>& replacements,
                            std::vector<CvRegistrarRoot>* roots);
