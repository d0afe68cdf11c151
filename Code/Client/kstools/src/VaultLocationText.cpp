// Reading and writing the vault location text. The reader is lenient the way hand-typed texts need: keys in either
// case, "=" for "-" when the text holds no "-", and a value keeps every "," that is not followed by a new key.
#include <KsTools/KsToolsVaultLocation.h>

#include <Base/Errors.h>
#include <Base/WideString.h>
#include <Com/OleAuto.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <optional>
#include <string>

namespace {

// The order in which a key letter is looked for among the fields.
enum Field { kComputer, kDataStore, kVault, kMoment, kArea, kFieldCount };
constexpr char16_t kKeys[kFieldCount] = {u'M', u'D', u'S', u'W', u'P'};
constexpr double kMillisecondsPerDay = 86400000.0;

using Fields = std::array<std::optional<std::u16string>, kFieldCount>;

class LocationReader {
 public:
  explicit LocationReader(std::u16string_view text) : text_(text) {}

  // false when the first separator follows more than one character.
  bool Read(Fields* fields) {
    size_t pos = 0;
    while (pos < text_.size()) {
      const std::u16string_view rest = text_.substr(pos);
      size_t sep = rest.find(u'-');
      if (sep == std::u16string_view::npos) sep = rest.find(u'=');
      if (sep == std::u16string_view::npos) break;
      if (pos == 0) {
        if (sep > 1) return false;
        if (sep == 1 && !TakeKey(fields, rest[0], u"")) Append(fields, rest.substr(0, sep + 1));
      } else if (sep < 2 || rest[sep - 2] != u',' || !TakeKey(fields, rest[sep - 1], rest.substr(0, sep - 2))) {
        Append(fields, rest.substr(0, sep + 1));
      }
      pos += sep + 1;
    }
    if (pos < text_.size()) Append(fields, text_.substr(pos));
    return true;
  }

 private:
  bool TakeKey(Fields* fields, char16_t key, std::u16string_view before) {
    const char16_t upper = static_cast<char16_t>(towupper(key));
    for (int field = 0; field < kFieldCount; ++field) {
      if (kKeys[field] != upper || (*fields)[field]) continue;
      Append(fields, before);
      (*fields)[field].emplace();
      current_ = field;
      return true;
    }
    return false;
  }
  void Append(Fields* fields, std::u16string_view part) {
    if (current_ >= 0) *(*fields)[current_] += part;
  }

  std::u16string_view text_;
  int current_ = -1;
};

// "b" and 16 hexadecimal digits: the DATE's bytes in memory order.
bool ReadHexMoment(const std::u16string& value, DATE* moment) {
  if (value.size() < 17 || (value[0] != u'b' && value[0] != u'B')) return false;
  unsigned char bytes[sizeof(DATE)];
  for (size_t i = 0; i < sizeof(DATE); ++i) {
    unsigned number = 0;
    for (size_t j = 1 + 2 * i; j < 3 + 2 * i && iswxdigit(value[j]); ++j) {
      number = number * 16 + (iswdigit(value[j]) ? value[j] - u'0' : (towupper(value[j]) - u'A' + 10));
    }
    bytes[i] = static_cast<unsigned char>(number);
  }
  std::memcpy(moment, bytes, sizeof bytes);
  return true;
}

// A group of the digit form: leading blanks, a sign, then digits up to the first other character.
int GroupNumber(std::u16string_view group) {
  size_t i = 0;
  while (i < group.size() && iswspace(group[i])) ++i;
  int sign = 1;
  if (i < group.size() && (group[i] == u'+' || group[i] == u'-')) sign = group[i++] == u'-' ? -1 : 1;
  int number = 0;
  for (; i < group.size() && iswdigit(group[i]); ++i) number = number * 10 + (group[i] - u'0');
  return sign * number;
}

// yyyymmddhhmmsscc, a missing group reading as 0.
bool ReadDigitMoment(const std::u16string& value, DATE* moment) {
  constexpr size_t kWidths[] = {4, 2, 2, 2, 2, 2, 2};
  int numbers[7] = {};
  size_t at = 0;
  for (size_t i = 0; i < 7 && at < value.size(); at += kWidths[i], ++i) {
    numbers[i] = GroupNumber(std::u16string_view(value).substr(at, kWidths[i]));
  }
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(numbers[0]);
  time.wMonth = static_cast<WORD>(numbers[1]);
  time.wDay = static_cast<WORD>(numbers[2]);
  time.wHour = static_cast<WORD>(numbers[3]);
  time.wMinute = static_cast<WORD>(numbers[4]);
  time.wSecond = static_cast<WORD>(numbers[5]);
  if (!SystemTimeToVariantTime(&time, moment)) return false;
  *moment += numbers[6] * 10 / kMillisecondsPerDay;
  return true;
}

bool ReadMoment(const std::optional<std::u16string>& value, int* noMoment, DATE* moment) {
  *moment = 0;
  *noMoment = value ? 0 : 1;
  if (!value || *value == u"0") return true;
  if (value->starts_with(u'b') || value->starts_with(u'B')) {
    if (ReadHexMoment(*value, moment)) return true;
  } else if (ReadDigitMoment(*value, moment)) {
    return true;
  }
  for (LCID locale : {LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT, LCID{0}}) {
    if (SUCCEEDED(VarDateFromStr(value->c_str(), locale, 0, moment))) return true;
  }
  return false;
}

BSTR Allocate(const std::optional<std::u16string>& value) {
  return value ? SysAllocStringLen(value->data(), static_cast<UINT>(value->size())) : nullptr;
}

}  // namespace

int KsParseVaultLocation(LPCWSTR text, BSTR* computer, BSTR* dataStore, BSTR* vault, BSTR* area, int* noMoment,
                         DATE* moment) {
  if (!text || !*text) return 0;
  Fields fields;
  if (!LocationReader(text).Read(&fields)) return 0;
  if (!fields[kDataStore] && !fields[kVault]) return 0;
  int noMomentRead = 1;
  DATE momentRead = 0;
  if (!ReadMoment(fields[kMoment], &noMomentRead, &momentRead)) return 0;
  if (!fields[kDataStore]) std::swap(fields[kDataStore], fields[kVault]);
  BSTR texts[4] = {};
  const Field order[4] = {kComputer, kDataStore, kVault, kArea};
  BSTR* outs[4] = {computer, dataStore, vault, area};
  for (int i = 0; i < 4; ++i) {
    if (!outs[i] || !fields[order[i]]) continue;
    texts[i] = Allocate(fields[order[i]]);
    if (!texts[i]) {
      for (BSTR made : texts) SysFreeString(made);
      return 0;
    }
  }
  for (int i = 0; i < 4; ++i) {
    if (outs[i]) *outs[i] = texts[i];
  }
  if (noMoment) *noMoment = noMomentRead;
  if (moment) *moment = momentRead;
  return 1;
}

int KsFormatVaultLocation(BSTR* text, LPCWSTR computer, LPCWSTR dataStore, LPCWSTR vault, LPCWSTR area,
                          int leaveOutEmptyMoment, DATE moment) {
  if (!text) return 0;
  const LPCWSTR store = dataStore ? dataStore : vault;
  if (!store) return 0;
  if (vault && CvICompare(vault, store) == 0) vault = nullptr;
  std::u16string written;
  auto field = [&](char16_t key, LPCWSTR value) {
    if (!value) return;
    if (!written.empty()) written += u',';
    written += key;
    written += u'-';
    written += value;
  };
  field(u'M', computer);
  field(u'D', store);
  field(u'S', vault);
  field(u'P', area);
  unsigned char bytes[sizeof(DATE)];
  std::memcpy(bytes, &moment, sizeof bytes);
  bool zero = true;
  for (unsigned char b : bytes) zero = zero && b == 0;
  if (!zero) {
    std::u16string hex = u"b";
    for (unsigned char b : bytes) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", b);
      hex += static_cast<char16_t>(digits[0]);
      hex += static_cast<char16_t>(digits[1]);
    }
    field(u'W', hex.c_str());
  } else if (!leaveOutEmptyMoment) {
    field(u'W', u"0");
  }
  *text = SysAllocStringLen(written.data(), static_cast<UINT>(written.size()));
  return *text ? 1 : 0;
}
