// The caller's privilege rows of an object and their name index: lookups by exact spelling through the index,
// other spellings by the case-insensitive scan, malformed rows, and copies of an index.
#include "CKSError.h"
#include "KsPrivilegeIndex.h"
#include "ObjsrvTestSupport.h"

#include <Base/Utf.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A row of three values, the third the name (VT_BSTR) or, with broken, a VT_I4.
VARIANT Row(const char16_t* name, bool broken = false) {
  VARIANT row;
  VariantInit(&row);
  row.vt = VT_ARRAY | VT_VARIANT;
  row.parray = SafeArrayCreateVector(VT_VARIANT, 0, 3);
  VARIANT* fields = nullptr;
  SafeArrayAccessData(row.parray, reinterpret_cast<void**>(&fields));
  fields[0].vt = VT_I4;
  fields[0].lVal = 1;
  fields[1].vt = VT_I4;
  fields[1].lVal = 2;
  if (broken) {
    fields[2].vt = VT_I4;
    fields[2].lVal = 3;
  } else {
    fields[2].vt = VT_BSTR;
    fields[2].bstrVal = SysAllocString(name);
  }
  SafeArrayUnaccessData(row.parray);
  return row;
}

VariantValue Rows(const std::vector<VARIANT>& rows) {
  VariantValue list;
  list.Ptr()->vt = VT_ARRAY | VT_VARIANT;
  list.Ptr()->parray = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(rows.size()));
  VARIANT* elements = nullptr;
  SafeArrayAccessData(list.Ptr()->parray, reinterpret_cast<void**>(&elements));
  for (size_t i = 0; i < rows.size(); ++i) elements[i] = rows[i];  // ownership moves into the list
  SafeArrayUnaccessData(list.Ptr()->parray);
  return list;
}

class PrivilegeIndexTest : public ::testing::Test {
 protected:
  void SetUp() override { KsTestAttach(); }
  CvTempStateRoot root_;
  CKSError error_;
};

TEST_F(PrivilegeIndexTest, NamesAreFoundByIndexOrByScan) {
  VariantValue rows = Rows({Row(u"_DOCUMENT_MOVE"), Row(u"_CAN_VIEW"), Row(u"Readers")});
  KsPrivilegeIndex index;
  ASSERT_EQ(KsPrivilegeIndex::Build(rows.Get(), &index), S_OK);
  EXPECT_EQ(index.Size(), 3u);
  EXPECT_EQ(index.BucketCount(), KsPrivilegeIndex::kDefaultBuckets);
  struct Case {
    const char16_t* name;
    bool withIndex;
    HRESULT expected;
  };
  const Case cases[] = {
      {u"_CAN_VIEW", true, S_OK},  {u"_can_view", true, S_OK},   {u"READERS", false, S_OK},
      {u"Readers", false, S_OK},   {u"_CAN_EDIT", true, S_FALSE}, {u"_CAN_VIEWS", false, S_FALSE},
      {u"", true, S_FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    EXPECT_EQ(KsIsPrivilegeInList(error_, c.withIndex ? &index : nullptr, rows.Get(), c.name), c.expected);
  }
  EXPECT_EQ(index.Find(KsPrivilegeIndex::Hash(u"Readers", 7)), 2);
  EXPECT_EQ(index.Find(KsPrivilegeIndex::Hash(u"readers", 7)), -1);
}

// Names that differ only in the case of letters beyond ASCII are one name, whatever the process locale; the
// ordinal rule folds letter by letter, so "ß" is not "SS".
TEST_F(PrivilegeIndexTest, NonAsciiNamesAreOneNameWhateverTheLocale) {
  VariantValue rows = Rows({Row(u"MÜLLER"), Row(u"Ärzte"), Row(u"Straße")});
  struct Case {
    const char16_t* name;
    HRESULT expected;
  } cases[] = {{u"Müller", S_OK}, {u"müller", S_OK}, {u"ÄRZTE", S_OK}, {u"STRASSE", S_FALSE}, {u"Muller", S_FALSE}};
  for (const char* locale : kKsTestLocales) {
    KsTestLocale scoped(locale);
    if (!scoped.Applied()) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(locale) + " " + WideToUtf8(c.name));
      EXPECT_EQ(KsIsPrivilegeInList(error_, nullptr, rows.Get(), c.name), c.expected);
    }
  }
}

TEST_F(PrivilegeIndexTest, EmptyAndMalformedLists) {
  VariantValue empty;
  EXPECT_EQ(KsIsPrivilegeInList(error_, nullptr, empty.Get(), u"x"), S_FALSE);
  VariantValue none = Rows({});
  EXPECT_EQ(KsIsPrivilegeInList(error_, nullptr, none.Get(), u"x"), S_FALSE);
  VariantValue broken = Rows({Row(u"a"), Row(nullptr, true)});
  EXPECT_EQ(KsIsPrivilegeInList(error_, nullptr, broken.Get(), u"a"), S_OK);  // found before the broken row
  EXPECT_EQ(KsIsPrivilegeInList(error_, nullptr, broken.Get(), u"b"), E_UNEXPECTED);
  KsPrivilegeIndex index;
  EXPECT_EQ(KsPrivilegeIndex::Build(broken.Get(), &index), E_UNEXPECTED);
  VariantValue notRows(LONG{4});
  EXPECT_EQ(KsIsPrivilegeInList(error_, nullptr, notRows.Get(), u"a"), E_UNEXPECTED);
}

TEST_F(PrivilegeIndexTest, HashesAndCopies) {
  EXPECT_EQ(KsPrivilegeIndex::Hash(u"", 0), 0u);
  EXPECT_EQ(KsPrivilegeIndex::Hash(u"AB", 2), uint64_t{'A'} * 101 + 'B');
  // Many entries grow the table beyond its upper load limit, and every entry stays found.
  KsPrivilegeIndex big;
  for (LONG i = 0; i < 2000; ++i) big.Insert(static_cast<uint64_t>(i) * 7919, i);
  EXPECT_GT(big.BucketCount(), KsPrivilegeIndex::kDefaultBuckets);
  EXPECT_LE(static_cast<double>(big.Size()), KsPrivilegeIndex::kUpperLoad * big.BucketCount());
  for (LONG i = 0; i < 2000; i += 97) EXPECT_EQ(big.Find(static_cast<uint64_t>(i) * 7919), i);

  std::unique_ptr<KsPrivilegeIndex> copy;
  ASSERT_EQ(KsCopyPrivilegeIndex(&copy, &big), S_OK);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Size(), big.Size());
  EXPECT_EQ(copy->Find(1999u * 7919), 1999);
  ASSERT_EQ(KsCopyPrivilegeIndex(&copy, nullptr), S_OK);  // no source: emptied
  EXPECT_EQ(copy->Size(), 0u);
}

}  // namespace
