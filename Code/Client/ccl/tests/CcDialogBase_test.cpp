// What every dialog gets from its base: the help reference and its button, F1 and the help command, the resize
// mode taken at initialisation, icons, accelerators and the validation on OK; and a page's changes and apply.
#include <Ccl/CcButton.h>
#include <Ccl/CcDialog.h>
#include <Ccl/CcHelpViewer.h>
#include <Ccl/CcPropertyPage.h>
#include <Ccl/DialogApi.h>
#include <Ccl/DialogMessages.h>

#include "data/TestDialogIds.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records the help requests instead of handing them to the desktop, for the length of a test.
class HelpRequests {
 public:
  HelpRequests() {
    old_ = CcHelpViewer::SetHandler([this](const CcHelpRequest& request) {
      requests.push_back(request);
      return true;
    });
  }
  ~HelpRequests() { CcHelpViewer::SetHandler(std::move(old_)); }
  std::vector<CcHelpRequest> requests;

 private:
  CcHelpViewer::Handler old_;
};

// A host of the layout alone, for the reference rules.
class Host : public QWidget, public CcControlLayout {
 public:
  QWidget* GetLayoutWnd() const override { return const_cast<Host*>(this); }
};

TEST(CcDialogHelp, ReferenceFormsGiveFileTopicIdOrAddress) {
  struct Case {
    const char16_t* file;
    const char16_t* reference;  // a text, or below 0x10000 a string id
    const char* helpFile;
    const char* topic;
    DWORD id;
    bool web;
    bool hasHelp;
  } cases[] = {
      {nullptr, u"guide.chm;#1234", "guide.chm", "", 1234, false, true},
      {nullptr, u"guide.chm;intro.htm", "guide.chm", "intro.htm", 0, false, true},
      {nullptr, u"guide.chm", "guide.chm", "", 0, false, false},  // the file's default page: no topic
      {u"guide.chm", u"intro.htm", "guide.chm", "intro.htm", 0, false, true},
      {u"guide.chm", u"#77", "guide.chm", "", 77, false, true},
      {u"guide.chm", CcTextId(42), "guide.chm", "", 42, false, true},
      {nullptr, CcTextId(42), "", "", 42, false, false},  // a number without a file names nothing
      {nullptr, u"https://help.example.org/a.htm", "", "https://help.example.org/a.htm", 0, true, true},
      {kCcHelpWebAddress, u"https://help.example.org/b.htm", "", "https://help.example.org/b.htm", 0, true, true},
      {nullptr, u"C:\\help\\guide.chm", "C:\\help\\guide.chm", "", 0, false, false},  // a drive is no scheme
      {nullptr, u"https://x.org/a;page", "https://x.org/a", "page", 0, false, true},   // ";" splits, no address
      {u"guide.chm", nullptr, "", "", 0, false, false},
  };
  for (const Case& c : cases) {
    Host host;
    host.SetHelpTopic(c.file, c.reference);
    const std::string label = CcIsTextId(c.reference) ? "id" : QString::fromUtf16(c.reference).toStdString();
    EXPECT_EQ(host.HelpFile().toStdString(), c.helpFile) << label;
    EXPECT_EQ(host.HelpTopic().toStdString(), c.topic) << label;
    EXPECT_EQ(host.HelpId(), c.id) << label;
    EXPECT_EQ(host.IsWebHelp(), c.web) << label;
    EXPECT_EQ(host.HasHelp(), c.hasHelp) << label;
  }
}

TEST(CcDialogHelp, ButtonOnlyForAReferenceThatNamesSomething) {
  struct Case {
    const char16_t* file;
    const char16_t* reference;
    int referenceControl;
    CcControlLayout::HostKind kind;
    bool force;
    bool made;
  } cases[] = {
      {nullptr, u"https://help.example.org/a.htm", 0, CcControlLayout::kDialogHost, false, true},
      {u"guide.chm", CcTextId(42), 0, CcControlLayout::kDialogHost, false, true},
      {nullptr, CcTextId(42), 0, CcControlLayout::kDialogHost, false, false},     // no help file
      {nullptr, u"guide.chm", 0, CcControlLayout::kDialogHost, false, false},     // no topic, no id
      {u"guide.chm", u"a.htm", -1, CcControlLayout::kDialogHost, false, false},   // no button wanted
      {u"guide.chm", u"a.htm", 0, CcControlLayout::kMessageBoxHost, false, false},
      {u"guide.chm", u"a.htm", 0, CcControlLayout::kMessageBoxHost, true, true},  // the box forces it itself
  };
  for (const Case& c : cases) {
    Host host;
    host.SetHostKind(c.kind);
    host.SetHelpTopic(c.file, c.reference, c.referenceControl);
    EXPECT_EQ(host.CreateHelpButton(c.force), c.made);
    ASSERT_EQ(host.HelpButton() != nullptr, c.made);
    if (c.made) EXPECT_FALSE(host.HelpButton()->toolTip().isEmpty());
  }
}

class HelpedDialog : public CcDialog {
 public:
  HelpedDialog(WORD id, const char16_t* reference) : CcDialog(id), reference_(reference) {}
  std::vector<std::pair<int, int>> commands;

 protected:
  BOOL OnInitDialog() override {
    SetHelpTopic(nullptr, reference_);
    return TRUE;
  }
  BOOL OnCommand(WORD id, WORD code, HWND control) override {
    commands.emplace_back(id, code);
    return CcDialog::OnCommand(id, code, control);
  }

 private:
  const char16_t* reference_;
};

TEST(CcDialogBase, HelpButtonFirstPlaceFollowsOkElseTheBottomLeftCorner) {
  HelpedDialog bare(IDD_NO_BUTTONS, u"guide.chm;#5");
  bare.initialize();
  ASSERT_NE(bare.HelpButton(), nullptr);
  EXPECT_EQ(bare.HelpButton()->geometry(), QRect(7, bare.height() - 7 - 24, 24, 24));
  HelpedDialog withOk(IDD_WITH_HELP, u"guide.chm;#5");
  withOk.initialize();
  ASSERT_NE(withOk.HelpButton(), nullptr);
  const QRect ok = withOk.item(IDOK)->geometry();
  EXPECT_EQ(withOk.HelpButton()->geometry(), QRect(7, ok.top(), 24, ok.height()));
  HelpedDialog without(IDD_NO_BUTTONS, nullptr);
  without.initialize();
  EXPECT_EQ(without.HelpButton(), nullptr);
}

TEST(CcDialogBase, F1AndTheHelpButtonAskTheViewer) {
  HelpRequests help;
  HelpedDialog dialog(IDD_WITH_HELP, u"guide.chm;intro.htm");
  dialog.show();
  QApplication::processEvents();
  // F1 on a control with a help id asks for its context; on one without, the dialog's topic.
  dialog.item(IDC_HELPED_EDIT)->setFocus();
  QTest::keyClick(dialog.item(IDC_HELPED_EDIT), Qt::Key_F1);
  dialog.item(IDC_PLAIN_EDIT)->setFocus();
  QTest::keyClick(dialog.item(IDC_PLAIN_EDIT), Qt::Key_F1);
  ASSERT_NE(dialog.HelpButton(), nullptr);
  QTest::mouseClick(dialog.HelpButton(), Qt::LeftButton);
  ASSERT_EQ(help.requests.size(), 3u);
  EXPECT_EQ(help.requests[0].file, QStringLiteral("guide.chm"));
  EXPECT_EQ(help.requests[0].contextId, 777u);
  EXPECT_TRUE(help.requests[0].topic.isEmpty());
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(help.requests[i].file, QStringLiteral("guide.chm")) << i;
    EXPECT_EQ(help.requests[i].topic, QStringLiteral("intro.htm")) << i;
  }
  EXPECT_EQ(help.requests[1].owner, dialog.item(IDC_PLAIN_EDIT));  // the window help was asked for
  EXPECT_EQ(help.requests[2].owner, &dialog);
  // The button's click is the dialog's help command.
  ASSERT_FALSE(dialog.commands.empty());
  EXPECT_EQ(dialog.commands.back(), std::make_pair(IDHELP, 0));
}

TEST(CcDialogBase, WebHelpGoesToTheViewerAsAnAddress) {
  HelpRequests help;
  HelpedDialog dialog(IDD_WITH_HELP, u"https://help.example.org/vaults.htm");
  dialog.show();
  QApplication::processEvents();
  QTest::keyClick(dialog.item(IDC_HELPED_EDIT), Qt::Key_F1);
  ASSERT_EQ(help.requests.size(), 1u);
  EXPECT_TRUE(help.requests[0].web);
  EXPECT_EQ(help.requests[0].topic, QStringLiteral("https://help.example.org/vaults.htm"));
}

class SizedDialog : public CcDialog {
 public:
  SizedDialog(ResizeMode mode) : CcDialog(IDD_RESIZABLE), mode_(mode) {}

 protected:
  BOOL OnInitDialog() override {
    SetResizeMode(mode_, false);
    AddControl(IDOK, kCcAnchorBottomRight);
    return TRUE;
  }

 private:
  ResizeMode mode_;
};

TEST(CcDialogBase, ResizeModeIsTakenAtInitialisation) {
  SizedDialog fixed(CcControlLayout::kNone);
  fixed.show();
  QApplication::processEvents();
  EXPECT_EQ(fixed.minimumSize(), fixed.maximumSize());  // the template's frame stays fixed
  SizedDialog sized(CcControlLayout::kBoth);
  sized.show();
  QApplication::processEvents();
  const QSize start = sized.size();
  EXPECT_EQ(sized.minimumSize(), start);
  EXPECT_GT(sized.maximumSize().width(), start.width());
  const QRect ok = sized.item(IDOK)->geometry();
  sized.resize(start + QSize(40, 30));
  QApplication::processEvents();
  EXPECT_EQ(sized.item(IDOK)->geometry(), ok.translated(40, 30));
  EXPECT_EQ(sized.TemplateId(), static_cast<UINT>(IDD_RESIZABLE));
}

TEST(CcDialogBase, IconsOfBothSizesFromTheResources) {
  CcDialog dialog(IDD_NO_BUTTONS);
  EXPECT_FALSE(dialog.SetIcon(9999, true));
  EXPECT_TRUE(dialog.windowIcon().isNull());
  ASSERT_TRUE(dialog.SetIcon(IDI_TEST, true));
  ASSERT_TRUE(dialog.SetIcon(IDI_TEST, false));
  EXPECT_EQ(dialog.LargeIcon().pixmap(32).toImage().pixelColor(8, 8), QColor(Qt::blue));
  EXPECT_EQ(dialog.SmallIcon().pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
  EXPECT_FALSE(dialog.SetIcon(9999, false));  // a missing icon leaves the one in place
  EXPECT_EQ(dialog.SmallIcon().pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
}

class ValidatingDialog : public HelpedDialog {
 public:
  ValidatingDialog() : HelpedDialog(IDD_WITH_HELP, nullptr) {}
  bool UpdateData(bool save) override {
    ++updates;
    return !save || !CcDialog::WindowText(item(IDC_HELPED_EDIT)).isEmpty();
  }
  int updates = 0;
};

TEST(CcDialogBase, OkEndsOnlyWithValidDataAndAcceleratorsGiveCommands) {
  ValidatingDialog dialog;
  dialog.SetAccelerators({{QKeySequence(Qt::CTRL | Qt::Key_K), 4242}});
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  QTest::keyClick(dialog.item(IDC_PLAIN_EDIT), Qt::Key_K, Qt::ControlModifier);
  ASSERT_FALSE(dialog.commands.empty());
  EXPECT_EQ(dialog.commands.back(), std::make_pair(4242, 1));
  QTest::mouseClick(static_cast<QAbstractButton*>(dialog.item(IDOK)), Qt::LeftButton);
  EXPECT_EQ(dialog.updates, 1);
  EXPECT_TRUE(dialog.isVisible());  // the empty value keeps it open
  SetDlgItemTextW(dialog.handle(), IDC_HELPED_EDIT, u"value");
  QTest::mouseClick(static_cast<QAbstractButton*>(dialog.item(IDOK)), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), IDOK);
}

// A page whose one value is stored by SaveChanges; "fail" cannot be written.
class ValuePage : public CcPropertyPage {
 public:
  ValuePage() : CcPropertyPage(*DialogTemplate::Load(nullptr, IDD_PAGE_ONE), IDD_PAGE_ONE) {}
  QString stored = QStringLiteral("start");
  QString value;
  int applied = 0;

  BOOL OnInitDialog() override {
    SetDlgItemTextW(handle(), IDC_PAGE_VALUE, reinterpret_cast<LPCWSTR>(stored.utf16()));
    return TRUE;
  }
  BOOL OnCommand(WORD id, WORD code, HWND) override {
    if (id == IDC_PAGE_VALUE && code == EN_CHANGE) UpdateModified();
    return TRUE;
  }
  bool UpdateData(bool save) override {
    if (save) value = CcDialog::WindowText(dialog()->item(IDC_PAGE_VALUE));
    return true;
  }
  int SaveChanges(bool save) override {
    if (!save) return value != stored;
    if (value == QStringLiteral("fail")) return -1;
    stored = value;
    return 1;
  }

 protected:
  BOOL OnApply() override {
    ++applied;
    return TRUE;
  }
};

TEST(CcPropertyPageBase, ChangesMarkThePageAndApplyWritesThem) {
  ValuePage page;
  page.AddRef();
  QWidget parent;
  ASSERT_EQ(page.Create(&parent), S_OK);
  EXPECT_FALSE(page.IsModified());
  SetDlgItemTextW(page.handle(), IDC_PAGE_VALUE, u"fail");
  EXPECT_TRUE(page.IsModified());
  EXPECT_EQ(page.Apply(), S_FALSE);  // not written: the sheet stays open
  EXPECT_EQ(page.applied, 0);
  EXPECT_TRUE(page.IsModified());
  SetDlgItemTextW(page.handle(), IDC_PAGE_VALUE, u"start");
  EXPECT_FALSE(page.IsModified());  // back to the stored value
  SetDlgItemTextW(page.handle(), IDC_PAGE_VALUE, u"new");
  EXPECT_EQ(page.Apply(), S_OK);
  EXPECT_EQ(page.stored, QStringLiteral("new"));
  EXPECT_EQ(page.applied, 1);
  EXPECT_FALSE(page.IsModified());
}

}  // namespace
