#include <Ccl/CcMultiString.h>

#include <Base/WideString.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

char16_t* Allocate(size_t units) { return static_cast<char16_t*>(std::malloc(units * sizeof(char16_t))); }

}  // namespace

char16_t* CcMakeMultiString(CcTextOrId text, char16_t separator) {
  CString loaded = CcLoadString(text);
  std::u16string_view v(loaded.GetString(), loaded.GetLength());
  size_t first = v.find_first_not_of(separator);
  if (first == v.npos) return nullptr;
  v.remove_prefix(first);
  for (int i = 0; i < 2 && !v.empty() && v.back() == separator; ++i) v.remove_suffix(1);
  char16_t* list = Allocate(v.size() + 2);
  if (!list) return nullptr;
  for (size_t i = 0; i < v.size(); ++i) list[i] = v[i] == separator ? u'\0' : v[i];
  list[v.size()] = list[v.size() + 1] = u'\0';
  return list;
}

const char16_t* CcMultiStringAt(const char16_t* list, int index) {
  if (!list || index < 0) return nullptr;
  for (; *list; list += wcslen(list) + 1) {
    if (index-- == 0) return list;
  }
  return nullptr;
}

int CcMultiStringSize(const char16_t* list, int* count) {
  int strings = 0;
  const char16_t* p = list;
  for (; p && *p; p += wcslen(p) + 1) ++strings;
  if (count) *count = strings;
  return list ? static_cast<int>(p - list) + 1 : 0;
}

CcMultiString::~CcMultiString() { std::free(buffer_); }

bool CcMultiString::Append(const char16_t* text) {
  if (!text) return false;
  if (!*text) return true;
  int old = buffer_ ? CcMultiStringSize(buffer_) - 1 : 0;
  size_t length = wcslen(text);
  char16_t* list = Allocate(old + length + 2);
  if (!list) return false;
  if (old) std::memcpy(list, buffer_, old * sizeof(char16_t));
  std::memcpy(list + old, text, length * sizeof(char16_t));
  list[old + length] = list[old + length + 1] = u'\0';
  return Attach(list);
}

bool CcMultiString::Attach(char16_t* buffer) {
  if (buffer == buffer_) return true;
  std::free(std::exchange(buffer_, nullptr));
  if (!buffer || CcMultiStringSize(buffer) < 3) {
    std::free(buffer);
    return false;
  }
  buffer_ = buffer;
  return true;
}

char16_t* CcMultiString::Detach() { return std::exchange(buffer_, nullptr); }

int CcMultiString::Find(const char16_t* text) const {
  if (!text || !*text) return -1;
  int index = 0;
  for (const char16_t* p = buffer_; p && *p; p += wcslen(p) + 1, ++index) {
    if (CvIEquals(p, text)) return index;
  }
  return -1;
}
