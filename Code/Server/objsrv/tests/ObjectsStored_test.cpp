// Whether an object has a committed version, through real sections: an object made in the open transaction is
// not stored, whichever face of it is asked, and an object given up with its transaction never is; once committed
// it is stored for every section.
#include "SectionTestSupport.h"

#include <objsrv/KsomObject.h>
#include <objsrv/KsomSchema.h>
#include <TestSupport/ComOut.h>

namespace {

std::string Why() { return WideToUtf8(KsTestThreadErrorText()); }

class ObjectStored : public SectionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SectionTest::SetUp());
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Why();
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, metaStore->AddClass(BStr(u"Drawing"), &cls)) << Why();
    ASSERT_EQ(S_OK, section->Commit()) << Why();
  }
  // A new object of the class "Drawing" in section; its ID.
  static GUID Make(IKSSection* section) {
    ComPtr<IKSMetaStore> metaStore;
    ComPtr<IKSClass> cls;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Why();
    if (metaStore) { EXPECT_EQ(S_OK, metaStore->GetClass(BStr(u"Drawing").Get(), &cls)) << Why(); }
    ComPtr<IDispatch> wrapper;
    ComPtr<IKSObject> object;
    GUID id{};
    if (!cls) return id;
    EXPECT_EQ(S_OK, cls->QueryInterface(IID_IDispatch, Out(wrapper)));
    EXPECT_EQ(S_OK, section->CreateObject(wrapper.Get(), 0, &object)) << Why();
    if (object) { EXPECT_EQ(S_OK, object->GetID(&id)); }
    EXPECT_EQ(VARIANT_FALSE, Stored(object.Get()));
    return id;
  }
  static VARIANT_BOOL Stored(IKSObject* object) {
    ComPtr<IKSObject2> second;
    VARIANT_BOOL stored = static_cast<VARIANT_BOOL>(7);  // neither answer
    if (object) { EXPECT_EQ(S_OK, object->QueryInterface(IID_IKSObject2, Out(second))); }
    if (second) { EXPECT_EQ(S_OK, second->IsStored(&stored)) << Why(); }
    return stored;
  }
  static VARIANT_BOOL StoredIn(IKSSection* section, const GUID& id) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section->OpenObject(id, &object)) << Why();
    return Stored(object.Get());
  }
};

TEST_F(ObjectStored, OnlyACommittedObjectIsStored) {
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Why();
  const GUID kept = Make(section.Get());
  EXPECT_EQ(VARIANT_FALSE, StoredIn(section.Get(), kept));  // another face of it in the same transaction
  ASSERT_EQ(S_OK, section->Commit()) << Why();
  section.Reset();

  ComPtr<IKSSection> other;
  ASSERT_EQ(S_OK, OpenSection(other)) << Why();
  EXPECT_EQ(VARIANT_TRUE, StoredIn(other.Get(), kept));
  const GUID dropped = Make(other.Get());
  other->Abort();
  other.Reset();
  ComPtr<IKSSection> last;
  ASSERT_EQ(S_OK, OpenSection(last)) << Why();
  ComPtr<IKSObject> gone;
  EXPECT_TRUE(FAILED(last->OpenObject(dropped, &gone)));
  EXPECT_EQ(VARIANT_TRUE, StoredIn(last.Get(), kept));

  ComPtr<IKSObject> object;
  ASSERT_EQ(S_OK, last->OpenObject(kept, &object)) << Why();
  ComPtr<IKSObject2> second;
  ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSObject2, Out(second)));
  EXPECT_EQ(E_POINTER, second->IsStored(nullptr));
  last->Abort();
}

}  // namespace
