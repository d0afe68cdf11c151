// Routed property definitions on a real vault: made on first demand after their source in a second section that is
// committed at once, and only found afterwards.
#include "EdmTestModel.h"
#include "edm/KsRoutedPropertyDefs.h"
#include "KsVaultTest.h"

#include <Com/BStr.h>

#include <gtest/gtest.h>

namespace {

class EdmRoutedPropertyDefTest : public KsVaultTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsVaultTest::SetUp());
    EdmTestLoadMessages();
    // The vault's routed set and a source definition, committed by a first section.
    {
      ComPtr<IKSSection> first;
      ASSERT_EQ(S_OK, OpenSection(first)) << Text();
      ComPtr<IKSMetaStore> metaStore;
      ASSERT_EQ(S_OK, first->get_MetaStore(&metaStore)) << Text();
      ComPtr<IKSMetaStore2> store;
      ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&store)));
      ComPtr<IKSPropertySet> routed;
      ASSERT_EQ(S_OK, store->AddPropertySet(BStr(u"RoutedPropertySet"), &routed)) << Text();
      ComPtr<IKSPropertySet> sources;
      ASSERT_EQ(S_OK, store->AddPropertySet(BStr(u"EdmSources"), &sources)) << Text();
      ComPtr<IKSPropertySet2> typed;
      ASSERT_EQ(S_OK, sources->QueryInterface(IID_IKSPropertySet2, reinterpret_cast<void**>(&typed)));
      ComPtr<DKSPropertyDef2> width;
      ASSERT_EQ(S_OK, typed->CreatePropertyDefOfType(BStr(u"Width"), 1, 3, &width)) << Text();
      ASSERT_EQ(S_OK, width->put_DisplayName(BStr(u"Width of the sheet"))) << Text();
      ASSERT_EQ(S_OK, first->Commit()) << Text();
    }
    ASSERT_EQ(S_OK, OpenSection(section_)) << Text();
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    model_.Attach(new EdmTestModel());
    ASSERT_EQ(S_OK, model_->InitPersist(section_.Get(), root.Get())) << Text();
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore_)) << Text();
    ComPtr<IKSPropertySet> sources;
    ASSERT_EQ(S_OK, metaStore_->GetPropertySet(BStr(u"EdmSources"), &sources)) << Text();
    ASSERT_EQ(S_OK, sources->GetPropertyDef(BStr(u"Width"), &source_)) << Text();
  }
  void TearDown() override {
    source_.Reset();
    metaStore_.Reset();
    model_.Reset();
    section_.Reset();
    KsVaultTest::TearDown();
  }
  static std::string Text() { return WideToUtf8(KsTestThreadErrorText()); }

  ComPtr<IKSSection> section_;
  ComPtr<IKSMetaStore> metaStore_;
  ComPtr<EdmTestModel> model_;
  ComPtr<DKSPropertyDef2> source_;
};

TEST_F(EdmRoutedPropertyDefTest, MadeAfterItsSourceOnceAndFoundAfterwards) {
  ComPtr<DKSPropertyDef> made;
  ASSERT_EQ(S_OK, edm::KsGetRoutedPropertyDef(model_.Get(), metaStore_.Get(), source_.Get(), u"RoutedWidth", &made))
      << Text();
  ASSERT_NE(nullptr, made.Get());
  LONG type = 0;
  ASSERT_EQ(S_OK, made->get_Type(&type));
  EXPECT_EQ(3, type);
  BStr displayName;
  ASSERT_EQ(S_OK, made->get_DisplayName(&displayName));
  EXPECT_EQ(u"Width of the sheet", std::u16string(displayName.View()));

  // Asked again: the same definition, found without making another.
  ComPtr<DKSPropertyDef> found;
  ASSERT_EQ(S_OK, edm::KsGetRoutedPropertyDef(model_.Get(), metaStore_.Get(), source_.Get(), u"RoutedWidth", &found))
      << Text();
  BStr madeId, foundId;
  ASSERT_EQ(S_OK, made->get_ID(&madeId));
  ASSERT_EQ(S_OK, found->get_ID(&foundId));
  EXPECT_EQ(madeId.View(), foundId.View());

  // What a section opened later sees: the definition was committed.
  ComPtr<IKSSection> later;
  ASSERT_EQ(S_OK, OpenSection(later)) << Text();
  ComPtr<IKSMetaStore> laterStore;
  ASSERT_EQ(S_OK, later->get_MetaStore(&laterStore));
  ComPtr<IKSPropertySet> routed;
  ASSERT_EQ(S_OK, laterStore->GetPropertySet(BStr(u"RoutedPropertySet"), &routed)) << Text();
  ComPtr<DKSPropertyDef2> committed;
  EXPECT_EQ(S_OK, routed->GetPropertyDef(BStr(u"RoutedWidth"), &committed)) << Text();
}

TEST_F(EdmRoutedPropertyDefTest, RefusedWithoutItsArguments) {
  ComPtr<DKSPropertyDef> def;
  EXPECT_EQ(E_POINTER, edm::KsGetRoutedPropertyDef(model_.Get(), nullptr, source_.Get(), u"X", &def));
  EXPECT_EQ(E_POINTER, edm::KsGetRoutedPropertyDef(model_.Get(), metaStore_.Get(), nullptr, u"X", &def));
  EXPECT_EQ(E_POINTER, edm::KsGetRoutedPropertyDef(model_.Get(), metaStore_.Get(), source_.Get(), nullptr, &def));
  ComPtr<EdmTestModel> unbound;
  unbound.Attach(new EdmTestModel());
  EXPECT_EQ(E_UNEXPECTED, edm::KsGetRoutedPropertyDef(unbound.Get(), metaStore_.Get(), source_.Get(), u"X", &def));
}

}  // namespace
