// Pages built from templates in the console's property sheets and wizards: the page protocol as the pages' code
// sees it, and their controls by id.
#include <Ccl/CcDialog.h>
#include <Ccl/CcPropertyPage.h>
#include <Ccl/DialogApi.h>

#include "data/TestDialogIds.h"

#include <Console/PropertySheetDialog.h>

#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A page that logs the protocol and answers as the test tells it. The value page refuses to be left or applied
// while its value is empty.
class LoggingPage : public CcPropertyPage {
 public:
  LoggingPage(WORD templateId, LONG pageId, std::string name, std::vector<std::string>* log, double scale = 1.0)
      : CcPropertyPage(*DialogTemplate::Load(nullptr, templateId), pageId, scale),
        name_(std::move(name)),
        log_(log) {}

  bool refuseActive = false;
  LONG nextAnswer = 0;
  BOOL finishAnswer = TRUE;

  BOOL OnInitDialog() override {
    log_->push_back(name_ + " init");
    SetDlgItemTextW(handle(), IDC_PAGE_VALUE, u"start");
    return TRUE;
  }

 protected:
  BOOL OnSetActive() override {
    log_->push_back(name_ + " set active");
    return !refuseActive;
  }
  BOOL OnKillActive() override {
    log_->push_back(name_ + " kill active");
    return valid();
  }
  BOOL OnApply() override {
    log_->push_back(name_ + " apply");
    return valid();
  }
  void OnReset() override { log_->push_back(name_ + " reset"); }
  LONG OnWizardBack() override {
    log_->push_back(name_ + " back");
    return 0;
  }
  LONG OnWizardNext() override {
    log_->push_back(name_ + " next");
    return nextAnswer;
  }
  BOOL OnWizardFinish() override {
    log_->push_back(name_ + " finish");
    return finishAnswer;
  }

 private:
  bool valid() const {
    HWND edit = GetDlgItem(handle(), IDC_PAGE_VALUE);
    return !edit || GetWindowTextLengthW(edit) > 0;
  }
  std::string name_;
  std::vector<std::string>* log_;
};

struct Pages {
  std::vector<std::string> log;
  ComPtr<LoggingPage> one{new LoggingPage(IDD_PAGE_ONE, 301, "one", &log)};
  ComPtr<LoggingPage> two{new LoggingPage(IDD_PAGE_TWO, 302, "two", &log)};
  ComPtr<LoggingPage> three{new LoggingPage(IDD_PAGE_TWO, 303, "three", &log)};
  std::vector<ComPtr<IConsolePropertyPage>> all() const {
    return {ComPtr<IConsolePropertyPage>(one.Get()), ComPtr<IConsolePropertyPage>(two.Get()),
            ComPtr<IConsolePropertyPage>(three.Get())};
  }
  std::vector<std::string> take() { return std::exchange(log, {}); }
};

using Log = std::vector<std::string>;

TEST(CcPropertyPage, SheetRunsThePageProtocolOnTemplatePages) {
  Pages pages;
  auto* sheet = new PropertySheetDialog(QStringLiteral("Sheet"), pages.all(), nullptr);
  QPointer<PropertySheetDialog> watch(sheet);
  sheet->show();
  EXPECT_EQ(sheet->tabs()->tabText(0), QStringLiteral("First Page"));
  EXPECT_EQ(sheet->tabs()->tabText(1), QStringLiteral("Second Page"));
  EXPECT_EQ(pages.take(), (Log{"one init", "two init", "three init", "one set active"}));
  // The page's controls answer by id inside the sheet.
  HWND page = pages.one->handle();
  ASSERT_NE(page, nullptr);
  WCHAR text[16];
  GetDlgItemTextW(page, IDC_PAGE_VALUE, text, 16);
  EXPECT_EQ(std::u16string(text), u"start");
  // An invalid page keeps the focus, and OK keeps the sheet open.
  SetDlgItemTextW(page, IDC_PAGE_VALUE, u"");
  sheet->tabs()->setCurrentIndex(1);
  EXPECT_EQ(sheet->tabs()->currentIndex(), 0);
  EXPECT_EQ(pages.take(), (Log{"one kill active"}));
  SetDlgItemTextW(page, IDC_PAGE_VALUE, u"ok");
  sheet->tabs()->setCurrentIndex(1);
  EXPECT_EQ(sheet->tabs()->currentIndex(), 1);
  EXPECT_EQ(pages.take(), (Log{"one kill active", "two set active"}));
  // Apply: the page being left, then every page.
  QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
  EXPECT_EQ(pages.take(), (Log{"two kill active", "one apply", "two apply", "three apply"}));
  EXPECT_TRUE(watch.isNull() || !watch->isVisible());
}

TEST(CcPropertyPage, CancelResetsEveryPage) {
  Pages pages;
  auto* sheet = new PropertySheetDialog(QStringLiteral("Sheet"), pages.all(), nullptr);
  sheet->show();
  pages.take();
  QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(pages.take(), (Log{"one reset", "two reset", "three reset"}));
}

TEST(CcPropertyPage, WizardMovesThroughThePagesAsTheyAnswer) {
  Pages pages;
  auto* wizard = new PropertySheetDialog(QStringLiteral("Wizard"), pages.all(), nullptr, true);
  QPointer<PropertySheetDialog> watch(wizard);
  wizard->show();
  pages.take();
  ASSERT_TRUE(wizard->isWizard());
  EXPECT_EQ(wizard->okButton(), nullptr);
  EXPECT_FALSE(wizard->backButton()->isEnabled());
  EXPECT_TRUE(wizard->nextButton()->isVisible());
  EXPECT_FALSE(wizard->finishButton()->isVisible());

  // Next asks the page, then checks its values: an invalid page stays, and so does one that answers -1.
  SetDlgItemTextW(pages.one->handle(), IDC_PAGE_VALUE, u"");
  QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
  EXPECT_EQ(wizard->currentPage(), 0);
  EXPECT_EQ(pages.take(), (Log{"one next", "one kill active"}));
  SetDlgItemTextW(pages.one->handle(), IDC_PAGE_VALUE, u"ok");
  pages.one->nextAnswer = -1;
  QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
  EXPECT_EQ(wizard->currentPage(), 0);
  EXPECT_EQ(pages.take(), (Log{"one next"}));

  // A page that refuses to be shown is passed over.
  pages.one->nextAnswer = 0;
  pages.two->refuseActive = true;
  QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
  EXPECT_EQ(wizard->currentPage(), 2);
  EXPECT_EQ(pages.take(), (Log{"one next", "one kill active", "two set active", "three set active"}));
  EXPECT_TRUE(wizard->backButton()->isEnabled());
  EXPECT_FALSE(wizard->nextButton()->isVisible());
  EXPECT_TRUE(wizard->finishButton()->isVisible());

  // Back needs no valid values; it passes over the refusing page too.
  QTest::mouseClick(wizard->backButton(), Qt::LeftButton);
  EXPECT_EQ(wizard->currentPage(), 0);
  EXPECT_EQ(pages.take(), (Log{"three back", "two set active", "one set active"}));

  // Next may name the page to go to by its id.
  pages.two->refuseActive = false;
  pages.one->nextAnswer = 303;
  QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
  EXPECT_EQ(wizard->currentPage(), 2);
  EXPECT_EQ(pages.take(), (Log{"one next", "one kill active", "three set active"}));
  QTest::mouseClick(wizard->backButton(), Qt::LeftButton);
  EXPECT_EQ(wizard->currentPage(), 1);
  QTest::mouseClick(wizard->backButton(), Qt::LeftButton);
  pages.one->nextAnswer = 999;  // no page has that id: stay
  QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
  EXPECT_EQ(wizard->currentPage(), 0);
  pages.one->nextAnswer = 0;
  QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
  QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
  ASSERT_EQ(wizard->currentPage(), 2);

  // Finish: the page may refuse; then every page applies and the wizard closes.
  pages.take();
  pages.three->finishAnswer = FALSE;
  QTest::mouseClick(wizard->finishButton(), Qt::LeftButton);
  EXPECT_TRUE(wizard->isVisible());
  EXPECT_EQ(pages.take(), (Log{"three finish"}));
  pages.three->finishAnswer = TRUE;
  QTest::mouseClick(wizard->finishButton(), Qt::LeftButton);
  EXPECT_EQ(pages.take(), (Log{"three finish", "three kill active", "one apply", "two apply", "three apply"}));
  EXPECT_TRUE(watch.isNull() || !watch->isVisible());
}

// Pictures of a sheet and a wizard of template pages at 100% and 200% under the build's screens folder.
TEST(CcPropertyPage, PicturesAtTwoScales) {
  const QString folder = QStringLiteral(CV_SCREENS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (double scale : {1.0, 2.0}) {
    for (bool wizard : {false, true}) {
      std::vector<std::string> log;
      std::vector<ComPtr<IConsolePropertyPage>> pages = {
          ComPtr<IConsolePropertyPage>(new LoggingPage(IDD_PAGE_ONE, 1, "one", &log, scale)),
          ComPtr<IConsolePropertyPage>(new LoggingPage(IDD_PAGE_TWO, 2, "two", &log, scale))};
      auto* sheet = new PropertySheetDialog(wizard ? QStringLiteral("New Item") : QStringLiteral("Item Properties"),
                                            std::move(pages), nullptr, wizard);
      QFont font = sheet->font();
      font.setPixelSize(static_cast<int>(11 * scale + 0.5));
      sheet->setFont(font);
      sheet->show();
      sheet->adjustSize();
      const QString file = folder + QStringLiteral("/%1-pages@%2x.png")
                                        .arg(wizard ? QStringLiteral("wizard") : QStringLiteral("property-sheet"))
                                        .arg(static_cast<int>(scale));
      EXPECT_TRUE(sheet->grab().save(file)) << file.toStdString();
      sheet->close();
    }
  }
}

}  // namespace
