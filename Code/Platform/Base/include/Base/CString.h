// CStringW: a small value-type string class over std::u16string with the interface the code base uses.
// Positions and lengths are int code units; out-of-range positions are clamped rather than trusted.
// Comparison is ordinal (Compare) or ordinal after simple lower-case folding (CompareNoCase).
// Not thread-safe: one instance belongs to one thread at a time, like any value.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <string>
#include <string_view>

CV_BEGIN_EXPORTS

class CStringW {
 public:
  CStringW() = default;
  CStringW(const char16_t* s) : text_(s ? s : u"") {}
  CStringW(const char16_t* s, int length) : text_(s ? std::u16string(s, length > 0 ? length : 0) : u"") {}
  CStringW(std::u16string_view s) : text_(s) {}
  CStringW(const std::u16string& s) : text_(s) {}
  CStringW(std::u16string&& s) : text_(std::move(s)) {}
  CStringW(const char* utf8);  // narrow text read as UTF-8; null gives the empty string
  CStringW(char16_t c, int repeat = 1) : text_(repeat > 0 ? repeat : 0, c) {}

  operator const char16_t*() const { return text_.c_str(); }
  const char16_t* GetString() const { return text_.c_str(); }
  const std::u16string& str() const { return text_; }

  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  void Empty() { text_.clear(); }
  // Index must lie in [0, GetLength()); GetAt/operator[] return 0 for others.
  char16_t GetAt(int index) const;
  void SetAt(int index, char16_t c);
  char16_t operator[](int index) const { return GetAt(index); }
  void SetString(const char16_t* s) { text_ = s ? s : u""; }
  void SetString(const char16_t* s, int length) { *this = CStringW(s, length); }

  CStringW& operator=(const char16_t* s) {
    SetString(s);
    return *this;
  }
  CStringW& operator+=(const CStringW& s) {
    text_ += s.text_;
    return *this;
  }
  CStringW& operator+=(const char16_t* s) {
    if (s) text_ += s;
    return *this;
  }
  CStringW& operator+=(char16_t c) {
    text_ += c;
    return *this;
  }
  friend CStringW operator+(const CStringW& a, const CStringW& b) { return CStringW(a.text_ + b.text_); }
  friend CStringW operator+(const CStringW& a, const char16_t* b) { return CStringW(a) += b; }
  friend CStringW operator+(const char16_t* a, const CStringW& b) { return CStringW(a) += b; }
  friend CStringW operator+(const CStringW& a, char16_t b) { return CStringW(a) += b; }
  friend CStringW operator+(char16_t a, const CStringW& b) { return CStringW(a) += b; }
  friend bool operator==(const CStringW& a, const CStringW& b) { return a.text_ == b.text_; }
  friend bool operator==(const CStringW& a, const char16_t* b) { return a.text_ == (b ? b : u""); }
  friend bool operator<(const CStringW& a, const CStringW& b) { return a.text_ < b.text_; }

  int Compare(const char16_t* s) const;        // <0, 0, >0, ordinal
  int CompareNoCase(const char16_t* s) const;  // <0, 0, >0, ordinal after lower-case folding

  // Position of the first match at or after start, or -1.
  int Find(char16_t c, int start = 0) const;
  int Find(const char16_t* s, int start = 0) const;
  int FindOneOf(const char16_t* chars) const;
  int ReverseFind(char16_t c) const;

  CStringW Left(int count) const;
  CStringW Right(int count) const;
  CStringW Mid(int first) const;
  CStringW Mid(int first, int count) const;
  CStringW SpanIncluding(const char16_t* chars) const;
  CStringW SpanExcluding(const char16_t* chars) const;

  CStringW& MakeUpper();
  CStringW& MakeLower();
  CStringW& MakeReverse();
  // Without an argument white space is trimmed; else the given character or any of the given characters.
  CStringW& Trim();
  CStringW& Trim(char16_t c);
  CStringW& Trim(const char16_t* chars);
  CStringW& TrimLeft();
  CStringW& TrimLeft(char16_t c);
  CStringW& TrimLeft(const char16_t* chars);
  CStringW& TrimRight();
  CStringW& TrimRight(char16_t c);
  CStringW& TrimRight(const char16_t* chars);

  // Number of replacements / removals made. An empty old string replaces nothing.
  int Replace(char16_t oldChar, char16_t newChar);
  int Replace(const char16_t* oldText, const char16_t* newText);
  int Remove(char16_t c);
  // New length. The index is clamped to [0, GetLength()].
  int Insert(int index, char16_t c);
  int Insert(int index, const char16_t* s);
  int Delete(int index, int count = 1);

  // Through the shared wide formatter; an invalid format leaves the string empty (Format) or unchanged.
  void Format(const char16_t* format, ...);
  void AppendFormat(const char16_t* format, ...);

  // A writable buffer of at least minLength units plus a NUL, holding the current text. Call ReleaseBuffer
  // before any other member: with -1 the length becomes that of the NUL-terminated text in the buffer.
  char16_t* GetBuffer(int minLength = 0);
  char16_t* GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);
  void Preallocate(int length) { text_.reserve(length > 0 ? length : 0); }

 private:
  std::u16string text_;
};

using CString = CStringW;

CV_END_EXPORTS
