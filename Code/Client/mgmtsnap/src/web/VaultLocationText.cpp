#include "VaultLocationText.h"

#include "MgmtsnapResIds.h"
#include "SnapinStrings.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsUtilities.h>
#include <KsTools/KsToolsVaultLocation.h>

#include <Base/LocalMemory.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Resources/FormatMessage.h>

namespace {

struct LocationFields {
  BStr computer, dataStore, vault, area;
  DATE moment = 0;
};

CString Text(const BStr& text) { return CString(text.View()); }

// The moment in local time as the user's locale writes it.
CString LocalMoment(DATE moment) {
  BStr text;
  VarBstrFromDate(KsToolsVariantTimeToLocal(moment), 0, 0, &text);
  return Text(text);
}

}  // namespace

std::optional<CString> KsDescribeVaultLocation(const char16_t* text, const char16_t* computer,
                                               const char16_t* vaultName, const char16_t* areaName) {
  if (!text) return std::nullopt;
  LocationFields fields;
  int noMoment = 1;
  KsParseVaultLocation(text, &fields.computer, &fields.dataStore, &fields.vault, &fields.area, &noMoment,
                       &fields.moment);
  if (!fields.dataStore.Get() && !fields.vault.Get()) return std::nullopt;
  BStr display;
  display.Attach(KsGetComputerDisplayName(fields.computer.Get() ? fields.computer.Get() : computer));
  const CString dataStore = Text(fields.dataStore);
  const CString vault = fields.vault.Get() ? Text(fields.vault) : dataStore;
  const CString shownVault = vaultName ? CString(vaultName) : vault;
  const CString area =
      fields.area.Get() ? (areaName ? CString(areaName) : Text(fields.area)) : LoadSnapinString(kIdsMainArea);
  const CString moment = fields.moment != 0 ? LocalMoment(fields.moment) : CString();
  const CString pattern = LoadSnapinString(fields.moment != 0 ? kIdsLocationTextAtMoment : kIdsLocationText);
  const CString displayName = Text(display);
  DWORD_PTR inserts[6] = {reinterpret_cast<DWORD_PTR>(displayName.GetString()),
                          reinterpret_cast<DWORD_PTR>(dataStore.GetString()),
                          reinterpret_cast<DWORD_PTR>(vault.GetString()),
                          reinterpret_cast<DWORD_PTR>(shownVault.GetString()),
                          reinterpret_cast<DWORD_PTR>(area.GetString()),
                          reinterpret_cast<DWORD_PTR>(moment.GetString())};
  LPWSTR described = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                     pattern.GetString(), 0, 0, reinterpret_cast<LPWSTR>(&described), 0,
                     reinterpret_cast<va_list*>(inserts));
  std::optional<CString> result;
  if (length) result = CString(described, static_cast<int>(length));
  LocalFree(described);
  return result;
}
