// The meta-object wrapper bases bound to a real section: the link table of a role-based security definition,
// installed once, the sinks recorded in it released with the object, the section's extended face kept, and one
// part answering IUnknown and IDispatch.
#include "edm/CKSRBSDefinition.h"
#include "EdmTestModel.h"
#include "KsModelIds.h"
#include "KsVaultTest.h"

#include <objsrv/KsomRoleSecurity.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {

const GUID kTestMetaClass = {0x5E1A0001, 0x0C1B, 0x4D2E, {0x9F, 0x30, 0x41, 0x52, 0x63, 0x74, 0x85, 0x96}};

// A work-area template as far as the bases go.
class EdmTestTemplate : public edm::CKSRBSDefinition {
 public:
  EdmTestTemplate() : CKSRBSDefinition(1700, nullptr, kTestMetaClass) {
    InitModelClass(IID_IDispatch, static_cast<IDispatch*>(this));
  }
};

// A meta object with no table of its own.
class EdmTestMetaObject : public edm::CKSMetaObject {
 public:
  EdmTestMetaObject() : CKSMetaObject(1700, nullptr, kTestMetaClass) {}
};

// A sink that counts its references (it lives on the test's stack).
class CountedSink : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown ? this : nullptr;
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }
  ULONG Refs() const { return refs_; }

 private:
  std::atomic<ULONG> refs_{1};
};

class EdmMetaObjectTest : public KsVaultTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsVaultTest::SetUp());
    EdmTestLoadMessages();
    ASSERT_EQ(S_OK, OpenSection(section_));
    ASSERT_EQ(S_OK, section_->get_RootObject(&root_));
  }
  void TearDown() override {
    root_.Reset();
    section_.Reset();
    KsVaultTest::TearDown();
  }
  ComPtr<IKSSection> section_;
  ComPtr<IKSObject> root_;
};

TEST_F(EdmMetaObjectTest, BindingTwiceKeepsOneTableOfTwoEntries) {
  EdmTestTemplate* model = new EdmTestTemplate();
  EXPECT_FALSE(model->HasExtensionTable());
  ASSERT_EQ(S_OK, model->InitPersist(section_.Get(), root_.Get())) << WideToUtf8(EdmDescription(model->Error()));
  ASSERT_EQ(S_OK, model->InitPersist(nullptr, root_.Get())) << WideToUtf8(EdmDescription(model->Error()));
  ASSERT_EQ(2, model->LinkEntryCount());
  struct Case {
    const GUID* linkClass;
    const IID* itemIid;
    LONG propertySetNameId;
  };
  const Case expected[] = {{&kKsUserRolesLink, &IID_IKSUserRole, 0},
                           {&kKsPrivilegesLink, &edm::kRbsPrivilegeIid, edm::kIdsPrivilegePropertySet}};
  for (LONG i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const edm::KsLinkEntry* entry = model->LinkEntry(i);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(1, entry->kind);
    EXPECT_EQ(*expected[i].linkClass, *entry->linkClass);
    EXPECT_EQ(GUID{}, *entry->secondId);
    EXPECT_EQ(*expected[i].itemIid, *entry->itemIid);
    EXPECT_EQ(expected[i].propertySetNameId, entry->propertySetNameId);
    EXPECT_EQ(nullptr, model->LinkEntrySink(i));
  }
  EXPECT_EQ(nullptr, model->LinkEntry(2));
  EXPECT_EQ(kTestMetaClass, model->MetaClassId());
  model->Release();
}

TEST_F(EdmMetaObjectTest, TheObjectLayersBindingGoesThroughTheMetaObject) {
  EdmTestTemplate* model = new EdmTestTemplate();
  ComPtr<IPersistKSObject> persist;
  ASSERT_EQ(S_OK, model->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
  ASSERT_EQ(S_OK, persist->InitializeObject(section_.Get(), root_.Get()));
  EXPECT_EQ(2, model->LinkEntryCount());
  EXPECT_NE(nullptr, model->ExtendedSection());
  persist.Reset();
  model->Release();
}

TEST_F(EdmMetaObjectTest, KeepsTheSectionsExtendedFaceOnlyOnceBound) {
  EdmTestMetaObject* model = new EdmTestMetaObject();
  EXPECT_EQ(E_INVALIDARG, model->InitPersist(section_.Get(), nullptr));
  EXPECT_EQ(nullptr, model->ExtendedSection());
  EXPECT_FALSE(model->HasExtensionTable());
  ASSERT_EQ(S_OK, model->InitPersist(section_.Get(), root_.Get()));
  ComPtr<IKSExtendedSection> extended;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
  EXPECT_EQ(extended.Get(), model->ExtendedSection());
  model->Release();
}

TEST_F(EdmMetaObjectTest, ATableIsInstalledOnce) {
  EdmTestMetaObject* model = new EdmTestMetaObject();
  const edm::KsLinkEntry one[] = {{1, &kKsUserRolesLink, &kKsUserRolesLink, &IID_IUnknown, 7}};
  struct Case {
    const char* what;
    LONG count;
    const edm::KsLinkEntry* entries;
    HRESULT expected;
  };
  const Case cases[] = {
      {"negative count", -1, one, E_INVALIDARG},
      {"entries missing", 1, nullptr, E_INVALIDARG},
      {"too many", edm::CKSMetaObject::kMaxLinkEntries + 1, one, E_INVALIDARG},
      {"installed", 1, one, S_OK},
      {"installed again", 1, one, E_UNEXPECTED},
      {"empty table over an installed one", 0, nullptr, E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, model->SetExtensionTable(c.count, c.entries));
  }
  EXPECT_EQ(u"An unexpected error occurred.", EdmDescription(model->Error()));
  ASSERT_EQ(1, model->LinkEntryCount());
  // The entry is a copy: what the caller declared is taken over field by field.
  EXPECT_EQ(7, model->LinkEntry(0)->propertySetNameId);
  EXPECT_EQ(&kKsUserRolesLink, model->LinkEntry(0)->secondId);
  EXPECT_EQ(E_INVALIDARG, model->SetLinkEntrySink(1, nullptr));
  model->Release();
}

TEST_F(EdmMetaObjectTest, RecordedSinksAreReleasedWithTheObject) {
  CountedSink first, second;
  EdmTestTemplate* model = new EdmTestTemplate();
  ASSERT_EQ(S_OK, model->InitPersist(section_.Get(), root_.Get()));
  ASSERT_EQ(S_OK, model->SetLinkEntrySink(0, &first));
  ASSERT_EQ(S_OK, model->SetLinkEntrySink(1, &second));
  // Replacing a sink gives the earlier one back at once.
  ASSERT_EQ(S_OK, model->SetLinkEntrySink(1, &first));
  EXPECT_EQ(1u, second.Refs());
  EXPECT_EQ(3u, first.Refs());
  EXPECT_EQ(&first, model->LinkEntrySink(1));
  model->Release();
  EXPECT_EQ(1u, first.Refs());
}

TEST_F(EdmMetaObjectTest, IUnknownAndIDispatchAreOnePart) {
  EdmTestTemplate* model = new EdmTestTemplate();
  ComPtr<IUnknown> unknown;
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(S_OK, model->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
  ASSERT_EQ(S_OK, model->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
  EXPECT_EQ(static_cast<void*>(unknown.Get()), static_cast<void*>(dispatch.Get()));
  // Every other face still comes from the base, and the identity holds from any of them.
  ComPtr<IPersistKSObject> persist;
  ASSERT_EQ(S_OK, dispatch->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
  ComPtr<IUnknown> again;
  ASSERT_EQ(S_OK, persist->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)));
  EXPECT_EQ(unknown.Get(), again.Get());
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOINTERFACE, model->QueryInterface(IID_IKSUserRole, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(E_POINTER, model->QueryInterface(IID_IUnknown, nullptr));
  unknown.Reset();
  dispatch.Reset();
  persist.Reset();
  again.Reset();
  model->Release();
}

}  // namespace
