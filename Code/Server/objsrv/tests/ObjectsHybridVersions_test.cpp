// The version relation between hybrid documents through the section: the count of newer versions, the version an
// object came from, and the removal of one relation, which only a versioned object may do.
#include "SectionTestSupport.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSchema.h>

namespace {

constexpr GUID kVersionRelation = {0x14DD99E3, 0x5203, 0x11D1, {0, 0, 0, 0, 0, 0, 0, 0}};

template <typename T>
void** Out(ComPtr<T>& held) {
  return reinterpret_cast<void**>(held.ReleaseAndGetAddressOf());
}

class HybridVersions : public SectionTest {
 protected:
  // A section working in a new sub-context "Work" of the root, where objects made are versioned.
  void OpenWork(ComPtr<IKSSection>& work) {
    BStr workId;
    {
      ComPtr<IKSSection> root;
      ASSERT_EQ(S_OK, OpenSection(root)) << WideToUtf8(KsTestThreadErrorText());
      ComPtr<IKSContext> context, sub;
      ASSERT_EQ(S_OK, root->get_Context(&context)) << WideToUtf8(KsTestThreadErrorText());
      ASSERT_EQ(S_OK, context->CreateSubContext(BStr(u"Work").Get(), 0, nullptr, &sub))
          << WideToUtf8(KsTestThreadErrorText());
      ASSERT_EQ(S_OK, sub->get_ID(&workId));
      ASSERT_EQ(S_OK, root->Commit());
    }
    ComPtr<IKSSection> root;
    ASSERT_EQ(S_OK, OpenSection(root)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSContext> context, sub;
    ASSERT_EQ(S_OK, root->get_Context(&context)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, context->GetContextByID(workId.Get(), &sub)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, store_->OpenSection(BStr(u"").Get(), sub.Get(), 0, nullptr, 2, nullptr, &work))
        << WideToUtf8(KsTestThreadErrorText());
  }

  static ComPtr<IInternalKSObject2> Make(IKSSection* section, IKSClass* cls, LONG currentOnly) {
    ComPtr<IDispatch> wrapper;
    EXPECT_EQ(S_OK, cls->QueryInterface(IID_IDispatch, Out(wrapper)));
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section->CreateObject(wrapper.Get(), currentOnly, &object)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IInternalKSObject2> internal;
    if (object) {
      EXPECT_EQ(S_OK, object->QueryInterface(IID_IInternalKSObject2, Out(internal)));
    }
    return internal;
  }
};

TEST_F(HybridVersions, AnObjectCountsItsNewerVersionsAndKnowsItsOlderOne) {
  ComPtr<IKSSection> work;
  ASSERT_NO_FATAL_FAILURE(OpenWork(work));
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, work->get_MetaStore(&metaStore)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSClass> cls;
  ASSERT_EQ(S_OK, metaStore->AddClass(BStr(u"Drawing"), &cls)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IInternalKSObject2> plain = Make(work.Get(), cls.Get(), 0);
  ComPtr<IInternalKSObject2> versioned = Make(work.Get(), cls.Get(), 1);
  ComPtr<IInternalKSObject2> newer[2] = {Make(work.Get(), cls.Get(), 0), Make(work.Get(), cls.Get(), 0)};
  ASSERT_TRUE(plain && versioned && newer[0] && newer[1]);
  BStr newerText[2];
  for (int n = 0; n < 2; ++n) {
    ASSERT_EQ(S_OK, versioned->AddRelation(nullptr, newer[n].Get(), kVersionRelation, 0))
        << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, newer[n]->GetIDText(&newerText[n]));
  }
  ASSERT_EQ(S_OK, plain->AddRelation(nullptr, newer[0].Get(), kVersionRelation, 0));

  struct Case {
    const char* name;
    IInternalKSObject2* object;
    LONG count;
  };
  const Case counts[] = {{"versioned", versioned.Get(), 2}, {"plain", plain.Get(), 1}, {"newest", newer[1].Get(), 0}};
  for (const Case& c : counts) {
    SCOPED_TRACE(c.name);
    LONG count = -1;
    ASSERT_EQ(S_OK, c.object->GetHybridPartCount(&count)) << WideToUtf8(KsTestThreadErrorText());
    EXPECT_EQ(c.count, count);
  }
  BStr older, versionedText;
  ASSERT_EQ(S_OK, versioned->GetIDText(&versionedText));
  ASSERT_EQ(S_OK, newer[1]->GetUniqueParentID(&older)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(versionedText.View(), older.View());
  BStr none;
  EXPECT_EQ(KSOM_E_CANNOTGETUNIQUEPARENT, versioned->GetUniqueParentID(&none));

  // Only a versioned object gives a version up; the other relation stays.
  EXPECT_EQ(E_UNEXPECTED, plain->DetachHybridPart(newerText[0].Get()));
  ASSERT_EQ(S_OK, versioned->DetachHybridPart(newerText[0].Get())) << WideToUtf8(KsTestThreadErrorText());
  LONG count = -1;
  ASSERT_EQ(S_OK, versioned->GetHybridPartCount(&count));
  EXPECT_EQ(1, count);
  EXPECT_EQ(KSOM_E_CANNOTDELETERELATION, versioned->DetachHybridPart(newerText[0].Get()));
  ASSERT_EQ(S_OK, plain->GetHybridPartCount(&count));
  EXPECT_EQ(1, count);
}

}  // namespace
