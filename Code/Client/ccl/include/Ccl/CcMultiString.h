// Multi-strings: UTF-16 strings each ended by a NUL, the whole ended by a further NUL. An empty list is a null
// pointer. Buffers come from malloc and are released with free.
#pragma once

#include <Ccl/Text.h>

#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

// Splits the text at separator: leading separators are skipped, up to two trailing ones dropped, every other
// becomes a NUL. A new buffer the caller frees; null when nothing remains or allocation fails.
char16_t* CcMakeMultiString(CcTextOrId text, char16_t separator);
// The index-th string (from 0), pointing into the list; null past the end or for a null list.
const char16_t* CcMultiStringAt(const char16_t* list, int index);
// Units of the list including every terminator and the final NUL (0 for a null list); *count (optional)
// receives the number of strings.
int CcMultiStringSize(const char16_t* list, int* count = nullptr);

class CcMultiString {
 public:
  CcMultiString() = default;
  CcMultiString(const CcMultiString&) = delete;
  CcMultiString& operator=(const CcMultiString&) = delete;
  virtual ~CcMultiString();

  const char16_t* Get() const { return buffer_; }
  // Appends one string: false for null, true with nothing done for an empty one; false when allocation fails.
  bool Append(const char16_t* text);
  // Takes over buffer (malloc memory) in every case. The buffer held already is accepted as it is; otherwise
  // the old one is freed, and a null buffer or one shorter than 3 units is refused: it is freed, the list
  // is left empty and the result is false.
  bool Attach(char16_t* buffer);
  // Gives up the buffer; the caller frees it.
  char16_t* Detach();
  // Index of the first string equal to text, ignoring case; -1 for an empty text or when absent.
  int Find(const char16_t* text) const;

 private:
  char16_t* buffer_ = nullptr;  // owned, null when empty
};

CV_END_EXPORTS
