// The section's security part over the real engine and real tokens of test accounts: property names, access
// masks of descriptors and ACLs, shared descriptor items, the denied list handed to the engine, the WRITE_DAC
// rule, the caller's identity and the manager accounts.
#include "AccountsTestSupport.h"
#include "CKSSecurity.h"
#include "CLibrary.h"
#include "KsDescriptorValue.h"
#include "EngineTestSupport.h"
#include "KsModelIds.h"
#include "KsProductRoot.h"
#include "KsSecuritySettings.h"
#include "KsSecurityStore.h"
#include "ObjsrvTestSupport.h"

#include <Base/LocalMemory.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <ComRuntime/RemoteHooks.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineCore_NotImpl.h>
#include <Engine/EngineLinks.h>
#include <Engine/EngineServer.h>
#include <Security/SecurityDescriptor.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <objsrv/KsomSchema_NotImpl.h>
#include <objsrv/KsomSection_NotImpl.h>
#include <TestSupport/ComOut.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr BYTE kDataStoreId[6] = {0xD5, 0x01, 0x02, 0x03, 0x04, 0x05};
const uid_t kAlice = kTestAlice;
const uid_t kBob = kTestBob;

GUID ContainerId() {
  GUID id = kKsDataStoreRootClass;
  std::copy(kDataStoreId, kDataStoreId + 6, id.Data4 + 2);
  return id;
}

GUID ItemId(BYTE n) {
  GUID id{0x0B1EC700u + n, 0x1111, 0x2222, {0, 1, 0, 0, 0, 0, 0, 0}};
  std::copy(kDataStoreId, kDataStoreId + 6, id.Data4 + 2);
  return id;
}

// A meta store that answers the role-based switch.
class SwitchMetaStore final : public IKSMetaStore2NotImpl {
 public:
  bool roleBased = false;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IKSMetaStore && iid != IID_IKSMetaStore2) {
      return E_NOINTERFACE;
    }
    *out = static_cast<IKSMetaStore2*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT get_UseRoleBasedSecurity(VARIANT_BOOL* use) override {
    *use = roleBased ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
};

// What the security part asks of its section: names and IDs of the data store, its database and the meta store.
class SecuritySection final : public IKSInternalSectionNotImpl {
 public:
  std::u16string name;
  IKSDataServer* database = nullptr;  // not counted
  SwitchMetaStore metaStore;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSInternalSection && iid != IID_IKSCooperatingSection &&
        iid != IID_IKSExtendedSection && iid != IID_IKSSection) {
      return E_NOINTERFACE;
    }
    *out = static_cast<IKSInternalSection*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT get_DataStoreName(BSTR* text) override {
    *text = SysAllocString(name.c_str());
    return S_OK;
  }
  HRESULT GetIdPrefix(short* number, BYTE* dataStoreId) override {
    *number = 1;
    if (dataStoreId) std::copy(kDataStoreId, kDataStoreId + 6, dataStoreId);
    return S_OK;
  }
  HRESULT get_Database(IKSDataServer** out) override {
    *out = database;
    database->AddRef();
    return S_OK;
  }
  HRESULT NewObjectId(GUID* id) override {
    CoCreateGuid(id);
    id->Data4[0] = 0;
    id->Data4[1] = 1;
    std::copy(kDataStoreId, kDataStoreId + 6, id->Data4 + 2);
    return S_OK;
  }
  HRESULT IdFromString(LPCOLESTR text, GUID* id) override { return CLSIDFromString(text, id); }
  HRESULT IdToString(REFGUID id, BSTR* text) override {
    OLECHAR buffer[40];
    StringFromGUID2(id, buffer, 40);
    *text = SysAllocString(buffer);
    return S_OK;
  }
  HRESULT get_MetaStore(IKSMetaStore** out) override {
    *out = &metaStore;
    return S_OK;
  }
};

// The real compound item service, with the read filters handed to it recorded.
class FilterRecorder final : public IKSCompoundItemServiceNotImpl {
 public:
  IKSCompoundItemService* items = nullptr;  // not counted
  std::u16string property;
  std::vector<std::u16string> denied;
  int calls = 0;
  HRESULT QueryInterface(REFIID, void** out) override { *out = nullptr; return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SetReadFilter(BSTR name, LONG count, BSTR* texts) override {
    ++calls;
    property = name;
    denied.assign(texts, texts + count);
    return items->SetReadFilter(name, count, texts);
  }
};

VariantValue Bytes(const void* data, size_t size) {
  VariantValue value;
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(size));
  void* target = nullptr;
  SafeArrayAccessData(array, &target);
  std::memcpy(target, data, size);
  SafeArrayUnaccessData(array);
  value.Ptr()->vt = VT_ARRAY | VT_UI1;
  value.Ptr()->parray = array;
  return value;
}

std::vector<BYTE> DescriptorBytes(const char16_t* sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  ULONG size = 0;
  EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, &size))
      << WideToUtf8(sddl);
  std::vector<BYTE> bytes(static_cast<BYTE*>(sd), static_cast<BYTE*>(sd) + size);
  LocalFree(sd);
  return bytes;
}

VariantValue Descriptor(const char16_t* sddl) {
  const std::vector<BYTE> bytes = DescriptorBytes(sddl);
  return Bytes(bytes.data(), bytes.size());
}

// The DACL of the descriptor the text describes, as a bare ACL value.
VariantValue Acl(const char16_t* sddl) {
  std::vector<BYTE> bytes = DescriptorBytes(sddl);
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  EXPECT_TRUE(GetSecurityDescriptorDacl(bytes.data(), &present, &dacl, &defaulted));
  return Bytes(dacl, dacl->AclSize);
}

VariantValue Null() {
  VariantValue value;
  value.Ptr()->vt = VT_NULL;
  return value;
}

class SectionSecurity : public ::testing::Test {
 protected:
  void SetUp() override {
    static int stores = 0;
    name_ = u"Secured" + Utf8ToWide(std::to_string(++stores));
    std::ofstream(root_.path() + "/accounts") << Accounts();
    KsTestAttach();
    KsReadProductRoot();
    KsTestWriteString(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                      u"ComputerName", u"TestBox");
    KsForgetSecuritySettings();
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ASSERT_NO_FATAL_FAILURE(KsTestLoadEngine(engine_));
    KsTestRegisterEngineDataStore(Utf8ToWide(root_.path()), name_);
    library_ = new CLibrary();
    ASSERT_NO_FATAL_FAILURE(OpenDatabase());
    section_.name = name_;
    section_.database = database_.Get();
    ASSERT_NO_FATAL_FAILURE(BeginWork());
  }
  void TearDown() override {
    RevertToSelf();
    CvSetRemoteHooks(nullptr);
    recorder_.items = nullptr;
    items_.Reset();
    if (transaction_) transaction_->Abort();
    transaction_.Reset();
    database_.Reset();
    if (library_) library_->Release();
    CoFreeUnusedLibraries();
    CoUninitialize();
    if (engine_) FreeLibrary(engine_);
  }

  static std::string Accounts() {
    std::string text = KsTestIds(
        "user:alice:{0}:{0}:Alice:x\nuser:bob:{1}:{1}:Bob:x\n"
        "group:alice:{0}:\ngroup:bob:{1}:\ngroup:users:100:alice,bob\n");
    if (getuid() != 0) {
      text += "user:runner:" + std::to_string(getuid()) + ":" + std::to_string(getgid()) + ":Runner:x\n";
      text += "group:runner:" + std::to_string(getgid()) + ":\n";
    }
    return text;
  }

  ComPtr<IKSDataServer> DataServer(BOOL open) {
    BSTR given = SysAllocString(name_.c_str());
    ComPtr<IUnknown> made;
    EXPECT_EQ(S_OK, library_->CreateDataServer(library_->Error(), &given, open, made.ReleaseAndGetAddressOf()));
    SysFreeString(given);
    ComPtr<IKSDataServer> server;
    if (made) made->QueryInterface(IID_IKSDataServer, Out(server));
    return server;
  }

  // The database with the data store's container item and three object items, committed.
  void OpenDatabase() {
    {
      ComPtr<IKSDataServer> creator = DataServer(FALSE);
      ASSERT_TRUE(creator);
      ASSERT_EQ(S_OK, creator->CreateDatabase(BStr(KsTestDataStoreKey(name_)).Get()));
    }
    database_ = DataServer(TRUE);
    ASSERT_TRUE(database_);
    ASSERT_NO_FATAL_FAILURE(BeginWork());
    ComPtr<IKSItem> item;
    ASSERT_EQ(S_OK, items_->CreateItem(ContainerId(), GUID_NULL, item.ReleaseAndGetAddressOf()));
    for (BYTE n = 1; n <= 3; ++n) ASSERT_EQ(S_OK, items_->CreateItem(ItemId(n), GUID_NULL, item.ReleaseAndGetAddressOf()));
    item.Reset();
    items_.Reset();
    ASSERT_EQ(S_OK, transaction_->Commit());
    transaction_.Reset();
  }

  // The section's working transaction.
  void BeginWork() {
    ComPtr<IUnknown> begun;
    ASSERT_EQ(S_OK, database_->BeginTransaction(nullptr, nullptr, nullptr, 0, nullptr, 1, begun.ReleaseAndGetAddressOf()));
    ComPtr<IKSServiceProvider> services;
    ComPtr<IUnknown> service;
    ASSERT_EQ(S_OK, begun->QueryInterface(IID_IKSTransaction, Out(transaction_)));
    ASSERT_EQ(S_OK, begun->QueryInterface(IID_IKSServiceProvider, Out(services)));
    ASSERT_EQ(S_OK, services->GetService(IID_IKSCompoundItemService, service.ReleaseAndGetAddressOf()));
    ASSERT_EQ(S_OK, service->QueryInterface(IID_IKSCompoundItemService, Out(items_)));
    recorder_.items = items_.Get();
  }

  ComPtr<IKSItem> Item(BYTE n) {
    ComPtr<IKSItem> item;
    EXPECT_EQ(S_OK, items_->OpenItem(ItemId(n), item.ReleaseAndGetAddressOf()));
    return item;
  }

  // A security part bound to the data store, as the section makes it.
  ComPtr<CKSSecurity> Part() {
    ComPtr<CKSSecurity> part;
    EXPECT_EQ(S_OK, CKSSecurity::CreateInstance(part));
    EXPECT_EQ(S_OK, part->FindOrAddStoreRecord(&section_));
    return part;
  }

  static HANDLE Token(uid_t uid) {
    HANDLE token = nullptr;
    EXPECT_TRUE(CvCreateTokenForUid(uid, LOGON32_LOGON_NETWORK, &token));
    return token;
  }

  // A part with the identity of uid (from a token of that account).
  ComPtr<CKSSecurity> PartOf(uid_t uid) {
    ComPtr<CKSSecurity> part = Part();
    HANDLE token = Token(uid);
    EXPECT_EQ(S_OK, part->EstablishIdentity(&section_, &recorder_, token, nullptr, nullptr))
        << WideToUtf8(KsTestThreadErrorText());
    CloseHandle(token);
    return part;
  }

  // The shared descriptor items linked from the container.
  long SharedItems(const GUID& linkClass) {
    ComPtr<IKSItem> container;
    EXPECT_EQ(S_OK, items_->OpenItem(ContainerId(), container.ReleaseAndGetAddressOf()));
    LONG count = 0;
    GUID role = linkClass;
    EXPECT_EQ(S_OK, container->CountChildLinks(&role, 1, 1, 0, nullptr, &count));
    return count;
  }

  VariantValue Stored(IKSItem* item, long kind, const GUID& key) {
    BStr name;
    EXPECT_EQ(S_OK, CKSSecurity::GetSecurityPropertyName(kind, key, &name));
    VariantValue value;
    EXPECT_EQ(S_OK, item->GetAttribute(name.Get(), 0, nullptr, value.Ptr()));
    return value;
  }

  void UseAcl(DWORD on) {
    KsTestWriteDword(HKEY_LOCAL_MACHINE, std::u16string(KsGetProductRoot()) + u"\\OML", u"UseACL", on);
    KsForgetSecuritySettings();
  }

  CvTempStateRoot root_;
  std::u16string name_;
  HMODULE engine_ = nullptr;
  CLibrary* library_ = nullptr;
  ComPtr<IKSDataServer> database_;
  ComPtr<IKSTransaction> transaction_;
  ComPtr<IKSCompoundItemService> items_;
  SecuritySection section_;
  FilterRecorder recorder_;
};

TEST_F(SectionSecurity, PropertyNamesFollowTheStorageMode) {
  const GUID key = kKsOwnDescriptorKey;
  struct Case {
    DWORD acl;
    long kind;
    const char16_t* name;
  };
  const Case cases[] = {
      {0, 0, u"__04950801ED4F11D0B37E000000000000_SD2_"},
      {0, 1, u"__04950801ED4F11D0B37E000000000000_SD2_INH"},
      {0, 2, u"__04950801ED4F11D0B37E000000000000_SD2_CUST"},
      {0, 7, u"__04950801ED4F11D0B37E000000000000_SD2_"},
      {1, 0, u"__04950801ED4F11D0B37E000000000000_ACL"},
      {1, 1, u"__04950801ED4F11D0B37E000000000000_ACL_INH"},
      {1, 2, u"__04950801ED4F11D0B37E000000000000_ACL_CUST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "acl " << c.acl << " kind " << c.kind);
    UseAcl(c.acl);
    BStr name;
    ASSERT_EQ(S_OK, CKSSecurity::GetSecurityPropertyName(c.kind, key, &name));
    EXPECT_EQ(std::u16string(c.name), std::u16string(name.View()));
  }
  UseAcl(0);
  BStr custom;
  ASSERT_EQ(S_OK, CKSSecurity::GetSecurityPropertyName(2, kKsSecondaryDescriptorKey, &custom));
  EXPECT_EQ(u"__04950805ED4F11D1B37E000000000000_SD2_CUST", std::u16string(custom.View()));
  // Every hex digit in every position of the key, each part padded to its width.
  const GUID digits = {0x01234567, 0x89AB, 0x0CDE, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
  BStr spelled;
  ASSERT_EQ(S_OK, CKSSecurity::GetSecurityPropertyName(1, digits, &spelled));
  EXPECT_EQ(u"__0123456789AB0CDEFEDCBA9876543210_SD2_INH", std::u16string(spelled.View()));
}

// alice (in users) evaluates descriptors with the vault's generic mapping.
TEST_F(SectionSecurity, AccessMasksOfDescriptors) {
  ComPtr<CKSSecurity> part = PartOf(kAlice);
  struct Case {
    const char* what;
    std::u16string sddl;
    DWORD mask;
  };
  const Case cases[] = {
      {"read", KsTestIds(u"O:SYG:SYD:(A;;0x2000;;;S-1-22-1-{0})"), 0x2000},
      {"read and write", KsTestIds(u"O:SYG:SYD:(A;;0x6000;;;S-1-22-1-{0})"), 0x6000},
      {"WRITE_DAC alone", KsTestIds(u"O:SYG:SYD:(A;;WD;;;S-1-22-1-{0})"), 0x40000},
      {"generic read", u"O:SYG:SYD:(A;;GR;;;WD)", 0x2000},
      {"generic write", u"O:SYG:SYD:(A;;GW;;;WD)", 0x6000},
      {"generic all", u"O:SYG:SYD:(A;;GA;;;WD)", 0x5E000},
      {"through a group", u"O:SYG:SYD:(A;;0x6000;;;S-1-22-2-100)", 0x6000},
      {"write denied", KsTestIds(u"O:SYG:SYD:(D;;0x4000;;;S-1-22-1-{0})(A;;GA;;;WD)"), 0x5A000},
      {"another user only", KsTestIds(u"O:SYG:SYD:(A;;GA;;;S-1-22-1-{1})"), 0},
      {"empty DACL", u"O:SYG:SYD:", 0},
      {"owner", KsTestIds(u"O:S-1-22-1-{0}G:SYD:"), READ_CONTROL | WRITE_DAC},
      {"no owner or group", u"D:(A;;0x2000;;;WD)", 0x2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DWORD mask = 0xDEAD;
    EXPECT_EQ(S_OK, part->GetAccessMask(Descriptor(c.sddl.c_str()).Get(), part->Token(), false, &mask));
    EXPECT_EQ(c.mask, mask);
  }
  DWORD mask = 0;
  EXPECT_EQ(S_OK, part->GetAccessMask(Descriptor(u"O:SYG:SYD:").Get(), part->Token(), true, &mask));
  EXPECT_EQ(0x5E000u, mask);  // privileged argument
  EXPECT_EQ(S_OK, part->GetAccessMask(Null().Get(), part->Token(), false, &mask));
  EXPECT_EQ(0x5E000u, mask);  // no descriptor
  EXPECT_EQ(E_UNEXPECTED, part->GetAccessMask(VariantValue(LONG{5}).Get(), part->Token(), false, &mask));
  // A check that cannot be made (a primary token) grants nothing.
  HANDLE primary = Token(kAlice);
  mask = 0xDEAD;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NO_IMPERSONATION_TOKEN),
            part->GetAccessMask(Descriptor(u"O:SYG:SYD:(A;;GA;;;WD)").Get(), primary, false, &mask));
  EXPECT_EQ(0u, mask);
  CloseHandle(primary);
}

TEST_F(SectionSecurity, AclModeEvaluatesTheAclUnderLocalSystem) {
  UseAcl(1);
  ComPtr<CKSSecurity> part = PartOf(kAlice);
  DWORD mask = 0;
  const std::u16string aliceAcl = KsTestIds(u"D:(A;;0x6000;;;S-1-22-1-{0})");
  EXPECT_EQ(S_OK, part->GetAccessMask(Acl(aliceAcl.c_str()).Get(), part->Token(), false, &mask));
  EXPECT_EQ(0x6000u, mask);
  EXPECT_EQ(S_OK, part->GetAccessMask(Acl(u"D:").Get(), part->Token(), false, &mask));
  EXPECT_EQ(0u, mask);  // alice is not the owner (LocalSystem), so no implicit WRITE_DAC

  // A descriptor is no ACL in this mode, and an ACL is stored in its own property and link class.
  ComPtr<IKSItem> item = Item(1);
  EXPECT_EQ(E_INVALIDARG, part->WriteSecurityProperty(0, kKsOwnDescriptorKey, &section_, item.Get(),
                                                      Descriptor(u"O:SYG:SYD:(A;;GA;;;WD)").Get(), true));
  ASSERT_EQ(S_OK, part->WriteSecurityProperty(0, kKsOwnDescriptorKey, &section_, item.Get(),
                                              Acl(u"D:(A;;GA;;;WD)").Get(), true));
  EXPECT_EQ(1, SharedItems(kKsSharedDescriptorLink));
  EXPECT_EQ(0, SharedItems(kKsDescriptorListLink));
  EXPECT_EQ(VT_BSTR, Stored(item.Get(), 0, kKsOwnDescriptorKey).Type());
}

TEST_F(SectionSecurity, ValuesOfTheWrongFormAreRefused) {
  std::vector<BYTE> relative = DescriptorBytes(u"O:SYG:SYD:(A;;GA;;;WD)");
  ASSERT_GE(relative.size(), 40u);
  std::vector<BYTE> absoluteFlag = relative;
  absoluteFlag[3] &= 0x7F;  // SE_SELF_RELATIVE cleared
  struct Case {
    const char* what;
    DWORD aclMode;
    VariantValue value;
  };
  std::vector<Case> cases;
  cases.push_back({"39 bytes", 0, Bytes(relative.data(), 39)});
  cases.push_back({"not self-relative", 0, Bytes(absoluteFlag.data(), absoluteFlag.size())});
  cases.push_back({"a text", 0, VariantValue(u"O:SYG:SY")});
  cases.push_back({"a number", 1, VariantValue(LONG{1})});
  cases.push_back({"an ACL of 7 bytes", 1, Bytes(relative.data(), 7)});
  const BYTE stretched[8] = {2, 0, 12, 0, 0, 0, 0, 0};  // its size field claims 12 bytes
  cases.push_back({"an ACL shorter than its size field", 1, Bytes(stretched, 8)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseAcl(c.aclMode);
    ComPtr<CKSSecurity> part = Part();
    ComPtr<IKSItem> item = Item(1);
    EXPECT_EQ(E_INVALIDARG,
              part->WriteSecurityProperty(0, kKsOwnDescriptorKey, &section_, item.Get(), c.value.Get(), true));
  }
}

TEST_F(SectionSecurity, EqualDescriptorsShareOneItem) {
  ComPtr<CKSSecurity> part = PartOf(kAlice);
  ComPtr<IKSItem> first = Item(1), second = Item(2), third = Item(3);
  const VariantValue open = Descriptor(u"O:SYG:SYD:(A;;GA;;;WD)");
  ASSERT_EQ(S_OK, part->WriteSecurityProperty(0, kKsOwnDescriptorKey, &section_, first.Get(), open.Get(), false));
  ASSERT_EQ(S_OK, part->WriteSecurityProperty(0, kKsOwnDescriptorKey, &section_, second.Get(), open.Get(), false));
  EXPECT_EQ(1, SharedItems(kKsDescriptorListLink));  // the second write made nothing new
  const VariantValue a = Stored(first.Get(), 0, kKsOwnDescriptorKey);
  const VariantValue b = Stored(second.Get(), 0, kKsOwnDescriptorKey);
  ASSERT_EQ(VT_BSTR, a.Type());
  EXPECT_EQ(std::u16string(a.Get().bstrVal), std::u16string(b.Get().bstrVal));
  ASSERT_EQ(S_OK, part->WriteSecurityProperty(0, kKsOwnDescriptorKey, &section_, third.Get(),
                                              Descriptor(u"O:SYG:SYD:(A;;GR;;;WD)").Get(), true));
  EXPECT_EQ(2, SharedItems(kKsDescriptorListLink));

  // Read back: the shared value; custom descriptors are stored on the item as they are.
  VariantValue read;
  ASSERT_EQ(S_OK, part->ReadSecurityProperty(0, kKsOwnDescriptorKey, &section_, first.Get(), read.Ptr()));
  ASSERT_EQ(VT_ARRAY | VT_UI1, read.Type());
  EXPECT_EQ(open.Get().parray->rgsabound[0].cElements, read.Get().parray->rgsabound[0].cElements);
  ASSERT_EQ(S_OK, part->WriteSecurityProperty(2, kKsSecondaryDescriptorKey, &section_, first.Get(), open.Get(), false));
  EXPECT_EQ(VT_ARRAY | VT_UI1, Stored(first.Get(), 2, kKsSecondaryDescriptorKey).Type());
  EXPECT_EQ(2, SharedItems(kKsDescriptorListLink));

  // Another process (a new record over the same database) finds them in the engine.
  transaction_->Commit();
  transaction_.Reset();
  ASSERT_NO_FATAL_FAILURE(BeginWork());
  section_.name = name_ + u"-again";
  ComPtr<CKSSecurity> later = PartOf(kBob);
  first = Item(1);
  read.Clear();
  ASSERT_EQ(S_OK, later->ReadSecurityProperty(0, kKsOwnDescriptorKey, &section_, first.Get(), read.Ptr()));
  EXPECT_EQ(VT_ARRAY | VT_UI1, read.Type());
  DWORD mask = 0;
  ASSERT_EQ(S_OK, later->GetEffectiveAccess(0, kKsOwnDescriptorKey, &section_, Item(3).Get(), &mask));
  EXPECT_EQ(0x2000u, mask);
}

TEST_F(SectionSecurity, UnreadableDescriptorsFormTheCallersReadFilter) {
  ComPtr<CKSSecurity> alice = PartOf(kAlice);
  EXPECT_EQ(1, recorder_.calls);
  EXPECT_EQ(u"__04950801ED4F11D0B37E000000000000_SD2_", recorder_.property);
  EXPECT_TRUE(recorder_.denied.empty());

  // A descriptor that grants alice nothing: her entry (made before) learns it at once.
  ComPtr<IKSItem> item = Item(1);
  const std::u16string bobOnly = KsTestIds(u"O:SYG:SYD:(A;;GA;;;S-1-22-1-{1})");
  ASSERT_EQ(S_OK, alice->WriteSecurityProperty(0, kKsOwnDescriptorKey, &section_, item.Get(),
                                               Descriptor(bobOnly.c_str()).Get(), true));
  const VariantValue idText = Stored(item.Get(), 0, kKsOwnDescriptorKey);
  ASSERT_EQ(VT_BSTR, idText.Type());
  std::vector<BStr> denied = alice->DeniedList();
  ASSERT_EQ(1u, denied.size());
  EXPECT_EQ(std::u16string(idText.Get().bstrVal), std::u16string(denied[0].View()));
  DWORD mask = 0xDEAD;
  ASSERT_EQ(S_OK, alice->GetEffectiveAccess(0, kKsOwnDescriptorKey, &section_, item.Get(), &mask));
  EXPECT_EQ(0u, mask);
  EXPECT_EQ(S_OK, alice->ApplyReadFilter(&recorder_));
  ASSERT_EQ(1u, recorder_.denied.size());
  EXPECT_EQ(std::u16string(idText.Get().bstrVal), recorder_.denied[0]);

  // bob may read it: his entry (made after) denies nothing.
  ComPtr<CKSSecurity> bob = PartOf(kBob);
  EXPECT_TRUE(recorder_.denied.empty());
  ASSERT_EQ(S_OK, bob->GetEffectiveAccess(0, kKsOwnDescriptorKey, &section_, item.Get(), &mask));
  EXPECT_EQ(0x5E000u, mask);

  // A second section of alice shares her entry; privileged mode clears the filter.
  ComPtr<CKSSecurity> aliceAgain = PartOf(kAlice);
  EXPECT_EQ(1u, recorder_.denied.size());
  EXPECT_EQ(S_OK, aliceAgain->EnterPrivilegedMode(&recorder_));
  EXPECT_TRUE(recorder_.denied.empty());
  EXPECT_TRUE(aliceAgain->IsPrivileged());
}

// An account's rights follow its groups from its next section on: alice, taken out of the group a descriptor
// grants, is refused under it in a section opened afterwards, though a section of hers from before holds the entry
// her old groups made; bob, still in the group, keeps his rights.
TEST_F(SectionSecurity, AnAccountTakenOutOfAGroupIsRefusedInItsNextSection) {
  ComPtr<CKSSecurity> before = PartOf(kAlice);
  ComPtr<IKSItem> item = Item(1);
  ASSERT_EQ(S_OK, before->WriteSecurityProperty(0, kKsOwnDescriptorKey, &section_, item.Get(),
                                                Descriptor(u"O:SYG:SYD:(A;;GA;;;S-1-22-2-100)").Get(), true));
  DWORD mask = 0;
  ASSERT_EQ(S_OK, before->GetEffectiveAccess(0, kKsOwnDescriptorKey, &section_, item.Get(), &mask));
  ASSERT_EQ(0x5E000u, mask);
  std::string accounts = Accounts();
  accounts.replace(accounts.find("users:100:alice,bob"), 19, "users:100:bob");
  std::ofstream(root_.path() + "/accounts") << accounts;

  ComPtr<CKSSecurity> after = PartOf(kAlice);
  mask = 0xDEAD;
  ASSERT_EQ(S_OK, after->GetEffectiveAccess(0, kKsOwnDescriptorKey, &section_, item.Get(), &mask));
  EXPECT_EQ(0u, mask);
  EXPECT_EQ(1u, after->DeniedList().size());
  ComPtr<CKSSecurity> bob = PartOf(kBob);
  ASSERT_EQ(S_OK, bob->GetEffectiveAccess(0, kKsOwnDescriptorKey, &section_, item.Get(), &mask));
  EXPECT_EQ(0x5E000u, mask);
}

TEST_F(SectionSecurity, ChangingADescriptorNeedsWriteDac) {
  ComPtr<IKSItem> item = Item(1);
  {
    ComPtr<CKSSecurity> setup = Part();
    const std::u16string sddl = KsTestIds(u"O:SYG:SYD:(A;;0x46000;;;S-1-22-1-{0})(A;;0x6000;;;S-1-22-1-{1})");
    ASSERT_EQ(S_OK, setup->WriteSecurityProperty(0, kKsOwnDescriptorKey, &section_, item.Get(),
                                                 Descriptor(sddl.c_str()).Get(), true));
  }
  const VariantValue next = Descriptor(u"O:SYG:SYD:(A;;GA;;;WD)");
  ComPtr<CKSSecurity> bob = PartOf(kBob);
  EXPECT_EQ(E_ACCESSDENIED,
            bob->WriteSecurityProperty(2, kKsSecondaryDescriptorKey, &section_, item.Get(), next.Get(), false));
  section_.metaStore.roleBased = true;  // role-based mode does not waive it
  ComPtr<CKSSecurity> roleBob = PartOf(kBob);
  ASSERT_TRUE(roleBob->IsRoleBased());
  EXPECT_EQ(E_ACCESSDENIED,
            roleBob->WriteSecurityProperty(0, kKsOwnDescriptorKey, &section_, item.Get(), next.Get(), false));
  EXPECT_EQ(S_OK, roleBob->WriteSecurityProperty(2, kKsSecondaryDescriptorKey, &section_, item.Get(), next.Get(), true));
  section_.metaStore.roleBased = false;
  ComPtr<CKSSecurity> alice = PartOf(kAlice);
  EXPECT_EQ(S_OK, alice->WriteSecurityProperty(0, kKsOwnDescriptorKey, &section_, item.Get(), next.Get(), false));
  // Removing a descriptor that is not there succeeds.
  EXPECT_EQ(S_OK, alice->WriteSecurityProperty(1, kKsSecondaryDescriptorKey, &section_, item.Get(), Null().Get(), false));
  EXPECT_EQ(S_OK, alice->WriteSecurityProperty(0, kKsOwnDescriptorKey, &section_, item.Get(), Null().Get(), false));
  EXPECT_EQ(VT_NULL, Stored(item.Get(), 0, kKsOwnDescriptorKey).Type());
}

// Changing a descriptor takes the right to change security (WRITE_DAC, which an owner holds whatever the entries
// say), the right to take ownership (WRITE_OWNER), or administering the vault (here the security manager account,
// whom no entry names); never the write right alone.
TEST_F(SectionSecurity, ChangingADescriptorNeedsSecurityOwnershipOrAdministrationNotTheWriteRight) {
  const std::u16string oml = std::u16string(KsGetProductRoot()) + u"\\OML";
  KsTestWriteString(HKEY_LOCAL_MACHINE, oml + u"\\KSSecurityManagerAccount", nullptr, u"alice");
  struct Case {
    const char* what;
    const char16_t* present;
    uid_t caller;
    HRESULT hr;
  };
  const Case cases[] = {
      {"the write right alone", u"O:SYG:SYD:(A;;0x6000;;;S-1-22-1-{1})", kBob, E_ACCESSDENIED},
      {"viewing alone", u"O:SYG:SYD:(A;;0x2000;;;WD)", kBob, E_ACCESSDENIED},
      {"the owner", u"O:S-1-22-1-{1}G:SYD:(A;;0x2000;;;S-1-22-1-{1})", kBob, S_OK},
      {"WRITE_DAC", u"O:SYG:SYD:(A;;0x42000;;;S-1-22-1-{1})", kBob, S_OK},
      {"WRITE_OWNER", u"O:SYG:SYD:(A;;0x82000;;;S-1-22-1-{1})", kBob, S_OK},
      {"the security manager", u"O:SYG:SYD:(A;;0x2000;;;WD)", kAlice, S_OK},
  };
  ComPtr<IKSItem> item = Item(2);
  const VariantValue next = Descriptor(u"O:SYG:SYD:(A;;GA;;;WD)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<CKSSecurity> setup = Part();
    ASSERT_EQ(S_OK, setup->WriteSecurityProperty(0, kKsOwnDescriptorKey, &section_, item.Get(),
                                                 Descriptor(KsTestIds(c.present).c_str()).Get(), true));
    ComPtr<CKSSecurity> caller = PartOf(c.caller);
    EXPECT_EQ(c.hr, caller->WriteSecurityProperty(0, kKsOwnDescriptorKey, &section_, item.Get(), next.Get(), false));
    // A refused write leaves the descriptor as it was.
    VariantValue stored;
    ASSERT_EQ(S_OK, setup->ReadSecurityProperty(0, kKsOwnDescriptorKey, &section_, item.Get(), stored.Ptr()));
    const VariantValue kept = c.hr == S_OK ? next : Descriptor(KsTestIds(c.present).c_str());
    EXPECT_TRUE(KsSameDescriptorValue(stored.Get(), kept.Get(), false));
  }
}

// Role-based mode waives the effective mask (the object applies the caller's roles, or the descriptor where the
// caller holds none), but what a descriptor hides from the caller stays hidden from her queries.
TEST_F(SectionSecurity, RoleBasedModeWaivesTheEffectiveMaskButFiltersAsDescriptorsDo) {
  ComPtr<IKSItem> item = Item(1);
  {
    ComPtr<CKSSecurity> alice = PartOf(kAlice);
    ASSERT_EQ(S_OK, alice->WriteSecurityProperty(0, kKsOwnDescriptorKey, &section_, item.Get(),
                                                 Descriptor(u"O:SYG:SYD:").Get(), true));
    EXPECT_EQ(1u, alice->DeniedList().size());
  }
  section_.metaStore.roleBased = true;
  ComPtr<CKSSecurity> alice = PartOf(kAlice);
  EXPECT_EQ(1u, recorder_.denied.size());
  DWORD mask = 0;
  ASSERT_EQ(S_OK, alice->GetEffectiveAccess(0, kKsOwnDescriptorKey, &section_, item.Get(), &mask));
  EXPECT_EQ(0x5E000u, mask);
  ASSERT_EQ(S_OK, alice->GetAccessMask(Descriptor(u"O:SYG:SYD:").Get(), alice->Token(), false, &mask));
  EXPECT_EQ(0x5E000u, mask);
  ASSERT_EQ(S_OK, alice->GetDescriptorRights(0, kKsOwnDescriptorKey, &section_, item.Get(), &mask));
  EXPECT_EQ(0u, mask);
  // The shared entry still knows the descriptor's own answer for a section outside role-based mode.
  section_.metaStore.roleBased = false;
  ComPtr<CKSSecurity> plain = PartOf(kAlice);
  ASSERT_EQ(S_OK, plain->GetEffectiveAccess(0, kKsOwnDescriptorKey, &section_, item.Get(), &mask));
  EXPECT_EQ(0u, mask);
  EXPECT_EQ(1u, recorder_.denied.size());
}

TEST_F(SectionSecurity, TheCallerIsTheThreadsIdentity) {
  struct Case {
    const char* what;
    uid_t impersonate;  // 0: not impersonated (the process's own account)
    std::u16string user;
  };
  const Case cases[] = {
      {"impersonating alice", kAlice, u"alice"},
      {"impersonating bob", kBob, u"bob"},
      {"not impersonated", 0, getuid() == 0 ? u"SYSTEM" : u"runner"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.impersonate) {
      HANDLE token = Token(c.impersonate);
      ASSERT_TRUE(ImpersonateLoggedOnUser(token));
      CloseHandle(token);
    }
    ComPtr<CKSSecurity> part = Part();
    BStr domain, user;
    EXPECT_EQ(S_OK, part->EstablishIdentity(&section_, &recorder_, nullptr, &domain, &user))
        << WideToUtf8(KsTestThreadErrorText());
    RevertToSelf();
    EXPECT_EQ(c.user, std::u16string(user.View()));
    EXPECT_TRUE(part->HasIdentity());
    EXPECT_NE(nullptr, part->Token());
  }

  // The log-on-as names replace the reported names, not the caller.
  ComPtr<CKSSecurity> part = Part();
  ASSERT_EQ(S_OK, part->SetLogonAsNames(u"other", u"ELSEWHERE"));
  HANDLE token = Token(kAlice);
  BStr domain, user;
  ASSERT_EQ(S_OK, part->EstablishIdentity(&section_, &recorder_, token, &domain, &user));
  CloseHandle(token);
  EXPECT_EQ(u"other", std::u16string(user.View()));
  EXPECT_EQ(u"ELSEWHERE", std::u16string(domain.View()));
  EXPECT_TRUE(part->IsLogonAs());
}

// A remote caller no account stands for.
bool UnknownCaller(CvCallerIdentity* out) {
  *out = CvCallerIdentity{};
  out->uid = 4242;
  out->logonType = LOGON32_LOGON_NETWORK;
  return true;
}

TEST_F(SectionSecurity, NoIdentityIsARefusalNotTheServersAccount) {
  ComPtr<CKSSecurity> part = Part();
  ComPtr<IKSItem> item = Item(1);
  ASSERT_EQ(S_OK, part->WriteSecurityProperty(0, kKsOwnDescriptorKey, &section_, item.Get(),
                                              Descriptor(u"O:SYG:SYD:(A;;GR;;;WD)").Get(), true));
  DWORD mask = 0;
  // Before any caller is known (the section's own log-on work) everything is allowed.
  ASSERT_EQ(S_OK, part->GetEffectiveAccess(0, kKsOwnDescriptorKey, &section_, item.Get(), &mask));
  EXPECT_EQ(0x5E000u, mask);

  static const CvRemoteHooks hooks{nullptr, nullptr, UnknownCaller, nullptr, nullptr};
  CvSetRemoteHooks(&hooks);
  BStr domain, user;
  EXPECT_EQ(E_ACCESSDENIED, part->EstablishIdentity(&section_, &recorder_, nullptr, &domain, &user));
  CvSetRemoteHooks(nullptr);
  EXPECT_FALSE(part->HasIdentity());
  EXPECT_EQ(nullptr, user.Get());
  mask = 0xDEAD;
  EXPECT_EQ(E_ACCESSDENIED, part->GetEffectiveAccess(0, kKsOwnDescriptorKey, &section_, item.Get(), &mask));
  EXPECT_EQ(0u, mask);
  EXPECT_EQ(E_ACCESSDENIED, part->GetAccessMask(Descriptor(u"O:SYG:SYD:(A;;GA;;;WD)").Get(), nullptr, false, &mask));
  EXPECT_EQ(E_ACCESSDENIED, part->WriteSecurityProperty(2, kKsSecondaryDescriptorKey, &section_, item.Get(),
                                                        Descriptor(u"O:SYG:SYD:").Get(), false));
  // A handle that is no token gives no identity either.
  EXPECT_TRUE(FAILED(part->EstablishIdentity(&section_, &recorder_, reinterpret_cast<HANDLE>(0x7F00), nullptr,
                                             nullptr)));
  EXPECT_FALSE(part->HasIdentity());
}

TEST_F(SectionSecurity, ManagerAccounts) {
  const std::u16string oml = std::u16string(KsGetProductRoot()) + u"\\OML";
  KsTestWriteString(HKEY_LOCAL_MACHINE, oml + u"\\KSServerManagerAccount", nullptr, u"Alice");
  PSID aliceSid = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(KsTestIds(u"S-1-22-1-{0}").c_str(), &aliceSid));
  struct Case {
    const char16_t* domain;
    const char16_t* user;
    PSID sid;
    bool localSystemCounts;
    KsManagerKey key;
    bool manager;
  };
  const Case cases[] = {
      {u"TestBox", u"alice", aliceSid, true, KsManagerKey::Server, true},
      {u"TESTBOX", u"ALICE", aliceSid, true, KsManagerKey::Server, true},
      {u"Test", u"alice", aliceSid, true, KsManagerKey::Server, false},  // a prefix of the computer name
      {u"", u"alice", aliceSid, true, KsManagerKey::Server, false},
      {u"OtherBox", u"alice", aliceSid, true, KsManagerKey::Server, false},
      {u"TestBox", u"bob", aliceSid, true, KsManagerKey::Server, false},
      {u"TestBox", u"alice", aliceSid, true, KsManagerKey::Security, false},  // nothing configured
      {u"NT AUTHORITY", u"SYSTEM", KsLocalSystemSid(), true, KsManagerKey::Server, true},
      {u"NT AUTHORITY", u"SYSTEM", KsLocalSystemSid(), false, KsManagerKey::Security, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << WideToUtf8(c.domain) << "\\" << WideToUtf8(c.user));
    EXPECT_EQ(c.manager, KsIsManagerAccount(c.domain, c.user, c.sid, c.localSystemCounts, c.key));
  }
  LocalFree(aliceSid);

  // Through the identity: alice is privileged; bob logging on as alice is not.
  ComPtr<CKSSecurity> alice = PartOf(kAlice);
  EXPECT_TRUE(alice->IsPrivileged());
  EXPECT_FALSE(alice->IsSecurityManager());
  ComPtr<CKSSecurity> bob = Part();
  ASSERT_EQ(S_OK, bob->SetLogonAsNames(u"alice", u"TestBox"));
  HANDLE token = Token(kBob);
  ASSERT_EQ(S_OK, bob->EstablishIdentity(&section_, &recorder_, token, nullptr, nullptr));
  CloseHandle(token);
  EXPECT_FALSE(bob->IsPrivileged());
  KsTestWriteString(HKEY_LOCAL_MACHINE, oml + u"\\KSSecurityManagerAccount", nullptr, u"bob");
  ComPtr<CKSSecurity> securityBob = PartOf(kBob);
  EXPECT_TRUE(securityBob->IsSecurityManager());
  EXPECT_FALSE(securityBob->IsPrivileged());
}

// Privileged mode is counted: it ends with its last level, and then the identity's own rights and read filter are
// in force again (also after the identity was established anew inside it, as a switch back to a kept token does).
// A manager account stays privileged whatever the mode does.
TEST_F(SectionSecurity, PrivilegedModeEndsWithItsLastLevel) {
  ComPtr<IKSItem> item = Item(1);
  {
    ComPtr<CKSSecurity> setup = Part();
    const std::u16string bobOnly = KsTestIds(u"O:SYG:SYD:(A;;GA;;;S-1-22-1-{1})");
    ASSERT_EQ(S_OK, setup->WriteSecurityProperty(0, kKsOwnDescriptorKey, &section_, item.Get(),
                                                 Descriptor(bobOnly.c_str()).Get(), true));
  }
  ComPtr<CKSSecurity> alice = PartOf(kAlice);
  ASSERT_EQ(1u, recorder_.denied.size());
  HANDLE token = Token(kAlice);
  const struct Step {
    const char* what;
    HRESULT (*change)(CKSSecurity*, FilterRecorder*);
    HRESULT hr;
    bool privileged;
  } steps[] = {
      {"left without entering", [](CKSSecurity* s, FilterRecorder* r) { return s->LeavePrivilegedMode(r); }, S_FALSE,
       false},
      {"outer entered", [](CKSSecurity* s, FilterRecorder* r) { return s->EnterPrivilegedMode(r); }, S_OK, true},
      {"inner entered", [](CKSSecurity* s, FilterRecorder* r) { return s->EnterPrivilegedMode(r); }, S_OK, true},
      {"inner left", [](CKSSecurity* s, FilterRecorder* r) { return s->LeavePrivilegedMode(r); }, S_OK, true},
      {"outer left", [](CKSSecurity* s, FilterRecorder* r) { return s->LeavePrivilegedMode(r); }, S_OK, false},
      {"left once more", [](CKSSecurity* s, FilterRecorder* r) { return s->LeavePrivilegedMode(r); }, S_FALSE, false},
      {"entered again", [](CKSSecurity* s, FilterRecorder* r) { return s->EnterPrivilegedMode(r); }, S_OK, true},
      {"identity established inside", nullptr, S_OK, true},
      {"left after that", [](CKSSecurity* s, FilterRecorder* r) { return s->LeavePrivilegedMode(r); }, S_OK, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const HRESULT hr = step.change ? step.change(alice.Get(), &recorder_)
                                   : alice->EstablishIdentity(&section_, &recorder_, token, nullptr, nullptr);
    EXPECT_EQ(step.hr, hr);
    EXPECT_EQ(step.privileged, alice->IsPrivileged());
    EXPECT_EQ(step.privileged ? 0u : 1u, recorder_.denied.size());
    DWORD mask = 0xDEAD;
    ASSERT_EQ(S_OK, alice->GetEffectiveAccess(0, kKsOwnDescriptorKey, &section_, item.Get(), &mask));
    EXPECT_EQ(step.privileged ? 0x5E000u : 0u, mask);
  }
  CloseHandle(token);

  KsTestWriteString(HKEY_LOCAL_MACHINE, std::u16string(KsGetProductRoot()) + u"\\OML\\KSServerManagerAccount",
                    nullptr, u"Alice");
  KsForgetSecuritySettings();
  ComPtr<CKSSecurity> manager = PartOf(kAlice);
  ASSERT_TRUE(manager->IsPrivileged());
  EXPECT_EQ(S_OK, manager->EnterPrivilegedMode(&recorder_));
  EXPECT_EQ(S_OK, manager->LeavePrivilegedMode(&recorder_));
  EXPECT_TRUE(manager->IsPrivileged());
  EXPECT_TRUE(recorder_.denied.empty());

  // A switch to an identity that cannot be established leaves no privilege of the former account behind.
  const HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x7FF0));
  EXPECT_TRUE(FAILED(manager->EstablishIdentity(&section_, &recorder_, bogus, nullptr, nullptr)));
  EXPECT_FALSE(manager->IsPrivileged());
}

// Sections of one data store on many threads find one record, whatever the case of the name they give.
TEST(SecurityStoreRecords, OneRecordPerDataStoreAcrossThreads) {
  const std::u16string names[] = {u"RaceStore", u"RACESTORE", u"racestore", u"RaceSTORE"};
  std::vector<KsSecurityStoreRecord*> found(16, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < found.size(); ++i) {
    threads.emplace_back([&, i] { KsFindOrAddSecurityStoreRecord(names[i % 4].c_str(), &found[i]); });
  }
  for (std::thread& thread : threads) thread.join();
  for (KsSecurityStoreRecord* record : found) EXPECT_EQ(found[0], record);
  ASSERT_NE(nullptr, found[0]);
  KsSecurityStoreRecord* other = nullptr;
  ASSERT_EQ(S_OK, KsFindOrAddSecurityStoreRecord(u"RaceStore2", &other));
  EXPECT_NE(found[0], other);
}

}  // namespace
