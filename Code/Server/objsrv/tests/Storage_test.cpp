// Storages of a class over the real section and engine: made by the class with their effectivity types, found
// by name through the typed wrapper, their numbers, and their view and edit rights naming privileges of the
// vault's security definition.
#include "CKSRBSDefinition.h"
#include "SectionTestSupport.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomSchema.h>

namespace {

const GUID kMetaStoreMetaClass = {0x67CB6C95, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

class StorageTest : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(S_OK, OpenSection(section_)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore_)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"Drawing"), &class_)) << WideToUtf8(KsTestThreadErrorText());
  }
  void TearDown() override {
    class_.Reset();
    metaStore_.Reset();
    section_.Reset();
    SectionTest::TearDown();
  }
  ComPtr<IKSStorage> AddStorage(const char16_t* name, LONG effectivityTypes = 0) {
    ComPtr<IDispatch> made;
    EXPECT_EQ(S_OK, class_->AddStorage(BStr(name), effectivityTypes, &made)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSStorage> storage;
    if (made) {
      EXPECT_EQ(S_OK, made->QueryInterface(IID_IKSStorage, reinterpret_cast<void**>(&storage)));
    }
    return storage;
  }
  // A privilege of the vault's security definition (the meta store object).
  ComPtr<IKSPrivilege> AddPrivilege(const char16_t* name) {
    ComPtr<IPersistKSObject> persist;
    EXPECT_EQ(S_OK, metaStore_->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
    ComPtr<IUnknown> object;
    EXPECT_EQ(S_OK, persist->GetPersistentObject(&object));
    ComPtr<CKSRBSDefinition> definition;
    definition.Attach(new CKSRBSDefinition(library_, kMetaStoreMetaClass));
    EXPECT_EQ(S_OK, definition->InitializeObject(section_.Get(), object.Get()));
    ComPtr<IKSPrivilege> privilege;
    EXPECT_EQ(S_OK, definition->CreatePrivilege(BStr(name), BStr(name), &privilege))
        << WideToUtf8(KsTestThreadErrorText());
    return privilege;
  }

  ComPtr<IKSSection> section_;
  ComPtr<IKSMetaStore> metaStore_;
  ComPtr<IKSClass> class_;
};

TEST_F(StorageTest, AClassMakesItsStoragesOnceAndFindsThemAfterCommit) {
  ComPtr<IKSStorage> storage = AddStorage(u"Content", 5);
  ASSERT_TRUE(storage);
  BStr name, display, id;
  EXPECT_EQ(S_OK, storage->get_Name(&name));
  EXPECT_EQ(u"Content", name.View());
  EXPECT_EQ(S_OK, storage->get_DisplayName(&display));
  EXPECT_EQ(u"Content", display.View());
  LONG value = -1;
  EXPECT_EQ(S_OK, storage->get_EffectivityTypes(&value));
  EXPECT_EQ(5, value);
  // A new storage: no flags, no inheritance style.
  EXPECT_EQ(S_OK, storage->get_Flags(&value));
  EXPECT_EQ(0, value);
  EXPECT_EQ(S_OK, storage->get_InheritanceStyle(&value));
  EXPECT_EQ(0, value);
  EXPECT_EQ(S_OK, storage->put_Flags(3));
  EXPECT_EQ(S_OK, storage->put_InheritanceStyle(2));
  EXPECT_EQ(S_OK, storage->get_ID(&id));
  ComPtr<IDispatch> again;
  EXPECT_EQ(KSOM_E_KSSTORAGEEXISTS, class_->AddStorage(BStr(u"Content"), 1, &again));
  EXPECT_FALSE(again);
  ASSERT_EQ(S_OK, section_->Commit());

  ComPtr<IDispatch> found;
  ASSERT_EQ(S_OK, class_->GetStorage(BStr(u"Content"), &found)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSStorage> reread;
  ASSERT_EQ(S_OK, found->QueryInterface(IID_IKSStorage, reinterpret_cast<void**>(&reread)));
  BStr foundId;
  EXPECT_EQ(S_OK, reread->get_ID(&foundId));
  EXPECT_EQ(id.View(), foundId.View());
  EXPECT_EQ(S_OK, reread->get_Flags(&value));
  EXPECT_EQ(3, value);
  EXPECT_EQ(S_OK, reread->get_InheritanceStyle(&value));
  EXPECT_EQ(2, value);
  EXPECT_EQ(S_OK, reread->get_EffectivityTypes(&value));
  EXPECT_EQ(5, value);
  ComPtr<IDispatch> missing;
  EXPECT_EQ(KSOM_E_KSSTORAGENOTFOUND, class_->GetStorage(BStr(u"Rendition"), &missing));
}

TEST_F(StorageTest, AddStorageRefusesMissingArgumentsAndAnEmptyName) {
  ComPtr<IDispatch> made;
  EXPECT_EQ(E_INVALIDARG, class_->AddStorage(nullptr, 0, &made));
  EXPECT_EQ(E_INVALIDARG, class_->AddStorage(BStr(u"Content"), 0, nullptr));
  EXPECT_EQ(E_INVALIDARG, class_->AddStorage(BStr(u""), 0, &made));
  EXPECT_FALSE(made);
}

TEST_F(StorageTest, ViewAndEditRightsNameTheirPrivileges) {
  ComPtr<IKSPrivilege> approve = AddPrivilege(u"Approve");
  ASSERT_TRUE(approve);
  ComPtr<IDispatch> approveDispatch;
  ASSERT_EQ(S_OK, approve->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&approveDispatch)));

  using Put = HRESULT (IKSExtendedRoleBasedSecuredStorage::*)(IDispatch*);
  using Get = HRESULT (IKSExtendedRoleBasedSecuredStorage::*)(IDispatch**);
  using GetName = HRESULT (IKSExtendedRoleBasedSecuredStorage::*)(BSTR*);
  struct Right {
    const char* name;
    const char16_t* attribute;
    Put put;
    Get get;
    GetName getName;
  };
  const Right rights[] = {
      {"view", u"_CAN_VIEW", &IKSExtendedRoleBasedSecuredStorage::putref_ViewPrivilege,
       &IKSExtendedRoleBasedSecuredStorage::get_ViewPrivilege, &IKSExtendedRoleBasedSecuredStorage::get_ViewPrivilegeName},
      {"edit", u"_CAN_EDIT", &IKSExtendedRoleBasedSecuredStorage::putref_EditPrivilege,
       &IKSExtendedRoleBasedSecuredStorage::get_EditPrivilege, &IKSExtendedRoleBasedSecuredStorage::get_EditPrivilegeName},
  };
  enum Assignment { kNever, kPrivilege, kNull, kDeletedPrivilege };
  struct Case {
    const char* name;
    Assignment assignment;
    HRESULT getResult;
    bool gotPrivilege;
    HRESULT nameResult;
    const char16_t* storedName;
  };
  const Case cases[] = {
      {"never assigned", kNever, S_OK, false, KSOM_E_PRIVILEGENOTFOUND, nullptr},
      {"a privilege", kPrivilege, S_OK, true, S_OK, u"Approve"},
      {"null", kNull, S_OK, false, KSOM_E_PRIVILEGENOTFOUND, nullptr},
      {"a privilege that no longer exists", kDeletedPrivilege, KSOM_E_PRIVILEGENOTFOUND, false, S_OK, u"Gone"},
  };
  int number = 0;
  for (const Right& right : rights) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(right.name) + ": " + c.name);
      std::u16string storageName = u"Storage" + std::u16string(1, u'A' + number++);
      ComPtr<IKSStorage> storage = AddStorage(storageName.c_str());
      ASSERT_TRUE(storage);
      ComPtr<IKSExtendedRoleBasedSecuredStorage> secured;
      ASSERT_EQ(S_OK, storage->QueryInterface(IID_IKSExtendedRoleBasedSecuredStorage,
                                              reinterpret_cast<void**>(&secured)));
      switch (c.assignment) {
        case kNever: break;
        case kPrivilege: ASSERT_EQ(S_OK, (secured.Get()->*right.put)(approveDispatch.Get())); break;
        case kNull:
          ASSERT_EQ(S_OK, (secured.Get()->*right.put)(approveDispatch.Get()));
          ASSERT_EQ(S_OK, (secured.Get()->*right.put)(nullptr));
          break;
        case kDeletedPrivilege: {
          // The right keeps the name of a privilege that was removed since.
          ComPtr<IPersistKSObject> persist;
          ASSERT_EQ(S_OK, storage->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
          ComPtr<IUnknown> object;
          ASSERT_EQ(S_OK, persist->GetPersistentObject(&object));
          ComPtr<IKSExtendedObject> extended;
          ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
          VariantValue gone(u"Gone");
          ASSERT_EQ(S_OK, extended->SetAttribute(1, 0, BStr(right.attribute), gone.Get()));
          break;
        }
      }
      ComPtr<IDispatch> got;
      EXPECT_EQ(c.getResult, (secured.Get()->*right.get)(&got));
      EXPECT_EQ(c.gotPrivilege, got != nullptr);
      if (got) {
        ComPtr<IKSPrivilege> asPrivilege;
        ASSERT_EQ(S_OK, got->QueryInterface(IID_IKSPrivilege, reinterpret_cast<void**>(&asPrivilege)));
        BStr gotName;
        EXPECT_EQ(S_OK, asPrivilege->get_Name(&gotName));
        EXPECT_EQ(u"Approve", gotName.View());
      }
      BStr stored;
      EXPECT_EQ(c.nameResult, (secured.Get()->*right.getName)(&stored));
      if (c.storedName) {
        EXPECT_EQ(c.storedName, stored.View());
      }
    }
  }
}

}  // namespace
