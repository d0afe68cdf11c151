#include "ConnectionString.h"

#include "PasswordMask.h"

#include <string>
#include <string_view>

namespace {

constexpr char16_t kPasswordName[] = u"Password=";
constexpr int kPasswordNameLength = 9;

CString ValueOf(const CString& part) { return part.Mid(kPasswordNameLength); }

void ReplaceBstr(BSTR* target, const CString& text) {
  SysFreeString(*target);
  *target = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
}

CString FromBstr(BSTR text) { return text ? CString(text, static_cast<int>(SysStringLen(text))) : CString(); }

}  // namespace

// Split by hand rather than as a multi-string: an empty part in the middle ("a;;b") would end a multi-string and
// lose the parts after it.
std::vector<CString> ConnectionString::Split(const CString& text) {
  std::u16string_view rest = text.str();
  while (!rest.empty() && rest.front() == u';') rest.remove_prefix(1);
  for (int dropped = 0; dropped < 2 && !rest.empty() && rest.back() == u';'; ++dropped) rest.remove_suffix(1);
  std::vector<CString> parts;
  if (rest.empty()) return parts;
  for (size_t end; (end = rest.find(u';')) != std::u16string_view::npos; rest.remove_prefix(end + 1))
    parts.emplace_back(rest.substr(0, end));
  parts.emplace_back(rest);
  return parts;
}

CString ConnectionString::Join(const std::vector<CString>& parts) {
  CString joined;
  for (const CString& part : parts) {
    if (!joined.IsEmpty()) joined += u';';
    joined += part;
  }
  return joined;
}

bool ConnectionString::IsPasswordPart(const CString& part) {
  return part.GetLength() >= kPasswordNameLength && part.Left(kPasswordNameLength).CompareNoCase(kPasswordName) == 0;
}

// The masking itself is the console's one password mask; a string is brought to its split and joined form
// first, as the pages keep it.
bool ConnectionString::Mask(CString* text, CString* unmasked) {
  unmasked->Empty();
  std::vector<CString> parts = Split(*text);
  for (const CString& part : parts)
    if (IsPasswordPart(part)) {
      *unmasked = part;
      break;
    }
  std::u16string joined(Join(parts).str()), password;
  const bool found = PasswordMask::Hide(PasswordMask::Form::kConnectionString, &joined, &password);
  *text = CString(joined);
  return found;
}

bool ConnectionString::Unmask(CString* text, const CString& unmasked) {
  std::u16string joined(Join(Split(*text)).str());
  const std::u16string password = IsPasswordPart(unmasked) ? ValueOf(unmasked).str() : std::u16string();
  const bool found = PasswordMask::Reveal(PasswordMask::Form::kConnectionString, &joined, password);
  *text = CString(joined);
  return found;
}

int KsMaskConnectionPassword(BSTR* connection, BSTR* unmasked) {
  CString text = FromBstr(*connection), password;
  const bool found = ConnectionString::Mask(&text, &password);
  ReplaceBstr(connection, text);
  ReplaceBstr(unmasked, password);
  return found ? 1 : 0;
}

int KsUnmaskConnectionPassword(BSTR* connection, BSTR unmasked) {
  CString text = FromBstr(*connection);
  const bool found = ConnectionString::Unmask(&text, FromBstr(unmasked));
  ReplaceBstr(connection, text);
  return found ? 1 : 0;
}
