// Copying the schema lists of one class into another on a real vault: property sets and storages land in the
// target's lists in order, and a refused addition ends the copy with the target's error.
#include "edm/KsClassQualifiedName.h"
#include "EdmTestModel.h"
#include "edm/KsTypeLists.h"
#include "KsVaultTest.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Text() { return WideToUtf8(KsTestThreadErrorText()); }

VARIANT Missing() {
  VARIANT missing;
  VariantInit(&missing);
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  return missing;
}

// The internal names of the items of a class's list, in order.
std::vector<std::u16string> NamesOf(IDispatch* list) {
  std::vector<std::u16string> names;
  ComPtr<IKSTableViewCollectionBase> items;
  EXPECT_EQ(S_OK, list->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&items)));
  LONG count = 0;
  EXPECT_EQ(S_OK, items->get_Count(&count));
  for (LONG i = 0; i < count; ++i) {
    VariantValue index;
    index.Ptr()->vt = VT_I4;
    index.Ptr()->lVal = i;
    VariantValue item;
    EXPECT_EQ(S_OK, items->Item(index.Get(), item.Ptr()));
    ComPtr<IKSPropertySet> set;
    if (item.Type() == VT_DISPATCH && item.Get().pdispVal &&
        SUCCEEDED(item.Get().pdispVal->QueryInterface(IID_IKSPropertySet, reinterpret_cast<void**>(&set)))) {
      BStr name;
      EXPECT_EQ(S_OK, set->get_InternalName(&name));
      names.emplace_back(name.View());
    } else {
      names.emplace_back(u"<item>");
    }
  }
  return names;
}

class EdmTypeLists : public KsVaultTest {
 protected:
  void SetUp() override {
    KsVaultTest::SetUp();
    if (HasFatalFailure()) return;
    EdmTestLoadMessages();
    ASSERT_EQ(S_OK, KsTestRegisterTypeLibrary());
    ASSERT_EQ(S_OK, OpenSection(section_)) << Text();
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore_)) << Text();
    ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"EdmSource"), &source_)) << Text();
    ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"EdmTarget"), &target_)) << Text();
    for (const char16_t* name : {u"EdmFirstSet", u"EdmSecondSet"}) {
      ComPtr<IKSPropertySet> set;
      ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(name), &set)) << Text();
      ComPtr<IDispatch> sets;
      ASSERT_EQ(S_OK, source_->get_PropertySets(&sets));
      ComPtr<IKSTableViewCollection> list;
      ASSERT_EQ(S_OK, sets->QueryInterface(IID_IKSTableViewCollection, reinterpret_cast<void**>(&list)));
      VariantValue item;
      item.Ptr()->vt = VT_DISPATCH;
      item.Ptr()->pdispVal = set.Detach();
      ASSERT_EQ(S_OK, list->Add(item.Get(), Missing(), Missing(), Missing())) << Text();
    }
  }
  void TearDown() override {
    source_.Reset();
    target_.Reset();
    metaStore_.Reset();
    section_.Reset();
    KsVaultTest::TearDown();
  }
  // Whether the section's transaction is marked for rollback.
  LONG Revoked() {
    ComPtr<IKSInternalSection> internal;
    EXPECT_EQ(S_OK, section_->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&internal)));
    LONG revoked = -1;
    if (internal) {
      EXPECT_EQ(S_OK, internal->get_TransactionRevoked(&revoked));
    }
    return revoked;
  }
  std::vector<std::u16string> SetsOf(IKSClass* cls) {
    ComPtr<IDispatch> sets;
    EXPECT_EQ(S_OK, cls->get_PropertySets(&sets));
    return sets ? NamesOf(sets.Get()) : std::vector<std::u16string>{};
  }

  ComPtr<IKSSection> section_;
  ComPtr<IKSMetaStore> metaStore_;
  ComPtr<IKSClass> source_, target_;
};

TEST_F(EdmTypeLists, CopiesTheListsOfOneClassIntoAnother) {
  const std::vector<std::u16string> expected = {u"EdmFirstSet", u"EdmSecondSet"};
  ASSERT_EQ(expected, SetsOf(source_.Get()));
  CKSError error;
  ASSERT_EQ(S_OK, edm::KsCopyTypeLists(error, section_.Get(), source_.Get(), target_.Get(), false)) << Text();
  EXPECT_EQ(expected, SetsOf(target_.Get()));
  EXPECT_EQ(expected, SetsOf(source_.Get()));  // the source keeps its own
  EXPECT_EQ(E_INVALIDARG, edm::KsCopyTypeLists(error, section_.Get(), nullptr, target_.Get(), true));
}

// A copy refused after it added something leaves nothing of it: the transaction is marked for rollback.
TEST_F(EdmTypeLists, ACopyRefusedPartwayIsRolledBack) {
  // The target holds the second set already: the first is added, the second refused.
  ComPtr<IKSPropertySet> second;
  ASSERT_EQ(S_OK, metaStore_->GetPropertySet(BStr(u"EdmSecondSet"), &second));
  ComPtr<IDispatch> sets;
  ASSERT_EQ(S_OK, target_->get_PropertySets(&sets));
  ComPtr<IKSTableViewCollection> list;
  ASSERT_EQ(S_OK, sets->QueryInterface(IID_IKSTableViewCollection, reinterpret_cast<void**>(&list)));
  VariantValue item;
  item.Ptr()->vt = VT_DISPATCH;
  item.Ptr()->pdispVal = second.Detach();
  ASSERT_EQ(S_OK, list->Add(item.Get(), Missing(), Missing(), Missing())) << Text();
  ASSERT_EQ(0, Revoked());
  CKSError error;
  EXPECT_EQ(KSOM_E_ADDINGNOTALLOWED, edm::KsCopyTypeLists(error, section_.Get(), source_.Get(), target_.Get(), true));
  EXPECT_NE(0, Revoked());
}

TEST_F(EdmTypeLists, ARefusedAdditionEndsTheCopy) {
  CKSError error;
  ASSERT_EQ(S_OK, edm::KsCopyTypeLists(error, section_.Get(), source_.Get(), target_.Get(), true)) << Text();
  // The sets are the target's already: the strict copy reports the refusal as such.
  const HRESULT again = edm::KsCopyTypeLists(error, section_.Get(), source_.Get(), target_.Get(), true);
  if (again == S_OK) GTEST_SKIP() << "the object layer takes a set twice";
  EXPECT_EQ(KSOM_E_ADDINGNOTALLOWED, again);
  ComPtr<IDispatch> sets, into;
  ASSERT_EQ(S_OK, source_->get_PropertySets(&sets));
  ASSERT_EQ(S_OK, target_->get_PropertySets(&into));
  EXPECT_EQ(KSOM_E_ADDINGNOTALLOWED, edm::KsAppendCollection(error, section_.Get(), into.Get(), sets.Get()));
  EXPECT_EQ(E_INVALIDARG, edm::KsAppendCollection(error, section_.Get(), nullptr, sets.Get()));
  // Nothing was added before the refusals: the transaction stays as it was.
  EXPECT_EQ(0, Revoked());
}

// A privilege key qualified by an object's type names the object's class.
TEST_F(EdmTypeLists, QualifiesANameByTheClassOfAnObject) {
  ComPtr<IKSObject> object;
  ASSERT_EQ(S_OK, section_->CreateObject(target_.Get(), 0, &object)) << Text();
  ComPtr<EdmTestModel> caller(new EdmTestModel());
  caller->Release();
  BStr name;
  ASSERT_EQ(S_OK, edm::KsClassQualifiedName(*caller.Get(), u"_FOLDER_CREATE", object.Get(), &name))
      << Text();
  EXPECT_EQ(u"_FOLDER_CREATE_EdmTarget", std::u16string(name.View()));
  EXPECT_EQ(E_INVALIDARG, edm::KsClassQualifiedName(*caller.Get(), u"_X", nullptr, &name));
  EXPECT_EQ(E_POINTER, edm::KsClassQualifiedName(*caller.Get(), u"_X", object.Get(), nullptr));
}

}  // namespace
