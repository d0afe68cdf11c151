// The vault address and vault folder pickers: the caller's values go into the dialogs' own value objects and come
// back only when the administrator confirmed.
#include <KsToolsUi/KsToolsBrowse.h>

#include "KsVaultAddress.h"
#include "KsVaultAddressDialog.h"
#include "KsVaultFolderBrowser.h"

#include <KsToolsUi/KsOpenVault.h>

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsVaultLocation.h>

#include <Ccl/CcDialog.h>

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>

#include <QApplication>

#include <initializer_list>
#include <optional>
#include <vector>

namespace {

bool Given(const BSTR* value) { return value && *value; }

// A field of a location text: an empty value is no field.
LPCWSTR Field(const BStr& value) { return value.Empty() ? nullptr : value.Get(); }

// One of the caller's strings and what replaces it (nothing: null).
struct Replacement {
  BSTR* target;
  std::optional<std::u16string> text;
};

// Replaces every target that is given; false, with nothing changed, when memory runs out.
bool HandOver(std::initializer_list<Replacement> replacements) {
  std::vector<BSTR> made;
  for (const Replacement& r : replacements) {
    BSTR text = r.target && r.text ? SysAllocStringLen(r.text->data(), static_cast<UINT>(r.text->size())) : nullptr;
    if (r.target && r.text && !text) {
      for (BSTR m : made) SysFreeString(m);
      return false;
    }
    made.push_back(text);
  }
  size_t i = 0;
  for (const Replacement& r : replacements) {
    BSTR text = made[i++];
    if (!r.target) continue;
    SysFreeString(*r.target);
    *r.target = text;
  }
  return true;
}

KsVaultAddress AddressOf(BSTR* computer, BSTR* dataStore, BSTR* vault, BSTR* objectId, DATE* date) {
  KsVaultAddress address;
  if (Given(computer)) address.computer = BStrText(*computer);
  if (Given(dataStore)) address.dataStore = BStrText(*dataStore);
  if (Given(vault)) {
    address.vault = BStrText(*vault);
  } else if (Given(dataStore)) {
    address.vault = BStrText(*dataStore);
  }
  GUID id{};
  if (Given(objectId) && CvGuidFromString(BStrText(*objectId), &id)) {
    address.objectChosen = true;
    address.objectId = BStrText(*objectId);
  }
  if (date && *date != 0) {
    address.latest = false;
    address.date = *date;
  }
  return address;
}

}  // namespace

BOOL KsShowVaultAddressDialog(HWND owner, LPCWSTR title, BSTR* computer, BSTR* dataStore, BSTR* vault,
                              BSTR* furtherText, BSTR* objectId, BSTR* objectPath, int* noDate, DATE* date) {
  if (!QApplication::instance()) return FALSE;
  KsVaultAddress address = AddressOf(computer, dataStore, vault, objectId, date);
  KsVaultAddressDialog dialog(CcDialog::WidgetOf(owner));
  dialog.SetAddress(&address);
  dialog.SetObjectSelection(objectId || objectPath);
  dialog.SetDateSelection(date || noDate);
  if (title) dialog.SetTitle(QString::fromUtf16(title));
  if (!dialog.Show()) return FALSE;
  const std::optional<std::u16string> none;
  if (!HandOver({{computer, address.computer},
                 {dataStore, address.dataStore},
                 {vault, address.vault},
                 {furtherText, address.Text()},
                 {objectId, address.objectChosen ? std::optional(address.objectId) : none},
                 {objectPath, address.objectChosen ? std::optional(address.objectPath) : none}})) {
    return FALSE;
  }
  if (noDate) *noDate = address.latest ? 1 : 0;
  if (date) *date = address.latest ? 0 : address.date;
  return TRUE;
}

BOOL KsChooseVault(HWND owner, LPCWSTR title, BSTR* computer, BSTR* dataStore) {
  return KsShowVaultAddressDialog(owner, title, computer, dataStore, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr);
}

BOOL KsEditVaultAddress(HWND owner, LPCWSTR homeComputer, BSTR* location, BSTR* furtherText, BSTR* objectPath,
                        BOOL withDate, BOOL withObject) {
  if (!location) return FALSE;
  BStr computer, dataStore, vault, objectId;
  int noDate = 1;
  DATE date = 0;
  if (*location && **location) {
    KsParseVaultLocation(*location, &computer, &dataStore, &vault, &objectId, &noDate, &date);
  }
  if (computer.Empty() && homeComputer) computer = BStr(homeComputer);
  // The dialog starts from these strings and replaces them.
  if (!KsShowVaultAddressDialog(owner, nullptr, computer.InOut(), dataStore.InOut(), vault.InOut(), furtherText,
                                withObject ? objectId.InOut() : nullptr, withObject ? objectPath : nullptr,
                                withDate ? &noDate : nullptr, withDate ? &date : nullptr))
    return FALSE;
  // The home computer is what a text without computer means, so it is not written.
  const bool home = KsIsSameComputer(computer.Get(), homeComputer);
  BSTR text = nullptr;
  if (!KsFormatVaultLocation(&text, home ? nullptr : Field(computer), Field(dataStore), Field(vault), Field(objectId),
                             noDate, date)) {
    return FALSE;
  }
  SysFreeString(*location);
  *location = text;
  return TRUE;
}

BOOL KsBrowseVaultFolder(HWND owner, LPCWSTR computer, LPCWSTR dataStore, LPCWSTR vault, LONGLONG option,
                         LPCWSTR prompt, BSTR* path) {
  if (!dataStore || !*dataStore || !path || !QApplication::instance()) return FALSE;
  KsOpenVault opened;
  if (FAILED(opened.Open(computer, dataStore, vault))) return FALSE;
  KsVaultFolderBrowser browser(CcDialog::WidgetOf(owner));
  if (option != 0) browser.SetOption(option);
  if (prompt) browser.SetPrompt(QString::fromUtf16(prompt));
  browser.SetRepository(opened.Repository());
  bool confirmed = false;
  if (FAILED(browser.Show(&confirmed))) return FALSE;
  if (!confirmed || browser.FolderId().empty()) return TRUE;
  BSTR found = nullptr;
  if (FAILED(opened.PathOf(browser.FolderId().c_str(), &found))) return FALSE;
  SysFreeString(*path);
  *path = found;
  return TRUE;
}
