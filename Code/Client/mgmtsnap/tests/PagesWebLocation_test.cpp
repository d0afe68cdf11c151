// The Web Location page writes its published location, read back through the tools library; opening it writes
// nothing.
#include "SnapinFixture.h"
#include "PageTest.h"

#include "PageCreators.h"
#include "SnapinMessageBox.h"
#include "StartPageList.h"
#include "VaultAddressDialogShown.h"

#include <KsTools/KsToolsWebClient.h>

#include <Ccl/CcDialog.h>
#include <Ccl/CcPropertyPage.h>
#include <Ccl/DialogApi.h>

#include <Com/BStr.h>

#include <QWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

enum : int { kName = 720, kBrowse = 755, kScope = 1092 };

class WebLocationPageTest : public PageTest<SnapinTest> {
 protected:
  CcPropertyPage* Open(const char16_t* key) {
    return Show(KsCreateWebLocationPage(nullptr, key, nullptr, 0, false));
  }
  std::u16string Stored(int which) {
    BStr vault, name, start, scope;
    EXPECT_EQ(S_OK, KsGetPublishedLocation(nullptr, u"Projects", &vault, &name, &start, &scope));
    return std::u16string((which == kName ? name : scope).View());
  }
};

TEST_F(WebLocationPageTest, ApplyWritesNameAndTrimmedScopeAndAnEmptyNameIsRefused) {
  ASSERT_EQ(S_OK, KsAddPublishedLocation(nullptr, u"Projects", u"", u"Projects", nullptr));
  CcPropertyPage* page = Open(u"Projects");
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->IsModified());
  SetDlgItemTextW(page->handle(), kName, u"Engineering Projects");
  SetDlgItemTextW(page->handle(), kScope, u"  /Engineering  ");
  ASSERT_EQ(S_OK, page_->Apply()) << (shown_.empty() ? "" : shown_[0]);
  EXPECT_EQ(u"Engineering Projects", Stored(kName));
  EXPECT_EQ(u"/Engineering", Stored(kScope));

  SetDlgItemTextW(page->handle(), kName, u"  ");
  EXPECT_EQ(S_FALSE, page_->Apply());
  ASSERT_EQ(1u, shown_.size());
  EXPECT_EQ(u"Engineering Projects", Stored(kName));
}

// Browse starts the vault address dialog from the location's vault; cancelled, the location stays as it was.
TEST_F(WebLocationPageTest, BrowseStartsFromTheLocationsVault) {
  ASSERT_EQ(S_OK, KsAddPublishedLocation(nullptr, u"Projects", u"M-SRV1,D-Projects,S-Plans", u"Projects", nullptr));
  CcPropertyPage* page = Open(u"Projects");
  ASSERT_TRUE(page);
  const VaultAddressDialogShown shown =
      VaultAddressDialogShown::WhenOpening([page] { page->dialog()->sendCommand(kBrowse, BN_CLICKED, nullptr); });
  ASSERT_TRUE(shown.shown);
  EXPECT_EQ(u"SRV1", shown.computer);
  EXPECT_EQ(u"Projects", shown.dataStore);
  EXPECT_EQ(u"Plans", shown.vault);
  EXPECT_FALSE(page->IsModified());
  BStr vault, name, start, scope;
  ASSERT_EQ(S_OK, KsGetPublishedLocation(nullptr, u"Projects", &vault, &name, &start, &scope));
  EXPECT_EQ(u"M-SRV1,D-Projects,S-Plans", std::u16string(vault.View()));
}

}  // namespace

namespace {

// A row of the queries' table view with the given elements (empty VARIANTs elsewhere).
VARIANT Row(std::vector<std::pair<LONG, VARIANT>> values, LONG size = 11) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(size));
  for (auto& [index, value] : values) {
    LONG at = index;
    SafeArrayPutElement(array, &at, &value);
    VariantClear(&value);
  }
  VARIANT row;
  VariantInit(&row);
  row.vt = VT_ARRAY | VT_VARIANT;
  row.parray = array;
  return row;
}

VARIANT Text(const char16_t* text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(text);
  return value;
}

VARIANT Flag(bool on) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BOOL;
  value.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
  return value;
}

TEST(StartPageListTest, OnlyAdmittedRowsWithATextBecomeStartPages) {
  std::vector<VARIANT> rows = {
      Row({{0, Text(u"{A}")}, {3, Text(u"Drawings")}, {9, Flag(true)}, {10, Text(u"Released drawings")}}),
      Row({{0, Text(u"{B}")}, {3, Text(u"Parts")}, {9, Flag(true)}, {10, Text(u"")}}),
      Row({{0, Text(u"{C}")}, {3, Text(u"Hidden")}, {9, Flag(false)}, {10, Text(u"Not offered")}}),
      Row({{0, Text(u"{D}")}, {9, Flag(true)}}),
      Row({{3, Text(u"No identifier")}, {9, Flag(true)}}),
      Row({{0, Text(u"{E}")}, {3, Text(u"Short row")}}, 4),
  };
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(rows.size()));
  for (LONG i = 0; i < static_cast<LONG>(rows.size()); ++i) SafeArrayPutElement(array, &i, &rows[i]);
  VARIANT all;
  VariantInit(&all);
  all.vt = VT_ARRAY | VT_VARIANT;
  all.parray = array;
  const std::vector<StartPageList::Entry> entries = StartPageList::FromRows(all);
  ASSERT_EQ(3u, entries.size());
  const std::pair<const char16_t*, const char16_t*> expected[] = {
      {u"{A}", u"Released drawings"}, {u"{B}", u"Parts"}, {u"", u"No identifier"}};
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(expected[i].first, entries[i].id);
    EXPECT_EQ(expected[i].second, entries[i].text);
  }
  EXPECT_EQ(1, StartPageList::Find(entries, u"{b}"));
  EXPECT_EQ(-1, StartPageList::Find(entries, u"{C}"));
  VariantClear(&all);
  for (VARIANT& row : rows) VariantClear(&row);
  // Anything but an array of rows gives none.
  VARIANT empty;
  VariantInit(&empty);
  EXPECT_TRUE(StartPageList::FromRows(empty).empty());
}

}  // namespace
