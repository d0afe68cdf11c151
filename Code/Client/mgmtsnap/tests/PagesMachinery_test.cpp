// What every node page shares: a closed sheet gives every page's references back once and frees the notify handle
// once (by its owner), and the window utilities of pages and wizards.
#include "SnapinFixture.h"

#include "CKSToolsRootNode.h"
#include "KsPropertyPage.h"
#include "PageCreators.h"
#include "PageUtilities.h"
#include "SelectComputerPage.h"

#include <Console/PropertySheetDialog.h>

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<LONG_PTR>& FreedHandles() {
  static std::vector<LONG_PTR> freed;
  return freed;
}

HRESULT RecordFree(LONG_PTR handle) {
  FreedHandles().push_back(handle);
  return S_OK;
}

ULONG References(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

class PagesMachineryTest : public SnapinTest {
 protected:
  void SetUp() override {
    SnapinTest::SetUp();
    FreedHandles().clear();
    KsPropertyPage::SetHandleRelease(&RecordFree);
  }
  void TearDown() override {
    KsPropertyPage::SetHandleRelease(nullptr);
    KsSetComputerPicker(nullptr);
    SnapinTest::TearDown();
  }
};

TEST_F(PagesMachineryTest, CancellingASheetReleasesEveryPageOnceAndFreesTheHandleOnce) {
  CKSToolsRootNode root;
  ComPtr<IDataObject> data;
  ASSERT_EQ(S_OK, root.GetDataObject(&data, CCT_SCOPE));
  const ULONG before = References(data.Get());
  constexpr LONG_PTR kHandle = 0x5151;
  std::vector<ComPtr<IConsolePropertyPage>> pages;
  // The first page owns the handle; the others only use it.
  for (bool owns : {true, false, false}) {
    PageHandle page = KsCreateServicePage(nullptr, nullptr, data.Get(), kHandle, owns);
    ASSERT_TRUE(page);
    pages.push_back(page);
  }
  EXPECT_EQ(before + 3, References(data.Get()));
  auto* sheet = new PropertySheetDialog(QStringLiteral("Pages"), std::move(pages), nullptr);
  sheet->cancelButton()->click();
  delete sheet;
  EXPECT_EQ(before, References(data.Get()));
  EXPECT_EQ(std::vector<LONG_PTR>{kHandle}, FreedHandles());
}

TEST_F(PagesMachineryTest, APageThatCannotBeMadeFreesTheHandleItWasToOwn) {
  EXPECT_FALSE(KsCreateRootPage(nullptr, 0x77, false, false, true));
  EXPECT_EQ(std::vector<LONG_PTR>{0x77}, FreedHandles());
}

TEST(PageUtilitiesTest, TheExtensionDotIsTheLastDotThatNoBlankOrBackslashFollows) {
  struct Case {
    const char16_t* name;
    int dot;  // -1: none
  } cases[] = {
      {u"report.draft.doc", 12}, {u"readme", -1},       {u"C:\\data.old\\readme", -1},
      {u"file. doc", -1},        {u"C:\\a.b\\x.txt", 8}, {u"", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    const char16_t* dot = KsFindExtensionDot(c.name);
    EXPECT_EQ(c.dot, dot ? static_cast<int>(dot - c.name) : -1);
  }
  EXPECT_EQ(nullptr, KsFindExtensionDot(nullptr));
}

class PageDialogTest : public PagesMachineryTest {
 protected:
  void SetUp() override {
    PagesMachineryTest::SetUp();
    std::optional<DialogTemplate> found = KsPropertyPage::LoadTemplate(SelectComputerPage::kSheetTemplateId);
    ASSERT_TRUE(found);
    found->style = (found->style & ~0x40000000u) | 0x80000000u;
    dialog_ = std::make_unique<CcDialog>(*found);
  }
  void TearDown() override {
    dialog_.reset();
    PagesMachineryTest::TearDown();
  }
  std::unique_ptr<CcDialog> dialog_;
};

std::u16string& PickerStart() {
  static std::u16string start;
  return start;
}

TEST_F(PageDialogTest, TheComputerBrowserStartsFromTheEditBeforeTheButtonWithoutBackslashes) {
  struct Case {
    BOOL (*picker)(HWND, LPWSTR, LPCWSTR);
    int result;
    const char16_t* edit;
  } cases[] = {
      {[](HWND, LPWSTR name, LPCWSTR) -> BOOL {
         PickerStart() = name;
         std::char_traits<char16_t>::copy(name, u"SRV02", 6);
         return TRUE;
       },
       1, u"SRV02"},
      {[](HWND, LPWSTR name, LPCWSTR) -> BOOL {
         PickerStart() = name;
         return FALSE;
       },
       0, u"\\\\SRV01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    KsSetComputerPicker(c.picker);
    SetDlgItemTextW(dialog_->handle(), 820, u"\\\\SRV01");
    PickerStart().clear();
    EXPECT_EQ(c.result, KsBrowseComputerIntoEdit(dialog_->handle(), 821));
    EXPECT_EQ(u"SRV01", PickerStart());
    char16_t text[64] = {};
    GetDlgItemTextW(dialog_->handle(), 820, text, 64);
    EXPECT_EQ(std::u16string(c.edit), text);
  }
}

// The dialog is not shown: a control keeps the visibility it was given for when it is.
TEST_F(PageDialogTest, ShowingAWindowInTheStateItHasDoesNothing) {
  HWND button = GetDlgItem(dialog_->handle(), 821);
  QWidget* widget = CcDialog::WidgetOf(button);
  ASSERT_FALSE(widget->isHidden());
  EXPECT_EQ(0, KsShowWindow(button, TRUE));
  EXPECT_NE(0, KsShowWindow(button, FALSE));
  EXPECT_TRUE(widget->isHidden());
  EXPECT_EQ(0, KsShowWindow(button, FALSE));
  EXPECT_NE(0, KsShowWindow(button, TRUE));
  EXPECT_FALSE(widget->isHidden());
}

}  // namespace
