// The schema upgrade of a vault in one process: which stored versions run which steps, the refusals before any
// change, and vaults set back to an older version (by taking away what the later steps add) that the upgrade brings
// back to what a new vault holds. alice administers the vault, bob may only view and edit it.
#include "EdmRegistrationClasses.h"
#include "doctype/CKSDocumentType.h"
#include "environment/CKSEDMEnvironment.h"
#include "registration/CKSEDMRegister.h"
#include "upgrade/CKSSectionUpgrade.h"
#include "upgrade/CKSVaultUpgrade.h"
#include "privileges/CPrivilegeCreator.h"
#include "EdmAccountsTest.h"
#include "EdmTestModel.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsLinkedIds.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"
#include "privileges/KsPrivilegeDescriptors.h"
#include "KsProductRoot.h"
#include "KsPropertyNames.h"
#include "edm/KsSectionEnvironment.h"
#include "upgrade/KsUpgradeGates.h"
#include "worktemplate/KsWorkTemplateClasses.h"
#include "worktemplate/KsWorkTemplatePrivileges.h"
#include "workflow/KsWorkflowClasses.h"
#include "KsVaultTest.h"

#include <Com/BStr.h>
#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>
#include <Engine/EngineQuery.h>
#include <Engine/EngineServer.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomTableView.h>
#include <Com/VariantValue.h>
#include <Registry/Registry.h>
#include <Sync/Mutex.h>
#include <Sync/Sync.h>

#include <vaultsvc/KsEnvironment.h>
#include <vaultsvc/KsReference.h>
#include <vaultsvc/KsedmRepository.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

using edm::kKsGlobalUpgradeGates;
using edm::kKsSectionUpgradeGates;

std::vector<int> RowsRun(const edm::KsUpgradeGate* gates, size_t count, LONG from) {
  std::vector<int> rows;
  for (size_t i = 0; i < count; ++i) {
    if (gates[i].Holds(from)) rows.push_back(static_cast<int>(i) + 1);
  }
  return rows;
}

std::vector<int> Range(int first, int last) {
  std::vector<int> rows;
  for (int i = first; i <= last; ++i) rows.push_back(i);
  return rows;
}

std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(EdmUpgradeGates, EachStoredVersionRunsItsSteps) {
  const struct Case {
    LONG from;
    std::vector<int> sectionRows;
  } cases[] = {
      {180, {}},
      {179, {}},
      {178, {31}},
      {174, {30, 31}},
      {168, Join({19}, Range(28, 31))},  // reference types last for 167
      {167, Join({19}, Range(27, 31))},
      {166, Join({18, 19}, Range(24, 31))},
      {165, Join({18, 19}, Range(22, 31))},
      {164, Join({19}, Range(22, 31))},
      {154, Join(Join({2}, Range(12, 17)), Range(19, 31))},
      {153, Join(Join({2}, Range(11, 17)), Range(19, 31))},  // work-area template privileges
      {150, Join(Join({2}, Range(10, 17)), Range(19, 31))},
      {139, Join(Join({2}, Range(8, 17)), Range(19, 31))},
      {138, Join(Join({2}, Range(6, 17)), Range(19, 31))},  // the optional workflow repair
      {28, Join(Range(1, 17), Range(19, 31))},  // row 18 runs for 165 and 166 only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(c.sectionRows, RowsRun(kKsSectionUpgradeGates, edm::kKsSectionUpgradeStepCount, c.from));
  }
  const struct GlobalCase {
    LONG from;
    std::vector<int> rows;
  } globals[] = {
      {180, {6, 8}},
      {178, {6, 8}},
      {177, {6, 8, 10}},
      {150, {6, 8, 10, 11}},
      {139, {6, 7, 8, 10, 11}},
      {116, Range(4, 11)},
      {113, Range(4, 11)},
      {112, Range(3, 11)},    // workflow data
      {45, Range(3, 11)},
      {43, Range(2, 11)},     // every step but the first configuration of the core link classes
      {41, Range(1, 11)},     // the core link classes twice (rows 1 and 9)
  };
  for (const GlobalCase& c : globals) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(c.rows, RowsRun(kKsGlobalUpgradeGates, edm::kKsGlobalUpgradeStepCount, c.from));
  }
}

// Records what an upgrade reports.
class RecordingProgress : public IKSProgress {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IKSProgress) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<IKSProgress*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT SetTotal(LONG total) override {
    total_ = total;
    return S_OK;
  }
  HRESULT SetPosition(LONG position) override {
    positions_.push_back(position);
    return S_OK;
  }
  LONG total_ = 0;
  std::vector<LONG> positions_;
};

// The test vault with the error text the accounts fixture reports.
class UpgradeTestVault : public KsVaultTest {
 protected:
  static std::string Text() { return WideToUtf8(KsTestThreadErrorText()); }
};

class EdmVaultUpgradeTest : public EdmAccountsTest<UpgradeTestVault> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    EdmTestLoadMessages();
    ASSERT_EQ(S_OK, KsTestRegisterTypeLibrary());
    // Document types are served as the vault server serves them (the privileges of a type read it).
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&edm::CKSDocumentType::CreateClassInstance, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(kKsDocumentTypeClassId, factory.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &typeCookie_));
    {
      ComPtr<IKSSection> section;
      ASSERT_EQ(S_OK, OpenSection(section)) << Text();
      ComPtr<IKSRegisterBehavior> behavior;
      ASSERT_EQ(S_OK, edm::CKSEDMRegister::CreateObject(nullptr, IID_IKSRegisterBehavior,
                                                        reinterpret_cast<void**>(&behavior)));
      ComPtr<IDispatch> automation;
      ASSERT_EQ(S_OK, section->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&automation)));
      EdmRegistrationClasses served;
      ASSERT_EQ(S_OK, behavior->RegisterSystemBehaviors(automation.Get())) << Text();
      ASSERT_EQ(S_OK, section->Commit()) << Text();
    }
    ASSERT_EQ(S_OK, store_->SetDataVersion(kKsDocumentModelComponent, 180)) << Text();
    // The schema was registered by hand here: the data store's registration marks are an empty key.
    HKEY marks = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                                             (KsTestDataStoreKeyPath(u"Main") + u"\\RegisterBehaviors").c_str(), 0,
                                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &marks, nullptr));
    RegCloseKey(marks);
    ASSERT_EQ(S_OK, server_->QueryInterface(IID_IKSServer, reinterpret_cast<void**>(&server)));
  }
  void TearDown() override {
    server.Reset();
    edm::KsRevokeWorkflowClasses(cookies_);
    if (environmentCookie_) CoRevokeClassObject(environmentCookie_);
    if (typeCookie_) CoRevokeClassObject(typeCookie_);
    EdmAccountsTest::TearDown();
  }
  // The upgrade as the test's own account, which made the vault and holds every right on it. (An account
  // impersonated in this process may not write the server's registry, which the vault's schema registration does
  // at the next open after the upgrade; the server's clients are never impersonated on its threads.)
  HRESULT Upgrade(IKSProgress* progress = nullptr, std::u16string* description = nullptr) {
    ComPtr<EdmTestModel> owner(new EdmTestModel());
    owner->Release();
    const HRESULT hr = edm::CKSVaultUpgrade(*owner.Get(), server.Get(), progress, 180).Run(BStr(u"Main").Get());
    if (description) *description = EdmDescription(owner->Error());
    return hr;
  }
  HRESULT UpgradeAs(uid_t uid) {
    return KsTestCallAs(uid, [&] { return Upgrade(); });
  }
  LONG Version(REFGUID component = kKsDocumentModelComponent) {
    LONG version = 0;
    EXPECT_EQ(S_OK, store_->GetDataVersion(component, &version)) << Text();
    return version;
  }
  LONG StateFlags() {
    ComPtr<IKSDataStore4> flags;
    EXPECT_EQ(S_OK, store_->QueryInterface(IID_IKSDataStore4, reinterpret_cast<void**>(&flags)));
    LONG bits = 0;
    EXPECT_EQ(S_OK, flags->GetStateFlags(&bits));
    return bits;
  }
  // The keys of the vault's privileges.
  std::set<std::u16string> PrivilegeKeys() {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore));
    ComPtr<IKSObject> metaObject;
    EXPECT_EQ(S_OK, edm::KsGetPersistentObjectInterface(nullptr, metaStore.Get(), &metaObject));
    CKSError error;
    std::vector<GUID> ids;
    EXPECT_EQ(S_OK, edm::KsLinkedIds(error, metaObject.Get(), kKsPrivilegesLink, false, &ids));
    std::set<std::u16string> keys;
    for (const GUID& id : ids) {
      ComPtr<IKSObject> privilege;
      BStr key;
      if (SUCCEEDED(section->OpenObject(id, &privilege)) && SUCCEEDED(privilege->GetInternalName(&key))) {
        keys.insert(std::u16string(key.View()));
      }
    }
    return keys;
  }
  // Sets the vault back to the state of an older version: the document types lose their own privileges (what the
  // runs of the document-type privilege step add).
  void RemoveDocumentTypePrivileges() {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore));
    ComPtr<IKSObject> metaObject;
    ASSERT_EQ(S_OK, edm::KsGetPersistentObjectInterface(nullptr, metaStore.Get(), &metaObject));
    CKSError error;
    std::vector<GUID> types;
    ASSERT_EQ(S_OK, edm::KsLinkedIds(error, metaObject.Get(), kKsDocumentTypesLink, false, &types));
    ASSERT_FALSE(types.empty());
    ComPtr<EdmTestModel> owner(new EdmTestModel());
    owner->Release();
    std::unique_ptr<edm::CPrivilegeCreator> creator;
    ASSERT_EQ(S_OK, edm::CPrivilegeCreator::Create(owner.Get(), section.Get(), &creator)) << Text();
    for (const GUID& id : types) {
      ComPtr<IKSObject> type;
      ASSERT_EQ(S_OK, section->OpenObject(id, &type));
      ASSERT_EQ(S_OK, creator->RemoveObjectPrivileges(type.Get(), edm::kKsDocumentTypePrivilegeDescriptors,
                                                      edm::kKsDocumentTypePrivilegeDescriptorCount))
          << Text();
    }
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }

  // The document-type classes of the vault, each with the ID texts of its storages (sorted), by class name.
  std::map<std::u16string, std::set<std::u16string>> ClassStorages() {
    std::map<std::u16string, std::set<std::u16string>> result;
    ForEachTypeClass([&](IKSSection*, IKSClass* cls) {
      BStr name;
      EXPECT_EQ(S_OK, cls->get_InternalName(&name));
      std::set<std::u16string>& ids = result[std::u16string(name.View())];
      ComPtr<IKSTableViewCollection> storages = Storages(cls);
      LONG count = 0;
      EXPECT_EQ(S_OK, storages->get_Count(&count));
      for (LONG i = 0; i < count; ++i) {
        VARIANT index;
        index.vt = VT_I4;
        index.lVal = i;
        VariantValue item;
        ComPtr<IKSStorage> storage;
        BStr id;
        EXPECT_EQ(S_OK, storages->Item(index, item.Ptr()));
        EXPECT_EQ(S_OK, item.Get().pdispVal->QueryInterface(IID_IKSStorage, reinterpret_cast<void**>(&storage)));
        EXPECT_EQ(S_OK, storage->get_ID(&id));
        ids.insert(std::u16string(id.View()));
      }
    });
    return result;
  }
  // Sets the vault back: every document-type class loses its storage "PAGEVIEWXOD" (what the stream-definition
  // step adds back), committed.
  void RemoveStreamStorages() {
    ForEachTypeClass([&](IKSSection* section, IKSClass* cls) {
      ComPtr<IKSTableViewCollection> storages = Storages(cls);
      VARIANT key;
      key.vt = VT_BSTR;
      key.bstrVal = SysAllocString(u"PAGEVIEWXOD");
      const HRESULT hr = storages->Remove(key);
      VariantClear(&key);
      EXPECT_TRUE(hr == S_OK || hr == KSOM_E_KEYNOTFOUND) << Text();
      (void)section;
    }, true);
  }
  static ComPtr<IKSTableViewCollection> Storages(IKSClass* cls) {
    ComPtr<IDispatch> view;
    EXPECT_EQ(S_OK, cls->get_Storages(&view));
    ComPtr<IKSTableViewCollection> storages;
    EXPECT_EQ(S_OK, view->QueryInterface(IID_IKSTableViewCollection, reinterpret_cast<void**>(&storages)));
    return storages;
  }
  void ForEachTypeClass(const std::function<void(IKSSection*, IKSClass*)>& visit, bool commit = false) {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore));
    ComPtr<IKSObject> metaObject;
    ASSERT_EQ(S_OK, edm::KsGetPersistentObjectInterface(nullptr, metaStore.Get(), &metaObject));
    CKSError error;
    std::vector<GUID> types;
    ASSERT_EQ(S_OK, edm::KsLinkedIds(error, metaObject.Get(), kKsDocumentTypesLink, false, &types));
    for (const GUID& id : types) {
      ComPtr<IKSObject> type, clsObject;
      ASSERT_EQ(S_OK, section->OpenObject(id, &type));
      if (FAILED(type->GetUniqueChild(kKsDocumentClassLink, &clsObject)) || !clsObject) continue;
      ComPtr<IDispatch> model;
      ASSERT_EQ(S_OK, clsObject->GetTypedObject(&model));
      ComPtr<IKSClass> cls;
      ASSERT_EQ(S_OK, model->QueryInterface(IID_IKSClass, reinterpret_cast<void**>(&cls)));
      visit(section.Get(), cls.Get());
    }
    if (commit) { ASSERT_EQ(S_OK, section->Commit()) << Text(); }
  }

  // The vault's environment as the vault server serves it, with the work-area template classes, for configuration
  // objects made as a new vault makes them.
  ComPtr<IKSEDMEnvironment16> ServeEnvironment(IKSSection* section) {
    if (!environmentCookie_) {
      ComPtr<IUnknown> factory;
      EXPECT_EQ(S_OK, CvClassFactory::Make(&edm::CKSEDMEnvironment::CreateInstance, IID_IUnknown,
                                           reinterpret_cast<void**>(&factory)));
      EXPECT_EQ(S_OK, CoRegisterClassObject(CLSID_KSEDMEnvironment, factory.Get(), CLSCTX_INPROC_SERVER,
                                            REGCLS_MULTIPLEUSE, &environmentCookie_));
      edm::KsRegisterWorkTemplateClasses(cookies_);
    }
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    OLECHAR clsid[40];
    EXPECT_TRUE(StringFromGUID2(CLSID_KSEDMEnvironment, clsid, 40));
    EXPECT_EQ(S_OK, metaStore->put_HostProgID(BStr(clsid))) << Text();
    CKSError error;
    ComPtr<IKSEDMEnvironment> environment;
    EXPECT_EQ(S_OK, edm::KsGetSectionEnvironment(error, section, &environment)) << Text();
    ComPtr<IKSEDMEnvironment16> typed;
    if (environment) environment->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&typed));
    return typed;
  }
  // The configuration object linked below the meta store over link with that internal name.
  static ComPtr<IKSObject> ConfigurationObject(IKSSection* section, REFGUID link, const char16_t* name) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore));
    ComPtr<IKSObject> metaObject;
    EXPECT_EQ(S_OK, edm::KsGetPersistentObjectInterface(nullptr, metaStore.Get(), &metaObject));
    CKSError error;
    std::vector<GUID> ids;
    EXPECT_EQ(S_OK, edm::KsLinkedIds(error, metaObject.Get(), link, false, &ids));
    for (const GUID& id : ids) {
      ComPtr<IKSObject> object;
      BStr internal;
      if (SUCCEEDED(section->OpenObject(id, &object)) && SUCCEEDED(object->GetInternalName(&internal)) &&
          std::u16string_view(internal.View()) == name) {
        return object;
      }
    }
    return {};
  }
  // The key of the privilege the class of the work-area template name names as its edit privilege; with clear, the
  // class names none afterwards (committed).
  std::u16string TemplateEditPrivilege(const char16_t* name, bool clear = false) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSObject> workTemplate = ConfigurationObject(section.Get(), kKsWorkPackageTemplatesLink, name);
    ComPtr<IKSObject> classObject;
    ComPtr<IDispatch> model;
    ComPtr<IKSExtendedRoleBasedSecuredClass> secured;
    EXPECT_TRUE(workTemplate);
    if (!workTemplate) return {};
    EXPECT_EQ(S_OK, workTemplate->GetUniqueChild(kKsLinkTemplateClass, &classObject)) << Text();
    EXPECT_EQ(S_OK, classObject->GetTypedObject(&model)) << Text();
    EXPECT_EQ(S_OK, model->QueryInterface(IID_IKSExtendedRoleBasedSecuredClass, reinterpret_cast<void**>(&secured)));
    if (clear) {
      EXPECT_EQ(S_OK, secured->put_CanEdit(nullptr)) << Text();
      EXPECT_EQ(S_OK, section->Commit()) << Text();
    }
    BStr key;
    secured->get_CanEditPrivilegeName(&key);
    return key.Get() ? std::u16string(key.View()) : std::u16string();
  }
  bool Enclosed(const char16_t* referenceType) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSObject> type = ConfigurationObject(section.Get(), kKsDocRefTypesLink, referenceType);
    EXPECT_TRUE(type);
    ComPtr<IKSObject> parent;
    const bool enclosed = type && SUCCEEDED(type->GetUniqueParent(kKsDocRefTypeEnclosureLink, &parent)) && parent;
    return enclosed;
  }

  // A document filed below the vault's root, with a workflow status and its text when status is not 0 (else the
  // document has none, as documents of older vaults), committed. Its ID.
  GUID NewDocument(const char16_t* name, LONG status, const char16_t* text) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore));
    ComPtr<IKSClass> cls;
    EXPECT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument"), &cls)) << Text();
    ComPtr<IKSObject> classObject;
    EXPECT_EQ(S_OK, edm::KsGetPersistentObjectInterface(nullptr, cls.Get(), &classObject));
    GUID classId{}, id{};
    EXPECT_EQ(S_OK, classObject->GetID(&classId));
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ComPtr<IKSObject> document, root;
    EXPECT_EQ(S_OK, extended->CreateObjectEx(classId, 0, &document)) << Text();
    EXPECT_EQ(S_OK, document->PutDisplayName(BStr(name))) << Text();
    EXPECT_EQ(S_OK, section->get_RootObject(&root));
    EXPECT_EQ(S_OK, root->AddRelation(nullptr, document.Get(), kKsDocumentContainmentLink, 1)) << Text();
    if (status) {
      WriteWorkflow(document.Get(), u"_PET2_REMOTE_STATUS", VariantValue(status));
      WriteWorkflow(document.Get(), u"_PET2_REMOTE_STATUSTEXT", VariantValue(text));
    }
    EXPECT_EQ(S_OK, document->GetID(&id));
    EXPECT_EQ(S_OK, section->Commit()) << Text();
    return id;
  }
  static void WriteWorkflow(IKSObject* document, const char16_t* name, const VariantValue& value) {
    ComPtr<IKSExtendedObject> extended;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    CKSError error;
    BStr path;
    ASSERT_EQ(S_OK, KsPropertyPathOfText(error, u"KSDocumentWorkFlowPropertySet", name, &path, nullptr, nullptr));
    ASSERT_EQ(S_OK, extended->SetAttribute(1, 0, path.Get(), value.Get())) << Text();
  }
  // The document's status, status text and to-do action as the vault shows them.
  std::tuple<LONG, std::u16string, std::u16string> Workflow(const GUID& id) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSObject> document;
    EXPECT_EQ(S_OK, section->OpenObject(id, &document)) << Text();
    ComPtr<IKSExtendedObject> extended;
    EXPECT_EQ(S_OK, document->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    VariantValue values[3];
    const char16_t* names[] = {u"_PET2_REMOTE_STATUS", u"_PET2_REMOTE_STATUSTEXT", u"_PET2_REMOTE_TODOACTION"};
    for (int i = 0; i < 3; ++i) {
      CKSError error;
      BStr path;
      EXPECT_EQ(S_OK, KsPropertyPathOfText(error, u"KSDocumentWorkFlowPropertySet", names[i], &path, nullptr,
                                                nullptr));
      EXPECT_EQ(S_OK, extended->GetAttribute(path.Get(), values[i].Ptr())) << Text();
    }
    auto text = [](const VariantValue& v) { return v.Type() == VT_BSTR ? std::u16string(v.Get().bstrVal) : u"-"; };
    return {values[0].Type() == VT_I4 ? values[0].Get().lVal : -1, text(values[1]), text(values[2])};
  }

  // The classes that carry role-based security of their own: the document-type classes, the work-area template
  // classes (the classes of the work areas), and the class of the vault's contexts (context true).
  void ForEachSecuredClass(const std::function<void(IKSClass*, bool context)>& visit) {
    ASSERT_NO_FATAL_FAILURE(ForEachTypeClass([&](IKSSection*, IKSClass* cls) { visit(cls, false); }, true));
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    auto classOf = [&](IKSObject* object) {
      ComPtr<IDispatch> model;
      EXPECT_EQ(S_OK, object->GetTypedObject(&model)) << Text();
      ComPtr<IKSClass> cls;
      EXPECT_EQ(S_OK, model->QueryInterface(IID_IKSClass, reinterpret_cast<void**>(&cls)));
      return cls;
    };
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore));
    ComPtr<IKSObject> metaObject;
    ASSERT_EQ(S_OK, edm::KsGetPersistentObjectInterface(nullptr, metaStore.Get(), &metaObject));
    CKSError error;
    std::vector<GUID> templates;
    ASSERT_EQ(S_OK, edm::KsLinkedIds(error, metaObject.Get(), kKsWorkPackageTemplatesLink, false, &templates));
    for (const GUID& id : templates) {
      ComPtr<IKSObject> workTemplate, clsObject;
      ASSERT_EQ(S_OK, section->OpenObject(id, &workTemplate));
      ASSERT_EQ(S_OK, workTemplate->GetUniqueChild(kKsLinkTemplateClass, &clsObject)) << Text();
      visit(classOf(clsObject.Get()).Get(), false);
    }
    ComPtr<IKSObject> root, base, contextClass;
    ASSERT_EQ(S_OK, section->get_RootObject(&root));
    ASSERT_EQ(S_OK, root->GetUniqueChild(kKsSubContextLink, &base)) << Text();
    ComPtr<IKSExtendedObject> extended;
    ASSERT_EQ(S_OK, base->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    GUID classId{};
    ASSERT_EQ(S_OK, extended->GetClassID(&classId, 0, 0)) << Text();
    ASSERT_EQ(S_OK, section->OpenObject(classId, &contextClass)) << Text();
    visit(classOf(contextClass.Get()).Get(), true);
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  // The role-based security of each such class, by class name: the keys of its create, delete and view
  // privileges, whether it encloses, and the link it encloses over.
  std::map<std::u16string, std::vector<std::u16string>> ClassSecurity() {
    std::map<std::u16string, std::vector<std::u16string>> result;
    ForEachSecuredClass([&](IKSClass* cls, bool) {
      BStr name, create, remove, view, role;
      VARIANT_BOOL enclosure = VARIANT_FALSE;
      ComPtr<IKSExtendedRoleBasedSecuredClass> secured;
      EXPECT_EQ(S_OK, cls->get_InternalName(&name));
      ASSERT_EQ(S_OK, cls->QueryInterface(IID_IKSExtendedRoleBasedSecuredClass, reinterpret_cast<void**>(&secured)));
      secured->get_CanCreatePrivilegeName(&create);
      secured->get_CanDeletePrivilegeName(&remove);
      secured->get_CanViewPrivilegeName(&view);
      secured->get_IsEnclosure(&enclosure);
      secured->get_EnclosureLinkRole(&role);
      auto text = [](const BStr& t) { return t.Get() ? std::u16string(t.View()) : std::u16string(); };
      result[text(name)] = {text(create), text(remove), text(view), enclosure ? u"enclosure" : u"", text(role)};
    });
    return result;
  }
  // Sets the vault back to the state before role-based security: the classes name no privileges and enclose
  // nothing (the contexts' class keeps its privileges, which it had before).
  void RemoveClassSecurity() {
    ForEachSecuredClass([&](IKSClass* cls, bool context) {
      ComPtr<IKSRoleBasedSecuredClass> secured;
      ASSERT_EQ(S_OK, cls->QueryInterface(IID_IKSRoleBasedSecuredClass, reinterpret_cast<void**>(&secured)));
      if (!context) {
        EXPECT_EQ(S_OK, secured->put_CanCreate(nullptr)) << Text();
        EXPECT_EQ(S_OK, secured->put_CanDelete(nullptr)) << Text();
        EXPECT_EQ(S_OK, secured->put_CanView(nullptr)) << Text();
      }
      EXPECT_EQ(S_OK, secured->put_IsEnclosure(VARIANT_FALSE)) << Text();
      EXPECT_EQ(S_OK, secured->put_EnclosureLinkRole(BStr(u"").Get())) << Text();
    });
  }

  ComPtr<IKSServer> server;
  DWORD typeCookie_ = 0;
  DWORD environmentCookie_ = 0;
  std::vector<DWORD> cookies_;
};

TEST_F(EdmVaultUpgradeTest, VersionsThatCannotBeUpgradedAreRefusedBeforeAnyChange) {
  const struct Case {
    LONG vault;
    LONG layer;
    HRESULT expected;
  } cases[] = {
      {181, 39, KSEDM_E_INCORRECTDATAVERSION},
      {20, 40, KSEDM_E_INCORRECTDATAVERSION},  // the object layer's version is looked at before the lower bound
      {27, 39, KSEDM_E_UPGRADEFIRST},
      {44, 39, KSEDM_E_INCORRECTDATAVERSION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vault);
    ASSERT_EQ(S_OK, store_->PutDataVersion(kKsDocumentModelComponent, c.vault));
    ASSERT_EQ(S_OK, store_->PutDataVersion(kKsObjectLayerComponent, c.layer));
    EXPECT_EQ(c.expected, Upgrade());
    EXPECT_EQ(c.vault, Version());
    EXPECT_EQ(0, StateFlags() & 1);
  }
  ASSERT_EQ(S_OK, store_->PutDataVersion(kKsObjectLayerComponent, 39));
  ASSERT_EQ(S_OK, store_->PutDataVersion(kKsDocumentModelComponent, 180));
  EXPECT_EQ(S_OK, UpgradeAs(kTestBob)) << "a current vault needs no right";
}

TEST_F(EdmVaultUpgradeTest, AnOlderVaultIsUpgradedByItsAdministratorToWhatANewVaultHolds) {
  const std::set<std::u16string> fresh = PrivilegeKeys();
  ASSERT_NO_FATAL_FAILURE(RemoveDocumentTypePrivileges());
  ASSERT_NE(fresh, PrivilegeKeys());
  ASSERT_EQ(S_OK, store_->PutDataVersion(kKsDocumentModelComponent, 174));

  RecordingProgress progress;
  ASSERT_EQ(S_OK, Upgrade(&progress)) << Text();
  EXPECT_EQ(180, Version());
  EXPECT_EQ(0, StateFlags() & 1);
  EXPECT_EQ(fresh, PrivilegeKeys());
  EXPECT_EQ(2, progress.total_);  // one vault, and the start
  EXPECT_EQ((std::vector<LONG>{0, 1, 2}), progress.positions_);  // 0: asked before anything changes

  // A second run finds nothing to do.
  EXPECT_EQ(S_OK, Upgrade()) << Text();
  EXPECT_EQ(fresh, PrivilegeKeys());
}

// A vault set back to an older version (its document types without their own privileges, their classes without the
// stream storage) is brought back to what the new vault held, from each version whose steps this server runs.
TEST_F(EdmVaultUpgradeTest, EachOlderVersionIsBroughtBackToWhatANewVaultHolds) {
  const std::set<std::u16string> privileges = PrivilegeKeys();
  const auto storages = ClassStorages();
  ASSERT_FALSE(storages.empty());
  for (LONG from : {178, 174, 170, 166, 165, 162, 161, 160, 159, 156, 150, 144, 139, 128, 124, 117, 116}) {
    SCOPED_TRACE(from);
    ASSERT_NO_FATAL_FAILURE(RemoveDocumentTypePrivileges());
    if (from <= 173) {
      ASSERT_NO_FATAL_FAILURE(RemoveStreamStorages());
      ASSERT_NE(storages, ClassStorages());
    }
    ASSERT_NE(privileges, PrivilegeKeys());
    ASSERT_EQ(S_OK, store_->PutDataVersion(kKsDocumentModelComponent, from));
    std::u16string description;
    ASSERT_EQ(S_OK, Upgrade(nullptr, &description)) << WideToUtf8(description);
    EXPECT_EQ(180, Version());
    EXPECT_EQ(privileges, PrivilegeKeys());
    EXPECT_EQ(storages, ClassStorages());
  }
}

// Below 117 the vault's counter was named "Vault": the unnamed counter takes its value, and keeps it after the
// upgrade's section is gone.
TEST_F(EdmVaultUpgradeTest, TheVaultCounterOfAnOlderVaultIsCarriedOver) {
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ASSERT_EQ(S_OK, section->ResetSequence(GUID_NULL, BStr(u"Vault").Get(), 42)) << Text();
    ASSERT_EQ(S_OK, section->ResetSequence(GUID_NULL, BStr(u"").Get(), 7)) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  ASSERT_EQ(S_OK, store_->PutDataVersion(kKsDocumentModelComponent, 116));
  ASSERT_EQ(S_OK, Upgrade()) << Text();
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Text();
  ULONG value = 0;
  ASSERT_EQ(S_OK, section->get_SequenceNumber(GUID_NULL, BStr(u"").Get(), &value)) << Text();
  EXPECT_EQ(42u, value);
}

// A step that fails leaves the old version (the vault is not stamped current), takes its bit and mutex away, and
// the upgrade runs again from the same version.
TEST_F(EdmVaultUpgradeTest, AFailedStepLeavesTheOldVersionAndTheUpgradeRunsAgain) {
  ASSERT_NO_FATAL_FAILURE(RemoveDocumentTypePrivileges());
  // A document whose last context is no context ID: the workflow data of vaults below 113 cannot be written for it.
  const GUID broken = NewDocument(u"Broken", 0, nullptr);
  const GUID missing = NewDocument(u"Missing", 0, nullptr);
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSObject> document;
    ASSERT_EQ(S_OK, section->OpenObject(broken, &document)) << Text();
    ComPtr<IKSExtendedObject> extended;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    ASSERT_EQ(S_OK, extended->SetAttribute(1, 0, BStr(u"__LAST_CONTEXT").Get(), VariantValue(LONG{5}).Get()));
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  ASSERT_EQ(S_OK, store_->PutDataVersion(kKsDocumentModelComponent, 112));
  std::u16string description;
  EXPECT_EQ(E_UNEXPECTED, Upgrade(nullptr, &description));
  EXPECT_EQ(112, Version());
  EXPECT_EQ(-1, std::get<0>(Workflow(missing))) << "the section in hand keeps nothing of the failed step";
  EXPECT_EQ(0, StateFlags() & 1);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"DAV_UPGRADE_MAIN");
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, 0)) << "the mutex was given back";
  ReleaseMutex(mutex);
  CloseHandle(mutex);

  ASSERT_EQ(S_OK, store_->PutDataVersion(kKsDocumentModelComponent, 178));
  EXPECT_EQ(S_OK, Upgrade()) << Text();
  EXPECT_EQ(180, Version());
}

// Only an account that may change the security of the vault upgrades it; bob is refused before any change.
TEST_F(EdmVaultUpgradeTest, AnAccountWithoutTheAdministrationRightIsRefused) {
  ASSERT_NO_FATAL_FAILURE(SecureRoot(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x6000;;;S-1-22-1-{1})"));
  ASSERT_EQ(S_OK, store_->PutDataVersion(kKsDocumentModelComponent, 174));
  EXPECT_EQ(E_ACCESSDENIED, UpgradeAs(kTestBob));
  EXPECT_EQ(174, Version());
  EXPECT_EQ(0, StateFlags() & 1);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"DAV_UPGRADE_MAIN");
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, 0)) << "the mutex was given back";
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

// While an upgrade of the data store runs (its state bit set), a second one is refused, naming the data store.
TEST_F(EdmVaultUpgradeTest, ASecondUpgradeWhileOneRunsIsRefused) {
  ASSERT_EQ(S_OK, store_->PutDataVersion(kKsDocumentModelComponent, 178));
  ComPtr<IKSDataStore4> flags;
  ASSERT_EQ(S_OK, store_->QueryInterface(IID_IKSDataStore4, reinterpret_cast<void**>(&flags)));
  ASSERT_EQ(S_OK, flags->SetStateFlags(1));
  std::u16string description;
  EXPECT_EQ(KSEDM_E_UPGRADEINPROGRESS, Upgrade(nullptr, &description));
  EXPECT_EQ(u"An upgrade of datastore 'Main' is in progress. Try again when it has ended.", description);
  EXPECT_EQ(178, Version());
  flags->ClearStateFlags(1);
  EXPECT_EQ(S_OK, Upgrade()) << Text();
  EXPECT_EQ(180, Version());
}

// A behaviour whose first registration runs compete (once; calls made meanwhile do nothing), then registers nothing.
class CompetingBehavior final : public IKSRegisterBehavior {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IKSRegisterBehavior) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<IKSRegisterBehavior*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT RegisterSystemBehaviors(IDispatch*) override {
    if (competed_) return S_OK;
    competed_ = true;
    compete();
    return S_OK;
  }
  std::function<void()> compete;

 private:
  bool competed_ = false;
};

// The behaviour the class factory of kCompetingBehavior hands out (set by the test that registers the class).
CompetingBehavior* g_competingBehavior = nullptr;

HRESULT CreateCompetingBehavior(IUnknown* outer, REFIID iid, void** out) {
  if (outer) return CLASS_E_NOAGGREGATION;
  return g_competingBehavior ? g_competingBehavior->QueryInterface(iid, out) : E_UNEXPECTED;
}

constexpr GUID kCompetingBehavior = {0x5e0c41a7, 0x2b9d, 0x4c61, {0x9a, 0x3e, 0x71, 0x0d, 0x84, 0xc2, 0x5f, 0x16}};

// Other work on the data store may commit to the schema while an upgrade's step runs: here a second section opened
// while the upgrade's own open registers the behaviours (reset by the upgrade) registers them too and commits the
// same schema items first, as the server's start-up load of the data store may. The step that lost runs again and
// the upgrade ends.
TEST_F(EdmVaultUpgradeTest, AStepThatLosesToAnotherCommitRunsAgain) {
  CompetingBehavior behavior;
  bool competed = false;
  behavior.compete = [&] {
    ComPtr<IKSSection> other;
    EXPECT_EQ(S_OK, OpenSection(other)) << Text();
    competed = true;
  };
  g_competingBehavior = &behavior;
  ComPtr<IUnknown> factory;
  ASSERT_EQ(S_OK, CvClassFactory::Make(&CreateCompetingBehavior, IID_IUnknown, reinterpret_cast<void**>(&factory)));
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, CoRegisterClassObject(kCompetingBehavior, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &cookie));
  OLECHAR name[40];
  ASSERT_NE(0, StringFromGUID2(kCompetingBehavior, name, 40));
  HKEY marks = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                                         (KsTestDataStoreKeyPath(u"Main") + u"\\RegisterBehaviors").c_str(), 0,
                                         KEY_SET_VALUE, &marks));
  const std::u16string registered = u":IsRegistered";
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(marks, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(registered.c_str()),
                                          static_cast<DWORD>((registered.size() + 1) * sizeof(char16_t))));
  RegCloseKey(marks);
  ASSERT_EQ(S_OK, store_->PutDataVersion(kKsDocumentModelComponent, 178));

  std::u16string description;
  EXPECT_EQ(S_OK, Upgrade(nullptr, &description)) << WideToUtf8(description);
  EXPECT_EQ(180, Version());
  EXPECT_TRUE(competed);
  CoRevokeClassObject(cookie);
  g_competingBehavior = nullptr;
}

}  // namespace

// A work-area template and a reference type set by hand, made as a new vault makes them; the vault is set back to
// what older versions held (the template without its privileges, the reference type without its enclosure and its
// privilege) and brought back by the upgrade to what the new vault held.
TEST_F(EdmVaultUpgradeTest, TemplatesAndReferenceTypesOfAnOlderVaultGetWhatNewOnesHave) {
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSEDMEnvironment16> environment = ServeEnvironment(section.Get());
    ASSERT_TRUE(environment);
    ComPtr<IDispatch> workTemplate, referenceType;
    ASSERT_EQ(S_OK, environment->NewWorkPackageTemplate(BStr(u"Review"), &workTemplate)) << Text();
    ASSERT_EQ(S_OK, environment->NewDocRefType(BStr(u"Cites"), &referenceType)) << Text();
    ComPtr<IKSDocRefType> typed;
    ASSERT_EQ(S_OK, referenceType->QueryInterface(IID_IKSDocRefType, reinterpret_cast<void**>(&typed)));
    ASSERT_EQ(S_OK, typed->put_SetByHand(VARIANT_TRUE)) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  const std::set<std::u16string> fresh = PrivilegeKeys();
  ASSERT_TRUE(fresh.count(u"PRIVILEGE_WF_REVOKEWORKFLOW_Review"));
  ASSERT_TRUE(Enclosed(u"Cites"));
  const std::u16string edit = TemplateEditPrivilege(u"Review");
  ASSERT_EQ(u"_WORKAREA_EDIT_Review", edit);
  for (LONG from : {167, 153}) {
    SCOPED_TRACE(from);
    {
      ComPtr<IKSSection> section;
      ASSERT_EQ(S_OK, OpenSection(section)) << Text();
      ComPtr<EdmTestModel> owner(new EdmTestModel());
      owner->Release();
      std::unique_ptr<edm::CPrivilegeCreator> creator;
      ASSERT_EQ(S_OK, edm::CPrivilegeCreator::Create(owner.Get(), section.Get(), &creator)) << Text();
      ComPtr<IKSObject> workTemplate = ConfigurationObject(section.Get(), kKsWorkPackageTemplatesLink, u"Review");
      ComPtr<IKSObject> type = ConfigurationObject(section.Get(), kKsDocRefTypesLink, u"Cites");
      ASSERT_TRUE(workTemplate && type);
      if (from <= 153) {
        ASSERT_EQ(S_OK, creator->RemoveObjectPrivileges(workTemplate.Get(), edm::kKsWorkAreaTemplatePrivileges,
                                                        edm::kKsWorkAreaTemplatePrivilegeCount))
            << Text();
      }
      const edm::KsPrivilegeDescriptor byHand = {u"Document References", u"Create References Manually",
                                                 u"_DOCREF_CREATE_REFERENCES_MANUALLY", 0, 0x0D000000, 0x1, 0};
      ASSERT_EQ(S_OK, creator->RemoveObjectPrivileges(type.Get(), &byHand, 1)) << Text();
      ComPtr<IKSObject> root;
      ASSERT_EQ(S_OK, section->get_RootObject(&root));
      ASSERT_EQ(S_OK, root->DeleteRelation(nullptr, type.Get(), kKsDocRefTypeEnclosureLink)) << Text();
      ASSERT_EQ(S_OK, section->Commit()) << Text();
    }
    if (from <= 153) { ASSERT_EQ(u"", TemplateEditPrivilege(u"Review", true)); }
    ASSERT_NE(fresh, PrivilegeKeys());
    ASSERT_FALSE(Enclosed(u"Cites"));
    ASSERT_EQ(S_OK, store_->PutDataVersion(kKsDocumentModelComponent, from));
    std::u16string description;
    ASSERT_EQ(S_OK, Upgrade(nullptr, &description)) << WideToUtf8(description);
    EXPECT_EQ(180, Version());
    EXPECT_EQ(fresh, PrivilegeKeys());
    EXPECT_TRUE(Enclosed(u"Cites"));
    EXPECT_EQ(edit, TemplateEditPrivilege(u"Review"));
  }
}

// Below 113 documents kept no workflow state per context: the upgrade fills it where a document shows none, as a
// new vault shows a released document, and keeps every state a document shows (a document in review stays so).
TEST_F(EdmVaultUpgradeTest, TheWorkflowDataOfAnOlderVaultIsFilledWhereMissingAndRealStatesAreKept) {
  const GUID inReview = NewDocument(u"Reviewed", 4, u"In Review");
  const GUID retired = NewDocument(u"Retired", 2048, u"Retired");
  const GUID missing = NewDocument(u"Old", 0, nullptr);
  ASSERT_EQ(-1, std::get<0>(Workflow(missing)));
  for (LONG from : {112, 43}) {
    SCOPED_TRACE(from);
    ASSERT_EQ(S_OK, store_->PutDataVersion(kKsDocumentModelComponent, from));
    std::u16string description;
    ASSERT_EQ(S_OK, Upgrade(nullptr, &description)) << WideToUtf8(description);
    EXPECT_EQ(180, Version());
    EXPECT_EQ(std::make_tuple(LONG{4}, std::u16string(u"In Review"), std::u16string(u"-")), Workflow(inReview));
    EXPECT_EQ(std::make_tuple(LONG{2048}, std::u16string(u"Retired"), std::u16string(u"-")), Workflow(retired));
    EXPECT_EQ(std::make_tuple(LONG{1}, std::u16string(u"Released"), std::u16string(u"None")), Workflow(missing));
  }
}

// The repair an administrator asks for (server value "RepairWorkflowProps" not 0) gives every document that shows no
// sound state (Released, Unchanged or Retired) the released state; without the value nothing is repaired.
TEST_F(EdmVaultUpgradeTest, TheWorkflowRepairOnRequestReleasesWhatShowsNoSoundState) {
  const GUID inReview = NewDocument(u"Reviewed", 4, u"In Review");
  const GUID retired = NewDocument(u"Retired", 2048, u"Retired");
  const GUID missing = NewDocument(u"Old", 0, nullptr);
  const auto released = std::make_tuple(LONG{1}, std::u16string(u"Released"), std::u16string(u"None"));
  HKEY key = nullptr;
  ASSERT_EQ(S_OK, KsCreateProductKey(u"\\Server", KEY_ALL_ACCESS, &key));
  // The value goes again however the test ends: later tests upgrade without it.
  const std::unique_ptr<std::remove_pointer_t<HKEY>, void (*)(HKEY)> setting(key, [](HKEY k) {
    RegDeleteValueW(k, u"RepairWorkflowProps");
    RegCloseKey(k);
  });
  for (DWORD repair : {0u, 1u}) {
    SCOPED_TRACE(repair);
    ASSERT_EQ(S_OK, KsRegSetDword(key, u"RepairWorkflowProps", repair));
    ASSERT_EQ(S_OK, store_->PutDataVersion(kKsDocumentModelComponent, 138));
    std::u16string description;
    ASSERT_EQ(S_OK, Upgrade(nullptr, &description)) << WideToUtf8(description);
    EXPECT_EQ(repair ? LONG{1} : LONG{4}, std::get<0>(Workflow(inReview)));
    EXPECT_EQ(repair ? LONG{1} : LONG{-1}, std::get<0>(Workflow(missing)));
    EXPECT_EQ(LONG{2048}, std::get<0>(Workflow(retired)));
  }
  EXPECT_EQ(released, Workflow(inReview));
  EXPECT_EQ(released, Workflow(missing));
}

// Below 44 classes carried no role-based security: the upgrade gives the document-type classes, the classes of the
// work areas and the contexts' class what a new vault's have.
TEST_F(EdmVaultUpgradeTest, TheClassesOfAnOlderVaultGetTheSecurityOfNewOnes) {
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSEDMEnvironment16> environment = ServeEnvironment(section.Get());
    ASSERT_TRUE(environment);
    ComPtr<IDispatch> workTemplate;
    ASSERT_EQ(S_OK, environment->NewWorkPackageTemplate(BStr(u"Review"), &workTemplate)) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  const auto fresh = ClassSecurity();
  ASSERT_FALSE(fresh.empty());
  ASSERT_NO_FATAL_FAILURE(RemoveClassSecurity());
  ASSERT_NE(fresh, ClassSecurity());
  ASSERT_EQ(S_OK, store_->PutDataVersion(kKsDocumentModelComponent, 43));
  std::u16string description;
  ASSERT_EQ(S_OK, Upgrade(nullptr, &description)) << WideToUtf8(description);
  EXPECT_EQ(180, Version());
  EXPECT_EQ(fresh, ClassSecurity());
}

// Up to 161 the duplicator's COM reference carried other flags: the upgrade gives it those of this version, and a
// vault set back to a later version keeps what it has. (A vault without the extension is upgraded by every other
// test.)
TEST_F(EdmVaultUpgradeTest, TheDuplicatorExtensionOfAnOlderVaultGetsTheFlagsOfThisVersion) {
  auto flagsOf = [&](LONG* flags, LONG put = -1) {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IDispatch> found;
    if (FAILED(metaStore->GetUIExtension(BStr(u"KSDuplicatorExt").Get(), &found))) {
      ComPtr<IKSMetaStore3> adding;
      ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore3, reinterpret_cast<void**>(&adding)));
      ASSERT_EQ(S_OK, adding->AddUIExtension(BStr(u"KSDuplicatorExt").Get(), &found)) << Text();
    }
    ComPtr<IKSComRef> extension;
    ASSERT_EQ(S_OK, found->QueryInterface(IID_IKSComRef, reinterpret_cast<void**>(&extension)));
    if (put >= 0) {
      ASSERT_EQ(S_OK, extension->put_Flags(put)) << Text();
      ASSERT_EQ(S_OK, section->Commit()) << Text();
    }
    ASSERT_EQ(S_OK, extension->get_Flags(flags)) << Text();
  };
  const struct Case {
    LONG from;
    LONG flags;
  } cases[] = {{162, 2}, {161, 16}, {159, 16}, {43, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    LONG flags = -1;
    ASSERT_NO_FATAL_FAILURE(flagsOf(&flags, 2));
    ASSERT_EQ(2, flags);
    ASSERT_EQ(S_OK, store_->PutDataVersion(kKsDocumentModelComponent, c.from));
    std::u16string description;
    ASSERT_EQ(S_OK, Upgrade(nullptr, &description)) << WideToUtf8(description);
    EXPECT_EQ(180, Version());
    ASSERT_NO_FATAL_FAILURE(flagsOf(&flags));
    EXPECT_EQ(c.flags, flags);
  }
}

// The workflow data is written and committed 30 documents at a time: a repair that fails at the 31st document keeps
// the 30 before it (each a whole document's repair), leaves the vault at its old version, and the run that follows
// does the rest.
TEST_F(EdmVaultUpgradeTest, TheWorkflowDataIsCommittedThirtyDocumentsAtATime) {
  std::vector<GUID> documents;
  for (int i = 0; i < 31; ++i) {
    documents.push_back(NewDocument((u"Old" + std::u16string(1, u'A' + i % 26)).c_str(), 0, nullptr));
  }
  // The document the repair reaches last (the order of the section's documents over their containment link) has a
  // last context that is no context ID.
  GUID last{};
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSObjectQuery> all, linked;
    ASSERT_EQ(S_OK, section->CreateQuery(0, 1, &all)) << Text();
    ASSERT_EQ(S_OK, all->Navigate1(kKsDocumentContainmentLink, 1, &linked)) << Text();
    LONG count = 0;
    ASSERT_EQ(S_OK, linked->get_Count(&count));
    ASSERT_EQ(31, count);
    ComPtr<IKSEngineQuery> set;
    ASSERT_EQ(S_OK, linked->get_EngineQuery(&set));
    ASSERT_EQ(S_OK, set->GetAt(count - 1, &last));
  }
  auto setLastContext = [&](const VariantValue& value) {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSObject> document;
    ASSERT_EQ(S_OK, section->OpenObject(last, &document)) << Text();
    ComPtr<IKSExtendedObject> extended;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    ASSERT_EQ(S_OK, extended->SetAttribute(1, 0, BStr(u"__LAST_CONTEXT").Get(), value.Get())) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  };
  auto released = [&] {
    int n = 0;
    for (const GUID& id : documents) n += id != last && std::get<0>(Workflow(id)) == 1;
    return n;
  };
  ASSERT_NO_FATAL_FAILURE(setLastContext(VariantValue(LONG{5})));
  ASSERT_EQ(S_OK, store_->PutDataVersion(kKsDocumentModelComponent, 112));
  EXPECT_EQ(E_UNEXPECTED, Upgrade());
  EXPECT_EQ(112, Version());
  EXPECT_EQ(30, released());

  VARIANT none;
  none.vt = VT_NULL;
  ASSERT_NO_FATAL_FAILURE(setLastContext(VariantValue(none)));
  std::u16string description;
  ASSERT_EQ(S_OK, Upgrade(nullptr, &description)) << WideToUtf8(description);
  EXPECT_EQ(180, Version());
  EXPECT_EQ(30, released());
}

namespace {

// A vault with more contexts below its base context than the context paths step hands to the store at once: work
// areas, and two levels below the first of them.
class EdmContextPathUpgradeTest : public EdmVaultUpgradeTest {
 protected:
  static constexpr int kAreas = 33;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmVaultUpgradeTest::SetUp());
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSContext> root;
    ASSERT_EQ(S_OK, section->get_Context(&root)) << Text();
    for (int i = 0; i < kAreas; ++i) {
      ComPtr<IKSContext> area;
      ASSERT_EQ(S_OK, root->CreateSubContext(BStr((u"area" + std::u16string(1, u'A' + i % 26) +
                                                   std::u16string(1, u'a' + i / 26)).c_str()).Get(),
                                             0, nullptr, &area))
          << Text();
      ASSERT_NO_FATAL_FAILURE(Remember(section.Get(), area.Get()));
      if (i) continue;
      ComPtr<IKSContext> below = area, sub;
      for (const char16_t* name : {u"sub", u"subsub"}) {  // levels below a work area count too
        ASSERT_EQ(S_OK, below->CreateSubContext(BStr(name).Get(), 0, nullptr, &sub)) << Text();
        ASSERT_NO_FATAL_FAILURE(Remember(section.Get(), sub.Get()));
        below = sub;
      }
    }
    ASSERT_EQ(S_OK, section->Commit()) << Text();
    ASSERT_GT(paths_.size(), edm::CKSSectionUpgrade::kContextsPerCommit);
    ASSERT_LT(paths_.size(), 2 * edm::CKSSectionUpgrade::kContextsPerCommit);
  }
  // Keeps the context's ID with the path the object layer stored for it.
  void Remember(IKSSection* section, IKSContext* context) {
    BStr text;
    ASSERT_EQ(S_OK, context->get_ID(&text)) << Text();
    GUID id{};
    ASSERT_EQ(S_OK, section->IdFromString(text.Get(), &id)) << Text();
    const std::u16string path = Path(section, id);
    ASSERT_FALSE(path.empty());
    paths_.emplace_back(id, path);
  }
  static std::u16string Path(IKSSection* section, const GUID& id) {
    ComPtr<IKSObject> object;
    ComPtr<IKSExtendedObject> context;
    VariantValue path;
    if (FAILED(section->OpenObject(id, &object)) ||
        FAILED(object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&context))) ||
        FAILED(context->GetAttribute(BStr(kPath).Get(), path.Ptr())) || path.Type() != VT_BSTR) {
      return u"";
    }
    return std::u16string(path.Get().bstrVal);
  }
  // How many contexts show their right path.
  size_t Recomputed() {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Text();
    size_t right = 0;
    for (const auto& [id, path] : paths_) right += section && Path(section.Get(), id) == path;
    return right;
  }
  // A wrong path written into every context through the object layer and committed: once the writing section is
  // gone (its transaction ends with it; its commit only decides how), no context shows its path.
  void MakePathsStale() {
    {
      ComPtr<IKSSection> section;
      ASSERT_EQ(S_OK, OpenSection(section)) << Text();
      for (const auto& entry : paths_) {
        ComPtr<IKSObject> object;
        ComPtr<IKSExtendedObject> context;
        ASSERT_EQ(S_OK, section->OpenObject(entry.first, &object)) << Text();
        ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&context)));
        ASSERT_EQ(S_OK, context->SetAttribute(1, 4, BStr(kPath).Get(), VariantValue(u"\\stale").Get())) << Text();
      }
      ASSERT_EQ(S_OK, section->Commit()) << Text();
    }
    ASSERT_EQ(0u, Recomputed());
  }
  // The contexts directly below the vault's base context in the order the step treats them (it treats them before
  // the levels below them).
  std::vector<GUID> FirstLevelInStepOrder() {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSObject> root, base;
    std::vector<GUID> ids;
    CKSError error;
    if (section && SUCCEEDED(section->get_RootObject(&root)) &&
        SUCCEEDED(root->GetUniqueChild(kKsSubContextLink, &base)) && base) {
      EXPECT_EQ(S_OK, edm::KsLinkedIds(error, base.Get(), kKsSubContextLink, false, &ids));
    }
    return ids;
  }
  // A context whose item is locked cannot be written: the step fails when it reaches it.
  void Lock(const GUID& id, bool locked) {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSExtendedSection> extended;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ComPtr<IKSCompoundItemService> items;
    ASSERT_EQ(S_OK, extended->get_CompoundItemService(&items));
    ComPtr<IKSItem> item;
    ASSERT_EQ(S_OK, items->OpenItem(id, &item));
    ASSERT_EQ(S_OK, locked ? item->Lock(0, 0, 0) : item->Unlock(0, 0, 0));
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  static constexpr char16_t kPath[] = u"ContextPropertySet._CONTEXTPATH";
  std::vector<std::pair<GUID, std::u16string>> paths_;
};

// An older vault's upgrade computes the path of every context again, handing it to the store in batches: the
// upgrade completes and every context, beyond the first batch too, shows its path.
TEST_F(EdmContextPathUpgradeTest, AnOlderVaultGetsEveryContextPathComputedAgain) {
  ASSERT_EQ(S_OK, store_->PutDataVersion(kKsDocumentModelComponent, 156));
  std::u16string description;
  ASSERT_EQ(S_OK, Upgrade(nullptr, &description)) << WideToUtf8(description);
  EXPECT_EQ(180, Version());
  EXPECT_EQ(paths_.size(), Recomputed());
}

// Paths gone wrong are computed again: after the upgrade every context shows its path once more.
TEST_F(EdmContextPathUpgradeTest, StalePathsAreComputedAgain) {
  ASSERT_NO_FATAL_FAILURE(MakePathsStale());
  ASSERT_EQ(S_OK, store_->PutDataVersion(kKsDocumentModelComponent, 156));
  std::u16string description;
  ASSERT_EQ(S_OK, Upgrade(nullptr, &description)) << WideToUtf8(description);
  EXPECT_EQ(180, Version());
  EXPECT_EQ(paths_.size(), Recomputed());
}

// A step that fails after its first batch keeps that batch (and only it), leaves the vault at its old version, and
// the upgrade run again completes every path.
TEST_F(EdmContextPathUpgradeTest, AStepThatFailsBetweenBatchesKeepsTheFirstAndARerunCompletes) {
  const std::vector<GUID> first = FirstLevelInStepOrder();
  ASSERT_GT(first.size(), edm::CKSSectionUpgrade::kContextsPerCommit);
  const GUID blocked = first[edm::CKSSectionUpgrade::kContextsPerCommit];
  ASSERT_NO_FATAL_FAILURE(MakePathsStale());
  ASSERT_NO_FATAL_FAILURE(Lock(blocked, true));
  ASSERT_EQ(S_OK, store_->PutDataVersion(kKsDocumentModelComponent, 156));
  EXPECT_TRUE(FAILED(Upgrade()));
  EXPECT_EQ(156, Version());
  EXPECT_EQ(edm::CKSSectionUpgrade::kContextsPerCommit, Recomputed());

  ASSERT_NO_FATAL_FAILURE(Lock(blocked, false));
  std::u16string description;
  ASSERT_EQ(S_OK, Upgrade(nullptr, &description)) << WideToUtf8(description);
  EXPECT_EQ(180, Version());
  EXPECT_EQ(paths_.size(), Recomputed());
}

}  // namespace
