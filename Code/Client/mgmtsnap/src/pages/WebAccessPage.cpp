#include "WebAccessPage.h"

#include "PageCreators.h"
#include "PageIds.h"

#include <KsTools/KsToolsSettings.h>
#include <KsTools/KsToolsVaultLocation.h>
#include <KsTools/KsToolsWebClient.h>

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

#include <Com/BStr.h>

namespace {

enum : int { kAddress = 1048, kViewingServer = 1049, kConnector = 1050 };
constexpr char16_t kLocalAddress[] = u"http://localhost/";

const char16_t* OrNull(const std::u16string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

PageHandle KsCreateWebAccessPage(const char16_t* computer) {
  std::optional<DialogTemplate> found = KsPropertyPage::LoadTemplate(WebAccessPage::kTemplateId);
  return found ? PageHandle(new WebAccessPage(std::move(*found), computer)) : PageHandle();
}

WebAccessPage::WebAccessPage(DialogTemplate dialogTemplate, const char16_t* computer)
    : KsPropertyPage(std::move(dialogTemplate), kTemplateId, computer, nullptr, 0, false) {}

std::u16string WebAccessPage::VirtualDirectory(const std::u16string& address, const std::u16string& urlMapping) {
  std::u16string directory = address.substr(0, kMaxDirectory);
  if (directory.empty() || directory.back() != u'/') directory += u'/';
  return (directory + urlMapping).substr(0, kMaxDirectory);
}

BOOL WebAccessPage::OnInitDialog() {
  BStr address, mapping, viewing, connector;
  {
    Filling filling(this);
    // Each value alone: one that is missing leaves the others readable.
    KsGetWebClientSettings(computer(), &address, nullptr, nullptr, nullptr);
    KsGetWebClientSettings(computer(), nullptr, &mapping, nullptr, nullptr);
    KsGetWebClientSettings(computer(), nullptr, nullptr, &viewing, nullptr);
    KsGetWebClientSettings(computer(), nullptr, nullptr, nullptr, &connector);
    urlMapping_ = std::u16string(mapping.View());
    SetItemText(kAddress, address.Empty() ? std::u16string(kLocalAddress) : std::u16string(address.View()));
    SetItemText(kViewingServer, std::u16string(viewing.View()));
    SetItemText(kConnector, std::u16string(connector.View()));
  }
  // A computer without an address gets the local one, to be written by the first apply.
  if (address.Empty()) MarkChanged();
  return TRUE;
}

BOOL WebAccessPage::OnCommand(WORD, WORD code, HWND) {
  if (code != EN_CHANGE) return FALSE;
  MarkChanged();
  return TRUE;
}

// A vault that cannot be reached keeps its old directory; the computer's settings are written all the same.
void WebAccessPage::PublishDirectory(const std::u16string& directory) {
  for (DWORD index = 0;; ++index) {
    BStr key;
    if (KsEnumPublishedLocations(computer(), index, &key) != S_OK) break;
    BStr location;
    if (FAILED(KsGetPublishedLocation(computer(), key.Get(), &location, nullptr, nullptr, nullptr))) continue;
    BStr vaultComputer, dataStore, vault;
    if (!KsParseVaultLocation(location.Get(), &vaultComputer, &dataStore, &vault, nullptr, nullptr, nullptr)) continue;
    const char16_t* target = vaultComputer.Empty() ? computer() : vaultComputer.Get();
    KsToolsPutWebAccessParameters(target, dataStore.Get(), vault.Get(), directory.c_str(), nullptr, nullptr, nullptr);
  }
}

bool WebAccessPage::ApplyChanges() {
  const std::u16string address = ItemText(kAddress);
  const HRESULT hr = KsSetWebClientSettings(computer(), OrNull(address), OrNull(ItemText(kViewingServer)),
                                            OrNull(ItemText(kConnector)));
  if (FAILED(hr)) {
    ShowPageError(kIdsWebClientSettingsFailed, hr, nullptr, nullptr);
    return false;
  }
  PublishDirectory(VirtualDirectory(address, urlMapping_));
  return true;
}
