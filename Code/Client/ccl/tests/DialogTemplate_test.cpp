// The dialog templates the resource compiler puts into the test program, read back.
#include <Ccl/DialogMessages.h>
#include <Ccl/DialogTemplate.h>

#include "data/TestDialogIds.h"

#include <Resources/Resources.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

DialogTemplate Load(WORD id) {
  std::optional<DialogTemplate> found = DialogTemplate::Load(nullptr, id);
  if (!found) throw std::runtime_error("test dialog missing");
  return *found;
}

TEST(DialogTemplate, ReadsTheCompiledTemplateOfEveryControlKind) {
  DialogTemplate dialog = Load(IDD_EVERY_CONTROL);
  EXPECT_EQ(dialog.caption, u"Every Control");
  EXPECT_EQ(dialog.cx, 320);
  EXPECT_EQ(dialog.cy, 210);
  EXPECT_EQ(dialog.fontSize, 8);
  EXPECT_EQ(dialog.fontFace, u"MS Shell Dlg");
  ASSERT_EQ(dialog.items.size(), 27u);
  struct Expected {
    size_t index;
    int id;
    std::u16string cls;
    DWORD style;
    short x, y, cx, cy;
  };
  // Default styles of the statements (WS_CHILD | WS_VISIBLE plus their own), with NOT clearing a bit.
  const Expected table[] = {
      {0, IDC_NAME_LABEL, u"Static", 0x50020000, 7, 9, 40, 8},
      {1, IDC_NAME, u"Edit", 0x50810080, 50, 7, 110, 14},
      {2, -1, u"Static", 0x50020000, 7, 27, 40, 8},
      {5, IDC_CHECK, u"Button", 0x50010002, 7, 78, 70, 10},
      {8, IDC_RADIO_A, u"Button", 0x50030009, 14, 104, 60, 10},
      {9, IDC_RADIO_B, u"Button", 0x50000009, 14, 116, 60, 10},
      {11, IDC_MANUAL_RADIO, u"Button", 0x50020004, 80, 104, 60, 10},
      {12, IDC_LIST, u"ListBox", 0x50A10003, 170, 7, 70, 60},
      {13, IDC_DROPLIST, u"ComboBox", 0x50210003, 170, 72, 70, 80},
      {15, IDC_SCROLL, u"ScrollBar", 0x50000000, 170, 108, 70, 10},
      {16, IDC_ICON, u"Static", 0x50000003, 250, 7, 21, 20},
      {17, IDC_RIGHT, u"Static", 0x50020002, 250, 35, 60, 8},
      {20, IDC_HIDDEN, u"Button", 0x40010000, 250, 78, 60, 14},
      {21, IDC_DISABLED, u"Button", 0x58010000, 250, 96, 60, 14},
      {22, IDC_LISTVIEW, u"SysListView32", 0x50810005, 7, 148, 153, 32},
      {25, IDOK, u"Button", 0x50010001, 204, 189, 50, 14},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(e.index);
    const DialogItemTemplate& item = dialog.items[e.index];
    EXPECT_EQ(item.id, e.id);
    EXPECT_EQ(item.className, e.cls);
    EXPECT_EQ(item.style, e.style);
    EXPECT_EQ(item.x, e.x);
    EXPECT_EQ(item.y, e.y);
    EXPECT_EQ(item.cx, e.cx);
    EXPECT_EQ(item.cy, e.cy);
  }
  EXPECT_EQ(dialog.items[0].text, u"&Name:");
  // A DIALOG (not DIALOGEX) statement is stored in the same extended form.
  DialogTemplate page = Load(IDD_PAGE_TWO);
  EXPECT_EQ(page.caption, u"Second Page");
  ASSERT_EQ(page.items.size(), 1u);
  EXPECT_EQ(page.items[0].style, 0x50010003u);
}

TEST(DialogTemplate, RefusesTruncatedAndForeignBytes) {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(IDD_EVERY_CONTROL), MAKEINTRESOURCEW(5));
  ASSERT_NE(found, nullptr);
  const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, found)));
  const DWORD size = SizeofResource(nullptr, found);
  for (DWORD cut : {DWORD{0}, DWORD{10}, DWORD{40}, size / 2, size - 1}) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(DialogTemplate::Parse(bytes, cut).has_value());
  }
  const unsigned char foreign[] = {1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(DialogTemplate::Parse(foreign, sizeof foreign).has_value());
  EXPECT_TRUE(DialogTemplate::Parse(bytes, size).has_value());
  EXPECT_FALSE(DialogTemplate::Load(nullptr, 4321).has_value());
}

}  // namespace
