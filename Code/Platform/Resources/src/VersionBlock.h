// Walks a version-information block: nodes of u16 length, u16 value length (characters for text, bytes
// for binary), u16 type (1 text), a NUL-terminated key, the value and the child nodes, each 4-byte aligned.
#pragma once

#include <Base/Types.h>

#include <string>

class VersionBlock {
 public:
  // size: the bytes of the block that may be read (the root node's length caps it further).
  VersionBlock(const BYTE* data, SIZE_T size);
  // Follows path ("\", "\VarFileInfo\Translation", "\StringFileInfo\040904b0\FileVersion"; keys compared
  // without case) and returns the value and its length as VerQueryValueW reports it. False when the
  // path names no node or a node is damaged.
  bool Query(const std::u16string& path, const void** value, UINT* length) const;

 private:
  struct Node {
    SIZE_T offset = 0, end = 0;       // the node's bytes
    SIZE_T valueOffset = 0, valueBytes = 0, childrenOffset = 0;
    WORD valueLength = 0, type = 0;
    std::u16string key;
  };
  bool ReadNode(SIZE_T offset, SIZE_T limit, Node& node) const;
  bool Child(const Node& parent, const std::u16string& key, Node& child) const;

  const BYTE* data_;
  SIZE_T size_;
};
