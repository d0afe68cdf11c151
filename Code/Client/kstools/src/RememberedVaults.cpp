// The remembered vault choices: read whole, reordered in memory and written back slot by slot.
#include <KsTools/KsToolsRememberedVaults.h>
#include <KsTools/KsToolsUtilities.h>

#include "RegistryValue.h"

#include <Base/Errors.h>
#include <Base/WideString.h>
#include <Com/OleAuto.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr char16_t kChoicesKey[] = u"Administrator";
constexpr const char16_t* kPartNames[] = {u"LastComputer", u"LastDatastore", u"LastVault", u"LastVaultDisplayName"};
constexpr DWORD kShortestValue = 2;
constexpr DWORD kLongestValue = 200;

using Choice = std::array<std::u16string, 4>;
using Slots = std::array<std::optional<Choice>, KS_REMEMBERED_VAULTS>;

std::u16string ValueName(size_t part, DWORD slot) {
  std::u16string name = kPartNames[part];
  if (slot > 0) name += static_cast<char16_t>(u'0' + slot);
  return name;
}

// The slot's choice when all four values are texts of an acceptable size.
std::optional<Choice> ReadSlot(HKEY key, DWORD slot) {
  Choice choice;
  for (size_t part = 0; part < 4; ++part) {
    DWORD type = 0;
    std::vector<BYTE> bytes;
    if (kstools::ReadRegistryValue(key, ValueName(part, slot).c_str(), &type, &bytes) != ERROR_SUCCESS ||
        type != REG_SZ || bytes.size() < kShortestValue || bytes.size() > kLongestValue) {
      return std::nullopt;
    }
    const std::u16string text(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / sizeof(char16_t));
    choice[part] = text.substr(0, text.find(u'\0'));
  }
  return choice;
}

Slots ReadSlots(HKEY key) {
  Slots slots;
  for (DWORD slot = 0; slot < KS_REMEMBERED_VAULTS; ++slot) slots[slot] = ReadSlot(key, slot);
  return slots;
}

// Writes the choice into the slot, or deletes the slot's values when there is none.
LONG WriteSlot(HKEY key, DWORD slot, const std::optional<Choice>& choice) {
  LONG first = ERROR_SUCCESS;
  for (size_t part = 0; part < 4; ++part) {
    const std::u16string name = ValueName(part, slot);
    LONG status = choice ? kstools::WriteRegistryText(key, name.c_str(), (*choice)[part].c_str())
                         : RegDeleteValueW(key, name.c_str());
    if (status == ERROR_FILE_NOT_FOUND && !choice) status = ERROR_SUCCESS;
    if (first == ERROR_SUCCESS) first = status;
  }
  return first;
}

bool Matches(const Choice& remembered, const std::array<LPCWSTR, 4>& given, const Choice& cut) {
  for (size_t part = 0; part < 4; ++part) {
    if (given[part] && CvICompare(remembered[part], cut[part]) != 0) return false;
  }
  return true;
}

}  // namespace

HRESULT KsRememberVaultChoice(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR vault, LPCWSTR displayName) {
  const std::array<LPCWSTR, 4> given = {computer, dataStore, vault, displayName};
  Choice cut;
  bool allEmpty = true;
  for (size_t part = 0; part < 4; ++part) {
    cut[part] = std::u16string(given[part] ? given[part] : u"").substr(0, KS_REMEMBERED_PART_CHARS);
    allEmpty = allEmpty && cut[part].empty();
  }
  if (allEmpty) return S_OK;
  HKEY key = nullptr;
  if (HRESULT hr = KsToolsOpenProductKeyUnderRoot(HKEY_CURRENT_USER, FALSE, kChoicesKey, &key); FAILED(hr)) return hr;
  const Slots slots = ReadSlots(key);
  std::optional<DWORD> found;
  for (DWORD slot = 0; slot < KS_REMEMBERED_VAULTS && !found; ++slot) {
    if (slots[slot] && Matches(*slots[slot], given, cut)) found = slot;
  }
  LONG status = ERROR_SUCCESS;
  if (found != 0u) {
    Choice first = cut;
    if (found) {
      for (size_t part = 0; part < 4; ++part) {
        if (!given[part]) first[part] = (*slots[*found])[part];
      }
    }
    std::vector<Choice> order{first};
    for (DWORD slot = 0; slot < KS_REMEMBERED_VAULTS; ++slot) {
      if (slots[slot] && slot != found) order.push_back(*slots[slot]);
    }
    order.resize(std::min<size_t>(order.size(), KS_REMEMBERED_VAULTS));
    for (DWORD slot = 0; slot < KS_REMEMBERED_VAULTS; ++slot) {
      const LONG written = WriteSlot(key, slot, slot < order.size() ? std::optional<Choice>(order[slot]) : std::nullopt);
      if (status == ERROR_SUCCESS) status = written;
    }
  }
  const LONG closed = RegCloseKey(key);
  return kstools::HresultOf(status != ERROR_SUCCESS ? status : closed);
}

HRESULT KsGetRememberedVault(DWORD index, BSTR* computer, BSTR* dataStore, BSTR* vault, BSTR* displayName,
                             BSTR* shown) {
  BSTR* outs[] = {computer, dataStore, vault, displayName, shown};
  for (BSTR* out : outs) {
    if (out) *out = nullptr;
  }
  HKEY key = nullptr;
  const HRESULT opened = KsToolsOpenProductKeyUnderRoot(HKEY_CURRENT_USER, TRUE, kChoicesKey, &key);
  if (opened == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return S_FALSE;
  if (FAILED(opened)) return opened;
  const Slots slots = ReadSlots(key);
  RegCloseKey(key);
  DWORD counted = 0;
  for (const std::optional<Choice>& choice : slots) {
    if (!choice || counted++ != index) continue;
    const Choice& c = *choice;
    const std::u16string text = c[0].empty() ? c[1] : c[0] + u"\\" + c[1];
    const std::u16string* values[] = {&c[0], &c[1], &c[2], &c[3], &text};
    for (size_t i = 0; i < 5; ++i) {
      if (!outs[i]) continue;
      *outs[i] = SysAllocString(values[i]->c_str());
      if (!*outs[i]) {
        for (BSTR* out : outs) {
          if (out) {
            SysFreeString(*out);
            *out = nullptr;
          }
        }
        return E_OUTOFMEMORY;
      }
    }
    return S_OK;
  }
  return S_FALSE;
}
