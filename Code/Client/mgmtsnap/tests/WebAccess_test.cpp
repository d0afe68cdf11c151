// The web-access side: the text a vault location is shown as, and the published web locations of the computer in
// the console.
#include "SnapinFixture.h"

#include "CKSTWebAccess.h"
#include "CKSTWebLocation.h"
#include "CKSToolsRootNode.h"
#include "SnapinMessageBox.h"
#include "VaultLocationText.h"

#include <KsTools/KsToolsWebClient.h>

#include <Mgmtsnap/MgmtsnapIds.h>

#include <string>

namespace {

std::string Narrow(const CString& text) { return QString::fromUtf16(text.GetString()).toStdString(); }

}  // namespace

TEST(VaultLocationText, TheDescriptionNamesTheVaultItsPlaceAndArea) {
  struct Case {
    const char16_t* text;
    const char16_t* vaultName;
    const char16_t* areaName;
    const char* expected;  // null: no description
  } cases[] = {
      {u"M-SRV1,D-Projects,S-Plans,P-Archive", nullptr, nullptr, "Plans (on SRV1\\Projects) at Archive"},
      {u"M-SRV1,D-Projects,S-Plans", nullptr, nullptr, "Plans (on SRV1\\Projects) at Main Area"},
      {u"M-SRV1,D-Projects,S-Plans,P-Archive", u"Drawings", u"Old", "Drawings (on SRV1\\Projects) at Old"},
      {u"M-SRV1,D-Projects", nullptr, u"Old", "Projects (on SRV1\\Projects) at Main Area"},
      {u"D-Projects", nullptr, nullptr, "Projects (on OTHER\\Projects) at Main Area"},
      {u"M-SRV1", nullptr, nullptr, nullptr},
      {u"M=SRV1,D-Projects", nullptr, nullptr, nullptr},
      {nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected ? c.expected : "none");
    const std::optional<CString> described = KsDescribeVaultLocation(c.text, u"OTHER", c.vaultName, c.areaName);
    ASSERT_EQ(c.expected != nullptr, described.has_value());
    if (c.expected) EXPECT_EQ(c.expected, Narrow(*described));
  }
}

using WebAccessTest = SnapinTest;

TEST_F(WebAccessTest, TheConsoleListsThePublishedLocations) {
  SetSnapinSetting(u"NodesMask", 4);
  {
    // Without any published location (nor the key that holds them) the list is empty, without an error.
    std::unique_ptr<ConsoleWindow> console = NewConsole();
    QTreeWidgetItem* root = RootItem(*console);
    root->setExpanded(true);
    ASSERT_EQ(1, root->childCount());
    EXPECT_EQ(QStringLiteral("Webvane"), root->child(0)->text(0));
    console->scopeTree()->setCurrentItem(root->child(0));
    EXPECT_EQ(nullptr, console->messageView());
    EXPECT_EQ(0, console->resultList()->topLevelItemCount());
  }
  ASSERT_EQ(S_OK, KsAddPublishedLocation(nullptr, u"{A1}", u"M-SRV1,D-Projects,S-Plans", u"Plans on the web", nullptr));
  ASSERT_EQ(S_OK, KsAddPublishedLocation(nullptr, u"{B2}", u"M-SRV1,D-Docs,P-Drafts", u"Drafts", nullptr));
  std::unique_ptr<ConsoleWindow> console = NewConsole();
  QTreeWidgetItem* root = RootItem(*console);
  root->setExpanded(true);
  console->scopeTree()->setCurrentItem(root->child(0));
  QStringList rows;
  for (int i = 0; i < console->resultList()->topLevelItemCount(); ++i)
    rows << console->resultList()->topLevelItem(i)->text(0) + u'|' + console->resultList()->topLevelItem(i)->text(1);
  rows.sort();
  EXPECT_EQ((QStringList{QStringLiteral("Drafts|Docs (on SRV1\\Docs) at Drafts"),
                         QStringLiteral("Plans on the web|Plans (on SRV1\\Projects) at Main Area")}),
            rows);
}

TEST_F(WebAccessTest, DeletingALocationAsksFirst) {
  ASSERT_EQ(S_OK, KsAddPublishedLocation(nullptr, u"{A1}", u"M-SRV1,D-Projects,S-Plans", u"Plans on the web", nullptr));
  CKSToolsRootNode root;
  CKSTWebAccess access(&root);
  access.BuildWebLocationList(nullptr);
  ASSERT_EQ(1u, access.children().size());
  auto* location = static_cast<CKSTWebLocation*>(access.children()[0].get());
  std::vector<std::string> asked;
  int answer = kIdCancel;
  SnapinMessageBox::SetAnswer([&](const CString& text, UINT) {
    asked.push_back(Narrow(text));
    return answer;
  });
  EXPECT_EQ(E_FAIL, location->Notify(MMCN_DELETE, 0, 0, NodeContext{}, CCT_RESULT));
  ASSERT_EQ(1u, asked.size());
  EXPECT_NE(std::string::npos, asked[0].find("Web location $B+'Plans on the web'$B-")) << asked[0];
  access.BuildWebLocationList(nullptr);
  ASSERT_EQ(1u, access.children().size());
  answer = kIdOk;
  location = static_cast<CKSTWebLocation*>(access.children()[0].get());
  EXPECT_EQ(S_OK, location->Notify(MMCN_DELETE, 0, 0, NodeContext{}, CCT_RESULT));
  SnapinMessageBox::SetAnswer(nullptr);
  access.BuildWebLocationList(nullptr);
  EXPECT_TRUE(access.children().empty());
}

TEST_F(WebAccessTest, APageChangeReadsTheLocationAgain) {
  ASSERT_EQ(S_OK, KsAddPublishedLocation(nullptr, u"{A1}", u"M-SRV1,D-Projects,S-Plans", u"Plans", nullptr));
  CKSToolsRootNode root;
  CKSTWebAccess access(&root);
  access.BuildWebLocationList(nullptr);
  ASSERT_EQ(1u, access.children().size());
  auto* location = static_cast<CKSTWebLocation*>(access.children()[0].get());
  EXPECT_EQ(S_FALSE, location->Notify(MMCN_DBLCLICK, 0, 0, NodeContext{}, CCT_RESULT));
  ASSERT_EQ(S_OK, KsModifyPublishedLocation(nullptr, u"{A1}", u"M-SRV1,D-Docs", u"Documents", nullptr, nullptr));
  EXPECT_EQ(S_OK, location->Notify(MMCN_PROPERTY_CHANGE, 0, 0, NodeContext{}, CCT_RESULT));
  EXPECT_EQ("Documents", Narrow(location->displayName()));
  EXPECT_EQ("Docs (on SRV1\\Docs) at Main Area", Narrow(location->ColumnText(1)));
  ASSERT_EQ(S_OK, KsDeletePublishedLocation(nullptr, u"{A1}"));
  EXPECT_EQ(S_OK, location->Notify(MMCN_PROPERTY_CHANGE, 0, 0, NodeContext{}, CCT_RESULT));
  EXPECT_FALSE(access.loaded());
}
