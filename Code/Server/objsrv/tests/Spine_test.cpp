// The object layer walked end to end in one process, as a client walks it: a data store is registered and made,
// the server (aggregated) hands it out by name, alice opens a section, finds or makes the meta store, defines a
// class with a property set of three typed definitions, creates two objects, writes and reads their values,
// protects them with descriptors and commits; bob's section then reads what his rights allow and is refused the
// rest; an aborted transaction leaves nothing behind. The fixture is parameterised over the data store's back end:
// the engine's own files, or a schema on the tests' private PostgreSQL server.
#include "AccountsTestSupport.h"
#include "CKSContext.h"
#include "CKSSection.h"
#include "CKSSecurity.h"
#include "CKSServer.h"
#include "CLibrary.h"
#include "ConfigurationTestSupport.h"
#include "DescriptorTestSupport.h"
#include "EngineTestSupport.h"
#include "KsDataStoreRegistry.h"
#include "KsErrorTable.h"
#include "KsModelIds.h"
#include "KsPreciseTime.h"
#include "KsPrivilegedAccessKey.h"
#include "KsProductRoot.h"
#include "KsSecuritySettings.h"
#include "ObjsrvTestSupport.h"
#include "SqlDataStoreTestSupport.h"

#include <Base/LocalMemory.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Security/SecurityDescriptor.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection_NotImpl.h>
#include <objsrv/KsomServer.h>
#include <TestSupport/ComOut.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr LONG kText = 1, kDouble = 6, kDate = 8;
constexpr LONG kUpToObjectLevel = 2;
// alice may do everything with the first object; bob may read it, not change it.
const std::u16string kBobReads = KsTestIds(u"O:SYG:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;S-1-22-1-{1})");
// The second object is alice's alone.
const std::u16string kAliceOnly = KsTestIds(u"O:SYG:SYD:(A;;GA;;;S-1-22-1-{0})");

// The controlling object the server is made under, as the vault server's would be.
class Outer final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    if (iid == IID_IUnknown) {
      *ppv = this;
      return S_OK;
    }
    return inner ? inner->QueryInterface(iid, ppv) : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  IUnknown* inner = nullptr;
};

VariantValue Date(double days) {
  VariantValue value;
  value.Ptr()->vt = VT_DATE;
  value.Ptr()->date = days;
  return value;
}

std::string Text(const VariantValue& value) {
  VARIANT text;
  VariantInit(&text);
  std::string result = "<" + std::to_string(value.Type()) + ">";
  if (SUCCEEDED(VariantChangeType(&text, const_cast<VARIANT*>(&value.Get()), 0, VT_BSTR))) {
    result += WideToUtf8(text.bstrVal);
  }
  VariantClear(&text);
  return result;
}

// One value of the object's property set to write and read back.
struct Value {
  const char16_t* name;
  VariantValue first;
  VariantValue second;
};

// How a back end registers and makes the data store the test works on.
struct Backend {
  const char* name;
  HRESULT (*create)(IKSServer* server, const std::u16string& name, const std::u16string& folder);
};

HRESULT CreateEmbeddedDataStore(IKSServer* server, const std::u16string& name, const std::u16string& folder) {
  return server->CreateDataStore(BStr(name).Get(), BStr(folder + u"/streams").Get(), BStr(folder + u"/data").Get(),
                                 BStr(u"").Get());
}

// The same store on the tests' private PostgreSQL server: an account with the store's database there, the engine's
// account set through the server kind's engine parameters, the store created by CreateSQLDataStore3.
// The sections of this test are opened while impersonating its accounts; the engine connects to the server as the
// process, so the server's socket folder stays closed to them.
HRESULT CreateServerDataStore(IKSServer* server, const std::u16string& name, const std::u16string& folder) {
  return KsTestPgCreateDataStore(server, name, folder);
}

const Backend kBackends[] = {{"embedded", &CreateEmbeddedDataStore}, {"PostgreSQL", &CreateServerDataStore}};

class Spine : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsTestWriteAccounts(root_.path()));
    KsTestAttach();
    KsReadProductRoot();
    KsForgetSecuritySettings();
    KsErrorTable* table = KsGetModuleErrorTable();
    if (!table->messageTexts || !table->messageTexts[0]) KsInitErrorTable(table, KsGetOwnModule());
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ASSERT_NO_FATAL_FAILURE(KsTestLoadEngine(engine_));
    library_ = new CLibrary();
    CKSBase* made = nullptr;
    ASSERT_EQ(S_OK, KsNewServerObject(&outer_, library_, &made));
    ASSERT_EQ(S_OK, made->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&outer_.inner)));
    made->Release();
    ASSERT_EQ(S_OK, outer_.QueryInterface(IID_IKSServer, Out(server_)));
    ASSERT_EQ(S_OK, GetParam().create(server_.Get(), u"Vault", Utf8ToWide(root_.path()) + u"/Vault"))
        << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, server_->GetDataStore(BStr(u"Vault").Get(), &store_));
    ASSERT_EQ(S_OK, CvClassFactory::Make(&KsTestAccountsUserDatabase::Create, IID_IUnknown, reinterpret_cast<void**>(&factory_)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ICUserDB, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &cookie_));
  }
  void TearDown() override {
    RevertToSelf();
    store_.Reset();
    server_.Reset();
    if (factory_) {
      CoRevokeClassObject(cookie_);
      factory_->Release();
    }
    if (outer_.inner) outer_.inner->Release();
    if (library_) library_->Release();
    CoFreeUnusedLibraries();
    CoUninitialize();
    if (engine_) FreeLibrary(engine_);
  }

  // The data store's default section, logged on as the account of uid (impersonated around the open only).
  // With a context the section works in that context, else in the vault's root context.
  void OpenSectionAs(uid_t uid, ComPtr<IKSSection>& section, IKSContext* context = nullptr) {
    const HRESULT hr = KsTestCallAs(
        uid, [&] { return store_->OpenSection(BStr(u"").Get(), context, 0, nullptr, 2, nullptr, &section); });
    ASSERT_EQ(S_OK, hr) << WideToUtf8(KsTestThreadErrorText());
  }

  // The vault's switch, turned by its administrator (the account the test runs as, which the server runs as too)
  // in a section of its own, committed.
  void SwitchRoleBasedSecurity(VARIANT_BOOL use) {
    ComPtr<IKSSection> own;
    ASSERT_EQ(S_OK, store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &own));
    ComPtr<IKSMetaStore> metaStore = MetaStoreOf(own.Get());
    ASSERT_TRUE(metaStore);
    ComPtr<IKSMetaStore2> switches;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, Out(switches)));
    ASSERT_EQ(S_OK, switches->put_UseRoleBasedSecurity(use)) << WideToUtf8(KsTestThreadErrorText());
    switches.Reset();
    metaStore.Reset();
    ASSERT_EQ(S_OK, own->Commit()) << WideToUtf8(KsTestThreadErrorText());
  }

  // The section's security part (the section is this library's own).
  static CKSSecurity* SecurityOf(IKSSection* section) {
    ComPtr<IKSInternalSection> internal;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSInternalSection, Out(internal)));
    return static_cast<CKSSection*>(internal.Get())->Security();
  }

  static ComPtr<IKSMetaStore> MetaStoreOf(IKSSection* section) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore)) << WideToUtf8(KsTestThreadErrorText());
    return metaStore;
  }

  // The value of a definition of the test's property set, read and written as attributes of the object under
  // the definition's path in the set.
  static BStr PathOf(const char16_t* name) { return BStr(std::u16string(u"ReportData.") + name); }

  static HRESULT Read(IKSObject* object, const char16_t* name, VariantValue& value) {
    ComPtr<IKSExtendedObject> extended;
    HRESULT hr = object->QueryInterface(IID_IKSExtendedObject, Out(extended));
    if (FAILED(hr)) return hr;
    value.Clear();
    return extended->GetAttribute(PathOf(name).Get(), value.Ptr());
  }

  static HRESULT Write(IKSObject* object, const char16_t* name, const VariantValue& value) {
    ComPtr<IKSExtendedObject> extended;
    HRESULT hr = object->QueryInterface(IID_IKSExtendedObject, Out(extended));
    if (FAILED(hr)) return hr;
    return extended->SetAttribute(0, kUpToObjectLevel, PathOf(name).Get(), value.Get());
  }

  std::vector<Value> Table() const {
    std::vector<Value> table;
    table.push_back({u"Title", VariantValue(u"Annual report"), VariantValue(u"Budget")});
    table.push_back({u"Amount", VariantValue(1234.5), VariantValue(-0.25)});
    table.push_back({u"Due", Date(46000.5), Date(36526.0)});
    return table;
  }

  // alice defines the class "Report" with the property set "ReportData" (text, double and date definitions),
  // switches the vault to descriptor security, creates two objects with their values and descriptors, commits.
  void DefineAndFill() {
    ASSERT_NO_FATAL_FAILURE(SwitchRoleBasedSecurity(VARIANT_FALSE));
    ASSERT_NO_FATAL_FAILURE(KsTestGiveAliceTheConfiguration(store_.Get()));
    ComPtr<IKSSection> section;
    ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kTestAlice, section));
    ComPtr<IKSMetaStore> metaStore = MetaStoreOf(section.Get());
    ASSERT_TRUE(metaStore);

    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, metaStore->AddClass(BStr(u"Report"), &cls)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSPropertySet> set;
    ASSERT_EQ(S_OK, metaStore->AddPropertySet(BStr(u"ReportData"), &set)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSPropertySet2> typed;
    ASSERT_EQ(S_OK, set->QueryInterface(IID_IKSPropertySet2, Out(typed)));
    const struct {
      const char16_t* name;
      LONG type;
    } definitions[] = {{u"Title", kText}, {u"Amount", kDouble}, {u"Due", kDate}};
    for (const auto& d : definitions) {
      ComPtr<DKSPropertyDef2> def;
      ASSERT_EQ(S_OK, typed->CreatePropertyDefOfType(BStr(d.name), kUpToObjectLevel, d.type, &def))
          << WideToUtf8(d.name) << ": " << WideToUtf8(KsTestThreadErrorText());
    }
    ASSERT_EQ(S_OK, PersistentOf(cls.Get())->AddRelation(nullptr, PersistentOf(set.Get()).Get(), kKsClassPropertySetLink, 0))
        << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSPropertySet> attached;
    ASSERT_EQ(S_OK, cls->GetPropertySet(BStr(u"ReportData"), &attached)) << WideToUtf8(KsTestThreadErrorText());

    const std::vector<Value> table = Table();
    ComPtr<IKSObject> objects[2];
    for (int n = 0; n < 2; ++n) {
      SCOPED_TRACE(n);
      ASSERT_NO_FATAL_FAILURE(CreateObject(section.Get(), cls.Get(), objects[n]));
      ASSERT_EQ(S_OK, objects[n]->GetID(&ids_[n]));
      for (const Value& v : table) {
        SCOPED_TRACE(WideToUtf8(v.name));
        const VariantValue& written = n == 0 ? v.first : v.second;
        ASSERT_EQ(S_OK, Write(objects[n].Get(), v.name, written)) << WideToUtf8(KsTestThreadErrorText());
        VariantValue read;
        ASSERT_EQ(S_OK, Read(objects[n].Get(), v.name, read)) << WideToUtf8(KsTestThreadErrorText());
        EXPECT_EQ(Text(written), Text(read));
      }
    }
    const char16_t* descriptors[2] = {kBobReads.c_str(), kAliceOnly.c_str()};
    for (int n = 0; n < 2; ++n) {
      ComPtr<IKSObjectSecurity> security;
      ASSERT_EQ(S_OK, objects[n]->QueryInterface(IID_IKSObjectSecurity, Out(security)));
      ASSERT_EQ(S_OK, security->PutObjectDescriptor(KsTestDescriptor(descriptors[n]).Ptr()))
          << WideToUtf8(KsTestThreadErrorText());
      LONG mask = 0;
      ASSERT_EQ(S_OK, security->GetObjectAccessMask(&mask));
      EXPECT_EQ(0x5E000, mask) << n;  // alice keeps every right
    }
    ASSERT_EQ(S_OK, section->Commit());
  }

  // A new object of the class, through the class wrapper as a client makes one; flags 0x10 makes it in the
  // section's current context only.
  static void CreateObject(IKSSection* section, IKSClass* cls, ComPtr<IKSObject>& object, LONG flags = 0) {
    ComPtr<IDispatch> wrapper;
    ASSERT_EQ(S_OK, cls->QueryInterface(IID_IDispatch, Out(wrapper)));
    ASSERT_EQ(S_OK, section->CreateObject(wrapper.Get(), (flags & 0x10) ? 1 : 0, &object))
        << WideToUtf8(KsTestThreadErrorText());
  }

  static ComPtr<IKSObject> PersistentOf(IUnknown* wrapper) {
    ComPtr<IPersistKSObject> persist;
    ComPtr<IUnknown> object;
    ComPtr<IKSObject> persistent;
    EXPECT_EQ(S_OK, wrapper->QueryInterface(IID_IPersistKSObject, Out(persist)));
    if (persist) {
      EXPECT_EQ(S_OK, persist->GetPersistentObject(&object));
    }
    if (object) {
      EXPECT_EQ(S_OK, object->QueryInterface(IID_IKSObject, Out(persistent)));
    }
    return persistent;
  }

  static ComPtr<IKSPropertySet> SetOf(IKSSection* section) {
    ComPtr<IKSMetaStore> metaStore = MetaStoreOf(section);
    ComPtr<IKSPropertySet> set;
    if (metaStore) {
      EXPECT_EQ(S_OK, metaStore->GetPropertySet(BStr(u"ReportData"), &set)) << WideToUtf8(KsTestThreadErrorText());
    }
    return set;
  }

  CvTempStateRoot root_;
  HMODULE engine_ = nullptr;
  CLibrary* library_ = nullptr;
  Outer outer_;
  ComPtr<IKSServer> server_;
  ComPtr<IKSDataStore> store_;
  IUnknown* factory_ = nullptr;
  DWORD cookie_ = 0;
  GUID ids_[2] = {};
};

TEST_P(Spine, ObjectsWrittenInOneSectionAreReadInTheNextAsTheReadersRightsAllow) {
  ASSERT_NO_FATAL_FAILURE(DefineAndFill());
  const std::vector<Value> table = Table();

  // alice, in a new section, reads both objects as written.
  {
    ComPtr<IKSSection> section;
    ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kTestAlice, section));
    ComPtr<IKSPropertySet> set = SetOf(section.Get());
    ASSERT_TRUE(set);
    for (int n = 0; n < 2; ++n) {
      ComPtr<IKSObject> object;
      ASSERT_EQ(S_OK, section->OpenObject(ids_[n], &object)) << n << ": " << WideToUtf8(KsTestThreadErrorText());
      ComPtr<IKSClass> cls;
      ASSERT_EQ(S_OK, object->GetClass(&cls));
      BStr className;
      EXPECT_EQ(S_OK, cls->get_InternalName(&className));
      EXPECT_EQ(u"Report", className.View());
      for (const Value& v : table) {
        SCOPED_TRACE(testing::Message() << n << " " << WideToUtf8(v.name));
        VariantValue read;
        ASSERT_EQ(S_OK, Read(object.Get(), v.name, read)) << WideToUtf8(KsTestThreadErrorText());
        EXPECT_EQ(Text(n == 0 ? v.first : v.second), Text(read));
      }
    }
  }

  // bob reads the first object and may not change it; the second he may not open.
  ComPtr<IKSSection> section;
  ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kTestBob, section));
  ComPtr<IKSPropertySet> set = SetOf(section.Get());
  ASSERT_TRUE(set);
  ComPtr<IKSObject> readable;
  ASSERT_EQ(S_OK, section->OpenObject(ids_[0], &readable)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSObjectSecurity> security;
  ASSERT_EQ(S_OK, readable->QueryInterface(IID_IKSObjectSecurity, Out(security)));
  LONG mask = 0;
  ASSERT_EQ(S_OK, security->GetObjectAccessMask(&mask));
  EXPECT_EQ(0x2000, mask);
  for (const Value& v : table) {
    SCOPED_TRACE(WideToUtf8(v.name));
    VariantValue read;
    ASSERT_EQ(S_OK, Read(readable.Get(), v.name, read)) << WideToUtf8(KsTestThreadErrorText());
    EXPECT_EQ(Text(v.first), Text(read));
    EXPECT_EQ(E_ACCESSDENIED, Write(readable.Get(), v.name, v.second));
    EXPECT_NE(std::string::npos, WideToUtf8(KsTestThreadErrorText()).find("is read-only"))
        << WideToUtf8(KsTestThreadErrorText());
    read.Clear();
    ASSERT_EQ(S_OK, Read(readable.Get(), v.name, read));
    EXPECT_EQ(Text(v.first), Text(read));  // unchanged
  }
  EXPECT_EQ(E_ACCESSDENIED, security->PutObjectDescriptor(KsTestDescriptor(u"O:SYG:SYD:(A;;GA;;;WD)").Ptr()));

  ComPtr<IKSObject> hidden;
  EXPECT_EQ(E_ACCESSDENIED, section->OpenObject(ids_[1], &hidden));
  EXPECT_FALSE(hidden);
}

// The role-based switch turned and committed by the administrator holds from another account's next section on,
// either way, and a section opened before a change keeps the switch it opened with.
TEST_P(Spine, TheSwitchTurnedByTheAdministratorHoldsFromAnotherAccountsNextSection) {
  ASSERT_NO_FATAL_FAILURE(DefineAndFill());  // leaves the switch off
  ComPtr<IKSSection> before;
  ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kTestBob, before));
  for (VARIANT_BOOL use : {VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE}) {
    SCOPED_TRACE(use ? "turned on" : "turned off");
    ASSERT_NO_FATAL_FAILURE(SwitchRoleBasedSecurity(use));
    ComPtr<IKSSection> section;
    ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kTestBob, section));
    EXPECT_EQ(use != VARIANT_FALSE, SecurityOf(section.Get())->IsRoleBased());
  }
  EXPECT_FALSE(SecurityOf(before.Get())->IsRoleBased());
}

// A section opened at a moment before the switch was turned on works with the switch as it was then: at its open
// and again when its caller's identity is checked anew, both read in the section's own transaction at its moment.
TEST_P(Spine, ASectionAtAnEarlierMomentKeepsTheSwitchAsItWasThen) {
  ASSERT_NO_FATAL_FAILURE(DefineAndFill());  // leaves the switch off
  const DATE before = KsGetPreciseSystemDate();
  ASSERT_NO_FATAL_FAILURE(SwitchRoleBasedSecurity(VARIANT_TRUE));
  ComPtr<IKSSection> present, past;
  ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kTestBob, present));
  ASSERT_TRUE(SecurityOf(present.Get())->IsRoleBased());
  ASSERT_EQ(S_OK, KsTestCallAs(kTestBob, [&] { return present->OpenSectionAtMoment(before, &past); }))
      << WideToUtf8(KsTestThreadErrorText());
  EXPECT_FALSE(SecurityOf(past.Get())->IsRoleBased()) << "at the open";

  ComPtr<IKSSecurityContext6> identity;
  ASSERT_EQ(S_OK, past->QueryInterface(IID_IKSSecurityContext6, Out(identity)));
  ComPtr<IKSInternalSection> internal;
  ASSERT_EQ(S_OK, past->QueryInterface(IID_IKSInternalSection, Out(internal)));
  CKSError error;
  BSTR key = nullptr;
  ASSERT_EQ(S_OK, KsBuildPrivilegedAccessKey(error, internal.Get(), &key));
  HANDLE bob = nullptr;
  ASSERT_TRUE(CvCreateTokenForUid(kTestBob, LOGON32_LOGON_NETWORK, &bob));
  EXPECT_EQ(S_OK, identity->TestToken(bob, key)) << WideToUtf8(KsTestThreadErrorText());
  CloseHandle(bob);
  KsFreePrivilegedAccessKey(key);
  EXPECT_FALSE(SecurityOf(past.Get())->IsRoleBased()) << "after the identity check";
}

TEST_P(Spine, AnAbortedTransactionLeavesNothing) {
  ASSERT_NO_FATAL_FAILURE(DefineAndFill());
  const std::vector<Value> table = Table();
  GUID created{};
  {
    ComPtr<IKSSection> section;
    ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kTestAlice, section));
    ComPtr<IKSMetaStore> metaStore = MetaStoreOf(section.Get());
    ASSERT_TRUE(metaStore);
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"Report"), &cls)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSObject> object;
    ASSERT_NO_FATAL_FAILURE(CreateObject(section.Get(), cls.Get(), object));
    ASSERT_EQ(S_OK, object->GetID(&created));
    ComPtr<IKSPropertySet> set = SetOf(section.Get());
    ASSERT_TRUE(set);
    ComPtr<IKSObject> first;
    ASSERT_EQ(S_OK, section->OpenObject(ids_[0], &first));
    for (const Value& v : table) {
      ASSERT_EQ(S_OK, Write(first.Get(), v.name, v.second)) << WideToUtf8(KsTestThreadErrorText());
    }
    ASSERT_EQ(S_OK, section->Abort());
    EXPECT_EQ(KSOM_E_REVOKED, section->Commit());
  }
  ComPtr<IKSSection> section;
  ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kTestAlice, section));
  ComPtr<IKSObject> gone;
  EXPECT_EQ(KSOM_E_CANNOTGETOBJECT, section->OpenObject(created, &gone));
  EXPECT_FALSE(gone);
  ComPtr<IKSPropertySet> set = SetOf(section.Get());
  ASSERT_TRUE(set);
  ComPtr<IKSObject> first;
  ASSERT_EQ(S_OK, section->OpenObject(ids_[0], &first));
  for (const Value& v : table) {
    SCOPED_TRACE(WideToUtf8(v.name));
    VariantValue read;
    ASSERT_EQ(S_OK, Read(first.Get(), v.name, read));
    EXPECT_EQ(Text(v.first), Text(read));
  }
}

// A section reads the vault's security mode from the meta store while its caller logs on (the first section of
// a new vault makes root and meta store then) and works in it: in role-based mode, which the bootstrap schema
// sets, an object's descriptor does not narrow the caller's rights.
TEST_P(Spine, SectionsWorkInTheSecurityModeOfTheMetaStore) {
  ASSERT_NO_FATAL_FAILURE(KsTestGiveAliceTheConfiguration(store_.Get()));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "first section" : "next section");
    ComPtr<IKSSection> section;
    ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kTestAlice, section));
    ComPtr<IKSMetaStore> metaStore = MetaStoreOf(section.Get());
    ASSERT_TRUE(metaStore);
    ComPtr<IKSMetaStore2> store2;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, Out(store2)));
    VARIANT_BOOL roleBased = VARIANT_FALSE;
    ASSERT_EQ(S_OK, store2->get_UseRoleBasedSecurity(&roleBased));
    EXPECT_EQ(VARIANT_TRUE, roleBased);
    ComPtr<IKSClass> cls;
    if (pass == 0) {
      ASSERT_EQ(S_OK, metaStore->AddClass(BStr(u"Note"), &cls)) << WideToUtf8(KsTestThreadErrorText());
    } else {
      ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"Note"), &cls)) << WideToUtf8(KsTestThreadErrorText());
    }
    ComPtr<IKSObject> object;
    ASSERT_NO_FATAL_FAILURE(CreateObject(section.Get(), cls.Get(), object));
    ComPtr<IKSObjectSecurity> security;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSObjectSecurity, Out(security)));
    // A descriptor that grants nobody anything: role-based mode waives it only for those whose roles decide, and
    // alice holds no role here, so it takes her rights.
    ASSERT_EQ(S_OK, security->PutObjectDescriptor(KsTestDescriptor(u"O:SYG:SYD:").Ptr()))
        << WideToUtf8(KsTestThreadErrorText());
    LONG mask = -1;
    ASSERT_EQ(S_OK, security->GetObjectAccessMask(&mask));
    EXPECT_EQ(0, mask);
    ASSERT_EQ(S_OK, section->Commit());
  }
}

// Values written in a sub-context are its own: the parent context does not see them until the sub-context's
// objects are moved over to it.
TEST_P(Spine, ASubContextKeepsItsValuesUntilTheyAreHandedToItsParent) {
  ASSERT_NO_FATAL_FAILURE(DefineAndFill());
  BStr workId;
  {
    ComPtr<IKSSection> section;
    ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kTestAlice, section));
    ComPtr<IKSContext> root;
    ASSERT_EQ(S_OK, section->get_Context(&root)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSContext> work;
    ASSERT_EQ(S_OK, root->CreateSubContext(BStr(u"Work").Get(), 0, nullptr, &work))
        << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, work->get_ID(&workId));
    ASSERT_EQ(S_OK, section->Commit());
  }
  // A section at the root, and one in the sub-context (its context found through the root section's).
  const auto openBoth = [&](ComPtr<IKSSection>& atRoot, ComPtr<IKSSection>& inWork) {
    ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kTestAlice, atRoot));
    ComPtr<IKSContext> root;
    ASSERT_EQ(S_OK, atRoot->get_Context(&root)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSContext> work;
    ASSERT_EQ(S_OK, root->GetContextByID(workId.Get(), &work)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kTestAlice, inWork, work.Get()));
  };
  const auto titleSeenBy = [](IKSSection* section, const GUID& id) -> std::string {
    ComPtr<IKSObject> object;
    const HRESULT hr = section->OpenObject(id, &object);
    if (FAILED(hr)) return "<cannot open: " + std::to_string(hr) + ">";
    VariantValue title;
    EXPECT_EQ(S_OK, Read(object.Get(), u"Title", title)) << WideToUtf8(KsTestThreadErrorText());
    return Text(title);
  };
  const std::string draft = Text(VariantValue(u"Draft"));
  GUID id{};
  {
    ComPtr<IKSSection> atRoot, inWork;
    ASSERT_NO_FATAL_FAILURE(openBoth(atRoot, inWork));
    ComPtr<IKSMetaStore> metaStore = MetaStoreOf(inWork.Get());
    ASSERT_TRUE(metaStore);
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"Report"), &cls)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSObject> object;
    ASSERT_NO_FATAL_FAILURE(CreateObject(inWork.Get(), cls.Get(), object, 0x10));
    ASSERT_EQ(S_OK, object->GetID(&id));
    ASSERT_EQ(S_OK, Write(object.Get(), u"Title", VariantValue(u"Draft"))) << WideToUtf8(KsTestThreadErrorText());
    EXPECT_EQ(draft, titleSeenBy(inWork.Get(), id));
    ASSERT_EQ(S_OK, inWork->Commit());
  }
  {
    ComPtr<IKSSection> atRoot, inWork;
    ASSERT_NO_FATAL_FAILURE(openBoth(atRoot, inWork));
    ComPtr<IKSObject> notThere;
    EXPECT_EQ(KSOM_E_CANNOTGETOBJECT, atRoot->OpenObject(id, &notThere));
    EXPECT_NE(std::string::npos, WideToUtf8(KsTestThreadErrorText()).find("does not exist in the current context"))
        << WideToUtf8(KsTestThreadErrorText());
    EXPECT_EQ(draft, titleSeenBy(inWork.Get(), id));
    // The sub-context hands its object over to its parent, as a context's MoveObjects does for each object it
    // finds changed there (finding them takes the object queries, which this library does not have yet).
    ComPtr<IKSContext> work;
    ASSERT_EQ(S_OK, inWork->get_Context(&work));
    ComPtr<IKSContext> parent;
    ASSERT_EQ(S_OK, work->get_ParentContext(&parent)) << WideToUtf8(KsTestThreadErrorText());
    BStr parentText;
    ASSERT_EQ(S_OK, parent->get_ID(&parentText));
    GUID fromId{}, toId{};
    ASSERT_EQ(S_OK, inWork->IdFromString(workId.Get(), &fromId));
    ASSERT_EQ(S_OK, inWork->IdFromString(parentText.Get(), &toId));
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, inWork->OpenObject(id, &object)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSInternalSection> internal;
    ASSERT_EQ(S_OK, inWork->QueryInterface(IID_IKSInternalSection, Out(internal)));
    CKSError error;
    ASSERT_EQ(S_OK, KsMoveObjectToContext(error, internal.Get(), object.Get(), fromId, toId, 0))
        << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, inWork->Commit());
  }
  ComPtr<IKSSection> atRoot, inWork;
  ASSERT_NO_FATAL_FAILURE(openBoth(atRoot, inWork));
  EXPECT_EQ(draft, titleSeenBy(atRoot.Get(), id));
}

TEST_P(Spine, ALockedObjectRefusesAnotherUsersWrite) {
  ASSERT_NO_FATAL_FAILURE(DefineAndFill());
  const std::vector<Value> table = Table();
  // alice lets bob change the first object too, then locks it.
  {
    ComPtr<IKSSection> section;
    ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kTestAlice, section));
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, section->OpenObject(ids_[0], &object)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSObjectSecurity> security;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSObjectSecurity, Out(security)));
    ASSERT_EQ(S_OK, security->PutObjectDescriptor(
                        KsTestDescriptor(KsTestIds(u"O:SYG:SYD:(A;;GA;;;S-1-22-1-{0})(A;;GA;;;S-1-22-1-{1})")).Ptr()))
        << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IInternalKSObject2> internal;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IInternalKSObject2, Out(internal)));
    ASSERT_EQ(S_OK, internal->Lock(0, 0, 0)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, section->Commit()) << WideToUtf8(KsTestThreadErrorText());
  }

  // bob may change the object by its descriptor, but it is locked: every write is refused and nothing changes.
  {
    ComPtr<IKSSection> section;
    ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kTestBob, section));
    ComPtr<IKSPropertySet> set = SetOf(section.Get());
    ASSERT_TRUE(set);
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, section->OpenObject(ids_[0], &object)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IInternalKSObject2> internal;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IInternalKSObject2, Out(internal)));
    LONG locked = 0;
    ASSERT_EQ(S_OK, internal->IsLocked(&locked, 0, 0)) << WideToUtf8(KsTestThreadErrorText());
    EXPECT_NE(0, locked);
    for (const Value& v : table) {
      SCOPED_TRACE(WideToUtf8(v.name));
      EXPECT_EQ(KSOM_E_OBJECTISLOCKED, Write(object.Get(), v.name, v.second));
      VariantValue read;
      ASSERT_EQ(S_OK, Read(object.Get(), v.name, read)) << WideToUtf8(KsTestThreadErrorText());
      EXPECT_EQ(Text(v.first), Text(read));  // unchanged
    }
    ASSERT_EQ(S_OK, section->Commit()) << WideToUtf8(KsTestThreadErrorText());
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, Spine, ::testing::ValuesIn(kBackends),
                         [](const testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

}  // namespace
