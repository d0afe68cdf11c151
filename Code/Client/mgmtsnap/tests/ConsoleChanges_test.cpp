// What the console shows after a page or a wizard changed something: the root retargeted by Connect to Another
// Computer (only when another computer was chosen), and a share list read again after the share's page renamed
// the share.
#include "SnapinFixture.h"

#include "ConsoleMenuAction.h"

#include <Console/PropertySheetDialog.h>
#include <KsTools/KsToolsFileSystem.h>
#include <KsTools/KsToolsShares.h>

#include <Ccl/CcDialog.h>
#include <Ccl/CcPropertySheet.h>
#include <Ccl/DialogApi.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <string>

namespace {

using ConsoleChangesTest = SnapinTest;

TEST_F(ConsoleChangesTest, ConnectingToAnotherComputerRetargetsTheRootOnlyWhenTheComputerChanged) {
  SetSnapinSetting(u"NodesMask", 8);
  std::unique_ptr<ConsoleWindow> console = NewConsole();
  QTreeWidgetItem* root = RootItem(*console);
  root->setExpanded(true);
  ASSERT_EQ(1, root->childCount());
  const QString local = root->text(0);
  const struct Case {
    const char* name;  // empty: "This computer"
    bool retargeted;
  } cases[] = {{"", false}, {"OTHERPC", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A mark on the child the root has now: a retargeted root builds its children again.
    root->child(0)->setData(0, Qt::UserRole + 77, QStringLiteral("before"));
    std::unique_ptr<QMenu> menu(console->contextMenuFor(root, true));
    QAction* connect = ConsoleMenuAction(menu.get(), QStringLiteral("&Connect to Another Computer..."));
    ASSERT_NE(nullptr, connect);
    QString caption;
    QTimer::singleShot(0, [&caption, &c]() {
      auto* sheet = dynamic_cast<CcPropertySheet*>(QApplication::activeModalWidget());
      if (!sheet) {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        return;
      }
      caption = sheet->windowTitle();
      const HWND page = sheet->GetPage(0)->handle();
      const bool another = *c.name != 0;
      SendDlgItemMessageW(page, another ? 819 : 818, BM_CLICK, 0, 0);
      if (another) SetDlgItemTextW(page, 820, u"OTHERPC");
      qobject_cast<QAbstractButton*>(sheet->item(CcPropertySheet::kFinishId))->click();
    });
    connect->trigger();
    EXPECT_EQ(QStringLiteral("Select computer"), caption);
    root = RootItem(*console);
    console->scopeTree()->setCurrentItem(root);
    ASSERT_EQ(1, root->childCount());
    EXPECT_EQ(!c.retargeted, root->child(0)->data(0, Qt::UserRole + 77).isValid());
    EXPECT_EQ(c.retargeted, root->text(0).contains(QStringLiteral("OTHERPC"))) << root->text(0).toStdString();
    if (!c.retargeted) EXPECT_EQ(local, root->text(0));
  }
}

TEST_F(ConsoleChangesTest, ARenameOnTheSharePageIsShownInTheShareListAtOnce) {
  SetSnapinSetting(u"NodesMask", 8);
  SetSnapinSetting(u"KsfsSubNodesMask", 0x40);
  KS_SHARE_INFO record{};
  ASSERT_EQ(S_OK, KsCopyShareInfo(&record, u"Docs", 0, nullptr, 0, -1, u"D:\\data", nullptr, nullptr));
  HKEY key = nullptr;
  ASSERT_EQ(S_OK, KsOpenSharesKey(nullptr, FALSE, &key));
  ASSERT_EQ(S_OK, KsWriteShareRecord(key, u"Docs", &record));
  RegCloseKey(key);
  KsClearShareInfo(&record);

  std::unique_ptr<ConsoleWindow> console = NewConsole();
  QTreeWidgetItem* root = RootItem(*console);
  root->setExpanded(true);
  root->child(0)->setExpanded(true);
  QTreeWidgetItem* shares = root->child(0)->child(1);  // after the filters, always shown
  ASSERT_EQ(QStringLiteral("Shares"), shares->text(0));
  console->scopeTree()->setCurrentItem(shares);
  ASSERT_EQ(QStringList{QStringLiteral("Docs")}, ResultNames(*console));

  PropertySheetDialog* sheet = console->openProperties(console->resultList()->topLevelItem(0), false);
  ASSERT_NE(nullptr, sheet);
  auto* page = sheet->findChild<CcDialog*>();
  ASSERT_NE(nullptr, page);
  auto* name = qobject_cast<QLineEdit*>(page->item(KS_SHARE_PAGE_NAME));
  ASSERT_NE(nullptr, name);
  name->setText(QStringLiteral("Documents"));
  sheet->okButton()->click();
  QApplication::processEvents();
  EXPECT_EQ(QStringList{QStringLiteral("Documents (default)")}, ResultNames(*console));
}

}  // namespace
