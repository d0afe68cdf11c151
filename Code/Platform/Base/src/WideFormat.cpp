#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Base/WideFormat.h>
#include <Base/WideString.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

enum class Size { Default, Char, Short, Long, LongLong, Pointer, LongDouble, Wide };

struct Spec {
  std::string flags;  // the flag characters as written, passed on to the C formatter for numbers
  bool left = false;
  bool zero = false;
  int width = -1;
  int precision = -1;
  Size size = Size::Default;
  char16_t conversion = 0;
};

// va_list travels by reference inside a struct so that helpers can consume arguments in order.
struct Args {
  va_list ap;
};

void Pad(std::u16string& out, std::u16string_view text, const Spec& s, char16_t fill) {
  size_t pad = s.width > 0 && static_cast<size_t>(s.width) > text.size() ? s.width - text.size() : 0;
  if (s.left) {
    out.append(text);
    out.append(pad, u' ');
  } else {
    out.append(pad, fill);
    out.append(text);
  }
}

void AppendNarrow(std::u16string& out, const std::string& text) {
  for (char c : text) out += static_cast<char16_t>(static_cast<unsigned char>(c));
}

// Formats one value with the C library, whose number formatting is the platform's for these conversions.
template <typename T>
std::string CFormat(const Spec& s, const char* lengthModifier, char conversion, T value) {
  std::string f = "%" + s.flags;
  if (s.width >= 0) f += std::to_string(s.width);
  if (s.precision >= 0) f += "." + std::to_string(s.precision);
  f += lengthModifier;
  f += conversion;
  int n = std::snprintf(nullptr, 0, f.c_str(), value);
  if (n < 0) return {};
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), f.c_str(), value);
  text.resize(n);
  return text;
}

void FormatInteger(std::u16string& out, const Spec& s, Args& a) {
  bool isSigned = s.conversion == u'd' || s.conversion == u'i';
  char conv = s.conversion == u'i' ? 'd' : static_cast<char>(s.conversion);
  if (isSigned) {
    long long v;
    switch (s.size) {
      case Size::Char: v = static_cast<signed char>(va_arg(a.ap, int)); break;
      case Size::Short: v = static_cast<short>(va_arg(a.ap, int)); break;
      case Size::LongLong: v = va_arg(a.ap, long long); break;
      case Size::Pointer: v = va_arg(a.ap, intptr_t); break;
      default: v = va_arg(a.ap, int); break;
    }
    AppendNarrow(out, CFormat(s, "ll", conv, v));
    return;
  }
  unsigned long long v;
  switch (s.size) {
    case Size::Char: v = static_cast<unsigned char>(va_arg(a.ap, unsigned)); break;
    case Size::Short: v = static_cast<unsigned short>(va_arg(a.ap, unsigned)); break;
    case Size::LongLong: v = va_arg(a.ap, unsigned long long); break;
    case Size::Pointer: v = va_arg(a.ap, uintptr_t); break;
    default: v = va_arg(a.ap, unsigned); break;
  }
  AppendNarrow(out, CFormat(s, "ll", conv, v));
}

void FormatFloat(std::u16string& out, const Spec& s, Args& a) {
  char conv = static_cast<char>(s.conversion);
  if (s.size == Size::LongDouble)
    AppendNarrow(out, CFormat(s, "L", conv, va_arg(a.ap, long double)));
  else
    AppendNarrow(out, CFormat(s, "", conv, va_arg(a.ap, double)));
}

void FormatPointer(std::u16string& out, const Spec& s, Args& a) {
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llX", static_cast<unsigned long long>(va_arg(a.ap, uintptr_t)));
  std::u16string text;
  AppendNarrow(text, digits);
  Pad(out, text, s, u' ');
}

// %s and %S: which of wide / narrow follows from the conversion's case and the size prefix.
void FormatString(std::u16string& out, const Spec& s, Args& a) {
  bool wide = s.size == Size::Long || s.size == Size::Wide ||
              (s.conversion == u's' && s.size != Size::Short);
  std::u16string converted;
  std::u16string_view text;
  if (wide) {
    const char16_t* p = va_arg(a.ap, const char16_t*);
    text = p ? std::u16string_view(p, s.precision >= 0 ? wcsnlen(p, s.precision) : wcslen(p)) : u"(null)";
  } else {
    const char* p = va_arg(a.ap, const char*);
    converted = p ? Utf8ToWide(std::string_view(p, s.precision >= 0 ? strnlen(p, s.precision) : std::strlen(p)))
                  : u"(null)";
    text = converted;
  }
  if (s.precision >= 0 && text.size() > static_cast<size_t>(s.precision)) text = text.substr(0, s.precision);
  Pad(out, text, s, s.zero ? u'0' : u' ');
}

void FormatChar(std::u16string& out, const Spec& s, Args& a) {
  bool wide = s.size == Size::Long || s.size == Size::Wide ||
              (s.conversion == u'c' && s.size != Size::Short);
  int v = va_arg(a.ap, int);
  char16_t c = wide ? static_cast<char16_t>(v) : static_cast<char16_t>(static_cast<unsigned char>(v));
  Pad(out, std::u16string_view(&c, 1), s, s.zero ? u'0' : u' ');
}

void ParseFlags(const char16_t*& f, Spec& s) {
  for (;; ++f) {
    switch (*f) {
      case u'-': s.left = true; break;
      case u'0': s.zero = true; break;
      case u'+':
      case u' ':
      case u'#': break;
      default: return;
    }
    s.flags += static_cast<char>(*f);
  }
}

int ParseNumberOrStar(const char16_t*& f, Args& a) {
  if (*f == u'*') {
    ++f;
    return va_arg(a.ap, int);
  }
  int v = 0;
  for (; *f >= u'0' && *f <= u'9'; ++f) v = v < 100000000 ? v * 10 + (*f - u'0') : v;
  return v;
}

void ParseWidthAndPrecision(const char16_t*& f, Spec& s, Args& a) {
  if (*f == u'*' || (*f >= u'1' && *f <= u'9')) {
    s.width = ParseNumberOrStar(f, a);
    if (s.width < 0) {
      s.left = true;
      s.flags += '-';
      s.width = -s.width;
    }
  }
  if (*f == u'.') {
    ++f;
    s.precision = ParseNumberOrStar(f, a);
    if (s.precision < 0) s.precision = -1;
  }
}

void ParseSize(const char16_t*& f, Spec& s) {
  auto at = [&](std::u16string_view p) { return std::u16string_view(f).substr(0, p.size()) == p; };
  struct Prefix {
    std::u16string_view text;
    Size size;
  } static const kPrefixes[] = {
      {u"I64", Size::LongLong}, {u"I32", Size::Default}, {u"hh", Size::Char}, {u"ll", Size::LongLong},
      {u"h", Size::Short},      {u"l", Size::Long},      {u"w", Size::Wide},  {u"I", Size::Pointer},
      {u"z", Size::Pointer},    {u"t", Size::Pointer},   {u"j", Size::LongLong}, {u"L", Size::LongDouble},
  };
  for (const auto& p : kPrefixes) {
    if (at(p.text)) {
      s.size = p.size;
      f += p.text.size();
      return;
    }
  }
}

// One conversion; false for %n or an unknown conversion.
bool FormatOne(std::u16string& out, const char16_t*& f, Args& a) {
  Spec s;
  ParseFlags(f, s);
  ParseWidthAndPrecision(f, s, a);
  ParseSize(f, s);
  s.conversion = *f;
  if (!*f) return false;
  ++f;
  switch (s.conversion) {
    case u'd': case u'i': case u'u': case u'o': case u'x': case u'X':
      FormatInteger(out, s, a);
      return true;
    case u'e': case u'E': case u'f': case u'F': case u'g': case u'G': case u'a': case u'A':
      FormatFloat(out, s, a);
      return true;
    case u's': case u'S':
      FormatString(out, s, a);
      return true;
    case u'c': case u'C':
      FormatChar(out, s, a);
      return true;
    case u'p':
      FormatPointer(out, s, a);
      return true;
    default:
      return false;
  }
}

bool FormatAll(std::u16string& out, const char16_t* f, va_list args) {
  Args a;
  va_copy(a.ap, args);
  bool ok = true;
  while (ok && *f) {
    if (*f != u'%') {
      const char16_t* start = f;
      while (*f && *f != u'%') ++f;
      out.append(start, f);
    } else if (f[1] == u'%') {
      out += u'%';
      f += 2;
    } else {
      ++f;
      ok = FormatOne(out, f, a);
    }
  }
  va_end(a.ap);
  return ok;
}

// The text, or false (errno EINVAL) for an invalid format or a null format.
bool Render(std::u16string& text, const char16_t* format, va_list args) {
  if (!format || !FormatAll(text, format, args)) {
    errno = EINVAL;
    return false;
  }
  return true;
}

}  // namespace

int CvFormatAppendV(std::u16string& out, const char16_t* format, va_list args) {
  std::u16string text;
  if (!Render(text, format, args)) return -1;
  out += text;
  return static_cast<int>(text.size());
}

std::u16string CvFormatV(const char16_t* format, va_list args) {
  std::u16string text;
  return Render(text, format, args) ? text : std::u16string();
}

std::u16string CvFormat(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string text = CvFormatV(format, args);
  va_end(args);
  return text;
}

int _vscwprintf(const char16_t* format, va_list args) {
  std::u16string text;
  return Render(text, format, args) ? static_cast<int>(text.size()) : -1;
}

int _scwprintf(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = _vscwprintf(format, args);
  va_end(args);
  return n;
}

int _vsnwprintf(char16_t* buffer, size_t count, const char16_t* format, va_list args) {
  std::u16string text;
  if ((!buffer && count) || !Render(text, format, args)) {
    errno = EINVAL;
    return -1;
  }
  if (!buffer) return static_cast<int>(text.size());  // a null buffer of 0 units asks for the length
  size_t n = text.size() < count ? text.size() : count;
  if (n) std::memcpy(buffer, text.data(), n * sizeof(char16_t));
  if (text.size() < count) buffer[text.size()] = 0;
  return text.size() <= count ? static_cast<int>(text.size()) : -1;
}

int _snwprintf(char16_t* buffer, size_t count, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = _vsnwprintf(buffer, count, format, args);
  va_end(args);
  return n;
}

int vswprintf_s(char16_t* buffer, size_t size, const char16_t* format, va_list args) {
  if (!buffer || size == 0) {
    errno = EINVAL;
    return -1;
  }
  std::u16string text;
  bool rendered = Render(text, format, args);
  if (!rendered || text.size() >= size) {
    buffer[0] = 0;
    errno = rendered ? ERANGE : EINVAL;
    return -1;
  }
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return static_cast<int>(text.size());
}

int swprintf_s(char16_t* buffer, size_t size, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vswprintf_s(buffer, size, format, args);
  va_end(args);
  return n;
}

int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args) {
  constexpr size_t kMax = 1024;
  std::u16string text;
  if (!buffer) return -1;
  if (!Render(text, format, args)) {
    buffer[0] = 0;
    return -1;
  }
  if (text.size() >= kMax) text.resize(kMax - 1);
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return static_cast<int>(text.size());
}

int wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = wvsprintfW(buffer, format, args);
  va_end(args);
  return n;
}

namespace {

// Copies text into dest of size units, truncating and always terminating.
HRESULT CopyTruncating(LPWSTR dest, size_t size, std::u16string_view text) {
  size_t n = text.size() < size ? text.size() : size - 1;
  std::memcpy(dest, text.data(), n * sizeof(char16_t));
  dest[n] = 0;
  return n == text.size() ? S_OK : STRSAFE_E_INSUFFICIENT_BUFFER;
}

bool ValidSize(size_t size) { return size > 0 && size <= STRSAFE_MAX_CCH; }

}  // namespace

HRESULT StringCchVPrintfW(LPWSTR dest, size_t size, LPCWSTR format, va_list args) {
  if (!dest || !ValidSize(size)) return STRSAFE_E_INVALID_PARAMETER;
  std::u16string text;
  if (!Render(text, format, args)) {
    dest[0] = 0;
    return STRSAFE_E_INVALID_PARAMETER;
  }
  return CopyTruncating(dest, size, text);
}

HRESULT StringCchPrintfW(LPWSTR dest, size_t size, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  HRESULT hr = StringCchVPrintfW(dest, size, format, args);
  va_end(args);
  return hr;
}

HRESULT StringCchCopyW(LPWSTR dest, size_t size, LPCWSTR src) {
  if (!dest || !ValidSize(size)) return STRSAFE_E_INVALID_PARAMETER;
  if (!src) {
    dest[0] = 0;
    return STRSAFE_E_INVALID_PARAMETER;
  }
  return CopyTruncating(dest, size, std::u16string_view(src, wcsnlen(src, size)));
}

HRESULT StringCchCatW(LPWSTR dest, size_t size, LPCWSTR src) {
  if (!dest || !src || !ValidSize(size)) return STRSAFE_E_INVALID_PARAMETER;
  size_t used = wcsnlen(dest, size);
  if (used == size) return STRSAFE_E_INVALID_PARAMETER;
  return CopyTruncating(dest + used, size - used, std::u16string_view(src, wcsnlen(src, size - used)));
}

HRESULT StringCchLengthW(LPCWSTR s, size_t max, size_t* length) {
  size_t n = s && max <= STRSAFE_MAX_CCH ? wcsnlen(s, max) : max;
  bool ok = s && max <= STRSAFE_MAX_CCH && n < max;
  if (length) *length = ok ? n : 0;
  return ok ? S_OK : STRSAFE_E_INVALID_PARAMETER;
}
