#include "VersionBlock.h"

#include <cstring>

namespace {

SIZE_T Align4(SIZE_T n) { return (n + 3) & ~static_cast<SIZE_T>(3); }

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameKey(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

}  // namespace

VersionBlock::VersionBlock(const BYTE* data, SIZE_T size) : data_(data), size_(data ? size : 0) {}

bool VersionBlock::ReadNode(SIZE_T offset, SIZE_T limit, Node& node) const {
  WORD header[3];
  if (offset > limit || limit - offset < sizeof header) return false;
  memcpy(header, data_ + offset, sizeof header);
  if (header[0] < sizeof header || header[0] > limit - offset) return false;
  node.offset = offset;
  node.end = offset + header[0];
  node.valueLength = header[1];
  node.type = header[2];
  node.key.clear();
  SIZE_T p = offset + sizeof header;
  for (;; p += 2) {
    if (p + 2 > node.end) return false;
    char16_t c = static_cast<char16_t>(data_[p] | (data_[p + 1] << 8));
    if (c == 0) break;
    node.key.push_back(c);
  }
  node.valueOffset = Align4(p + 2);
  node.valueBytes = node.type == 1 ? node.valueLength * 2u : node.valueLength;
  if (node.valueOffset > node.end || node.valueBytes > node.end - node.valueOffset) {
    if (node.valueBytes != 0) return false;
    node.valueOffset = node.end;
  }
  node.childrenOffset = Align4(node.valueOffset + node.valueBytes);
  return true;
}

bool VersionBlock::Child(const Node& parent, const std::u16string& key, Node& child) const {
  for (SIZE_T offset = parent.childrenOffset; offset < parent.end;) {
    if (!ReadNode(offset, parent.end, child)) return false;
    if (SameKey(child.key, key)) return true;
    offset = Align4(child.end);
  }
  return false;
}

bool VersionBlock::Query(const std::u16string& path, const void** value, UINT* length) const {
  Node node;
  if (!ReadNode(0, size_, node)) return false;
  size_t start = 0;
  while (start < path.size()) {
    size_t slash = path.find(u'\\', start);
    if (slash == std::u16string::npos) slash = path.size();
    Node child;
    if (slash > start) {
      if (!Child(node, path.substr(start, slash - start), child)) return false;
      node = child;
    }
    start = slash + 1;
  }
  *value = data_ + node.valueOffset;
  *length = node.valueLength;
  return true;
}
