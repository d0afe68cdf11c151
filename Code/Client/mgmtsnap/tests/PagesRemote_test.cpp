// The property pages against another computer: each page reads that computer's server and registry, not this
// computer's, and apply writes there, over the transport with the login stored for that computer.
#include "VaultServerFixture.h"
#include "PageTest.h"
#include "VaultComputers.h"

#include "PageCreators.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsSettings.h>
#include <KsTools/KsToolsUtilities.h>
#include <KsTools/KsToolsWebClient.h>
#include <objsrv/KsomServer.h>

#include <Ccl/CcDialog.h>
#include <Ccl/CcPropertyPage.h>
#include <Ccl/DialogApi.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>

#include <functional>
#include <string>

namespace {

constexpr char16_t kOther[] = u"VaultB";

std::string Narrow(const std::u16string& text) { return QString::fromStdU16String(text).toStdString(); }

// The other computer's server settings through the tools library.
ComPtr<DKSServer6> OtherServer() {
  ComPtr<DKSServer> server;
  ComPtr<DKSServer6> face;
  EXPECT_EQ(S_OK, KsToolsConnectToServer(kOther, &server));
  if (server) EXPECT_EQ(S_OK, server.As(&face));
  return face;
}

std::u16string OtherMailParameters() {
  BStr text;
  ComPtr<DKSServer6> server = OtherServer();
  if (server) EXPECT_EQ(S_OK, server->get_ServerMailParameters(&text));
  return std::u16string(text.View());
}

std::u16string DisplayName(const char16_t* computer) {
  BStr name, display;
  EXPECT_EQ(S_OK, KsToolsGetFirstSection(computer, u"Main", &name, &display));
  return std::u16string(display.View());
}

std::u16string ViewingServer(const char16_t* computer) {
  BStr address, viewing;
  EXPECT_EQ(S_OK, KsGetWebClientSettings(computer, &address, nullptr, &viewing, nullptr));
  return std::u16string(viewing.View());
}

class PagesRemoteTest : public PageTest<VaultServerTest> {};

TEST_F(PagesRemoteTest, EachPageShowsAndWritesTheOtherComputersValues) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  kstools_test::OtherComputer other(root_->path(), "pw");
  ASSERT_TRUE(other.ok()) << other.Log();
  // dave manages that computer's vault server, as its administrator configures it there.
  ASSERT_TRUE(other.NameServerManager(u"dave"));
  ASSERT_TRUE(kstools_test::StoreCredentials(kOther, u"dave", u"pw"));
  // Each computer holds values of its own before the pages open.
  ASSERT_EQ(S_OK, OtherServer()->put_ServerMailParameters(BStr(u"Host=smtp.vaultb.test;").Get()));
  ASSERT_EQ(S_OK, KsSetWebClientSettings(kOther, u"http://vaultb/", u"http://viewer-b/view", nullptr));
  ASSERT_EQ(S_OK, KsSetWebClientSettings(nullptr, u"http://localhost/", u"http://viewer-a/view", nullptr));
  ASSERT_NE(DisplayName(nullptr), u"Vault of B");
  ASSERT_EQ(S_OK, KsToolsSetVaultDisplayName(kOther, u"Main", u"Main", u"Vault of B", nullptr));

  struct Case {
    const char* page;
    std::function<PageHandle()> open;
    int control;
    std::u16string shown, typed;
    std::function<std::u16string()> stored;
  } cases[] = {
      {"server settings", [] { return KsCreateServerSettingsPage(kOther, nullptr, 0, false); }, 1092,
       u"Host=smtp.vaultb.test;", u"Host=smtp2.vaultb.test;", OtherMailParameters},
      {"vault", [] { return KsCreateVaultPage(kOther, u"Main", u"Main", nullptr, 0, false); }, 931, u"Vault of B",
       u"Main of B", [] { return DisplayName(kOther); }},
      {"web access", [] { return KsCreateWebAccessPage(kOther); }, 1049, u"http://viewer-b/view",
       u"http://viewer-b2/view", [] { return ViewingServer(kOther); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    shown_.clear();
    CcPropertyPage* page = Show(c.open());
    ASSERT_TRUE(page);
    EXPECT_EQ(Narrow(c.shown), Narrow(Text(c.control))) << other.Log();
    SetDlgItemTextW(page->handle(), c.control, c.typed.c_str());
    EXPECT_EQ(S_OK, page_->Apply()) << (shown_.empty() ? "" : shown_[0]);
    EXPECT_EQ(Narrow(c.typed), Narrow(c.stored())) << other.Log();
  }
  // The other computer runs no service manager here, but the vault server's own switch on its Service page is
  // the server's: it shows that server's value and apply writes it there, never dropping it unreported.
  ASSERT_EQ(S_OK, OtherServer()->put_HideVaultIfUserHasNoAccess(VARIANT_TRUE));
  shown_.clear();
  CcPropertyPage* service = Show(KsCreateServicePage(kOther, u"DAV_Service", nullptr, 0, false));
  ASSERT_TRUE(service);
  EXPECT_EQ(static_cast<UINT>(BST_CHECKED), IsDlgButtonChecked(service->handle(), 1149));
  CheckDlgButton(service->handle(), 1149, BST_UNCHECKED);
  service->dialog()->sendCommand(1149, BN_CLICKED, nullptr);
  EXPECT_EQ(S_OK, page_->Apply()) << (shown_.empty() ? "" : shown_[0]);
  VARIANT_BOOL hide = VARIANT_TRUE;
  ASSERT_EQ(S_OK, OtherServer()->get_HideVaultIfUserHasNoAccess(&hide));
  EXPECT_FALSE(hide);

  // This computer's own values are untouched.
  EXPECT_EQ("http://viewer-a/view", Narrow(ViewingServer(nullptr)));
  EXPECT_NE("Main of B", Narrow(DisplayName(nullptr)));
}

}  // namespace
