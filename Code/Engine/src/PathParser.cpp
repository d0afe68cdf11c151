#include "PathParser.h"

#include <Base/Utf.h>
#include <Base/WideString.h>

#include <array>
#include <string>

namespace {

constexpr size_t kIdDigits = 32;

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool IsAsciiAlnum(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsStepStart(char16_t c) { return c == u'*' || c == u'%' || c == u'&' || c == u'?' || c == u'!'; }

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (towupper(a[i]) != towupper(b[i])) return false;
  }
  return true;
}

// One parse over one text; `pos` moves forward, the first failure is kept.
class Cursor {
 public:
  explicit Cursor(std::u16string_view text) : text_(text) {}

  HRESULT ParsePath(PathExpression* out) {
    for (;;) {
      PathAlternative alt;
      HRESULT hr = ParseAlternative(&alt);
      if (hr < 0) return hr;
      out->alternatives.push_back(std::move(alt));
      if (AtEnd()) return S_OK;
      ++pos_;  // the ';' that ended the alternative
    }
  }

  std::u16string Message() const { return message_; }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char16_t Peek() const { return AtEnd() ? u'\0' : text_[pos_]; }

  HRESULT Fail(HRESULT hr, const char* what) {
    message_ = Utf8ToWide(std::string(what) + " at position " + std::to_string(pos_) + " of the path expression '") +
               std::u16string(text_) + u"'";
    return hr;
  }

  HRESULT ParseAlternative(PathAlternative* alt) {
    if (AtEnd() || Peek() == u';') return Fail(KSCI_E_PATH_UNEXPECTED_END, "Path alternative expected");
    while (IsStepStart(Peek())) {
      PathStep step;
      HRESULT hr = ParseStep(&step);
      if (hr < 0) return hr;
      alt->steps.push_back(step);
      if (AtEnd() || Peek() == u';') return S_OK;
      if (Peek() != u'.') return Fail(KSCI_E_PATH_DOT_EXPECTED, "'.' expected after a step");
      ++pos_;
      if (AtEnd() || Peek() == u';') return Fail(KSCI_E_PATH_UNEXPECTED_END, "Step or property name expected");
    }
    // A second '.' after a step ("*class%..P") is no property name: a property never begins with one.
    if (Peek() == u'.') return Fail(KSCI_E_PATH_INVALID_ROUTE, "Step or property name expected");
    size_t end = text_.find(u';', pos_);
    if (end == std::u16string_view::npos) end = text_.size();
    alt->property = std::u16string(text_.substr(pos_, end - pos_));
    pos_ = end;
    return S_OK;
  }

  HRESULT ParseStep(PathStep* step) {
    if (Peek() == u'?') {
      step->filter = true;
      ++pos_;
    }
    if (Peek() == u'!') {
      step->closure = true;
      ++pos_;
    }
    char16_t open = Peek();
    if (open != u'*' && open != u'%' && open != u'&') return Fail(KSCI_E_PATH_INVALID_ROUTE, "'*', '%' or '&' expected");
    ++pos_;
    size_t start = pos_;
    while (!AtEnd() && IsAsciiAlnum(Peek())) ++pos_;
    std::u16string_view word = text_.substr(start, pos_ - start);
    if (AtEnd()) return Fail(KSCI_E_PATH_UNEXPECTED_END, "Token not closed");
    char16_t close = Peek();
    ++pos_;
    return MakeMove(open, word, close, step);
  }

  HRESULT MakeMove(char16_t open, std::u16string_view word, char16_t close, PathStep* step) {
    if (EqualsNoCase(word, u"class")) {
      if (open != u'*' || close != u'%') return Fail(KSCI_E_PATH_INVALID_ROUTE, "The class token is written *class%");
      step->move = PathMove::ClassItem;
      return S_OK;
    }
    if (!PathParser::ParseIdText(word, &step->role)) {
      return Fail(KSCI_E_PATH_INVALID_ROUTE, "'X' and 32 hexadecimal digits or 'class' expected");
    }
    if (open == u'*' && close == u'%') {
      step->move = PathMove::Parents;
    } else if (open == u'%' && close == u'*') {
      step->move = PathMove::Children;
    } else if (open == u'&' && (close == u'*' || close == u'%')) {
      step->move = close == u'*' ? PathMove::PivotChildEnd : PathMove::PivotParentEnd;
    } else {
      return Fail(KSCI_E_PATH_INVALID_ROUTE, "Token closed by the wrong character");
    }
    return S_OK;
  }

  std::u16string_view text_;
  size_t pos_ = 0;
  std::u16string message_;
};

}  // namespace

HRESULT PathParser::Parse(std::u16string_view text, PathExpression* out, std::u16string* message) {
  PathExpression parsed;
  Cursor cursor(text);
  HRESULT hr = cursor.ParsePath(&parsed);
  if (hr < 0) {
    if (message) *message = cursor.Message();
    *out = PathExpression{};
    return hr;
  }
  *out = std::move(parsed);
  return S_OK;
}

bool PathParser::IsPath(std::u16string_view name) {
  return !name.empty() && (IsStepStart(name[0]) || name.find(u';') != std::u16string_view::npos);
}

bool PathParser::ParseIdText(std::u16string_view text, GUID* id) {
  if (text.size() != kIdDigits + 1 || (text[0] != u'X' && text[0] != u'x')) return false;
  std::array<DWORD, 4> groups{};
  for (size_t i = 0; i < kIdDigits; ++i) {
    int v = HexValue(text[i + 1]);
    if (v < 0) return false;
    groups[i / 8] = (groups[i / 8] << 4) | static_cast<DWORD>(v);
  }
  *id = GuidFromGroups(groups);
  return true;
}

std::u16string PathParser::FormatIdText(const GUID& id) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string text(1, u'X');
  for (DWORD group : GuidToGroups(id)) {
    for (int shift = 28; shift >= 0; shift -= 4) text.push_back(kHex[(group >> shift) & 0xF]);
  }
  return text;
}
