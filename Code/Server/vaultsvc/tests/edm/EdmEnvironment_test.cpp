// The vault environment on a real vault: made by the vault's meta store as its host and bound to it, one identity
// for its sixteen interface IDs, configuration objects found by reference text (found, missing, malformed, of
// another kind), the forwards to the meta store's role-based security, the environment version counter, and the
// operations not offered yet answering E_NOTIMPL with error information.
#include "environment/CKSEDMEnvironment.h"
#include "workflow/CKSWorkflowDef.h"
#include "repository/CKSDocumentRepository.h"
#include "EdmTestModel.h"
#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"
#include "edm/KsSectionEnvironment.h"
#include "KsVaultTest.h"

#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomSchema.h>
#include <vaultsvc/KsWorkflow.h>
#include <vaultsvc/KsedmRepository.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ClassFactory.h>
#include <Com/OleAuto.h>
#include <Com/TypeInfo.h>
#include <ComRuntime/Activation.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using edm::CKSEDMEnvironment;

std::string Text() { return WideToUtf8(KsTestThreadErrorText()); }

const IID* const kEnvironmentIids[] = {
    &IID_IKSEDMEnvironment,   &IID_IKSEDMEnvironment2,  &IID_IKSEDMEnvironment3,  &IID_IKSEDMEnvironment4,
    &IID_IKSEDMEnvironment5,  &IID_IKSEDMEnvironment6,  &IID_IKSEDMEnvironment7,  &IID_IKSEDMEnvironment8,
    &IID_IKSEDMEnvironment9,  &IID_IKSEDMEnvironment10, &IID_IKSEDMEnvironment11, &IID_IKSEDMEnvironment12,
    &IID_IKSEDMEnvironment13, &IID_IKSEDMEnvironment14, &IID_IKSEDMEnvironment15, &IID_IKSEDMEnvironment16};

ComPtr<IKSEDMEnvironment16> NewUnbound() {
  ComPtr<IKSEDMEnvironment16> environment;
  EXPECT_EQ(S_OK, CKSEDMEnvironment::CreateInstanceDirect(nullptr, &environment));
  return environment;
}

// The braced ID text of the persistent object behind a wrapper.
std::u16string IdTextOf(IUnknown* wrapper) {
  ComPtr<IUnknown> persistent;
  EXPECT_EQ(S_OK, ::KsGetPersistentObjectOf(nullptr, wrapper, &persistent));
  ComPtr<IKSObject> object;
  if (persistent) persistent->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object));
  BStr text;
  if (object) {
    EXPECT_EQ(S_OK, object->GetIDText(&text));
  }
  return text.Get() ? std::u16string(text.View()) : std::u16string();
}

// A vault whose meta store names the environment class as its host, the class served in this apartment as the
// vault server serves it in each of its apartments.
class EdmEnvironment : public KsVaultTest {
 protected:
  void SetUp() override {
    KsVaultTest::SetUp();
    if (HasFatalFailure()) return;
    EdmTestLoadMessages();
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&CKSEDMEnvironment::CreateInstance, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_KSEDMEnvironment, factory.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTI_SEPARATE, &cookie_));
    ASSERT_EQ(S_OK, OpenSection(section_)) << Text();
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore_)) << Text();
    OLECHAR clsid[40];
    ASSERT_TRUE(StringFromGUID2(CLSID_KSEDMEnvironment, clsid, 40));
    ASSERT_EQ(S_OK, metaStore_->put_HostProgID(BStr(clsid))) << Text();
  }
  void TearDown() override {
    metaStore_.Reset();
    section_.Reset();
    if (cookie_) CoRevokeClassObject(cookie_);
    if (definitionCookie_) CoRevokeClassObject(definitionCookie_);
    KsVaultTest::TearDown();
  }
  ComPtr<IKSEDMEnvironment16> Bound() {
    CKSError error;
    ComPtr<IKSEDMEnvironment> environment;
    EXPECT_EQ(S_OK, edm::KsGetSectionEnvironment(error, section_.Get(), &environment)) << Text();
    ComPtr<IKSEDMEnvironment16> head;
    if (environment) {
      EXPECT_EQ(S_OK, environment->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&head)));
    }
    return head;
  }

  static HRESULT CreateDefinition(IUnknown* outer, REFIID iid, void** out) {
    if (outer) return CLASS_E_NOAGGREGATION;
    ComPtr<IKSWorkflowDef> made;
    HRESULT hr = edm::CKSWorkflowDef::CreateInstanceDirect(nullptr, &made);
    return FAILED(hr) ? hr : made->QueryInterface(iid, out);
  }

  DWORD cookie_ = 0;
  DWORD definitionCookie_ = 0;
  ComPtr<IKSSection> section_;
  ComPtr<IKSMetaStore> metaStore_;
};

TEST(EdmEnvironmentObject, AnswersItsInterfacesWithOneIdentity) {
  ComPtr<IKSEDMEnvironment16> environment = NewUnbound();
  ASSERT_TRUE(environment);
  IUnknown* expected = environment.Get();
  for (const IID* iid : kEnvironmentIids) {
    ComPtr<IUnknown> answer;
    ASSERT_EQ(S_OK, environment->QueryInterface(*iid, reinterpret_cast<void**>(&answer)));
    EXPECT_EQ(expected, answer.Get());
  }
  for (const IID* iid : {&IID_IUnknown, &IID_IDispatch}) {
    ComPtr<IUnknown> answer;
    ASSERT_EQ(S_OK, environment->QueryInterface(*iid, reinterpret_cast<void**>(&answer)));
    EXPECT_EQ(expected, answer.Get());
  }
  for (const IID* iid : {&IID_IPersistKSMetaStore, &IID_IPersistKSObject, &IID_IKSRoleBasedSecurityDefinition,
                         &IID_IPersist, &IID_ISupportErrorInfo}) {
    ComPtr<IUnknown> answer;
    EXPECT_EQ(S_OK, environment->QueryInterface(*iid, reinterpret_cast<void**>(&answer)));
  }
  // The collections' sink host is handed out by the environment itself, never asked for.
  IUnknown* poisoned = reinterpret_cast<IUnknown*>(0x1);
  EXPECT_EQ(E_NOINTERFACE, environment->QueryInterface(IID_IKSEventSinkHost, reinterpret_cast<void**>(&poisoned)));
  EXPECT_EQ(nullptr, poisoned);
}

// The interfaces' description in the model's type library: the root of the chain carries all 120 slots, in order,
// and each later version adds none; the head is what the environment's dispatch describes.
TEST(EdmEnvironmentObject, TheTypeLibraryDescribesOneTableOf120Slots) {
  ComPtr<ITypeLib> library;
  ASSERT_EQ(S_OK, CvCreateTypeLibFromTable(CvTypeLib_ksedm(), &library));
  ComPtr<ITypeInfo> root;
  ASSERT_EQ(S_OK, library->GetTypeInfoOfGuid(IID_IKSEDMEnvironment, &root));
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(S_OK, root->GetTypeAttr(&attributes));
  EXPECT_EQ(120, attributes->cFuncs);
  root->ReleaseTypeAttr(attributes);
  struct Slot {
    UINT index;
    const char16_t* name;
  };
  for (const Slot& slot : {Slot{0, u"Name"}, Slot{16, u"GetComRefByID"}, Slot{44, u"EnvironmentVersion"},
                           Slot{45, u"IncrementEnvironmentVersion"}, Slot{62, u"GetWorkflowStateNames"},
                           Slot{83, u"GetWorkflowStateTable"}, Slot{119, u"EnableSelectNextPC"}}) {
    FUNCDESC* function = nullptr;
    ASSERT_EQ(S_OK, root->GetFuncDesc(slot.index, &function));
    BSTR name = nullptr;
    UINT count = 0;
    ASSERT_EQ(S_OK, root->GetNames(function->memid, &name, 1, &count));
    EXPECT_EQ(std::u16string(slot.name), std::u16string(name)) << slot.index;
    SysFreeString(name);
    root->ReleaseFuncDesc(function);
  }
  for (const IID* iid : kEnvironmentIids) {
    if (*iid == IID_IKSEDMEnvironment) continue;
    ComPtr<ITypeInfo> version;
    ASSERT_EQ(S_OK, library->GetTypeInfoOfGuid(*iid, &version));
    ASSERT_EQ(S_OK, version->GetTypeAttr(&attributes));
    EXPECT_EQ(0, attributes->cFuncs);
    version->ReleaseTypeAttr(attributes);
  }
}

TEST(EdmEnvironmentObject, UnboundAnswersByTheArgumentChecksFirst) {
  EdmTestLoadMessages();
  ComPtr<IKSEDMEnvironment16> environment = NewUnbound();
  ASSERT_TRUE(environment);
  ComPtr<IDispatch> found;
  BStr id(u"{00000000-0000-0000-0000-000000000001}");
  EXPECT_EQ(KSEDM_E_ENVIRONMENTNOTINITIALIZED, environment->GetDocumentTypeByID(id.Get(), &found));
  EXPECT_EQ(KSEDM_E_ENVIRONMENTNOTINITIALIZED, environment->GetFolderTypeByID(id.Get(), &found));
  EXPECT_EQ(KSEDM_E_ENVIRONMENTNOTINITIALIZED, environment->IncrementEnvironmentVersion());
  EXPECT_EQ(E_INVALIDARG, environment->GetReportByID(BStr(u"").Get(), &found));
  EXPECT_EQ(E_POINTER, environment->GetReportByID(id.Get(), nullptr));
  EXPECT_EQ(E_INVALIDARG, environment->GetStoredSearchQueryByID(nullptr, &found));
  EXPECT_EQ(E_POINTER, environment->GetFolderTypeByID(id.Get(), nullptr));
  // A report is looked up without the meta store; with no section it fails in the look-up itself.
  EXPECT_EQ(E_UNEXPECTED, environment->GetReportByID(id.Get(), &found));
  // Binding to no meta store leaves it unbound.
  ComPtr<IPersistKSMetaStore> persist;
  ASSERT_EQ(S_OK, environment->QueryInterface(IID_IPersistKSMetaStore, reinterpret_cast<void**>(&persist)));
  EXPECT_EQ(E_INVALIDARG, persist->InitializeMetaStore(nullptr));
  ComPtr<IKSMetaStore> metaStore;
  EXPECT_EQ(E_FAIL, persist->GetMetaStore(&metaStore));
  EXPECT_EQ(KSEDM_E_ENVIRONMENTNOTINITIALIZED, environment->GetDocumentTypeByID(id.Get(), &found));
  BStr classId;
  ASSERT_EQ(S_OK, persist->GetClassID(&classId));
  EXPECT_EQ(u"{87CB6C01-B4AD-11D0-A75C-002018345407}", std::u16string(classId.View()));
}

TEST(EdmEnvironmentObject, OperationsNotOfferedYetFailWithErrorInformation) {
  EdmTestLoadMessages();
  ComPtr<IKSEDMEnvironment16> environment = NewUnbound();
  ASSERT_TRUE(environment);
  SetErrorInfo(0, nullptr);
  // An unbound environment applies no definition: refused with its error information.
  EXPECT_EQ(KSEDM_E_ENVIRONMENTNOTINITIALIZED, environment->ApplyTemporaryFieldPathDefinition());
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
  GUID interfaceId{};
  ASSERT_EQ(S_OK, info->GetGUID(&interfaceId));
  EXPECT_TRUE(interfaceId == IID_IKSEDMEnvironment16);
  // The six slots kept without an operation clear their out pointer and check it.
  IDispatch* poisoned = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_EQ(E_NOTIMPL, environment->Reserved99(&poisoned));
  EXPECT_EQ(nullptr, poisoned);
  EXPECT_EQ(E_POINTER, environment->Reserved103(VARIANT{}, nullptr));
}

TEST_F(EdmEnvironment, TheMetaStoreMakesItBoundToItself) {
  ComPtr<IKSEDMEnvironment16> environment = Bound();
  ASSERT_TRUE(environment);
  ComPtr<IPersistKSMetaStore> persist;
  ASSERT_EQ(S_OK, environment->QueryInterface(IID_IPersistKSMetaStore, reinterpret_cast<void**>(&persist)));
  ComPtr<IKSMetaStore> kept;
  ASSERT_EQ(S_OK, persist->GetMetaStore(&kept)) << Text();
  // The environment stands for the meta store's persistent object.
  EXPECT_EQ(IdTextOf(metaStore_.Get()), IdTextOf(environment.Get()));
  EXPECT_EQ(IdTextOf(metaStore_.Get()), IdTextOf(kept.Get()));
  // A meta store naming no class it can make has no environment.
  ASSERT_EQ(S_OK, metaStore_->put_HostProgID(BStr(u"No.Such.Class")));
  CKSError error;
  ComPtr<IKSEDMEnvironment> none;
  EXPECT_EQ(KSOM_E_CLASSNOTREGISTERED, edm::KsGetSectionEnvironment(error, section_.Get(), &none));
  EXPECT_FALSE(none);
}

TEST_F(EdmEnvironment, LooksUpConfigurationObjectsByReferenceText) {
  ComPtr<IKSEDMEnvironment16> environment = Bound();
  ASSERT_TRUE(environment);
  ComPtr<IKSMetaStore2> store;
  ASSERT_EQ(S_OK, metaStore_->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&store)));
  ComPtr<IKSPropertySet> set;
  ASSERT_EQ(S_OK, store->AddPropertySet(BStr(u"EnvironmentTestSet"), &set)) << Text();
  ComPtr<IDispatch> list;
  ASSERT_EQ(S_OK, store->AddLookupList(BStr(u"EnvironmentTestList"), &list)) << Text();
  ComPtr<IDispatch> extension;
  ASSERT_EQ(S_OK, store->AddLogicExtension(BStr(u"{3F2A6C10-9E11-4C5B-8D0E-1A2B3C4D5E6F}"), &extension)) << Text();
  // A workflow definition, handed out as the model's wrapper that its class names.
  ComPtr<IKSClass> definitionClass;
  ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"KSWorkflowDef"), &definitionClass)) << Text();
  OLECHAR wrapperClass[40];
  ASSERT_TRUE(StringFromGUID2(CLSID_KSWorkflowDef, wrapperClass, 40));
  ASSERT_EQ(S_OK, definitionClass->put_ProgID(BStr(wrapperClass))) << Text();
  ComPtr<IUnknown> factory;
  ASSERT_EQ(S_OK, CvClassFactory::Make(&CreateDefinition, IID_IUnknown, reinterpret_cast<void**>(&factory)));
  ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_KSWorkflowDef, factory.Get(), CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTI_SEPARATE, &definitionCookie_));
  ComPtr<IKSObject> definition;
  ASSERT_EQ(S_OK, section_->CreateObject(definitionClass.Get(), 0, &definition)) << Text();
  BStr definitionText;
  ASSERT_EQ(S_OK, definition->GetIDText(&definitionText));
  const std::u16string definitionId(definitionText.View());
  const std::u16string setId = IdTextOf(set.Get());
  const std::u16string listId = IdTextOf(list.Get());
  const std::u16string extensionId = IdTextOf(extension.Get());
  ASSERT_FALSE(setId.empty());

  using Lookup = HRESULT (IKSEDMEnvironment16::*)(BSTR, IDispatch**);
  struct Case {
    const char* name;
    Lookup lookup;
    std::u16string text;
    HRESULT expected;
    const IID* answers;  // the interface the found object must answer
  };
  const Case cases[] = {
      {"workflow definition", &IKSEDMEnvironment16::GetWorkflowDefByID, definitionId, S_OK, &IID_IKSWorkflowDef},
      {"a definition is no document type", &IKSEDMEnvironment16::GetDocumentTypeByID, definitionId, E_NOINTERFACE,
       nullptr},
      {"property set", &IKSEDMEnvironment16::GetPropertySetByID, setId, S_OK, &IID_IKSPropertySet},
      {"lookup list", &IKSEDMEnvironment16::GetLookupListByID, listId, S_OK, &IID_IKSLookupList},
      {"logic extension", &IKSEDMEnvironment16::GetComRefByID, extensionId, S_OK, &IID_IKSComRef},
      {"the same by the second slot", &IKSEDMEnvironment16::GetUIExtensionByID, extensionId, S_OK, &IID_IKSComRef},
      {"another kind", &IKSEDMEnvironment16::GetDocumentTypeByID, setId, E_NOINTERFACE, nullptr},
      {"another kind, as a workflow definition", &IKSEDMEnvironment16::GetWorkflowDefByID, listId, E_NOINTERFACE,
       nullptr},
      {"missing", &IKSEDMEnvironment16::GetPropertySetByID, u"{5D1E7C3A-0B2F-4A6E-9C8D-7E6F5A4B3C2D}",
       KSOM_E_CANNOTGETOBJECT, nullptr},
      {"malformed", &IKSEDMEnvironment16::GetPropertySetByID, u"EnvironmentTestSet", KSOM_E_INVALIDLONGID, nullptr},
      {"empty", &IKSEDMEnvironment16::GetLookupListByID, u"", E_INVALIDARG, nullptr},
      {"truncated", &IKSEDMEnvironment16::GetComRefByID, extensionId.substr(0, 20), KSOM_E_INVALIDLONGID, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IDispatch* found = reinterpret_cast<IDispatch*>(0x1);
    BStr text(c.text.c_str());
    const HRESULT hr = (environment.Get()->*c.lookup)(text.Get(), &found);
    EXPECT_EQ(c.expected, hr) << Text();
    ComPtr<IDispatch> held;
    held.Attach(SUCCEEDED(hr) ? found : nullptr);
    if (FAILED(hr)) {
      EXPECT_EQ(nullptr, found);
      continue;
    }
    ASSERT_TRUE(held);
    EXPECT_EQ(c.text, IdTextOf(held.Get()));
    ComPtr<IUnknown> face;
    EXPECT_EQ(S_OK, held->QueryInterface(*c.answers, reinterpret_cast<void**>(&face)));
  }
}

TEST_F(EdmEnvironment, ForwardsToTheMetaStore) {
  ComPtr<IKSEDMEnvironment16> environment = Bound();
  ASSERT_TRUE(environment);
  ComPtr<IKSMetaStore2> store;
  ASSERT_EQ(S_OK, metaStore_->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&store)));
  ComPtr<IDispatch> made;
  ASSERT_EQ(S_OK, store->AddLookupList(BStr(u"Colours"), &made)) << Text();
  ComPtr<IDispatch> list;
  ASSERT_EQ(S_OK, environment->GetLookupList(BStr(u"Colours"), &list)) << Text();
  EXPECT_EQ(IdTextOf(made.Get()), IdTextOf(list.Get()));
  IDispatch* poisoned = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_EQ(KSOM_E_KSLOOKUPLISTNOTFOUND, environment->GetLookupList(BStr(u"Shapes"), &poisoned));
  EXPECT_EQ(nullptr, poisoned);
  ComPtr<IDispatch> comRefs;
  EXPECT_EQ(S_OK, environment->GetComRefsByTypeID(BStr(u"{00000000-0000-0000-0000-000000000000}"), &comRefs))
      << Text();

  // The role-based security definition is the meta store's.
  ComPtr<IKSRoleBasedSecurityDefinition> security;
  ASSERT_EQ(S_OK, environment->QueryInterface(IID_IKSRoleBasedSecurityDefinition,
                                              reinterpret_cast<void**>(&security)));
  ComPtr<IKSUserRole> role;
  ASSERT_EQ(S_OK, security->CreateUserRole(BStr(u"Reviewers"), BStr(u"Reviewers"), &role)) << Text();
  ComPtr<IKSRoleBasedSecurityDefinition> own;
  ASSERT_EQ(S_OK, metaStore_->QueryInterface(IID_IKSRoleBasedSecurityDefinition, reinterpret_cast<void**>(&own)));
  ComPtr<IKSUserRole> seen;
  EXPECT_EQ(S_OK, own->GetUserRole(BStr(u"Reviewers"), &seen)) << Text();
  ComPtr<IKSPrivilege> privilege;
  EXPECT_EQ(KSOM_E_PRIVILEGENOTFOUND, security->GetPrivilege(BStr(u"_NO_SUCH_PRIVILEGE"), &privilege));
  EXPECT_EQ(KSOM_E_USERROLENOTFOUND, security->GetUserRole(BStr(u"Nobody"), &seen));
  ComPtr<IKSRoleBasedSecurityDefinition> unbound;
  ASSERT_EQ(S_OK, NewUnbound()->QueryInterface(IID_IKSRoleBasedSecurityDefinition,
                                               reinterpret_cast<void**>(&unbound)));
  EXPECT_EQ(KSEDM_E_ENVIRONMENTNOTINITIALIZED, unbound->GetUserRole(BStr(u"Reviewers"), &seen));
}

TEST_F(EdmEnvironment, CountsItsVersion) {
  ComPtr<IKSEDMEnvironment16> environment = Bound();
  ASSERT_TRUE(environment);
  LONG before = -1;
  ASSERT_EQ(S_OK, environment->get_EnvironmentVersion(&before)) << Text();
  ASSERT_EQ(S_OK, environment->IncrementEnvironmentVersion()) << Text();
  ASSERT_EQ(S_OK, environment->IncrementEnvironmentVersion()) << Text();
  LONG after = -1;
  ASSERT_EQ(S_OK, environment->get_EnvironmentVersion(&after));
  EXPECT_EQ(before + 2, after);
  // Another environment of the same vault counts on the same counter.
  ComPtr<IKSEDMEnvironment16> second = Bound();
  LONG seen = -1;
  ASSERT_EQ(S_OK, second->get_EnvironmentVersion(&seen));
  EXPECT_EQ(after, seen);
  // A committed count is the vault's: a new section sees it.
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  environment.Reset();
  second.Reset();
  metaStore_.Reset();
  section_.Reset();
  ASSERT_EQ(S_OK, OpenSection(section_)) << Text();
  environment = Bound();
  ASSERT_TRUE(environment);
  ASSERT_EQ(S_OK, environment->get_EnvironmentVersion(&seen));
  EXPECT_EQ(after, seen);
}

TEST_F(EdmEnvironment, TheRepositoryHandsOutTheEnvironmentOfItsSection) {
  ComPtr<CKSDocumentRepository> repository;
  repository.Attach(new CKSDocumentRepository(nullptr));
  ComPtr<IDispatch> environment;
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, repository->get_Environment(&environment));
  EXPECT_EQ(E_POINTER, repository->get_Environment(nullptr));
  ASSERT_EQ(S_OK, repository->InitializeSection(section_.Get())) << Text();
  ASSERT_EQ(S_OK, repository->get_Environment(&environment)) << Text();
  ComPtr<IKSEDMEnvironment16> head;
  ASSERT_EQ(S_OK, environment->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&head)));
  EXPECT_EQ(IdTextOf(metaStore_.Get()), IdTextOf(head.Get()));
}

}  // namespace

namespace {

// An environment a client held and let go holds nothing of its vault's section any more.
TEST_F(EdmEnvironment, LetGoItHoldsNothingOfTheSection) {
  section_->AddRef();
  const ULONG before = section_->Release();
  {
    ComPtr<IKSEDMEnvironment16> environment = Bound();
    ASSERT_TRUE(environment);
    // As a remote client's reference is: a strong connection, released with "last release closes".
    ComPtr<IExternalConnection> connection;
    ASSERT_EQ(S_OK, environment->QueryInterface(IID_IExternalConnection, reinterpret_cast<void**>(&connection)));
    connection->AddConnection(EXTCONN_STRONG, 0);
    connection->ReleaseConnection(EXTCONN_STRONG, 0, TRUE);
  }
  section_->AddRef();
  EXPECT_EQ(before, section_->Release());
}

}  // namespace
