#include "VaultWebAccess.h"

#include <KsTools/KsToolsSettings.h>
#include <KsTools/KsToolsVaultLocation.h>
#include <KsTools/KsToolsWebClient.h>

#include <Base/CString.h>
#include <Com/BStr.h>

namespace {

constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002);

CString Text(const BStr& text) { return CString(text.View()); }

bool LocationExists(const char16_t* computer, const CString& key) {
  BStr vault;
  return KsGetPublishedLocation(computer, key.GetString(), &vault, nullptr, nullptr, nullptr) != kFileNotFound;
}

// The web server's address on the computer with its URL mapping: where the vault's pages are reached.
CString DefaultVirtualDirectory(const char16_t* computer) {
  BStr address, mapping;
  KsGetWebClientSettings(computer, &address, &mapping, nullptr, nullptr);
  CString directory = address.Empty() ? CString(u"http://localhost") : Text(address);
  if (directory.IsEmpty() || directory[directory.GetLength() - 1] != u'/') directory += u'/';
  if (!mapping.Empty()) directory += Text(mapping);
  return directory;
}

}  // namespace

void VaultWebAccess::Sync(const char16_t* computer, const char16_t* key, const char16_t* vaultLocation,
                          const char16_t* name) {
  BStr server, dataStore, vault;
  if (!KsParseVaultLocation(vaultLocation, &server, &dataStore, &vault, nullptr, nullptr, nullptr)) return;
  const char16_t* on = server.Empty() ? computer : server.Get();
  const char16_t* store = dataStore.Get();
  const char16_t* section = vault.Get();
  BStr directoryRead, idRead, nameRead;
  if (FAILED(KsToolsGetWebAccessParameters(on, store, section, &directoryRead, &idRead, &nameRead, nullptr, nullptr)))
    return;
  CString directory = Text(directoryRead), id = Text(idRead), current = Text(nameRead);
  const CString thisKey(key);
  // A deletion touches the vault only when it is linked to the location deleted: a link to another location stays.
  if (!name || !*name) {
    if (id == thisKey) KsToolsPutWebAccessParameters(on, store, section, u"", u"", u"", nullptr);
    return;
  }
  if (!id.IsEmpty() && id != thisKey) {
    directory.Empty();
    id.Empty();
  }
  if (id.IsEmpty() || !LocationExists(computer, thisKey)) {
    KsToolsPutWebAccessParameters(on, store, section, nullptr, key, name, nullptr);
    id = thisKey;
    current = name;
  }
  if (directory.IsEmpty()) {
    directory = DefaultVirtualDirectory(computer);
    KsToolsPutWebAccessParameters(on, store, section, directory.GetString(), nullptr, nullptr, nullptr);
  }
  if (current != name) KsToolsPutWebAccessParameters(on, store, section, nullptr, nullptr, name, nullptr);
}
