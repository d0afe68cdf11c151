#include <Ksl/CKSItem.h>
#include <Ksl/CKSItemArray.h>

#include <Ccl/_com_error.h>
#include <Com/BStr.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using KSL::CKSItem;
using KSL::CKSItemArray;

TEST(CKSItem, InitialValues) {
  CKSItem item(u"alice", 7);
  EXPECT_EQ(BStrText(item.m_name), u"alice");
  EXPECT_EQ(item.m_value, 7);
  EXPECT_EQ(item.m_secondName, nullptr);
  EXPECT_EQ(item.m_firstIndex, -1);
  EXPECT_EQ(item.m_secondIndex, -1);
  EXPECT_EQ(item.m_thirdIndex, -1);
  EXPECT_EQ(item.m_listPosition, -1);
  EXPECT_EQ(item.m_data.vt, VT_EMPTY);
  EXPECT_TRUE(item.m_textList.empty());
  CKSItem blank;
  EXPECT_EQ(blank.m_name, nullptr);
  EXPECT_EQ(blank.m_value, 0);
}

TEST(CKSItem, CopiesAreDeepAndComplete) {
  CKSItem item(u"name", 3);
  item.m_secondName = SysAllocString(u"second");
  item.m_fourthName = SysAllocStringLen(u"a\0b", 3);
  item.m_text = u"text";
  item.m_data.vt = VT_BSTR;
  item.m_data.bstrVal = SysAllocString(u"data");
  item.m_textList = {CString(u"x"), CString(u"y")};
  item.m_wideNumber = 1LL << 40;
  item.m_secondWord = 99;
  item.m_listPosition = 12;
  CKSItem copy(item);
  EXPECT_NE(copy.m_name, item.m_name);
  EXPECT_EQ(BStrText(copy.m_name), u"name");
  EXPECT_EQ(BStrText(copy.m_secondName), u"second");
  EXPECT_EQ(BStrText(copy.m_fourthName), std::u16string(u"a\0b", 3));
  EXPECT_EQ(copy.m_thirdName, nullptr);
  EXPECT_NE(copy.m_data.bstrVal, item.m_data.bstrVal);
  EXPECT_EQ(BStrText(copy.m_data.bstrVal), u"data");
  EXPECT_EQ(copy.m_textList.size(), 2u);
  EXPECT_EQ(copy.m_wideNumber, 1LL << 40);
  EXPECT_EQ(copy.m_secondWord, 99u);
  EXPECT_EQ(copy.m_listPosition, 12);
  EXPECT_EQ(copy.m_value, 3);

  CKSItem target(u"old");
  target.m_textList = {CString(u"gone")};
  target.Assign(item);
  EXPECT_EQ(target.m_textList.size(), 2u);
  target.Assign(target);
  EXPECT_EQ(BStrText(target.m_name), u"name");
}

TEST(CKSItem, CompareSelectsOneField) {
  CKSItem item(u"Alpha");
  item.m_secondName = SysAllocString(u"beta");
  item.m_text = u"Vault10";
  struct Case {
    const char16_t* text;
    DWORD flags;
    int sign;  // of the result; 2: KS_ITEM_NO_FIELD
  } cases[] = {
      {u"Alpha", KSL::KS_ITEM_NAME, 0},
      {u"alpha", KSL::KS_ITEM_NAME, -1},
      {u"alpha", KSL::KS_ITEM_NAME | KSL::KS_ITEM_IGNORE_CASE, 0},
      {u"beta", KSL::KS_ITEM_NAME | KSL::KS_ITEM_SECOND_NAME, -1},  // the name, not the second name
      {u"beta", KSL::KS_ITEM_SECOND_NAME, 0},
      {u"Vault9", KSL::KS_ITEM_TEXT, -1},
      {u"Vault9", KSL::KS_ITEM_TEXT | KSL::KS_ITEM_LOGICAL, 1},
      {u"vault10", KSL::KS_ITEM_TEXT | KSL::KS_ITEM_LOGICAL, 0},
      {u"anything", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    int result = item.Compare(c.text, c.flags);
    if (c.sign == 2) {
      EXPECT_EQ(result, KSL::KS_ITEM_NO_FIELD);
    } else {
      EXPECT_EQ((result > 0) - (result < 0), c.sign);
    }
  }
  CKSItem unnamed;
  EXPECT_LT(unnamed.Compare(u"", KSL::KS_ITEM_NAME), 0);
}

TEST(CKSItemArray, FindDeleteAllAndBounds) {
  auto* array = new CKSItemArray(2);
  EXPECT_EQ(array->GetSize(), 2);
  EXPECT_EQ(array->GetAt(1)->m_name, nullptr);
  array->GetAt(0)->m_name = SysAllocString(u"first");
  array->GetAt(0)->m_text = u"shown";
  array->GetAt(1)->m_name = SysAllocString(u"second");
  array->Add(nullptr);
  int position = 7;
  EXPECT_EQ(CKSItemArray::Find(array, u"second", KSL::KS_ITEM_NAME, &position), array->GetAt(1));
  EXPECT_EQ(position, 1);
  EXPECT_EQ(CKSItemArray::Find(array, u"second", 0, &position), nullptr);
  EXPECT_EQ(position, -1);
  // Flags 0x3 compare the name only.
  EXPECT_EQ(CKSItemArray::Find(array, u"first", 0x3, &position), array->GetAt(0));
  EXPECT_EQ(CKSItemArray::Find(array, u"shown", 0x3, &position), nullptr);
  EXPECT_EQ(CKSItemArray::Find(array, u"shown", KSL::KS_ITEM_TEXT, &position), array->GetAt(0));
  EXPECT_THROW(array->GetAt(3), _com_error);
  EXPECT_THROW((*array)[-1], _com_error);
  CKSItemArray::DeleteAll(array, false);
  EXPECT_EQ(array->GetSize(), 0);
  CKSItemArray::DeleteAll(array, true);
  CKSItemArray::DeleteAll(nullptr, true);
}

TEST(CKSItemArray, DestroyingTheArrayLeavesTheItems) {
  auto item = std::make_unique<CKSItem>(u"kept");
  {
    CKSItemArray array;
    array.Add(item.get());
  }
  EXPECT_EQ(BStrText(item->m_name), u"kept");
}

}  // namespace
