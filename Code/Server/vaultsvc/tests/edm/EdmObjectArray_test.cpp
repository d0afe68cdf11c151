// The model's array of objects: order of insertion, references held and given back, growth by its step, and
// lookups by the objects' names read afresh at each lookup.
#include "edm/CKSObjectArray.h"
#include "EdmTestModel.h"
#include "KsVaultTest.h"

#include <Com/BStr.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// An object without names that counts its references.
class Counted : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }  // lives on the test's stack
  ULONG Refs() const { return refs_; }

 private:
  std::atomic<ULONG> refs_{1};
};

IUnknown* At(const edm::CKSObjectArray& array, uint32_t index) {
  IUnknown* object = nullptr;
  if (!array.GetObjectAt(index, &object)) return nullptr;
  object->Release();  // the test's objects outlive the array
  return object;
}

TEST(EdmObjectArray, InsertsInOrderAndGivesItsReferencesBack) {
  Counted a, b, c;
  {
    edm::CKSObjectArray array(2);
    ASSERT_EQ(S_OK, array.InsertAt(0, &a));
    ASSERT_EQ(S_OK, array.InsertAt(7, &b));  // past the end: appended
    ASSERT_EQ(S_OK, array.InsertAt(0, &c));  // at the front: the others move up
    ASSERT_EQ(3u, array.Count());
    EXPECT_EQ(&c, At(array, 0));
    EXPECT_EQ(&a, At(array, 1));
    EXPECT_EQ(&b, At(array, 2));
    EXPECT_EQ(2u, a.Refs());
    IUnknown* none = &a;
    EXPECT_FALSE(array.GetObjectAt(3, &none));
    EXPECT_EQ(nullptr, none);

    array.RemoveAt(1);
    EXPECT_EQ(1u, a.Refs());
    array.RemoveAt(5);  // past the end: nothing
    ASSERT_EQ(2u, array.Count());
    EXPECT_EQ(&c, At(array, 0));
    EXPECT_EQ(&b, At(array, 1));
  }
  // The array's end gives back every reference it held.
  EXPECT_EQ(1u, b.Refs());
  EXPECT_EQ(1u, c.Refs());
}

TEST(EdmObjectArray, GrowsByItsStepWhenFull) {
  struct Case {
    uint32_t step;
    uint32_t records;
    uint32_t capacity;
  };
  const Case cases[] = {{1, 1, 1}, {1, 3, 3}, {10, 1, 10}, {10, 10, 10}, {10, 11, 20}};
  Counted object;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << c.step << ", records " << c.records);
    edm::CKSObjectArray array(c.step);
    for (uint32_t i = 0; i < c.records; ++i) ASSERT_EQ(S_OK, array.InsertAt(i, &object));
    EXPECT_EQ(c.records, array.Count());
    EXPECT_EQ(c.capacity, array.Capacity());
  }
  edm::CKSObjectArray array(4);
  ASSERT_EQ(S_OK, array.Grow(3));
  EXPECT_EQ(3u, array.Capacity());
  EXPECT_EQ(0u, array.Count());
}

class EdmObjectArrayTest : public KsVaultTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsVaultTest::SetUp());
    ASSERT_EQ(S_OK, OpenSection(section_));
    ASSERT_EQ(S_OK, section_->get_RootObject(&root_));
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore));
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSContext"), &class_));
  }
  void TearDown() override {
    class_.Reset();
    root_.Reset();
    section_.Reset();
    KsVaultTest::TearDown();
  }
  static BStr Name(IKSObject* object, HRESULT (IKSObject::*read)(BSTR*)) {
    BStr name;
    EXPECT_EQ(S_OK, (object->*read)(&name));
    return name;
  }
  ComPtr<IKSSection> section_;
  ComPtr<IKSObject> root_;
  ComPtr<IKSClass> class_;
};

TEST_F(EdmObjectArrayTest, FindsObjectsByTheirCurrentNames) {
  ComPtr<EdmTestModel> model(new EdmTestModel());
  model->Release();  // the ComPtr holds the one reference
  ASSERT_EQ(S_OK, model->InitPersist(section_.Get(), root_.Get()));
  ComPtr<IPersistKSObject> classPersist;
  ASSERT_EQ(S_OK, class_->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&classPersist)));
  ComPtr<IUnknown> classUnknown;
  ASSERT_EQ(S_OK, classPersist->GetPersistentObject(&classUnknown));
  ComPtr<IKSObject> classObject;
  ASSERT_EQ(S_OK, classUnknown->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&classObject)));
  ASSERT_EQ(S_OK, root_->PutDisplayName(BStr(u"Plans")));

  // Records without names first: an object that is no persistent object and a record without object.
  edm::CKSObjectArray array(2);
  ASSERT_EQ(S_OK, array.InsertAt(0, section_.Get()));
  ASSERT_EQ(S_OK, array.InsertAt(1, nullptr));
  ASSERT_EQ(S_OK, array.InsertAt(2, static_cast<IDispatch*>(model.Get())));  // a model object: its wrapped root
  ASSERT_EQ(S_OK, array.InsertAt(3, class_.Get()));                          // a class wrapper
  ASSERT_EQ(S_OK, array.InsertAt(4, root_.Get()));                           // a persistent object itself

  struct Case {
    const char* what;
    BStr key;
    BOOL found;
    uint32_t index;
  };
  const Case cases[] = {
      {"ID text", Name(root_.Get(), &IKSObject::GetIDText), TRUE, 2},
      {"display name", BStr(u"Plans"), TRUE, 2},
      {"another case", BStr(u"plans"), FALSE, edm::CKSObjectArray::kNotFound},
      {"class's internal name", Name(classObject.Get(), &IKSObject::GetInternalName), TRUE, 3},
      {"class's ID text", Name(classObject.Get(), &IKSObject::GetIDText), TRUE, 3},
      {"no such name", BStr(u"Nowhere"), FALSE, edm::CKSObjectArray::kNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t index = 0;
    EXPECT_EQ(c.found, array.Find(c.key.Get(), &index));
    EXPECT_EQ(c.index, index);
  }

  // Renamed while in the array: found under the new name only.
  ASSERT_EQ(S_OK, root_->PutDisplayName(BStr(u"Drafts")));
  uint32_t index = 0;
  EXPECT_TRUE(array.Find(u"Drafts", &index));
  EXPECT_EQ(2u, index);
  EXPECT_FALSE(array.Find(u"Plans", &index));
  // With the model object gone, the persistent object itself answers.
  array.RemoveAt(2);
  EXPECT_TRUE(array.Find(u"Drafts", &index));
  EXPECT_EQ(3u, index);
}

}  // namespace
