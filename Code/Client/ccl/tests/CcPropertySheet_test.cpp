// The library's own property sheet: tabs laid out with the sheet, Apply following the pages' changes, OK and Cancel
// running the page protocol, and the wizard's travel.
#include <Ccl/CcAppProfile.h>
#include <Ccl/CcPropertyPage.h>
#include <Ccl/CcPropertySheet.h>
#include <Ccl/DialogApi.h>
#include <Ccl/DialogMessages.h>

#include "Screens.h"
#include "data/TestDialogIds.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// A page of one text value; "bad" cannot be written.
class TextPage : public CcPropertyPage {
 public:
  TextPage(WORD templateId, LONG pageId, std::string name, Log* log)
      : CcPropertyPage(*DialogTemplate::Load(nullptr, templateId), pageId), name_(std::move(name)), log_(log) {}
  LONG nextAnswer = 0;
  // A wizard's buttons the page asks for as it becomes active (0: none); whether it then refuses to be shown.
  DWORD askButtons = 0;
  bool refuseActive = false;

  BOOL OnCommand(WORD id, WORD code, HWND) override {
    if (code == EN_CHANGE || code == BN_CLICKED) SetModified(true);
    (void)id;
    return TRUE;
  }
  int SaveChanges(bool save) override {
    if (!save) return IsModified();
    WCHAR text[16] = {};
    GetDlgItemTextW(handle(), IDC_PAGE_VALUE, text, 16);
    log_->push_back(name_ + " save");
    return std::u16string(text) == u"bad" ? -1 : 1;
  }

 protected:
  BOOL OnSetActive() override {
    log_->push_back(name_ + " set active");
    if (askButtons) SetWizardButtons(askButtons);
    return !refuseActive;
  }
  void OnReset() override { log_->push_back(name_ + " reset"); }
  LONG OnWizardNext() override { return nextAnswer; }

 private:
  std::string name_;
  Log* log_;
};

struct Pages {
  Log log;
  ComPtr<TextPage> one{new TextPage(IDD_PAGE_ONE, 301, "one", &log)};
  ComPtr<TextPage> two{new TextPage(IDD_PAGE_TWO, 302, "two", &log)};
  ComPtr<TextPage> three{new TextPage(IDD_PAGE_TWO, 303, "three", &log)};
  std::vector<ComPtr<CcPropertyPage>> all() const {
    return {ComPtr<CcPropertyPage>(one.Get()), ComPtr<CcPropertyPage>(two.Get()), ComPtr<CcPropertyPage>(three.Get())};
  }
  Log take() { return std::exchange(log, {}); }
};

QAbstractButton* Button(CcDialog& dialog, int id) { return static_cast<QAbstractButton*>(dialog.item(id)); }

TEST(CcPropertySheet, TabsGrowWithTheSheetAndApplyFollowsChanges) {
  Pages pages;
  CcPropertySheet sheet(QStringLiteral("Settings"), pages.all(), nullptr, 1);
  sheet.SetResizeMode(CcControlLayout::kBoth, false);
  sheet.show();
  QApplication::processEvents();
  EXPECT_EQ(sheet.GetActiveIndex(), 1);
  EXPECT_EQ(pages.take(), (Log{"two set active"}));
  EXPECT_FALSE(sheet.item(CcPropertySheet::kApplyId)->isEnabled());
  ASSERT_NE(pages.two->dialog(), nullptr);
  EXPECT_TRUE(pages.two->dialog()->item(IDC_CHECK)->isVisible());
  SaveScreens(sheet, QStringLiteral("ccl-property-sheet"));
  // Larger: the tab control takes the growth, the page fills its display area, the buttons keep the corner.
  const QSize start = sheet.size();
  const QRect tab = sheet.item(CcPropertySheet::kTabId)->geometry();
  const QRect ok = sheet.item(IDOK)->geometry();
  sheet.resize(start + QSize(60, 40));
  QApplication::processEvents();
  EXPECT_EQ(sheet.item(CcPropertySheet::kTabId)->geometry(), tab.adjusted(0, 0, 60, 40));
  EXPECT_EQ(sheet.item(IDOK)->geometry(), ok.translated(60, 40));
  EXPECT_EQ(pages.two->dialog()->size(), sheet.tabs()->currentWidget()->size());
  // The page, a layout host inside the sheet's, draws again after the sheet's layout.
  EXPECT_TRUE(pages.two->dialog()->updatesEnabled());
  // A change enables Apply and marks the sheet; a page that cannot write keeps the sheet open on it.
  sheet.SetActivePage(0);
  SetDlgItemTextW(pages.one->handle(), IDC_PAGE_VALUE, u"bad");
  EXPECT_TRUE(sheet.IsChanged());
  EXPECT_TRUE(sheet.item(CcPropertySheet::kApplyId)->isEnabled());
  pages.take();
  QTest::mouseClick(Button(sheet, IDOK), Qt::LeftButton);
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_EQ(pages.take(), (Log{"one save"}));
  SetDlgItemTextW(pages.one->handle(), IDC_PAGE_VALUE, u"good");
  QTest::mouseClick(Button(sheet, CcPropertySheet::kApplyId), Qt::LeftButton);
  EXPECT_FALSE(sheet.item(CcPropertySheet::kApplyId)->isEnabled());
  EXPECT_EQ(pages.take(), (Log{"one save", "two save", "three save"}));
  QTest::mouseClick(Button(sheet, IDCANCEL), Qt::LeftButton);
  EXPECT_EQ(pages.take(), (Log{"one reset", "two reset", "three reset"}));
  EXPECT_EQ(sheet.result(), IDCANCEL);
}

TEST(CcPropertySheet, WizardTravelsAndFinishes) {
  Pages pages;
  pages.one->nextAnswer = 303;  // straight to the third page
  CcPropertySheet wizard(QStringLiteral("New Vault"), pages.all(), nullptr, 0, CcPropertySheet::kWizard);
  wizard.show();
  QApplication::processEvents();
  EXPECT_TRUE(wizard.tabs()->tabBar()->isHidden());
  EXPECT_FALSE(wizard.item(CcPropertySheet::kBackId)->isEnabled());
  EXPECT_TRUE(wizard.item(CcPropertySheet::kFinishId)->isHidden());
  SaveScreens(wizard, QStringLiteral("ccl-wizard-sheet"));
  QTest::mouseClick(Button(wizard, CcPropertySheet::kNextId), Qt::LeftButton);
  EXPECT_EQ(wizard.GetActiveIndex(), 2);
  EXPECT_FALSE(wizard.item(CcPropertySheet::kFinishId)->isHidden());
  EXPECT_TRUE(wizard.item(CcPropertySheet::kNextId)->isHidden());
  QTest::mouseClick(Button(wizard, CcPropertySheet::kBackId), Qt::LeftButton);
  EXPECT_EQ(wizard.GetActiveIndex(), 1);
  QTest::mouseClick(Button(wizard, CcPropertySheet::kNextId), Qt::LeftButton);
  pages.take();
  QTest::mouseClick(Button(wizard, CcPropertySheet::kFinishId), Qt::LeftButton);
  EXPECT_EQ(pages.take(), (Log{"one save", "two save", "three save"}));
  EXPECT_EQ(wizard.result(), IDOK);
}

// Enter steps a wizard forward, wherever the focus is (on Cancel, in a page's field): Next, and on the last page
// Finish, which has the focus there; it never ends the wizard without its Finish.
TEST(CcPropertySheet, WizardEnterIsNextAndOnTheLastPageFinish) {
  Pages pages;
  CcPropertySheet wizard(QStringLiteral("New Vault"), pages.all(), nullptr, 0, CcPropertySheet::kWizard);
  wizard.show();
  QApplication::processEvents();
  QTest::keyClick(Button(wizard, IDCANCEL), Qt::Key_Return);
  EXPECT_TRUE(wizard.isVisible());
  EXPECT_EQ(wizard.GetActiveIndex(), 1);
  ASSERT_NE(nullptr, pages.two->dialog());
  QTest::keyClick(pages.two->dialog()->item(IDC_PAGE_VALUE), Qt::Key_Return);
  ASSERT_EQ(wizard.GetActiveIndex(), 2);
  EXPECT_EQ(wizard.focusWidget(), wizard.item(CcPropertySheet::kFinishId));
  EXPECT_TRUE(static_cast<QPushButton*>(wizard.item(CcPropertySheet::kFinishId))->isDefault());
  EXPECT_FALSE(static_cast<QPushButton*>(wizard.item(CcPropertySheet::kNextId))->isDefault());
  pages.take();
  QTest::keyClick(wizard.focusWidget(), Qt::Key_Return);
  EXPECT_EQ(pages.take(), (Log{"one save", "two save", "three save"}));
  EXPECT_EQ(wizard.result(), IDOK);
}

// The wizard's buttons as shown: "back" when Back is enabled, then the button in Next's place, "(disabled)" after
// it when it is.
std::string WizardButtons(CcPropertySheet& wizard) {
  std::string shown = wizard.item(CcPropertySheet::kBackId)->isEnabled() ? "back " : "";
  for (const auto& [id, name] : {std::pair{CcPropertySheet::kNextId, "next"}, {CcPropertySheet::kFinishId, "finish"}}) {
    if (wizard.item(id)->isHidden()) continue;
    shown += name;
    if (!wizard.item(id)->isEnabled()) shown += " (disabled)";
  }
  return shown;
}

// A page may ask for the wizard's buttons as it becomes active: they hold while it is shown, and a page that then
// refuses to be shown leaves the current page's buttons as they were.
TEST(CcPropertySheet, WizardPagesAskForTheirButtons) {
  Pages pages;
  pages.two->askButtons = CcPropertyPage::kWizardNext;
  pages.three->askButtons = CcPropertyPage::kWizardBack | CcPropertyPage::kWizardDisabledFinish;
  pages.three->refuseActive = true;
  CcPropertySheet wizard(QStringLiteral("New Vault"), pages.all(), nullptr, 0, CcPropertySheet::kWizard);
  wizard.show();
  QApplication::processEvents();
  EXPECT_EQ(WizardButtons(wizard), "next");
  QTest::mouseClick(Button(wizard, CcPropertySheet::kNextId), Qt::LeftButton);
  ASSERT_EQ(wizard.GetActiveIndex(), 1);
  EXPECT_EQ(WizardButtons(wizard), "next");
  QTest::mouseClick(Button(wizard, CcPropertySheet::kNextId), Qt::LeftButton);
  ASSERT_EQ(wizard.GetActiveIndex(), 1);
  EXPECT_EQ(WizardButtons(wizard), "next");
  pages.three->refuseActive = false;
  QTest::mouseClick(Button(wizard, CcPropertySheet::kNextId), Qt::LeftButton);
  ASSERT_EQ(wizard.GetActiveIndex(), 2);
  EXPECT_EQ(WizardButtons(wizard), "back finish (disabled)");
  QTest::mouseClick(Button(wizard, CcPropertySheet::kFinishId), Qt::LeftButton);
  EXPECT_TRUE(wizard.isVisible());
  QTest::keyClick(&wizard, Qt::Key_Return);
  EXPECT_TRUE(wizard.isVisible()) << "Enter is the disabled Finish: nothing";
  QTest::mouseClick(Button(wizard, CcPropertySheet::kBackId), Qt::LeftButton);
  ASSERT_EQ(wizard.GetActiveIndex(), 1);
  EXPECT_EQ(WizardButtons(wizard), "next");
}

// The wizard header follows the pages: each page's title and subtitle above it, no header (and the page in its
// place) for a page that hides it, the sheet's bitmap at the right; the band grows with the sheet.
TEST(CcPropertySheet, WizardHeaderShowsEachPagesTexts) {
  Pages pages;
  struct Case {
    TextPage* page;
    const char* title;
    const char* subTitle;
    DWORD flags;
  } cases[] = {{pages.one.Get(), "Welcome", "", CcPropertyPage::kHideHeader},
               {pages.two.Get(), "Vault name", "Choose the name the vault is known by.", 0},
               {pages.three.Get(), "Storage", "Where the vault keeps its files.", 0}};
  for (const Case& c : cases) {
    c.page->SetHeader(QString::fromUtf8(c.title), QString::fromUtf8(c.subTitle));
    c.page->SetPageFlags(c.flags);
  }
  CcPropertySheet wizard(QStringLiteral("New Vault"), pages.all(), nullptr, 0, CcPropertySheet::kWizard97);
  QPixmap bitmap(32, 32);
  bitmap.fill(Qt::darkCyan);
  wizard.SetHeaderBitmap(bitmap);
  wizard.SetResizeMode(CcControlLayout::kBoth, false);
  wizard.show();
  QApplication::processEvents();
  QWidget* header = wizard.header();
  ASSERT_NE(header, nullptr);
  QWidget* line = wizard.item(CcPropertySheet::kHeaderLineId);
  ASSERT_NE(line, nullptr);
  auto* title = header->findChild<QLabel*>(QStringLiteral("wizardHeaderTitle"));
  auto* subTitle = header->findChild<QLabel*>(QStringLiteral("wizardHeaderSubTitle"));
  auto* picture = header->findChild<QLabel*>(QStringLiteral("wizardHeaderBitmap"));
  ASSERT_TRUE(title && subTitle && picture);
  const int hiddenTop = wizard.tabs()->y();
  const int bottom = wizard.tabs()->geometry().bottom();
  for (int i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    if (i > 0) QTest::mouseClick(Button(wizard, CcPropertySheet::kNextId), Qt::LeftButton);
    ASSERT_EQ(wizard.GetActiveIndex(), i);
    const bool shown = !(c.flags & CcPropertyPage::kHideHeader);
    EXPECT_EQ(header->isVisible(), shown) << i;
    EXPECT_EQ(line->isVisible(), shown) << i;
    EXPECT_EQ(wizard.tabs()->y(), shown ? line->geometry().bottom() + 1 : hiddenTop) << i;
    EXPECT_EQ(wizard.tabs()->geometry().bottom(), bottom) << i;
    if (!shown) continue;
    EXPECT_EQ(title->text().toStdString(), c.title);
    EXPECT_EQ(subTitle->text().toStdString(), c.subTitle);
    EXPECT_TRUE(title->font().bold());
    EXPECT_TRUE(picture->isVisible());
    EXPECT_GT(picture->geometry().left(), title->geometry().left());
    EXPECT_LE(header->geometry().bottom(), line->geometry().top());
  }
  EXPECT_LT(hiddenTop, line->geometry().top());
  SaveScreens(wizard, QStringLiteral("ccl-wizard-header"));
  // Larger: the band and its line take the width, the page keeps below the line and fills the rest.
  const QRect band = header->geometry();
  const QRect page = wizard.tabs()->geometry();
  wizard.resize(wizard.size() + QSize(60, 40));
  QApplication::processEvents();
  EXPECT_EQ(header->geometry(), band.adjusted(0, 0, 60, 0));
  EXPECT_EQ(wizard.tabs()->geometry(), page.adjusted(0, 0, 60, 40));
  QTest::mouseClick(Button(wizard, CcPropertySheet::kBackId), Qt::LeftButton);
  QTest::mouseClick(Button(wizard, CcPropertySheet::kBackId), Qt::LeftButton);
  EXPECT_FALSE(header->isVisible());
  EXPECT_EQ(wizard.tabs()->geometry(), QRect(page.left(), hiddenTop, page.width() + 60, page.bottom() + 40 - hiddenTop + 1));
}

// A profile of the test's own.
class MapProfile : public CcAppProfile {
 public:
  QString GetProfileString(const QString& section, const QString& entry, const QString& fallback) override {
    return values.value(section + u'|' + entry, fallback);
  }
  bool WriteProfileString(const QString& section, const QString& entry, const QString& value) override {
    values[section + u'|' + entry] = value;
    return true;
  }
  QHash<QString, QString> values;
};

TEST(CcPropertySheet, PlacementKeepsTheActivePage) {
  MapProfile profile;
  CcAppProfile::SetCurrent(&profile);
  {
    Pages pages;
    CcPropertySheet sheet(QStringLiteral("Settings"), pages.all());
    sheet.SetTemplateId(700);
    sheet.EnableSavePlacement(true, true);
    sheet.show();
    QApplication::processEvents();
    sheet.SetActivePage(2);
    QTest::mouseClick(Button(sheet, IDCANCEL), Qt::LeftButton);
  }
  EXPECT_TRUE(profile.values.value(QStringLiteral("Layout\\PropertySheet_2bc|WindowPlacement")).endsWith(QStringLiteral("[2]")));
  {
    Pages pages;
    CcPropertySheet sheet(QStringLiteral("Settings"), pages.all());
    sheet.SetTemplateId(700);
    EXPECT_TRUE(sheet.EnableSavePlacement(true, true));
    sheet.show();
    QApplication::processEvents();
    EXPECT_EQ(sheet.GetActiveIndex(), 2);
    EXPECT_EQ(sheet.tabs()->currentIndex(), 2);
  }
  CcAppProfile::SetCurrent(nullptr);
}

}  // namespace
