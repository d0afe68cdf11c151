// The vault server's Engine page against a running vault server: the performance choice is read back from the
// server, the role assignment from the registry.
#include "VaultServerFixture.h"
#include "PageTest.h"

#include "EnginePage.h"
#include "PageCreators.h"
#include "SnapinMessageBox.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsUtilities.h>
#include <objsrv/KsomServer.h>

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

#include <Com/ComPtr.h>
#include <Registry/Registry.h>

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace {

enum : int { kMultiUser = 998, kSingleUser = 999, kGlobal = 1300, kLocal = 1301, kProduct = 1302 };
constexpr DWORD kMissing = 0xFFFFFFFF;

class EnginePageTest : public PageTest<VaultServerTest> {
 protected:
  EnginePage* Open() {
    return static_cast<EnginePage*>(Show(KsCreateEnginePage(nullptr)));
  }
  void Choose(int id) {
    auto* page = static_cast<EnginePage*>(page_.Get());
    const int first = id >= kGlobal ? kGlobal : kMultiUser, last = id >= kGlobal ? kProduct : kSingleUser;
    CheckRadioButton(page->handle(), first, last, id);
    page->dialog()->sendCommand(id, BN_CLICKED, nullptr);
  }
  LONG Threshold() {
    ComPtr<DKSServer> server;
    ComPtr<DKSServer6> face;
    LONG threshold = -1;
    if (SUCCEEDED(KsToolsConnectToServer(nullptr, &server)) && SUCCEEDED(server.As(&face)))
      face->get_BatchCallThreshold(&threshold);
    return threshold;
  }
  DWORD Value(const char16_t* name) {
    HKEY key = nullptr;
    DWORD value = kMissing, size = sizeof value;
    if (FAILED(KsToolsOpenProductKey(nullptr, TRUE, u"OML", &key))) return kMissing;
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
      value = kMissing;
    RegCloseKey(key);
    return value;
  }
  void SetValue(const char16_t* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(S_OK, KsToolsOpenProductKey(nullptr, FALSE, u"OML", &key));
    if (value == kMissing)
      RegDeleteValueW(key, name);
    else
      RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
  }
};

// The engine's group is captioned with a name an administrator knows, not with the engine library's file name.
TEST_F(EnginePageTest, TheEngineGroupIsCaptionedWithTheEnginesNameNotItsFile) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_NE(nullptr, Open());
  EXPECT_EQ(u"MS SQL Server", Text(960)) << QString::fromStdU16String(Text(960)).toStdString();
}

TEST_F(EnginePageTest, PerformanceAndRoleAssignmentAreWrittenOnlyWhenChanged) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  // The server's multi-user and single-user thresholds.
  struct Performance {
    int choice;
    LONG threshold;
  } performances[] = {{kMultiUser, 500}, {kMultiUser, 500}, {kSingleUser, 0}};
  for (const Performance& p : performances) {
    SCOPED_TRACE(p.threshold);
    Open();
    Choose(p.choice);
    ASSERT_EQ(S_OK, page_->Apply());
    EXPECT_EQ(p.threshold, Threshold());
  }

  // A cache timeout set by hand stays; a default one follows the kind of groups.
  struct Role {
    DWORD timeoutBefore;
    int choice;
    DWORD browse, product, timeoutAfter;
  } roles[] = {
      {60, kProduct, 0, 1, 5},
      {kMissing, kGlobal, 1, 0, 60},
      {30, kProduct, 0, 1, 30},
      {5, kLocal, 0, 0, 60},
  };
  for (const Role& r : roles) {
    SCOPED_TRACE(r.timeoutBefore);
    ASSERT_NO_FATAL_FAILURE(SetValue(u"UserGroupCacheTimeout", r.timeoutBefore));
    Open();
    Choose(r.choice);
    ASSERT_EQ(S_OK, page_->Apply());
    EXPECT_EQ(r.browse, Value(u"BrowseForGlobalGroups"));
    EXPECT_EQ(r.product, Value(u"UseICSecurityGroups"));
    EXPECT_EQ(r.timeoutAfter, Value(u"UserGroupCacheTimeout"));
    EXPECT_EQ(r.choice - kGlobal + 1, EnginePage::ReadRoleAssignment(nullptr));
  }
  EXPECT_TRUE(shown_.empty()) << (shown_.empty() ? "" : shown_[0]);
}

}  // namespace
