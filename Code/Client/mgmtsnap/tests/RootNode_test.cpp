// The root node's names, clipboard formats and menu, and the node of Computer Management that it sits under there.
#include "SnapinFixture.h"

#include "CCompMgrNode.h"
#include "CKSToolsDataObject.h"
#include "CKSToolsRootNode.h"
#include "CMgmtsnapApp.h"
#include "ClipboardFormats.h"
#include "MgmtsnapResIds.h"

#include <Mgmtsnap/MgmtsnapIds.h>

#include <Ccl/ComputerName.h>
#include <Ccl/CcRichEditCtrl.h>
#include <Ksl/CKSAboutWnd.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>

#include <QApplication>
#include <QRegularExpression>
#include <QTimer>

#include <cstring>
#include <string>

namespace {

class MenuRecorder : public CvObjectRoot, public IContextMenuCallback {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<MenuRecorder, IContextMenuCallback>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT AddItem(CONTEXTMENUITEM* item) override {
    items.push_back(std::to_string(item->lCommandID) + "@" + std::to_string(item->lInsertionPointID & 0xF) + " " +
                    QString::fromUtf16(item->strStatusBarText).toStdString());
    return S_OK;
  }
  std::vector<std::string> items;
};

std::u16string Text(const std::vector<BYTE>& bytes) {
  return std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
}

std::string Narrow(const CString& text) { return QString::fromUtf16(text.GetString()).toStdString(); }

}  // namespace

using RootNodeTest = SnapinTest;

TEST_F(RootNodeTest, RetargetingRenamesTheRoot) {
  struct Case {
    const char16_t* computer;
    bool extension;
    const char16_t* stored;
    std::string nameEnd;
    std::string description;
  } cases[] = {
      {u"\\\\SRV1", false, u"SRV1", " Administrator (SRV1)", ""},
      {u"", false, u"", " Administrator (Local)", "Local Computer"},
      {nullptr, false, u"", " Administrator (Local)", "Local Computer"},
      {u"SRV2", true, u"SRV2", " x64", "This snap-in administers Corvana vaults."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameEnd);
    CKSToolsRootNode root;
    root.SetComputer(c.computer, nullptr, c.extension);
    EXPECT_EQ(CString(c.stored), root.computer());
    EXPECT_TRUE(QString::fromUtf16(root.displayName()).endsWith(QString::fromStdString(c.nameEnd)))
        << Narrow(root.displayName());
    EXPECT_EQ(c.description, Narrow(root.description()));
    // The description is in the second column stand-alone, in the third under Computer Management.
    EXPECT_EQ(c.description, Narrow(root.ColumnText(c.extension ? 2 : 1)));
    EXPECT_EQ("", Narrow(root.ColumnText(c.extension ? 1 : 2)));
  }
  CKSToolsRootNode inComputerManagement;
  inComputerManagement.SetComputer(nullptr, nullptr, true);
  EXPECT_EQ(CMgmtsnapApp::Get().productText() + u" x64", inComputerManagement.displayName());
}

TEST_F(RootNodeTest, DataObjectsGiveTheConsoleFormats) {
  CKSToolsRootNode root;
  root.SetComputer(u"SRV1", nullptr, false);
  ComPtr<IDataObject> data;
  ASSERT_EQ(S_OK, root.GetDataObject(&data, CCT_SCOPE));

  std::vector<BYTE> bytes;
  ASSERT_EQ(S_OK, CKSToolsDataObject::Read(data.Get(), ClipboardFormats::kNodeType, 16, &bytes));
  EXPECT_EQ(0, std::memcmp(bytes.data(), &kRootNodeType, 16));
  ASSERT_EQ(S_OK, CKSToolsDataObject::Read(data.Get(), ClipboardFormats::kSnapinClassId, 16, &bytes));
  EXPECT_EQ(0, std::memcmp(bytes.data(), &CLSID_KSTools, 16));

  struct Case {
    USHORT format;
    std::u16string expected;  // with its terminating zeros
  } cases[] = {
      {ClipboardFormats::kNodeTypeText, std::u16string(u"517F03F3-678B-11D3-AED0-00E02944A4B0") + u'\0'},
      {ClipboardFormats::kDisplayName, std::u16string(root.displayName().str()) + u'\0'},
      {ClipboardFormats::kMachineName, std::u16string(u"\\\\SRV1") + u'\0'},
      {ClipboardFormats::kMessageRecipients, std::u16string(u"SRV1") + u'\0' + u'\0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ASSERT_EQ(S_OK, CKSToolsDataObject::Read(data.Get(), c.format, c.expected.size() * 2, &bytes));
    EXPECT_EQ(c.expected, Text(bytes));
  }
  EXPECT_EQ(DV_E_CLIPFORMAT, CKSToolsDataObject::Read(data.Get(), 0xC1FF, 64, &bytes));

  NodeReference reference;
  ASSERT_EQ(S_OK, CKSToolsDataObject::ReadReference(data.Get(), &reference));
  EXPECT_EQ(&root, reference.node);
  EXPECT_EQ(CCT_SCOPE, reference.type);

  // This computer is named by its DNS name.
  CKSToolsRootNode local;
  ComPtr<IDataObject> localData;
  ASSERT_EQ(S_OK, local.GetDataObject(&localData, CCT_SCOPE));
  const std::u16string dns = CcGetComputerName(CC_COMPUTER_DNS).str();
  if (!dns.empty()) {
    ASSERT_EQ(S_OK, CKSToolsDataObject::Read(localData.Get(), ClipboardFormats::kMachineName, (dns.size() + 3) * 2,
                                             &bytes));
    EXPECT_EQ(u"\\\\" + dns + u'\0', Text(bytes));
  }
}

// About, a window titled after what it is about, shows the snap-in's version on the line under the "Administrator"
// line, and then the vault server's line with the server's version under it (unknown where no vault server
// answers), never the control library's build.
TEST_F(RootNodeTest, AboutShowsTheSnapinsVersionAndTheVaultServersLine) {
  CKSToolsRootNode root;
  QString shown, title;
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* about = dynamic_cast<KSL::CKSAboutWnd*>(modal)) {
      shown = about->RichText()->toPlainText();
      title = about->windowTitle();
    }
    if (modal) modal->close();
  });
  EXPECT_EQ(S_OK, root.Command(kCmdAbout, NodeContext{}, CCT_SCOPE));
  EXPECT_TRUE(title.startsWith(QStringLiteral("About ")) && title.endsWith(QStringLiteral(" Administrator")))
      << title.toStdString();
  const QStringList lines = shown.split(u'\n');
  const qsizetype product = lines.indexOf(QRegularExpression(QStringLiteral(".* Administrator$")));
  ASSERT_GE(product, 0) << shown.toStdString();
  ASSERT_LT(product + 3, lines.size()) << shown.toStdString();
  EXPECT_TRUE(lines[product + 1].startsWith(QStringLiteral("Version 9.32, build 6108"))) << shown.toStdString();
  EXPECT_TRUE(lines[product + 2].contains(QStringLiteral("DAV Server"))) << shown.toStdString();
  EXPECT_EQ(QStringLiteral("Version unknown: no vault server answers"), lines[product + 3]) << shown.toStdString();
  EXPECT_FALSE(shown.contains(QString::number(KSL::kBuildNumber))) << shown.toStdString();
}

TEST_F(RootNodeTest, TheMenuOffersItsItemsWhereTheConsoleAllows) {
  struct Case {
    LONG allowed;
    std::vector<std::string> items;
  } cases[] = {
      {CCM_INSERTIONALLOWED_TOP,
       {"32768@0 Manage a different computer",
        "32804@0 Display information about Corvana Enterprise Administrator"}},
      {CCM_INSERTIONALLOWED_TASK, {"32768@2 Manage a different computer"}},
      {CCM_INSERTIONALLOWED_NEW | CCM_INSERTIONALLOWED_VIEW, {}},
  };
  CKSToolsRootNode root;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allowed);
    ComPtr<MenuRecorder> recorder(new MenuRecorder);
    LONG allowed = c.allowed;
    ASSERT_EQ(S_OK, root.AddMenuItems(recorder.Get(), &allowed, CCT_SCOPE));
    EXPECT_EQ(c.items, recorder->items);
  }
}

TEST_F(RootNodeTest, ComputerManagementsNodeReadsItsMachineName) {
  CKSToolsRootNode root;
  CCompMgrNode extension(&root);
  // A data object that names a computer (the root's own, standing in for Computer Management's).
  CKSToolsRootNode named;
  named.SetComputer(u"SRV3", nullptr, false);
  ComPtr<IDataObject> data;
  ASSERT_EQ(S_OK, named.GetDataObject(&data, CCT_SCOPE));
  extension.ReadMachineName(data.Get());
  EXPECT_EQ(CString(u"\\\\SRV3"), extension.machineName());
  // One that names none clears it.
  ComPtr<IDataObject> other;
  ASSERT_EQ(S_OK, extension.GetDataObject(&other, CCT_SCOPE));
  extension.ReadMachineName(other.Get());
  EXPECT_TRUE(extension.machineName().IsEmpty());

  std::vector<BYTE> bytes;
  ASSERT_EQ(S_OK, CKSToolsDataObject::Read(other.Get(), ClipboardFormats::kNodeTypeText, 78, &bytes));
  EXPECT_EQ(std::u16string(u"{476E6449-AAFF-11D0-B944-00C04FD8D5B0}") + u'\0', Text(bytes));
}
