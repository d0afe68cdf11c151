#include <Base/CString.h>
#include <Base/Utf.h>
#include <Base/WideFormat.h>
#include <Base/WideString.h>

#include <algorithm>
#include <cstdarg>

namespace {

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

bool IsSpace(char16_t c) { return iswspace(c) != 0; }

template <typename Pred>
void TrimLeftIf(std::u16string& s, Pred drop) {
  size_t n = 0;
  while (n < s.size() && drop(s[n])) ++n;
  s.erase(0, n);
}

template <typename Pred>
void TrimRightIf(std::u16string& s, Pred drop) {
  size_t n = s.size();
  while (n > 0 && drop(s[n - 1])) --n;
  s.resize(n);
}

auto InSet(const char16_t* chars) {
  return [set = std::u16string_view(chars ? chars : u"")](char16_t c) { return set.find(c) != set.npos; };
}

int Found(size_t at) { return at == std::u16string::npos ? -1 : static_cast<int>(at); }

}  // namespace

CStringW::CStringW(const char* utf8) : text_(Utf8ToWide(utf8)) {}

char16_t CStringW::GetAt(int index) const {
  return index >= 0 && index < GetLength() ? text_[index] : u'\0';
}

void CStringW::SetAt(int index, char16_t c) {
  if (index >= 0 && index < GetLength()) text_[index] = c;
}

int CStringW::Compare(const char16_t* s) const { return text_.compare(s ? s : u""); }

int CStringW::CompareNoCase(const char16_t* s) const { return CvICompare(text_, s ? s : u""); }

int CStringW::Find(char16_t c, int start) const {
  return start < 0 || start > GetLength() ? -1 : Found(text_.find(c, start));
}

int CStringW::Find(const char16_t* s, int start) const {
  return !s || start < 0 || start > GetLength() ? -1 : Found(text_.find(s, start));
}

int CStringW::FindOneOf(const char16_t* chars) const {
  return chars ? Found(text_.find_first_of(chars)) : -1;
}

int CStringW::ReverseFind(char16_t c) const { return Found(text_.rfind(c)); }

CStringW CStringW::Left(int count) const { return CStringW(text_.substr(0, Clamp(count, 0, GetLength()))); }

CStringW CStringW::Right(int count) const {
  int n = Clamp(count, 0, GetLength());
  return CStringW(text_.substr(GetLength() - n));
}

CStringW CStringW::Mid(int first) const { return Mid(first, GetLength()); }

CStringW CStringW::Mid(int first, int count) const {
  int start = Clamp(first, 0, GetLength());
  int n = Clamp(count, 0, GetLength() - start);
  return CStringW(text_.substr(start, n));
}

CStringW CStringW::SpanIncluding(const char16_t* chars) const {
  size_t n = chars ? text_.find_first_not_of(chars) : 0;
  return CStringW(text_.substr(0, n));
}

CStringW CStringW::SpanExcluding(const char16_t* chars) const {
  size_t n = chars ? text_.find_first_of(chars) : text_.size();
  return CStringW(text_.substr(0, n));
}

CStringW& CStringW::MakeUpper() {
  text_ = CvToUpper(text_);
  return *this;
}

CStringW& CStringW::MakeLower() {
  text_ = CvToLower(text_);
  return *this;
}

CStringW& CStringW::MakeReverse() {
  std::reverse(text_.begin(), text_.end());
  return *this;
}

CStringW& CStringW::Trim() { return TrimLeft().TrimRight(); }
CStringW& CStringW::Trim(char16_t c) { return TrimLeft(c).TrimRight(c); }
CStringW& CStringW::Trim(const char16_t* chars) { return TrimLeft(chars).TrimRight(chars); }

CStringW& CStringW::TrimLeft() {
  TrimLeftIf(text_, IsSpace);
  return *this;
}

CStringW& CStringW::TrimLeft(char16_t c) {
  TrimLeftIf(text_, [c](char16_t x) { return x == c; });
  return *this;
}

CStringW& CStringW::TrimLeft(const char16_t* chars) {
  TrimLeftIf(text_, InSet(chars));
  return *this;
}

CStringW& CStringW::TrimRight() {
  TrimRightIf(text_, IsSpace);
  return *this;
}

CStringW& CStringW::TrimRight(char16_t c) {
  TrimRightIf(text_, [c](char16_t x) { return x == c; });
  return *this;
}

CStringW& CStringW::TrimRight(const char16_t* chars) {
  TrimRightIf(text_, InSet(chars));
  return *this;
}

int CStringW::Replace(char16_t oldChar, char16_t newChar) {
  int n = 0;
  for (char16_t& c : text_) {
    if (c == oldChar) {
      c = newChar;
      ++n;
    }
  }
  return n;
}

int CStringW::Replace(const char16_t* oldText, const char16_t* newText) {
  std::u16string_view from(oldText ? oldText : u""), to(newText ? newText : u"");
  if (from.empty()) return 0;
  int n = 0;
  std::u16string out;
  size_t pos = 0;
  for (size_t at; (at = text_.find(from, pos)) != std::u16string::npos; pos = at + from.size(), ++n) {
    out.append(text_, pos, at - pos);
    out.append(to);
  }
  out.append(text_, pos);
  text_ = std::move(out);
  return n;
}

int CStringW::Remove(char16_t c) {
  size_t before = text_.size();
  std::erase(text_, c);
  return static_cast<int>(before - text_.size());
}

int CStringW::Insert(int index, char16_t c) {
  text_.insert(static_cast<size_t>(Clamp(index, 0, GetLength())), 1, c);
  return GetLength();
}

int CStringW::Insert(int index, const char16_t* s) {
  if (s) text_.insert(static_cast<size_t>(Clamp(index, 0, GetLength())), s);
  return GetLength();
}

int CStringW::Delete(int index, int count) {
  if (index >= 0 && index < GetLength() && count > 0) text_.erase(index, count);
  return GetLength();
}

void CStringW::Format(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  text_ = CvFormatV(format, args);
  va_end(args);
}

void CStringW::AppendFormat(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  CvFormatAppendV(text_, format, args);
  va_end(args);
}

char16_t* CStringW::GetBuffer(int minLength) {
  if (minLength > GetLength()) text_.resize(minLength);
  return text_.data();
}

char16_t* CStringW::GetBufferSetLength(int length) {
  text_.resize(length > 0 ? length : 0);
  return text_.data();
}

void CStringW::ReleaseBuffer(int newLength) {
  size_t n = newLength < 0 ? wcsnlen(text_.c_str(), text_.size()) : static_cast<size_t>(newLength);
  text_.resize(std::min(n, text_.size()));
}
