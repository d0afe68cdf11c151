#include "SddlText.h"

#include "WellKnownAccounts.h"

#include <Base/Errors.h>
#include <Base/Utf.h>

#include <cstring>

namespace cvsec {

namespace {

struct Code {
  const char16_t* text;
  DWORD value;
};

constexpr Code kRights[] = {
    {u"GA", GENERIC_ALL}, {u"GR", GENERIC_READ}, {u"GW", GENERIC_WRITE}, {u"GX", GENERIC_EXECUTE},
    {u"RC", READ_CONTROL}, {u"SD", DELETE},      {u"WD", WRITE_DAC},     {u"WO", WRITE_OWNER},
};
constexpr Code kAceFlags[] = {
    {u"OI", OBJECT_INHERIT_ACE}, {u"CI", CONTAINER_INHERIT_ACE}, {u"NP", NO_PROPAGATE_INHERIT_ACE},
    {u"IO", INHERIT_ONLY_ACE},   {u"ID", INHERITED_ACE},
};
constexpr Code kAceTypes[] = {
    {u"A", ACCESS_ALLOWED_ACE_TYPE}, {u"D", ACCESS_DENIED_ACE_TYPE}, {u"AU", SYSTEM_AUDIT_ACE_TYPE}};

// Thrown inside the parser only, caught by ParseSddl.
struct SddlError {
  DWORD code;
};

[[noreturn]] void Malformed() { throw SddlError{ERROR_INVALID_PARAMETER}; }

// Concatenated two-letter codes ("OICI") into their bits.
DWORD CodesOf(std::u16string_view text, const Code* table, size_t count) {
  if (text.size() % 2) Malformed();
  DWORD bits = 0;
  for (size_t i = 0; i < text.size(); i += 2) {
    const Code* found = nullptr;
    for (size_t k = 0; k < count; ++k) {
      if (text.substr(i, 2) == table[k].text) found = &table[k];
    }
    if (!found) Malformed();
    bits |= found->value;
  }
  return bits;
}

DWORD NumberOf(std::u16string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty() || text.size() > 10) Malformed();
  uint64_t value = 0;
  for (char16_t c : text) {
    const int digit = c >= u'0' && c <= u'9' ? c - u'0'
                      : base == 16 && c >= u'a' && c <= u'f' ? c - u'a' + 10
                      : base == 16 && c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                             : -1;
    if (digit < 0) Malformed();
    value = value * base + digit;
  }
  if (value > 0xFFFFFFFFu) Malformed();
  return static_cast<DWORD>(value);
}

SidBytes SidOf(std::u16string_view text) {
  if (std::optional<SidBytes> sid = ParseSidText(text)) {
    if (sid->at(1) == 0) throw SddlError{ERROR_INVALID_SID};
    return *sid;
  }
  if (const WellKnownAccount* known = text.size() == 2 ? FindWellKnownByAlias(text) : nullptr) {
    return *ParseSidText(known->sid);
  }
  throw SddlError{ERROR_INVALID_SID};
}

class Parser {
 public:
  explicit Parser(std::u16string_view text) : text_(text) {}

  std::vector<BYTE> Run() {
    while (pos_ < text_.size()) Part();
    DescriptorParts parts;
    parts.control = control_;
    parts.owner = owner_.empty() ? nullptr : owner_.data();
    parts.group = group_.empty() ? nullptr : group_.data();
    parts.dacl = dacl_.empty() ? nullptr : dacl_.data();
    parts.sacl = sacl_.empty() ? nullptr : sacl_.data();
    return SelfRelativeOf(parts);
  }

 private:
  void Part() {
    if (text_.size() - pos_ < 2 || text_[pos_ + 1] != u':') Malformed();
    const char16_t kind = text_[pos_];
    pos_ += 2;
    switch (kind) {
      case u'O':
        Once(owner_);
        owner_ = SidOf(SidToken());
        break;
      case u'G':
        Once(group_);
        group_ = SidOf(SidToken());
        break;
      case u'D':
        Once(dacl_);
        AclPart(&dacl_, SE_DACL_PRESENT, SE_DACL_PROTECTED, SE_DACL_AUTO_INHERITED);
        break;
      case u'S':
        Once(sacl_);
        AclPart(&sacl_, SE_SACL_PRESENT, 0x2000 /* SACL protected */, 0x0800 /* SACL auto-inherited */);
        break;
      default:
        Malformed();
    }
  }

  static void Once(const std::vector<BYTE>& part) {
    if (!part.empty()) Malformed();
  }

  // "S-1-..." (decimal fields, the authority possibly 0x-hex) or a two-letter alias.
  std::u16string_view SidToken() {
    const size_t start = pos_;
    if (text_.substr(pos_, 2) == u"S-") {
      pos_ += 2;
      while (pos_ < text_.size() && (IsDigit(text_[pos_]) || text_[pos_] == u'-' || HexPart())) ++pos_;
    } else {
      pos_ = std::min(text_.size(), pos_ + 2);
    }
    return text_.substr(start, pos_ - start);
  }

  static bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
  static bool IsHex(char16_t c) { return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

  // Inside "-0x..." of a SID: the x and the hex digits after it.
  bool HexPart() const {
    const char16_t c = text_[pos_];
    if ((c == u'x' || c == u'X') && pos_ >= 2 && text_[pos_ - 1] == u'0' && text_[pos_ - 2] == u'-') return true;
    if (!IsHex(c)) return false;
    size_t back = pos_;
    while (back > 0 && IsHex(text_[back - 1])) --back;
    return back >= 1 && (text_[back - 1] == u'x' || text_[back - 1] == u'X');
  }

  void AclPart(std::vector<BYTE>* acl, WORD present, WORD protectedFlag, WORD autoInherited) {
    control_ |= present;
    const size_t flagsEnd = std::min(text_.find(u'(', pos_), NextPart());
    const std::u16string_view flags = text_.substr(pos_, flagsEnd - pos_);
    pos_ = flagsEnd;
    if (flags == u"NO_ACCESS_CONTROL") return;  // present and null: everyone gets everything
    for (size_t i = 0; i < flags.size();) {
      if (flags[i] == u'P') {
        control_ |= protectedFlag;
        i += 1;
      } else if (flags.substr(i, 2) == u"AI" || flags.substr(i, 2) == u"AR") {
        if (flags[i + 1] == u'I') control_ |= autoInherited;
        i += 2;
      } else {
        Malformed();
      }
    }
    std::vector<std::vector<BYTE>> aces;
    while (pos_ < text_.size() && text_[pos_] == u'(') aces.push_back(Ace());
    size_t size = sizeof(ACL);
    for (const auto& ace : aces) size += ace.size();
    if (size > 0xFFFF || aces.size() > 0xFFFF) Malformed();
    acl->assign(sizeof(ACL), 0);
    const ACL header{ACL_REVISION, 0, static_cast<WORD>(size), static_cast<WORD>(aces.size()), 0};
    std::memcpy(acl->data(), &header, sizeof header);
    for (const auto& ace : aces) acl->insert(acl->end(), ace.begin(), ace.end());
  }

  // Where the next "X:" part starts (its letter), or the end.
  size_t NextPart() const {
    for (size_t i = pos_; i + 1 < text_.size(); ++i) {
      if (text_[i] == u'(') return text_.size();
      if (text_[i + 1] == u':' && (text_[i] == u'O' || text_[i] == u'G' || text_[i] == u'D' || text_[i] == u'S')) {
        return i;
      }
    }
    return text_.size();
  }

  std::vector<BYTE> Ace() {
    const size_t close = text_.find(u')', pos_);
    if (close == std::u16string_view::npos) Malformed();
    std::u16string_view body = text_.substr(pos_ + 1, close - pos_ - 1);
    pos_ = close + 1;
    std::vector<std::u16string_view> fields;
    for (size_t semi; (semi = body.find(u';')) != std::u16string_view::npos; body.remove_prefix(semi + 1)) {
      fields.push_back(body.substr(0, semi));
    }
    fields.push_back(body);
    if (fields.size() != 6 || !fields[3].empty() || !fields[4].empty()) Malformed();
    const BYTE type = static_cast<BYTE>(Lookup(fields[0], kAceTypes, std::size(kAceTypes)));
    const BYTE flags = static_cast<BYTE>(CodesOf(fields[1], kAceFlags, std::size(kAceFlags)));
    const DWORD mask = !fields[2].empty() && IsDigit(fields[2][0]) ? NumberOf(fields[2])
                                                                   : CodesOf(fields[2], kRights, std::size(kRights));
    const SidBytes sid = SidOf(fields[5]);
    std::vector<BYTE> ace(8);
    const ACE_HEADER header{type, flags, static_cast<WORD>(8 + sid.size())};
    std::memcpy(ace.data(), &header, sizeof header);
    std::memcpy(ace.data() + 4, &mask, sizeof mask);
    ace.insert(ace.end(), sid.begin(), sid.end());
    return ace;
  }

  static DWORD Lookup(std::u16string_view text, const Code* table, size_t count) {
    for (size_t k = 0; k < count; ++k) {
      if (text == table[k].text) return table[k].value;
    }
    Malformed();
  }

  std::u16string_view text_;
  size_t pos_ = 0;
  WORD control_ = 0;
  SidBytes owner_, group_;
  std::vector<BYTE> dacl_, sacl_;
};

std::u16string SidPart(const BYTE* sid) {
  const WellKnownAccount* known = FindWellKnownBySid(sid);
  return known ? known->alias : SidText(sid);
}

std::u16string RightsPart(DWORD mask) {
  for (const Code& c : kRights) {
    if (mask == c.value) return c.text;
  }
  char hex[16];
  snprintf(hex, sizeof hex, "0x%x", mask);
  return Utf8ToWide(hex);
}

std::u16string AcePart(const BYTE* ace) {
  std::u16string text = u"(";
  for (const Code& c : kAceTypes) {
    if (ace[0] == c.value) text += c.text;
  }
  text += u";";
  for (const Code& c : kAceFlags) {
    if (ace[1] & c.value) text += c.text;
  }
  return text + u";" + RightsPart(ReadDword(ace + 4)) + u";;;" + SidPart(ace + 8) + u")";
}

std::u16string AclPart(const BYTE* acl, WORD control, WORD protectedFlag, WORD autoInherited) {
  std::u16string text;
  if (control & protectedFlag) text += u"P";
  if (control & autoInherited) text += u"AI";
  if (!acl) return text + u"NO_ACCESS_CONTROL";
  const BYTE* ace = acl + sizeof(ACL);
  for (unsigned i = 0, count = ReadWord(acl + 4); i < count; ++i, ace += ReadWord(ace + 2)) {
    if (ace[0] <= SYSTEM_AUDIT_ACE_TYPE) text += AcePart(ace);
  }
  return text;
}

}  // namespace

std::optional<std::vector<BYTE>> ParseSddl(std::u16string_view text, DWORD* error) {
  try {
    return Parser(text).Run();
  } catch (const SddlError& e) {
    *error = e.code;
    return std::nullopt;
  }
}

std::u16string FormatSddl(const DescriptorParts& parts, SECURITY_INFORMATION information) {
  std::u16string text;
  if ((information & OWNER_SECURITY_INFORMATION) && parts.owner) text += u"O:" + SidPart(parts.owner);
  if ((information & GROUP_SECURITY_INFORMATION) && parts.group) text += u"G:" + SidPart(parts.group);
  if ((information & DACL_SECURITY_INFORMATION) && (parts.control & SE_DACL_PRESENT)) {
    text += u"D:" + AclPart(parts.dacl, parts.control, SE_DACL_PROTECTED, SE_DACL_AUTO_INHERITED);
  }
  if ((information & SACL_SECURITY_INFORMATION) && (parts.control & SE_SACL_PRESENT)) {
    text += u"S:" + AclPart(parts.sacl, parts.control, 0x2000, 0x0800);
  }
  return text;
}

}  // namespace cvsec
