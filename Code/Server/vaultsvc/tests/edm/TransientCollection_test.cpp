// The in-memory table-view collection of the transient search objects: positions of added entries (before,
// after, both, texts that name nothing, negative positions), keys by position, by name and by ID text, removal, the
// read-only face, and its enumerator (Next, Skip, Reset, Clone) over transient filters made in a real section.
#include "transient/CKSNonPersistTableViewCollection.h"
#include "transient/CNonPersistPropFilter.h"
#include "EdmModelTest.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <vaultsvc/KsTransient.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using edm::CKSNonPersistTableViewCollection;
using Names = std::vector<std::u16string>;

class TransientCollectionTest : public EdmModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmModelTest::SetUp());
    ASSERT_EQ(S_OK, CKSNonPersistTableViewCollection::CreateInstance(error_, nullptr, &collection_));
  }
  void TearDown() override {
    collection_.Reset();
    EdmModelTest::TearDown();
  }
  // A transient filter named name, as an item VARIANT.
  VariantValue Item(const char16_t* name) {
    ComPtr<IUnknown> filter;
    EXPECT_EQ(S_OK, edm::CNonPersistPropFilter::CreateInstanceDirect(error_, section_.Get(), nullptr, name, &filter));
    VariantValue item;
    item.Ptr()->vt = VT_UNKNOWN;
    item.Ptr()->punkVal = filter.Detach();
    return item;
  }
  static VariantValue Missing() {
    VariantValue missing;
    missing.Ptr()->vt = VT_ERROR;
    missing.Ptr()->scode = DISP_E_PARAMNOTFOUND;
    return missing;
  }
  HRESULT Add(const char16_t* name, const VariantValue& before = Missing(), const VariantValue& after = Missing()) {
    return collection_->Add(Item(name).Get(), Missing().Get(), before.Get(), after.Get());
  }
  static std::u16string NameOf(const VARIANT& item) {
    if (item.vt != VT_DISPATCH || !item.pdispVal) return u"<no object>";
    ComPtr<IKSNonPersist> transient = As<IKSNonPersist>(item.pdispVal, IID_IKSNonPersist);
    BStr name;
    if (!transient || FAILED(transient->get_DisplayName(&name))) return u"<no name>";
    return std::u16string(name.View());
  }
  Names Entries() {
    LONG count = 0;
    EXPECT_EQ(S_OK, collection_->get_Count(&count));
    Names names;
    for (LONG i = 0; i < count; ++i) {
      VariantValue item;
      EXPECT_EQ(S_OK, collection_->Item(VariantValue(i).Get(), item.Ptr()));
      names.push_back(NameOf(item.Get()));
    }
    return names;
  }

  CKSError error_;
  ComPtr<IKSTableViewCollection> collection_;
};

TEST_F(TransientCollectionTest, AnEmptyCollectionHasNoItemAndRemovesNothing) {
  LONG count = -1;
  ASSERT_EQ(S_OK, collection_->get_Count(&count));
  EXPECT_EQ(0, count);
  VariantValue item;
  EXPECT_EQ(E_INVALIDARG, collection_->Item(VariantValue(LONG(0)).Get(), item.Ptr()));
  EXPECT_EQ(S_OK, collection_->Remove(VariantValue(LONG(0)).Get()));
  EXPECT_EQ(E_POINTER, collection_->get_Count(nullptr));
  EXPECT_EQ(E_POINTER, collection_->Item(VariantValue(LONG(0)).Get(), nullptr));
}

TEST_F(TransientCollectionTest, AddedItemsTakeThePositionTheArgumentsName) {
  const VariantValue none = Missing();
  struct Case {
    const char* what;
    VariantValue before, after;
    HRESULT hr;
    Names entries;
  } cases[] = {
      {"no position appends", none, none, S_OK, {u"A", u"B", u"C", u"N"}},
      {"before 0 goes first", VariantValue(LONG(0)), none, S_OK, {u"N", u"A", u"B", u"C"}},
      {"after 0 goes second", none, VariantValue(LONG(0)), S_OK, {u"A", u"N", u"B", u"C"}},
      {"before and after the same entry: after it", VariantValue(LONG(1)), VariantValue(LONG(1)), S_OK,
       {u"A", u"B", u"N", u"C"}},
      {"before and after different entries", VariantValue(LONG(0)), VariantValue(LONG(1)), E_INVALIDARG,
       {u"A", u"B", u"C"}},
      {"before a name no entry has appends", VariantValue(u"Nobody"), none, S_OK, {u"A", u"B", u"C", u"N"}},
      {"before an entry's name", VariantValue(u"C"), none, S_OK, {u"A", u"B", u"N", u"C"}},
      {"after a position past the end appends", none, VariantValue(LONG(7)), S_OK, {u"A", u"B", u"C", u"N"}},
      {"before a position given as a double", VariantValue(1.0), none, S_OK, {u"A", u"N", u"B", u"C"}},
      {"a negative position", VariantValue(LONG(-1)), none, E_INVALIDARG, {u"A", u"B", u"C"}},
      {"an empty before counts as missing", VariantValue(), none, S_OK, {u"A", u"B", u"C", u"N"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    collection_.Reset();
    ASSERT_EQ(S_OK, CKSNonPersistTableViewCollection::CreateInstance(error_, nullptr, &collection_));
    for (const char16_t* name : {u"A", u"B", u"C"}) ASSERT_EQ(S_OK, Add(name));
    EXPECT_EQ(c.hr, Add(u"N", c.before, c.after));
    EXPECT_EQ(c.entries, Entries());
  }
}

TEST_F(TransientCollectionTest, OnlyObjectsAreAddedAndTheSameObjectMayComeTwice) {
  EXPECT_EQ(E_INVALIDARG, collection_->Add(VariantValue(u"text").Get(), Missing().Get(), Missing().Get(),
                                           Missing().Get()));
  VariantValue item = Item(u"Twice");
  ASSERT_EQ(S_OK, collection_->Add(item.Get(), Missing().Get(), Missing().Get(), Missing().Get()));
  VARIANT byReference;
  VariantInit(&byReference);
  byReference.vt = VT_BYREF | VT_UNKNOWN;
  byReference.ppunkVal = &item.Ptr()->punkVal;
  ASSERT_EQ(S_OK, collection_->Add(byReference, Missing().Get(), Missing().Get(), Missing().Get()));
  EXPECT_EQ((Names{u"Twice", u"Twice"}), Entries());
}

TEST_F(TransientCollectionTest, KeysNamePositionsNamesAndIdTexts) {
  for (const char16_t* name : {u"Alpha", u"Beta", u"Gamma"}) ASSERT_EQ(S_OK, Add(name));
  VariantValue beta;
  ASSERT_EQ(S_OK, collection_->Item(VariantValue(LONG(1)).Get(), beta.Ptr()));
  BStr id;
  ASSERT_EQ(S_OK, As<IKSNonPersist>(beta.Get().pdispVal, IID_IKSNonPersist)->get_ID(&id));
  ASSERT_EQ(38u, id.View().size());

  LONG position = -1;
  EXPECT_EQ(S_OK, collection_->IndexOf(VariantValue(u"Gamma").Get(), &position));
  EXPECT_EQ(2, position);
  EXPECT_EQ(S_OK, collection_->IndexOf(VariantValue(id.Get()).Get(), &position));
  EXPECT_EQ(1, position);
  // A text is always a name, never a position; a number of another type is converted.
  EXPECT_EQ(KSOM_E_KEYNOTFOUND, collection_->IndexOf(VariantValue(u"2").Get(), &position));
  EXPECT_EQ(S_OK, collection_->IndexOf(VariantValue(2.0).Get(), &position));
  EXPECT_EQ(2, position);
  // Names compare exactly.
  VariantValue item;
  EXPECT_EQ(KSOM_E_KEYNOTFOUND, collection_->Item(VariantValue(u"GAMMA").Get(), item.Ptr()));
  EXPECT_EQ(S_OK, collection_->Item(VariantValue(u"Gamma").Get(), item.Ptr()));
  EXPECT_EQ(u"Gamma", NameOf(item.Get()));
  EXPECT_EQ(E_INVALIDARG, collection_->IndexOf(VariantValue().Get(), &position));
  EXPECT_EQ(E_INVALIDARG, collection_->Item(VariantValue(LONG(-1)).Get(), item.Ptr()));

  EXPECT_EQ(KSOM_E_KEYNOTFOUND, collection_->Remove(VariantValue(u"Nobody").Get()));
  EXPECT_EQ(S_OK, collection_->Remove(VariantValue(LONG(9)).Get()));
  EXPECT_EQ(S_OK, collection_->Remove(VariantValue(u"Alpha").Get()));
  EXPECT_EQ((Names{u"Beta", u"Gamma"}), Entries());
}

TEST_F(TransientCollectionTest, TheReadOnlyFaceListsTheSameEntriesAndCarriesNoData) {
  ASSERT_EQ(S_OK, Add(u"Only"));
  ComPtr<IKSTableViewROCollection> readOnly = As<IKSTableViewROCollection>(collection_.Get(),
                                                                          IID_IKSTableViewROCollection);
  ASSERT_TRUE(readOnly);
  LONG count = 0;
  EXPECT_EQ(S_OK, readOnly->get_Count(&count));
  EXPECT_EQ(1, count);
  VariantValue data;
  EXPECT_EQ(E_NOTIMPL, readOnly->GetItemData(VariantValue(LONG(0)).Get(), data.Ptr()));
  EXPECT_EQ(E_NOTIMPL, collection_->SetItemData(VariantValue(LONG(0)).Get(), VariantValue(LONG(1)).Get()));
  EXPECT_EQ(E_NOTIMPL, collection_->Move(VariantValue(LONG(0)).Get(), 1));
}

TEST_F(TransientCollectionTest, TheEnumeratorWalksFromItsPosition) {
  for (const char16_t* name : {u"A", u"B", u"C"}) ASSERT_EQ(S_OK, Add(name));
  ComPtr<IUnknown> made;
  ASSERT_EQ(S_OK, collection_->get__NewEnum(&made));
  ComPtr<IEnumVARIANT> walk = As<IEnumVARIANT>(made.Get(), IID_IEnumVARIANT);
  ASSERT_TRUE(walk);
  VARIANT items[2];
  ULONG fetched = 0;
  ASSERT_EQ(S_OK, walk->Next(2, items, &fetched));
  EXPECT_EQ(2u, fetched);
  EXPECT_EQ(u"A", NameOf(items[0]));
  EXPECT_EQ(u"B", NameOf(items[1]));
  for (VARIANT& v : items) VariantClear(&v);

  ComPtr<IEnumVARIANT> copy;
  ASSERT_EQ(S_OK, walk->Clone(&copy));
  EXPECT_EQ(S_FALSE, walk->Next(2, items, &fetched));
  EXPECT_EQ(1u, fetched);
  EXPECT_EQ(u"C", NameOf(items[0]));
  VariantClear(&items[0]);
  // The copy goes on from where the original was when it was made.
  ASSERT_EQ(S_OK, copy->Next(1, items, &fetched));
  EXPECT_EQ(u"C", NameOf(items[0]));
  VariantClear(&items[0]);

  ASSERT_EQ(S_OK, walk->Reset());
  EXPECT_EQ(S_FALSE, walk->Skip(5));
  EXPECT_EQ(S_FALSE, walk->Next(1, items, &fetched));
  EXPECT_EQ(0u, fetched);
  ASSERT_EQ(S_OK, walk->Reset());
  // An entry added after the enumerator was made is seen.
  ASSERT_EQ(S_OK, Add(u"D"));
  EXPECT_EQ(S_OK, walk->Skip(3));
  ASSERT_EQ(S_OK, walk->Next(1, items, &fetched));
  EXPECT_EQ(u"D", NameOf(items[0]));
  VariantClear(&items[0]);
  EXPECT_EQ(E_INVALIDARG, walk->Next(1, nullptr, &fetched));
  EXPECT_EQ(E_INVALIDARG, walk->Clone(nullptr));
}

}  // namespace
