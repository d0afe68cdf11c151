// Role-based security of objects through the section, over the real engine and the tokens of test accounts: alice
// builds a vault whose documents find their enclosure folder over a link role, gives roles in the folders to
// herself, to the group "users" (alice and bob), to everybody ("*") and to an absent user, and lets a folder
// inherit the assignments of another; then alice and bob open the documents and ask for privileges and roles.
// What is checked is what the caller holds: privileges granted and denied through user, group and "*"
// assignments, inherited through enclosures, and the effective mask the class's view and edit privileges leave.
#include "AccountsTestSupport.h"
#include "CKSObject.h"
#include "CKSSecurity.h"
#include "CKSServer.h"
#include "CKSUserRole.h"
#include "CLibrary.h"
#include "ConfigurationTestSupport.h"
#include "DescriptorTestSupport.h"
#include "EngineTestSupport.h"
#include "KsDataStoreRegistry.h"
#include "KsDocumentTypePrivileges.h"
#include "KsErrorTable.h"
#include "KsGroupMembership.h"
#include "KsModelIds.h"
#include "KsProductRoot.h"
#include "KsSecuritySettings.h"
#include "ObjsrvTestSupport.h"
#include "SectionTestOuter.h"

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Security/Accounts.h>
#include <Security/SecurityDescriptor.h>
#include <Base/LocalMemory.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection_NotImpl.h>
#include <objsrv/KsomServer.h>
#include <TestSupport/ComOut.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

const uid_t kAlice = kTestAlice;
const uid_t kBob = kTestBob;
// The link role along which a document finds its folder.
constexpr GUID kFiledIn = {0x5A1E0001, 0x7C1D, 0x4E2B, {0x9A, 0x10, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99}};
constexpr char16_t kFiledInText[] = u"{5A1E0001-7C1D-4E2B-9A10-445566778899}";
// The link role along which a folder finds the folder it is nested in.
constexpr GUID kNestedIn = {0x5A1E0003, 0x7C1D, 0x4E2B, {0x9A, 0x10, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99}};
constexpr char16_t kNestedInText[] = u"{5A1E0003-7C1D-4E2B-9A10-445566778899}";
constexpr LONG kAll = 0x5E000, kEdit = 0x4000;
constexpr LONG kOwner = 0x40000;  // an owner may always change the descriptor

std::string Error() { return WideToUtf8(KsTestThreadErrorText()); }

// One folder of the vault: who is given which role there (by the name of a role), or whose assignments it takes.
struct FolderPlan {
  const char* name;
  std::vector<std::pair<std::u16string, const char16_t*>> assignments;
  const char* inheritsFrom;  // null: its own assignments
  const char* nestedIn = nullptr;  // the folder it is placed in (along the folders' link role), or none
};

class ObjectRoleSecurity : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsTestWriteAccounts(root_.path()));
    KsTestAttach();
    KsReadProductRoot();
    // The computer's name the security tests use: account names are cached for the whole process.
    KsTestWriteString(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                      u"ComputerName", u"TestBox");
    KsForgetSecuritySettings();
    KsGroupMembership::Reset();
    KsErrorTable* table = KsGetModuleErrorTable();
    if (!table->messageTexts || !table->messageTexts[0]) KsInitErrorTable(table, KsGetOwnModule());
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ASSERT_NO_FATAL_FAILURE(KsTestLoadEngine(engine_));
    library_ = new CLibrary();
    CKSBase* made = nullptr;
    ASSERT_EQ(S_OK, KsNewServerObject(&outer_, library_, &made));
    ASSERT_EQ(S_OK, made->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&outer_.inner_)));
    made->Release();
    ASSERT_EQ(S_OK, outer_.QueryInterface(IID_IKSServer, Out(server_)));
    const std::u16string folder = Utf8ToWide(root_.path()) + u"/Vault";
    ASSERT_EQ(S_OK, server_->CreateDataStore(BStr(u"Vault").Get(), BStr(folder + u"/streams").Get(),
                                             BStr(folder + u"/data").Get(), BStr(u"").Get()))
        << Error();
    ASSERT_EQ(S_OK, server_->GetDataStore(BStr(u"Vault").Get(), &store_));
    KsDeleteRegistryTree(KsDataStoreKeyPath(u"Vault") + u"\\RegisterBehaviors");
    ASSERT_EQ(S_OK, CvClassFactory::Make(&KsTestAccountsUserDatabase::Create, IID_IUnknown, reinterpret_cast<void**>(&factory_)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ICUserDB, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &cookie_));
    OLECHAR computer[256] = {};
    DWORD size = 256;
    ASSERT_TRUE(GetComputerNameW(computer, &size));
    computer_ = std::u16string(computer, size);
  }
  void TearDown() override {
    RevertToSelf();
    store_.Reset();
    server_.Reset();
    if (factory_) {
      CoRevokeClassObject(cookie_);
      factory_->Release();
    }
    if (outer_.inner_) outer_.inner_->Release();
    if (library_) library_->Release();
    CoFreeUnusedLibraries();
    CoUninitialize();
    if (engine_) FreeLibrary(engine_);
  }

  // Objects of a new class with the descriptors of DescriptorsGiveOwnersUsersAndGroupsTheirMask, in the vault
  // switched to roleBased; alice's and bob's masks on them. othersHoldRoles files them in an enclosure where an
  // absent account holds a role (and alice and bob none).
  void MasksFollowTheDescriptors(VARIANT_BOOL roleBased, bool othersHoldRoles);

  // An enclosure (of a new folder class) where only the absent account "carol" holds a role, which cls's objects
  // are filed in.
  static void MakeEnclosureOfOthers(IKSSection* section, IKSMetaStore* metaStore, IKSClass* cls,
                                    ComPtr<IKSObject>& folder) {
    ComPtr<IKSExtendedRoleBasedSecurityDefinition> definition;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSExtendedRoleBasedSecurityDefinition, Out(definition)));
    ComPtr<IKSUserRole> role;
    ASSERT_EQ(S_OK, definition->CreateUserRole(BStr(u"Absent").Get(), BStr(u"Absent").Get(), &role)) << Error();
    ComPtr<IKSClass> folderClass;
    ASSERT_EQ(S_OK, metaStore->AddClass(BStr(u"OthersFolder"), &folderClass)) << Error();
    ComPtr<IKSRoleBasedSecuredClass> folderSecurity, filedSecurity;
    ASSERT_EQ(S_OK, folderClass->QueryInterface(IID_IKSRoleBasedSecuredClass, Out(folderSecurity)));
    ASSERT_EQ(S_OK, cls->QueryInterface(IID_IKSRoleBasedSecuredClass, Out(filedSecurity)));
    ASSERT_EQ(S_OK, folderSecurity->put_IsEnclosure(VARIANT_TRUE)) << Error();
    ASSERT_EQ(S_OK, folderSecurity->put_EnclosureLinkRole(BStr(kNestedInText).Get())) << Error();
    ASSERT_EQ(S_OK, filedSecurity->put_EnclosureLinkRole(BStr(kFiledInText).Get())) << Error();
    ASSERT_NO_FATAL_FAILURE(CreateObject(section, folderClass.Get(), folder));
    ComPtr<IKSRoleBasedEnclosure> enclosure;
    ASSERT_EQ(S_OK, folder->QueryInterface(IID_IKSRoleBasedEnclosure, Out(enclosure)));
    ComPtr<IDispatch> given, assignment;
    ASSERT_EQ(S_OK, role->QueryInterface(IID_IDispatch, Out(given)));
    ASSERT_EQ(S_OK, enclosure->AddAssignment(BStr(u"carol").Get(), given.Get(), &assignment)) << Error();
  }

  void OpenSectionAs(uid_t uid, ComPtr<IKSSection>& section) {
    const HRESULT hr = KsTestCallAs(uid, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section);
    });
    ASSERT_EQ(S_OK, hr) << Error();
  }

  static std::u16string UserOf(IKSSection* section) {
    BStr user;
    EXPECT_EQ(S_OK, section->get_User(&user));
    return std::u16string(user.View());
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

  static void CreateObject(IKSSection* section, IKSClass* cls, ComPtr<IKSObject>& object) {
    ComPtr<IDispatch> wrapper;
    ASSERT_EQ(S_OK, cls->QueryInterface(IID_IDispatch, Out(wrapper)));
    ASSERT_EQ(S_OK, section->CreateObject(wrapper.Get(), 0, &object)) << Error();
  }

  // The class's demand of privilege for right ("_CAN_VIEW", "_CAN_EDIT"), written on the class object.
  static void Demand(IKSClass* cls, const char16_t* right, const char16_t* privilege) {
    ComPtr<IKSObject> persistent = PersistentOf(cls);
    ASSERT_TRUE(persistent);
    ComPtr<IKSExtendedObject> object;
    ASSERT_EQ(S_OK, persistent->QueryInterface(IID_IKSExtendedObject, Out(object)));
    VariantValue value(privilege);
    ASSERT_EQ(S_OK, object->SetAttribute(1, 3, BStr(right).Get(), value.Get())) << Error();
  }

  // alice's vault: privileges, roles granting them, the folder and document classes, the folders of plans with
  // their assignments, and one document filed in each folder plus one filed nowhere. Committed.
  void BuildVault(const std::vector<FolderPlan>& plans) {
    ASSERT_NO_FATAL_FAILURE(KsTestGiveAliceTheConfiguration(store_.Get()));
    ComPtr<IKSSection> section;
    ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kAlice, section));
    alice_ = UserOf(section.Get());
    bob_ = alice_.substr(0, alice_.find(u'\\') + 1) + u"bob";
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Error();
    ComPtr<IKSExtendedRoleBasedSecurityDefinition> definition;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSExtendedRoleBasedSecurityDefinition, Out(definition)));

    // Everything made here holds the section, whose work is stored when the last holder lets it go.
    std::map<std::u16string, ComPtr<IKSUserRole>> roles;
    std::map<std::u16string, ComPtr<IKSObject>> privileges;
    for (const char16_t* name : {u"DOC_VIEW", u"DOC_EDIT", u"APPROVE", u"SECRET", u"PUBLISH_Spec"}) {
      ComPtr<IKSPrivilege> privilege;
      ASSERT_EQ(S_OK, definition->CreatePrivilege(BStr(name), BStr(name), &privilege)) << Error();
      privileges[name] = PersistentOf(privilege.Get());
    }
    const std::map<std::u16string, std::vector<std::u16string>> grants = {
        {u"Reader", {u"DOC_VIEW"}},
        {u"Editor", {u"DOC_VIEW", u"DOC_EDIT"}},
        {u"Approver", {u"APPROVE", u"PUBLISH_Spec"}},
        {u"Keeper", {u"DOC_VIEW", u"SECRET"}},
    };
    for (const auto& [roleName, granted] : grants) {
      ComPtr<IKSUserRole> role;
      ASSERT_EQ(S_OK, definition->CreateUserRole(BStr(roleName).Get(), BStr(roleName).Get(), &role)) << Error();
      ComPtr<IKSObject> roleObject = PersistentOf(role.Get());
      for (const std::u16string& p : granted) {
        ASSERT_EQ(S_OK, roleObject->AddRelation(nullptr, privileges[p].Get(), kKsRoleGrantLink, 0)) << Error();
      }
      roles[roleName] = role;
    }

    ComPtr<IKSClass> folderClass, documentClass;
    ASSERT_EQ(S_OK, metaStore->AddClass(BStr(u"Folder"), &folderClass)) << Error();
    ASSERT_EQ(S_OK, metaStore->AddClass(BStr(u"Document"), &documentClass)) << Error();
    ComPtr<IKSRoleBasedSecuredClass> folderSecurity, documentSecurity;
    ASSERT_EQ(S_OK, folderClass->QueryInterface(IID_IKSRoleBasedSecuredClass, Out(folderSecurity)));
    ASSERT_EQ(S_OK, documentClass->QueryInterface(IID_IKSRoleBasedSecuredClass, Out(documentSecurity)));
    ASSERT_EQ(S_OK, folderSecurity->put_IsEnclosure(VARIANT_TRUE)) << Error();
    ASSERT_EQ(S_OK, folderSecurity->put_EnclosureLinkRole(BStr(kNestedInText).Get())) << Error();
    ASSERT_EQ(S_OK, documentSecurity->put_EnclosureLinkRole(BStr(kFiledInText).Get())) << Error();
    ASSERT_NO_FATAL_FAILURE(Demand(documentClass.Get(), u"_CAN_VIEW", u"DOC_VIEW"));
    ASSERT_NO_FATAL_FAILURE(Demand(documentClass.Get(), u"_CAN_EDIT", u"DOC_EDIT"));
    if (createPrivilege_) {
      ASSERT_NO_FATAL_FAILURE(Demand(documentClass.Get(), u"_CAN_CREATE", createPrivilege_));
    }

    ComPtr<IKSInternalSection> internal;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSInternalSection, Out(internal)));
    std::map<std::string, ComPtr<IKSObject>> folders;
    for (const FolderPlan& plan : plans) {
      SCOPED_TRACE(plan.name);
      ComPtr<IKSObject> folder;
      ASSERT_NO_FATAL_FAILURE(CreateObject(section.Get(), folderClass.Get(), folder));
      ComPtr<IKSRoleBasedEnclosure> enclosure;
      ASSERT_EQ(S_OK, folder->QueryInterface(IID_IKSRoleBasedEnclosure, Out(enclosure)));
      for (const auto& [who, roleName] : plan.assignments) {
        ComPtr<IDispatch> role, assignment;
        ASSERT_EQ(S_OK, roles[roleName]->QueryInterface(IID_IDispatch, Out(role)));
        ASSERT_EQ(S_OK, enclosure->AddAssignment(BStr(Named(who)).Get(), role.Get(), &assignment)) << Error();
        ASSERT_TRUE(assignment);
      }
      if (plan.inheritsFrom) {
        ComPtr<IDispatch> parent;
        ASSERT_EQ(S_OK, folders[plan.inheritsFrom]->QueryInterface(IID_IDispatch, Out(parent)));
        ASSERT_EQ(S_OK, enclosure->InheritAssignments(parent.Get())) << Error();
      }
      if (plan.nestedIn) {
        ASSERT_EQ(S_OK, folders[plan.nestedIn]->AddRelation(nullptr, folder.Get(), kNestedIn, 0)) << Error();
      }
      folders[plan.name] = folder;
      ASSERT_EQ(S_OK, folder->GetID(&folders_[plan.name]));
      // The folder's document, filed in it and told its enclosure.
      ComPtr<IKSObject> document;
      ASSERT_NO_FATAL_FAILURE(CreateObject(section.Get(), documentClass.Get(), document));
      ASSERT_EQ(S_OK, folder->AddRelation(nullptr, document.Get(), kFiledIn, 0)) << Error();
      ASSERT_NO_FATAL_FAILURE(FileUnder(internal.Get(), folder.Get(), document.Get()));
      ASSERT_EQ(S_OK, document->PutInternalName(BStr(u"Spec").Get())) << Error();
      ASSERT_NO_FATAL_FAILURE(LeaveToTheRoles(document.Get()));
      ASSERT_EQ(S_OK, document->GetID(&documents_[plan.name]));
    }
    ComPtr<IKSObject> loose;
    ASSERT_NO_FATAL_FAILURE(CreateObject(section.Get(), documentClass.Get(), loose));
    ASSERT_EQ(S_OK, loose->GetID(&documents_["nowhere"]));
    ASSERT_EQ(S_OK, section->Commit()) << Error();
  }

  // alice made document and owns it; she gives it no descriptor, so that the roles alone decide there.
  static void LeaveToTheRoles(IKSObject* document) {
    ComPtr<IKSObjectSecurity> security;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSObjectSecurity, Out(security)));
    VariantValue none;
    none.Ptr()->vt = VT_NULL;
    ASSERT_EQ(S_OK, security->PutObjectDescriptor(none.Ptr())) << Error();
  }

  // Sets document's active enclosure from its parent along its class's link role, as placing it does.
  static void FileUnder(IKSInternalSection* section, IKSObject* folder, IKSObject* document) {
    ComPtr<IKSRBSFilter> filter;
    ASSERT_EQ(S_OK, folder->QueryInterface(IID_IKSRBSFilter, Out(filter)));
    ComPtr<IInternalKSObject2> internal;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IInternalKSObject2, Out(internal)));
    ComPtr<IKSItem> item;
    ASSERT_EQ(S_OK, internal->GetOwnItem(&item));
    CKSObject* object = KsObjectOf(folder);
    ASSERT_NE(nullptr, object);
    ASSERT_EQ(S_OK, filter->FilterNewObject(section, item.Get(), object->ContextPath().GetLevelIds()[0])) << Error();
  }

  // "alice", "bob", "users" (the computer's group), "*" or another name as assignments carry them.
  std::u16string Named(const std::u16string& who) const {
    if (who == u"alice") return alice_;
    if (who == u"bob") return bob_;
    if (who == u"users") return computer_ + u"\\users";
    return who;
  }

  CvTempStateRoot root_;
  HMODULE engine_ = nullptr;
  CLibrary* library_ = nullptr;
  SectionTestOuter outer_;
  ComPtr<IKSServer> server_;
  ComPtr<IKSDataStore> store_;
  IUnknown* factory_ = nullptr;
  DWORD cookie_ = 0;
  std::u16string computer_, alice_, bob_;
  std::map<std::string, GUID> documents_;
  std::map<std::string, GUID> folders_;
  const char16_t* createPrivilege_ = nullptr;  // the document class's create privilege, when a test sets one
};

// The folders: "team" gives alice Editor, the group "users" Reader, everybody Approver and an absent user Keeper;
// "copy" takes team's assignments; "open" has none; "closed" gives a role only to the absent user.
const std::vector<FolderPlan> kFolders = {
    {"team", {{u"alice", u"Editor"}, {u"users", u"Reader"}, {u"*", u"Approver"}, {u"carol", u"Keeper"}}, nullptr},
    {"copy", {}, "team"},
    {"open", {}, nullptr},
    {"closed", {{u"carol", u"Keeper"}}, nullptr},
};

TEST_F(ObjectRoleSecurity, PrivilegesAndMasksFollowTheAssignmentsOfTheEnclosure) {
  ASSERT_NO_FATAL_FAILURE(BuildVault(kFolders));
  struct Case {
    uid_t who;
    const char* document;
    HRESULT open;
    LONG mask;  // the effective mask after opening
    std::vector<std::pair<const char16_t*, bool>> privileges;
  };
  const Case cases[] = {
      // A user grant (Editor) gives view and edit; the group's Reader adds nothing new; "*" gives APPROVE.
      {kAlice, "team", S_OK, kAll, {{u"DOC_VIEW", true}, {u"DOC_EDIT", true}, {u"APPROVE", true}, {u"SECRET", false}}},
      // Through the group only: view without edit, so the edit right leaves the mask.
      {kBob, "team", S_OK, kAll & ~kEdit,
       {{u"DOC_VIEW", true}, {u"doc_view", true}, {u"DOC_EDIT", false}, {u"APPROVE", true}, {u"SECRET", false}}},
      // Inherited assignments answer as the folder they came from.
      {kAlice, "copy", S_OK, kAll, {{u"DOC_EDIT", true}, {u"SECRET", false}}},
      {kBob, "copy", S_OK, kAll & ~kEdit, {{u"DOC_VIEW", true}, {u"DOC_EDIT", false}}},
      // An enclosure nobody is assigned in restricts nothing; neither does having no enclosure.
      {kBob, "open", S_OK, kAll, {{u"DOC_EDIT", true}, {u"SECRET", true}}},
      {kBob, "nowhere", S_OK, kAll, {{u"SECRET", true}}},
      // Assignments exist, none for the caller: nothing is held, not even the view the open demands.
      {kBob, "closed", E_ACCESSDENIED, 0, {}},
      {kAlice, "closed", E_ACCESSDENIED, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.who == kAlice ? "alice" : "bob") << " on " << c.document);
    ComPtr<IKSSection> section;
    ASSERT_NO_FATAL_FAILURE(OpenSectionAs(c.who, section));
    ComPtr<IKSObject> document;
    ASSERT_EQ(c.open, section->OpenObject(documents_[c.document], &document)) << Error();
    if (FAILED(c.open)) {
      EXPECT_FALSE(document);
      EXPECT_NE(std::string::npos, Error().find("DOC_VIEW")) << Error();
      continue;
    }
    ComPtr<IKSObjectSecurity> security;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSObjectSecurity, Out(security)));
    LONG mask = 0;
    ASSERT_EQ(S_OK, security->GetObjectAccessMask(&mask));
    EXPECT_EQ(c.mask, mask);
    ComPtr<IKSRoleBasedSecuredObject> secured;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSRoleBasedSecuredObject, Out(secured)));
    for (const auto& [privilege, held] : c.privileges) {
      SCOPED_TRACE(WideToUtf8(privilege));
      VARIANT_BOOL granted = held ? VARIANT_FALSE : VARIANT_TRUE;
      ASSERT_EQ(S_OK, secured->HasPrivilege(BStr(privilege).Get(), &granted)) << Error();
      EXPECT_EQ(held ? VARIANT_TRUE : VARIANT_FALSE, granted);
    }
  }
}

// A new own descriptor changes the caller's mask at once to what a new evaluation gives: a caller whose roles
// withhold the edit right keeps it withheld (and is refused a write) however much the descriptor grants; one that
// holds no role gets the descriptor's rights.
TEST_F(ObjectRoleSecurity, ANewDescriptorLeavesTheMaskAFreshEvaluationGives) {
  ASSERT_NO_FATAL_FAILURE(BuildVault(kFolders));
  const struct {
    uid_t who;
    const char* document;
    const char16_t* sddl;
    LONG mask;  // after the descriptor is written
  } cases[] = {
      {kBob, "team", u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;WD)", kAll & ~kEdit},  // roles: view only
      {kAlice, "team", u"O:S-1-22-1-{0}G:SYD:(A;;0x2000;;;WD)", kAll},     // roles: everything
      {kBob, "open", u"O:S-1-22-1-{0}G:SYD:(A;;0x2000;;;S-1-22-1-{1})", 0x2000},  // no role: the descriptor
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.who == kAlice ? "alice" : "bob") << " on " << c.document);
    ComPtr<IKSSection> section;
    ASSERT_NO_FATAL_FAILURE(OpenSectionAs(c.who, section));
    ComPtr<IKSObject> document;
    ASSERT_EQ(S_OK, section->OpenObject(documents_[c.document], &document)) << Error();
    ComPtr<IKSObjectSecurity> security;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSObjectSecurity, Out(security)));
    ASSERT_EQ(S_OK, security->PutObjectDescriptor(KsTestDescriptor(KsTestIds(c.sddl)).Ptr())) << Error();
    LONG mask = 0;
    ASSERT_EQ(S_OK, security->GetObjectAccessMask(&mask));
    EXPECT_EQ(c.mask, mask & kAll);
    EXPECT_EQ((c.mask & kEdit) ? S_OK : E_ACCESSDENIED, document->PutInternalName(BStr(u"Renamed").Get()))
        << Error();
  }
}

// A question for another user is answered from that user's assignments, never from the caller's; roles are held
// by name through the same assignments.
TEST_F(ObjectRoleSecurity, NamedUsersAndRolesAreAnsweredFromTheirOwnAssignments) {
  ASSERT_NO_FATAL_FAILURE(BuildVault(kFolders));
  ComPtr<IKSSection> section;
  ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kAlice, section));
  ComPtr<IKSObject> document;
  ASSERT_EQ(S_OK, section->OpenObject(documents_["team"], &document)) << Error();
  ComPtr<IKSRoleBasedSecuredObject> secured;
  ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSRoleBasedSecuredObject, Out(secured)));
  struct Case {
    const char16_t* user;  // "" the caller
    const char16_t* privilege;
    bool held;
  };
  const Case privileges[] = {
      {u"bob", u"DOC_EDIT", false}, {u"bob", u"DOC_VIEW", true}, {u"", u"DOC_EDIT", true},
      {u"alice", u"DOC_EDIT", true}, {u"bob", u"APPROVE", true},
  };
  for (const Case& c : privileges) {
    SCOPED_TRACE(testing::Message() << WideToUtf8(c.user) << " " << WideToUtf8(c.privilege));
    VARIANT_BOOL granted = c.held ? VARIANT_FALSE : VARIANT_TRUE;
    ASSERT_EQ(S_OK, secured->HasPrivilegeEx(BStr(*c.user ? Named(c.user) : u"").Get(), BStr(c.privilege).Get(),
                                            &granted))
        << Error();
    EXPECT_EQ(c.held ? VARIANT_TRUE : VARIANT_FALSE, granted);
  }
  // The caller's own list was not replaced by bob's answers.
  VARIANT_BOOL granted = VARIANT_FALSE;
  ASSERT_EQ(S_OK, secured->HasPrivilege(BStr(u"DOC_EDIT").Get(), &granted));
  EXPECT_EQ(VARIANT_TRUE, granted);

  const Case roles[] = {
      {u"bob", u"Reader", true}, {u"bob", u"Editor", false}, {u"", u"Editor", true}, {u"bob", u"approver", true},
      {u"bob", u"Keeper", false},
  };
  for (const Case& c : roles) {
    SCOPED_TRACE(testing::Message() << WideToUtf8(c.user) << " in " << WideToUtf8(c.privilege));
    VARIANT_BOOL inRole = c.held ? VARIANT_FALSE : VARIANT_TRUE;
    ASSERT_EQ(S_OK, secured->GetUserPrivileges(BStr(*c.user ? Named(c.user) : u"").Get(), BStr(c.privilege).Get(),
                                               &inRole))
        << Error();
    EXPECT_EQ(c.held ? VARIANT_TRUE : VARIANT_FALSE, inRole);
  }
}

// Outside role-based mode an object's own descriptor decides: the owner (who may always change the descriptor), a
// user and a group are granted rights, a denial takes a right away from one member of a granted group, and a
// descriptor without the caller refuses the open. Custom and inherited descriptors give the caller's mask under
// their key without changing the object's. In role-based mode the masks (the object's own, and another object's
// asked by its ID) and the privileges, of the caller and of another account asked by name, are the same for
// accounts that hold no role where the object is: no role never means every right. The mode is switched by the
// vault's administrator (the account the test runs as, which the server runs as too; alice is none); the section
// that switches it keeps working in the mode it logged on in, so the masks are read in new sections.
TEST_F(ObjectRoleSecurity, DescriptorsGiveOwnersUsersAndGroupsTheirMask) {
  for (const auto& [roleBased, othersHoldRoles] :
       {std::pair{VARIANT_FALSE, false}, std::pair{VARIANT_TRUE, false}, std::pair{VARIANT_TRUE, true}}) {
    SCOPED_TRACE(!roleBased ? "descriptors" : othersHoldRoles ? "role-based, roles of others" : "role-based, no role");
    ASSERT_NO_FATAL_FAILURE(MasksFollowTheDescriptors(roleBased, othersHoldRoles));
  }
}

void ObjectRoleSecurity::MasksFollowTheDescriptors(VARIANT_BOOL roleBased, bool othersHoldRoles) {
  ASSERT_NO_FATAL_FAILURE(KsTestGiveAliceTheConfiguration(store_.Get()));
  struct Case {
    const char* name;
    std::u16string sddl;
    LONG alice, bob;  // the effective mask after opening; 0: the open is refused
  };
  const Case cases[] = {
      {"user grant", KsTestIds(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x6000;;;S-1-22-1-{1})"), kAll, 0x6000},
      {"group grant", KsTestIds(u"O:S-1-22-1-{0}G:SYD:(A;;0x2000;;;S-1-22-2-100)"), kOwner | 0x2000, 0x2000},
      {"denied in a granted group",
       KsTestIds(u"O:S-1-22-1-{0}G:SYD:(D;;0x4000;;;S-1-22-1-{1})(A;;0x6000;;;S-1-22-2-100)"), kOwner | 0x6000,
       0x2000},
      {"owner", KsTestIds(u"O:S-1-22-1-{1}G:SYD:(A;;0x2000;;;S-1-22-1-{1})(A;;GA;;;S-1-22-1-{0})"), kAll,
       kOwner | 0x2000},
      {"not named", KsTestIds(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})"), kAll, 0},
  };
  const GUID key = {0x5A1E0002, 0x7C1D, 0x4E2B, {0x9A, 0x10, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99}};
  std::vector<GUID> ids;
  {
    ComPtr<IKSSection> own, section;
    ASSERT_EQ(S_OK, store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &own)) << Error();
    ComPtr<IKSMetaStore> metaStore;
    ComPtr<IKSMetaStore2> switches;
    ASSERT_EQ(S_OK, own->get_MetaStore(&metaStore)) << Error();
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, Out(switches)));
    ASSERT_EQ(S_OK, switches->put_UseRoleBasedSecurity(roleBased)) << Error();
    switches.Reset();
    metaStore.Reset();
    ASSERT_EQ(S_OK, own->Commit()) << Error();
    own.Reset();
    ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kAlice, section));
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Error();
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, Out(switches)));
    EXPECT_EQ(E_ACCESSDENIED, switches->put_UseRoleBasedSecurity(!roleBased));  // alice administers nothing
    ComPtr<IKSClass> cls;
    const char16_t* className = !roleBased ? u"Report" : othersHoldRoles ? u"FiledReport" : u"RoleReport";
    ASSERT_EQ(S_OK, metaStore->AddClass(BStr(className), &cls)) << Error();
    ComPtr<IKSObject> folder;
    if (othersHoldRoles) ASSERT_NO_FATAL_FAILURE(MakeEnclosureOfOthers(section.Get(), metaStore.Get(), cls.Get(), folder));
    ComPtr<IKSInternalSection> internal;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSInternalSection, Out(internal)));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ComPtr<IKSObject> object;
      ASSERT_NO_FATAL_FAILURE(CreateObject(section.Get(), cls.Get(), object));
      if (folder) {
        ASSERT_EQ(S_OK, folder->AddRelation(nullptr, object.Get(), kFiledIn, 0)) << Error();
        ASSERT_NO_FATAL_FAILURE(FileUnder(internal.Get(), folder.Get(), object.Get()));
      }
      ComPtr<IKSExtendedObjectSecurity> security;
      ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObjectSecurity, Out(security)));
      // The same descriptor as custom and inherited descriptor, and a refusing own descriptor written first:
      // the object's mask follows only the own descriptor.
      ASSERT_EQ(S_OK, security->PutSecurityDescriptor(key, KsTestDescriptor(c.sddl).Ptr())) << Error();
      ASSERT_EQ(S_OK, security->PutInheritedDescriptor(key, KsTestDescriptor(c.sddl).Ptr())) << Error();
      LONG mask = 0;
      ASSERT_EQ(S_OK, security->GetObjectAccessMask(&mask));
      EXPECT_EQ(kAll, mask);
      ASSERT_EQ(S_OK, security->PutObjectDescriptor(KsTestDescriptor(c.sddl).Ptr())) << Error();
      ids.emplace_back();
      ASSERT_EQ(S_OK, object->GetID(&ids.back()));
    }
    ASSERT_EQ(S_OK, section->Commit()) << Error();
  }
  for (uid_t who : {kAlice, kBob}) {
    ComPtr<IKSSection> section;
    ASSERT_NO_FATAL_FAILURE(OpenSectionAs(who, section));
    const std::u16string caller = UserOf(section.Get());
    const std::u16string other = caller.substr(0, caller.find(u'\\') + 1) + (who == kAlice ? u"bob" : u"alice");
    for (size_t n = 0; n < std::size(cases); ++n) {
      const Case& c = cases[n];
      SCOPED_TRACE(testing::Message() << (who == kAlice ? "alice" : "bob") << ": " << c.name);
      const LONG expected = who == kAlice ? c.alice : c.bob;
      const LONG otherExpected = who == kAlice ? c.bob : c.alice;
      ComPtr<IKSObject> object;
      const HRESULT opened = section->OpenObject(ids[n], &object);
      if (expected == 0) {
        EXPECT_EQ(E_ACCESSDENIED, opened);
        continue;
      }
      ASSERT_EQ(S_OK, opened) << Error();
      ComPtr<IKSExtendedObjectSecurity> security;
      ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObjectSecurity, Out(security)));
      LONG mask = 0, custom = 0, inherited = 0;
      ASSERT_EQ(S_OK, security->GetObjectAccessMask(&mask));
      ASSERT_EQ(S_OK, security->GetAccessMask(key, &custom)) << Error();
      ASSERT_EQ(S_OK, security->GetInheritedAccessMask(key, &inherited)) << Error();
      EXPECT_EQ(expected, mask);
      // The descriptor's own answer may add rights the vault does not use (the owner's read-control right). Keyed
      // descriptors answer as the object's own, in role-based mode too.
      EXPECT_EQ(expected, custom & kAll);
      EXPECT_EQ(expected, inherited & kAll);
      // Where no role answers, a privilege is held as far as these rights go: one that shows the object needs the
      // view right, one that changes it the edit right. Outside role-based mode every privilege is held.
      ComPtr<IKSRoleBasedSecuredObject> secured;
      ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSRoleBasedSecuredObject, Out(secured)));
      for (const auto& [privilege, right] :
           {std::pair{u"_DOCUMENT_VIEWCONTENT", 0x2000L}, std::pair{u"_DOCUMENT_RENAME", 0x4000L}}) {
        VARIANT_BOOL granted = VARIANT_FALSE;
        ASSERT_EQ(S_OK, secured->HasPrivilege(BStr(privilege).Get(), &granted)) << Error();
        // Where others hold roles, they answer: no privilege without one.
        EXPECT_EQ(!roleBased || (!othersHoldRoles && (expected & right) != 0), granted != VARIANT_FALSE)
            << WideToUtf8(privilege);
        // Asked for the other account, which holds no role either: what the descriptor gives that account.
        granted = VARIANT_FALSE;
        ASSERT_EQ(S_OK, secured->HasPrivilegeEx(BStr(other).Get(), BStr(privilege).Get(), &granted)) << Error();
        EXPECT_EQ(!roleBased || (!othersHoldRoles && (otherExpected & right) != 0), granted != VARIANT_FALSE)
            << WideToUtf8(other) << " " << WideToUtf8(privilege);
      }
      // The caller's mask on the other objects, asked by their IDs through this one, is the one their own opening
      // gives (those the caller cannot open are hidden from it).
      for (size_t m = 0; m < std::size(cases); ++m) {
        const LONG theirs = who == kAlice ? cases[m].alice : cases[m].bob;
        if (theirs == 0) continue;
        LONG byId = 0;
        ASSERT_EQ(S_OK, security->GetObjectAccessMaskByID(ids[m], &byId)) << Error();
        EXPECT_EQ(theirs, byId & kAll) << cases[m].name;  // as the keyed masks, with rights the vault does not use
      }
    }
  }
}

// Enclosures list who holds a role, follow their parent's assignments when told, and hand theirs down; an object
// of another class is no enclosure.
TEST_F(ObjectRoleSecurity, EnclosuresListTheirAssigneesAndHandTheirAssignmentsDown) {
  std::vector<FolderPlan> plans = kFolders;
  plans.push_back({"sub", {{u"bob", u"Editor"}}, nullptr, "team"});
  ASSERT_NO_FATAL_FAILURE(BuildVault(plans));
  const auto bobMayEdit = [&]() {
    ComPtr<IKSSection> section;
    OpenSectionAs(kBob, section);
    ComPtr<IKSObject> document;
    EXPECT_EQ(S_OK, section->OpenObject(documents_["sub"], &document)) << Error();
    ComPtr<IKSRoleBasedSecuredObject> secured;
    VARIANT_BOOL granted = VARIANT_FALSE;
    if (document && SUCCEEDED(document->QueryInterface(IID_IKSRoleBasedSecuredObject, Out(secured)))) {
      EXPECT_EQ(S_OK, secured->HasPrivilege(BStr(u"DOC_EDIT").Get(), &granted)) << Error();
    }
    return granted != VARIANT_FALSE;
  };
  EXPECT_TRUE(bobMayEdit());

  ComPtr<IKSSection> section;
  ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kAlice, section));
  const auto enclosureOf = [&](const char* name) {
    ComPtr<IKSObject> folder;
    EXPECT_EQ(S_OK, section->OpenObject(folders_[name], &folder)) << Error();
    ComPtr<IKSRoleBasedEnclosure2> enclosure;
    if (folder) {
      EXPECT_EQ(S_OK, folder->QueryInterface(IID_IKSRoleBasedEnclosure2, Out(enclosure)));
    }
    return enclosure;
  };
  ComPtr<IKSObject> document;
  ASSERT_EQ(S_OK, section->OpenObject(documents_["team"], &document)) << Error();
  ComPtr<IKSRoleBasedEnclosure> notAnEnclosure;
  EXPECT_EQ(E_NOINTERFACE, document->QueryInterface(IID_IKSRoleBasedEnclosure, Out(notAnEnclosure)));
  // A level that is not on the folder's context path places nothing.
  {
    ComPtr<IKSObject> folder;
    ASSERT_EQ(S_OK, section->OpenObject(folders_["team"], &folder)) << Error();
    ComPtr<IKSRBSFilter> filter;
    ASSERT_EQ(S_OK, folder->QueryInterface(IID_IKSRBSFilter, Out(filter)));
    ComPtr<IInternalKSObject2> internal;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IInternalKSObject2, Out(internal)));
    ComPtr<IKSItem> item;
    ASSERT_EQ(S_OK, internal->GetOwnItem(&item));
    ComPtr<IKSInternalSection> internalSection;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSInternalSection, Out(internalSection)));
    EXPECT_EQ(E_UNEXPECTED, filter->FilterNewObject(internalSection.Get(), item.Get(), kNestedIn));
    VariantValue active;
    ASSERT_EQ(S_OK, internal->GetAttribute(BStr(u"__ACTIVE_ENCLOSURE").Get(), active.Ptr()));
    BStr teamText;
    ASSERT_EQ(S_OK, internalSection->IdToString(folders_["team"], &teamText));
    ASSERT_EQ(VT_BSTR, active.Type());
    EXPECT_EQ(teamText.View(), std::u16string_view(active.Get().bstrVal));
  }

  struct Case {
    const char* folder;
    const char16_t* role;
    HRESULT result;
    std::vector<std::u16string> names;
  };
  const Case assignees[] = {
      {"team", u"Reader", S_OK, {Named(u"users")}},
      {"team", u"Keeper", S_OK, {u"carol"}},
      {"team", u"Approver", S_OK, {u"*"}},
      {"closed", u"Reader", S_OK, {}},
      {"open", u"Reader", S_FALSE, {}},
      {"team", u"Nobody", E_INVALIDARG, {}},
  };
  for (const Case& c : assignees) {
    SCOPED_TRACE(testing::Message() << c.folder << " " << WideToUtf8(c.role));
    ComPtr<IKSRoleBasedEnclosure2> enclosure = enclosureOf(c.folder);
    ASSERT_TRUE(enclosure);
    VariantValue role(c.role);
    VariantValue names;
    ASSERT_EQ(c.result, enclosure->GetRoleAssignees(role.Get(), names.Ptr()));
    if (c.result != S_OK) {
      EXPECT_EQ(VT_EMPTY, names.Type());
      continue;
    }
    ASSERT_EQ(VT_ARRAY | VT_VARIANT, names.Type());
    std::vector<std::u16string> found;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(names.Get().parray, 1, &lower);
    SafeArrayGetUBound(names.Get().parray, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
      VariantValue name;
      ASSERT_EQ(S_OK, SafeArrayGetElement(names.Get().parray, &i, name.Ptr()));
      found.emplace_back(name.Type() == VT_BSTR ? name.Get().bstrVal : u"<not a text>");
    }
    EXPECT_EQ(c.names, found);
  }

  // sub never stored its switch: it follows its parent. Switched off and on again, it takes team's assignments.
  ComPtr<IKSRoleBasedEnclosure2> sub = enclosureOf("sub");
  ASSERT_TRUE(sub);
  VARIANT_BOOL inherit = VARIANT_FALSE;
  ASSERT_EQ(S_OK, sub->get_InheritFromParent(&inherit));
  EXPECT_EQ(VARIANT_TRUE, inherit);
  ASSERT_EQ(S_OK, sub->put_InheritFromParent(VARIANT_FALSE)) << Error();
  ASSERT_EQ(S_OK, sub->get_InheritFromParent(&inherit));
  EXPECT_EQ(VARIANT_FALSE, inherit);
  ASSERT_EQ(S_OK, sub->put_InheritFromParent(VARIANT_TRUE)) << Error();
  ASSERT_EQ(S_OK, sub->get_InheritFromParent(&inherit));
  EXPECT_EQ(VARIANT_TRUE, inherit);
  VariantValue editor(u"Editor");
  VariantValue editors;
  ASSERT_EQ(S_OK, sub->GetRoleAssignees(editor.Get(), editors.Ptr()));
  LONG upper = -1;
  SafeArrayGetUBound(editors.Get().parray, 1, &upper);
  EXPECT_EQ(0, upper) << "only alice, from team";
  ASSERT_EQ(S_OK, section->Commit());
  section.Reset();
  sub.Reset();
  document.Reset();
  EXPECT_FALSE(bobMayEdit());
}

// An object keeps the caller's privileges it computed until its access is evaluated again: then a role given
// meanwhile counts, and the edit right comes back into the mask.
TEST_F(ObjectRoleSecurity, EvaluatingAgainTakesInNewAssignments) {
  std::vector<FolderPlan> plans = kFolders;
  plans.push_back({"review", {{u"alice", u"Reader"}}, nullptr});
  ASSERT_NO_FATAL_FAILURE(BuildVault(plans));
  ComPtr<IKSSection> section;
  ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kAlice, section));
  ComPtr<IKSObject> document, folder;
  ASSERT_EQ(S_OK, section->OpenObject(documents_["review"], &document)) << Error();
  ASSERT_EQ(S_OK, section->OpenObject(folders_["review"], &folder)) << Error();
  ComPtr<IKSRoleBasedSecuredObject> secured;
  ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSRoleBasedSecuredObject, Out(secured)));
  ComPtr<IKSObjectSecurity> security;
  ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSObjectSecurity, Out(security)));
  const auto state = [&](LONG* mask, VARIANT_BOOL* edit) {
    ASSERT_EQ(S_OK, security->GetObjectAccessMask(mask));
    ASSERT_EQ(S_OK, secured->HasPrivilege(BStr(u"DOC_EDIT").Get(), edit)) << Error();
  };
  LONG mask = 0;
  VARIANT_BOOL edit = VARIANT_TRUE;
  ASSERT_NO_FATAL_FAILURE(state(&mask, &edit));
  EXPECT_EQ(kAll & ~kEdit, mask);
  EXPECT_EQ(VARIANT_FALSE, edit);

  ComPtr<IKSRoleBasedEnclosure> enclosure;
  ASSERT_EQ(S_OK, folder->QueryInterface(IID_IKSRoleBasedEnclosure, Out(enclosure)));
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore));
  ComPtr<IKSExtendedRoleBasedSecurityDefinition> definition;
  ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSExtendedRoleBasedSecurityDefinition, Out(definition)));
  ComPtr<IKSUserRole> editor;
  ASSERT_EQ(S_OK, definition->GetUserRole(BStr(u"Editor").Get(), &editor)) << Error();
  ComPtr<IDispatch> role, assignment;
  ASSERT_EQ(S_OK, editor->QueryInterface(IID_IDispatch, Out(role)));
  ASSERT_EQ(S_OK, enclosure->AddAssignment(BStr(alice_).Get(), role.Get(), &assignment)) << Error();

  ASSERT_NO_FATAL_FAILURE(state(&mask, &edit));
  EXPECT_EQ(VARIANT_FALSE, edit) << "the kept list is used until the access is evaluated again";
  ComPtr<IInternalKSObject2> internal;
  ASSERT_EQ(S_OK, document->QueryInterface(IID_IInternalKSObject2, Out(internal)));
  ASSERT_EQ(S_OK, internal->EvaluateAccess()) << Error();
  ASSERT_NO_FATAL_FAILURE(state(&mask, &edit));
  EXPECT_EQ(kAll, mask);
  EXPECT_EQ(VARIANT_TRUE, edit);
}

// The privilege lists are shared by the sections of the process: a change of assignments or of a role's grants
// made in one section reaches the next evaluation in another once it is committed, and never before.
TEST_F(ObjectRoleSecurity, ChangesInOneSectionReachTheListsOfAnother) {
  std::vector<FolderPlan> plans = kFolders;
  plans.push_back({"review", {{u"alice", u"Reader"}}, nullptr});
  ASSERT_NO_FATAL_FAILURE(BuildVault(plans));
  // Whether alice may edit the review document, as a section of her own sees it now.
  const auto mayEdit = [&](IKSSection* section) {
    ComPtr<IKSObject> document;
    EXPECT_EQ(S_OK, section->OpenObject(documents_["review"], &document)) << Error();
    ComPtr<IKSRoleBasedSecuredObject> secured;
    VARIANT_BOOL edit = VARIANT_FALSE;
    if (document && SUCCEEDED(document->QueryInterface(IID_IKSRoleBasedSecuredObject, Out(secured)))) {
      EXPECT_EQ(S_OK, secured->HasPrivilege(BStr(u"DOC_EDIT").Get(), &edit)) << Error();
    }
    return edit != VARIANT_FALSE;
  };
  const auto definitionOf = [&](IKSSection* section) {
    ComPtr<IKSMetaStore> metaStore;
    ComPtr<IKSExtendedRoleBasedSecurityDefinition> definition;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore));
    if (metaStore) {
      EXPECT_EQ(S_OK, metaStore->QueryInterface(IID_IKSExtendedRoleBasedSecurityDefinition, Out(definition)));
    }
    return definition;
  };
  const auto giveEditor = [&](IKSSection* section) {
    ComPtr<IKSUserRole> editor;
    ASSERT_EQ(S_OK, definitionOf(section)->GetUserRole(BStr(u"Editor").Get(), &editor)) << Error();
    ComPtr<IKSObject> folder;
    ASSERT_EQ(S_OK, section->OpenObject(folders_["review"], &folder)) << Error();
    ComPtr<IKSRoleBasedEnclosure> enclosure;
    ASSERT_EQ(S_OK, folder->QueryInterface(IID_IKSRoleBasedEnclosure, Out(enclosure)));
    ComPtr<IDispatch> role, assignment;
    ASSERT_EQ(S_OK, editor->QueryInterface(IID_IDispatch, Out(role)));
    ASSERT_EQ(S_OK, enclosure->AddAssignment(BStr(alice_).Get(), role.Get(), &assignment)) << Error();
  };
  const auto editorStopsEditing = [&](IKSSection* section) {
    ComPtr<IKSUserRole> editor;
    ComPtr<IKSPrivilege> privilege;
    ASSERT_EQ(S_OK, definitionOf(section)->GetUserRole(BStr(u"Editor").Get(), &editor)) << Error();
    ASSERT_EQ(S_OK, definitionOf(section)->GetPrivilege(BStr(u"DOC_EDIT").Get(), &privilege)) << Error();
    ASSERT_EQ(S_OK, PersistentOf(editor.Get())->DeleteRelation(nullptr, PersistentOf(privilege.Get()).Get(),
                                                                 kKsRoleGrantLink))
        << Error();
  };
  struct Step {
    const char* what;
    std::function<void(IKSSection*)> change;
    bool commit;
    bool editBefore;  // what other sections see before and while the change is pending
    bool editOwn;     // what the changing section sees
    bool editAfter;   // what a later section sees once the changing one has ended
  };
  const Step steps[] = {
      {"an assignment given and abandoned", giveEditor, false, false, true, false},
      {"an assignment given", giveEditor, true, false, true, true},
      {"a grant taken from the assigned role", editorStopsEditing, true, true, false, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ComPtr<IKSSection> other;
    ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kAlice, other));
    const bool before = mayEdit(other.Get());  // the other section's list is kept for the whole process
    {
      ComPtr<IKSSection> changing;
      ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kAlice, changing));
      ASSERT_NO_FATAL_FAILURE(step.change(changing.Get()));
      EXPECT_EQ(step.editOwn, mayEdit(changing.Get())) << "the changing section sees its own change";
      ComPtr<IKSSection> third;
      ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kAlice, third));
      EXPECT_EQ(step.editBefore, mayEdit(third.Get())) << "a pending change stays in its section";
      if (step.commit) {
        ASSERT_EQ(S_OK, changing->Commit()) << Error();
      } else {
        ASSERT_EQ(S_OK, changing->Abort()) << Error();
      }
    }
    EXPECT_EQ(step.editBefore, before);
    other.Reset();
    ComPtr<IKSSection> later;
    ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kAlice, later));
    EXPECT_EQ(step.editAfter, mayEdit(later.Get()));
  }
}

// Renaming a privilege or an assignment in place changes no link, yet it changes what the lists hold: the renamed
// names reach another section's next evaluation once committed, and never while pending.
TEST_F(ObjectRoleSecurity, RenamesInOneSectionReachTheListsOfAnother) {
  std::vector<FolderPlan> plans = kFolders;
  plans.push_back({"review", {{u"alice", u"Reader"}, {u"alice", u"Editor"}}, nullptr});
  ASSERT_NO_FATAL_FAILURE(BuildVault(plans));
  // Whether alice holds privilege on the review document, as a section of her own sees it now.
  const auto holds = [&](IKSSection* section, const char16_t* privilege) {
    ComPtr<IKSObject> document;
    EXPECT_EQ(S_OK, section->OpenObject(documents_["review"], &document)) << Error();
    ComPtr<IKSRoleBasedSecuredObject> secured;
    VARIANT_BOOL granted = VARIANT_FALSE;
    if (document && SUCCEEDED(document->QueryInterface(IID_IKSRoleBasedSecuredObject, Out(secured)))) {
      EXPECT_EQ(S_OK, secured->HasPrivilege(BStr(privilege).Get(), &granted)) << Error();
    }
    return granted != VARIANT_FALSE;
  };
  const auto definitionOf = [&](IKSSection* section) {
    ComPtr<IKSMetaStore> metaStore;
    ComPtr<IKSExtendedRoleBasedSecurityDefinition> definition;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore));
    if (metaStore) {
      EXPECT_EQ(S_OK, metaStore->QueryInterface(IID_IKSExtendedRoleBasedSecurityDefinition, Out(definition)));
    }
    return definition;
  };
  const auto renamePrivilege = [&](IKSSection* section) {
    ComPtr<IKSPrivilege> privilege;
    ASSERT_EQ(S_OK, definitionOf(section)->GetPrivilege(BStr(u"DOC_EDIT").Get(), &privilege)) << Error();
    ASSERT_EQ(S_OK, PersistentOf(privilege.Get())->PutInternalName(BStr(u"DOC_REVISE").Get())) << Error();
  };
  const auto renameEditorAssignment = [&](IKSSection* section) {
    ComPtr<IKSUserRole> editor;
    ASSERT_EQ(S_OK, definitionOf(section)->GetUserRole(BStr(u"Editor").Get(), &editor)) << Error();
    ComPtr<IKSObject> folder;
    ASSERT_EQ(S_OK, section->OpenObject(folders_["review"], &folder)) << Error();
    ComPtr<IKSRoleBasedEnclosure> enclosure;
    ASSERT_EQ(S_OK, folder->QueryInterface(IID_IKSRoleBasedEnclosure, Out(enclosure)));
    ComPtr<IDispatch> role, assignment;
    ASSERT_EQ(S_OK, editor->QueryInterface(IID_IDispatch, Out(role)));
    // Asking for alice's Editor assignment again hands out the one she has.
    ASSERT_EQ(S_OK, enclosure->AddAssignment(BStr(alice_).Get(), role.Get(), &assignment)) << Error();
    ComPtr<IKSObject> persistent = PersistentOf(assignment.Get());
    ASSERT_TRUE(persistent);
    ASSERT_EQ(S_OK, persistent->PutInternalName(BStr(u"carol").Get())) << Error();
  };
  struct Step {
    const char* what;
    std::function<void(IKSSection*)> change;
    const char16_t* privilege;
    bool commit;
    bool before;  // what other sections see before and while the change is pending
    bool own;     // what the changing section sees
    bool after;   // what a later section sees once the changing one has ended
  };
  const Step steps[] = {
      {"a granted privilege renamed and abandoned", renamePrivilege, u"DOC_REVISE", false, false, true, false},
      {"a granted privilege renamed", renamePrivilege, u"DOC_REVISE", true, false, true, true},
      {"the old name of the renamed privilege", nullptr, u"DOC_EDIT", false, false, false, false},
      {"alice's assignment given to another user", renameEditorAssignment, u"DOC_REVISE", true, true, false, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ComPtr<IKSSection> other;
    ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kAlice, other));
    EXPECT_EQ(step.before, holds(other.Get(), step.privilege));  // kept for the whole process from here on
    if (step.change) {
      ComPtr<IKSSection> changing;
      ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kAlice, changing));
      ASSERT_NO_FATAL_FAILURE(step.change(changing.Get()));
      EXPECT_EQ(step.own, holds(changing.Get(), step.privilege)) << "the changing section sees its own change";
      ComPtr<IKSSection> third;
      ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kAlice, third));
      EXPECT_EQ(step.before, holds(third.Get(), step.privilege)) << "a pending change stays in its section";
      if (step.commit) {
        ASSERT_EQ(S_OK, changing->Commit()) << Error();
      } else {
        ASSERT_EQ(S_OK, changing->Abort()) << Error();
      }
    }
    other.Reset();
    ComPtr<IKSSection> later;
    ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kAlice, later));
    EXPECT_EQ(step.after, holds(later.Get(), step.privilege));
  }
}

// Filing a new document in a folder along its class's link role needs the class's create privilege in that
// folder, and the document then follows the folder as its active enclosure, whoever files it.
TEST_F(ObjectRoleSecurity, FilingNeedsTheCreatePrivilegeAndTheDocumentFollowsItsFolder) {
  createPrivilege_ = u"DOC_EDIT";
  ASSERT_NO_FATAL_FAILURE(BuildVault(kFolders));
  struct Case {
    uid_t who;
    const char* folder;
    HRESULT result;
    bool secret;  // whether the caller holds SECRET on the filed document (the folder's assignments decide)
  };
  const Case cases[] = {
      {kAlice, "team", S_OK, false},             // Editor gives DOC_EDIT; team does not give SECRET
      {kAlice, "copy", S_OK, false},             // the same through inherited assignments
      {kBob, "team", E_ACCESSDENIED, false},     // Reader through the group: no DOC_EDIT
      {kBob, "open", S_OK, true},                // nobody assigned: nothing restricts
      {kAlice, "closed", E_ACCESSDENIED, false},  // assignments exist, none for alice
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.who == kAlice ? "alice" : "bob") << " in " << c.folder);
    ComPtr<IKSSection> section;
    ASSERT_NO_FATAL_FAILURE(OpenSectionAs(c.who, section));
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore));
    ComPtr<IKSClass> documentClass;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"Document"), &documentClass)) << Error();
    ComPtr<IKSObject> folder, document;
    ASSERT_EQ(S_OK, section->OpenObject(folders_[c.folder], &folder)) << Error();
    ASSERT_NO_FATAL_FAILURE(CreateObject(section.Get(), documentClass.Get(), document));
    ASSERT_EQ(c.result, folder->AddRelation(nullptr, document.Get(), kFiledIn, 1)) << Error();
    if (FAILED(c.result)) {
      EXPECT_NE(std::string::npos, Error().find("DOC_EDIT")) << Error();
      continue;
    }
    ComPtr<IInternalKSObject2> internal;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IInternalKSObject2, Out(internal)));
    VariantValue active;
    ASSERT_EQ(S_OK, internal->GetAttribute(BStr(u"__ACTIVE_ENCLOSURE").Get(), active.Ptr()));
    ComPtr<IKSInternalSection> internalSection;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSInternalSection, Out(internalSection)));
    BStr folderText;
    ASSERT_EQ(S_OK, internalSection->IdToString(folders_[c.folder], &folderText));
    ASSERT_EQ(VT_BSTR, active.Type());
    EXPECT_EQ(folderText.View(), std::u16string_view(active.Get().bstrVal));
    ASSERT_EQ(S_OK, internal->EvaluateAccess()) << Error();
    ComPtr<IKSRoleBasedSecuredObject> secured;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSRoleBasedSecuredObject, Out(secured)));
    VARIANT_BOOL granted = c.secret ? VARIANT_FALSE : VARIANT_TRUE;
    ASSERT_EQ(S_OK, secured->HasPrivilege(BStr(u"SECRET").Get(), &granted)) << Error();
    EXPECT_EQ(c.secret ? VARIANT_TRUE : VARIANT_FALSE, granted);
  }
}

// A new folder placed in an enclosure along its class's link role takes that enclosure's assignments when it
// follows its parent (the default), and keeps its own when it was told not to.
TEST_F(ObjectRoleSecurity, APlacedEnclosureTakesItsParentsAssignmentsWhenItFollowsIt) {
  ASSERT_NO_FATAL_FAILURE(BuildVault(kFolders));
  struct Case {
    const char* what;
    VARIANT_BOOL follows;  // VARIANT_TRUE: left unset
    std::vector<std::u16string> keepers;  // who holds Keeper in the new folder afterwards
  };
  const Case cases[] = {
      {"following its parent", VARIANT_TRUE, {u"carol"}},
      {"standing alone", VARIANT_FALSE, {u"dave"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSSection> section;
    ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kAlice, section));
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore));
    ComPtr<IKSClass> folderClass;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"Folder"), &folderClass)) << Error();
    ComPtr<IKSExtendedRoleBasedSecurityDefinition> definition;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSExtendedRoleBasedSecurityDefinition, Out(definition)));
    ComPtr<IKSUserRole> keeper;
    ASSERT_EQ(S_OK, definition->GetUserRole(BStr(u"Keeper").Get(), &keeper)) << Error();
    ComPtr<IDispatch> role, assignment;
    ASSERT_EQ(S_OK, keeper->QueryInterface(IID_IDispatch, Out(role)));
    ComPtr<IKSObject> team, folder;
    ASSERT_EQ(S_OK, section->OpenObject(folders_["team"], &team)) << Error();
    ASSERT_NO_FATAL_FAILURE(CreateObject(section.Get(), folderClass.Get(), folder));
    ComPtr<IKSRoleBasedEnclosure2> enclosure;
    ASSERT_EQ(S_OK, folder->QueryInterface(IID_IKSRoleBasedEnclosure2, Out(enclosure)));
    ASSERT_EQ(S_OK, enclosure->AddAssignment(BStr(u"dave").Get(), role.Get(), &assignment)) << Error();
    if (c.follows == VARIANT_FALSE) {
      ASSERT_EQ(S_OK, enclosure->put_InheritFromParent(VARIANT_FALSE)) << Error();
    }
    ASSERT_EQ(S_OK, team->AddRelation(nullptr, folder.Get(), kNestedIn, 1)) << Error();
    VariantValue key(u"Keeper"), names;
    ASSERT_EQ(S_OK, enclosure->GetRoleAssignees(key.Get(), names.Ptr())) << Error();
    ASSERT_EQ(VT_ARRAY | VT_VARIANT, names.Type());
    std::vector<std::u16string> keepers;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(names.Get().parray, 1, &lower);
    SafeArrayGetUBound(names.Get().parray, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
      VariantValue name;
      ASSERT_EQ(S_OK, SafeArrayGetElement(names.Get().parray, &i, name.Ptr()));
      keepers.emplace_back(name.Type() == VT_BSTR ? name.Get().bstrVal : u"<not a text>");
    }
    EXPECT_EQ(c.keepers, keepers);
  }
}

// Role assignments decide who holds which privilege: bob, who may not change the vault's configuration, is refused
// giving one, taking one out of an enclosure's assignments collection, copying another enclosure's, passing them on
// and switching an enclosure off its parent, and nothing of his tries stays. alice, who may, takes her own Editor
// assignment out of team's collection: it leaves team and sub, which follows team, and her editing there ends; the
// collection takes no additions (assignments are given by AddAssignment).
TEST_F(ObjectRoleSecurity, AssignmentsChangeOnlyForWhoMayChangeTheConfigurationAndLeaveThroughTheirCollection) {
  std::vector<FolderPlan> plans = kFolders;
  plans.push_back({"sub", {}, "team", "team"});
  ASSERT_NO_FATAL_FAILURE(BuildVault(plans));
  const auto editors = [&](const char* folder) {
    ComPtr<IKSSection> section;
    OpenSectionAs(kAlice, section);
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section->OpenObject(folders_[folder], &object)) << Error();
    ComPtr<IKSRoleBasedEnclosure2> enclosure;
    VariantValue role(u"Editor"), names;
    if (object && SUCCEEDED(object->QueryInterface(IID_IKSRoleBasedEnclosure2, Out(enclosure)))) {
      EXPECT_TRUE(SUCCEEDED(enclosure->GetRoleAssignees(role.Get(), names.Ptr()))) << Error();
    }
    LONG upper = -1;
    if (names.Type() == (VT_ARRAY | VT_VARIANT)) SafeArrayGetUBound(names.Get().parray, 1, &upper);
    return upper + 1;
  };
  // The collection of folder's assignments in section, and the key of the one given to name.
  const auto assignments = [&](IKSSection* section, const char* folder, const std::u16string& name,
                               ComPtr<IKSCollection>& collection, BStr& key) {
    ComPtr<IKSObject> object;
    ComPtr<IKSRoleBasedEnclosure2> enclosure;
    ComPtr<IDispatch> face;
    ASSERT_EQ(S_OK, section->OpenObject(folders_[folder], &object)) << Error();
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSRoleBasedEnclosure2, Out(enclosure)));
    ASSERT_EQ(S_OK, enclosure->GetAssignments(&face)) << Error();
    ASSERT_EQ(S_OK, face->QueryInterface(IID_IKSCollection, Out(collection)));
    LONG count = 0;
    ASSERT_EQ(S_OK, collection->get_Count(&count));
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IDispatch> item;
      ComPtr<IKSUserRoleAssignment> assignment;
      BStr held;
      ASSERT_EQ(S_OK, collection->get_ItemByIndex(i, &item));
      ASSERT_EQ(S_OK, item->QueryInterface(IID_IKSUserRoleAssignment, Out(assignment)));
      ASSERT_EQ(S_OK, assignment->get_Name(&held));
      if (held.View() == name) ASSERT_EQ(S_OK, collection->get_KeyByIndex(i, &key));
    }
    ASSERT_TRUE(key.Get()) << "no assignment of " << WideToUtf8(name);
  };
  ASSERT_EQ(1, editors("team"));
  ASSERT_EQ(1, editors("sub"));
  {
    ComPtr<IKSSection> section;
    ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kBob, section));
    ComPtr<IKSObject> team, open, sub;
    ASSERT_EQ(S_OK, section->OpenObject(folders_["team"], &team)) << Error();
    ASSERT_EQ(S_OK, section->OpenObject(folders_["open"], &open)) << Error();
    ASSERT_EQ(S_OK, section->OpenObject(folders_["sub"], &sub)) << Error();
    ComPtr<IKSRoleBasedEnclosure2> enclosure, subEnclosure;
    ASSERT_EQ(S_OK, team->QueryInterface(IID_IKSRoleBasedEnclosure2, Out(enclosure)));
    ASSERT_EQ(S_OK, sub->QueryInterface(IID_IKSRoleBasedEnclosure2, Out(subEnclosure)));
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore));
    ComPtr<IKSExtendedRoleBasedSecurityDefinition> definition;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSExtendedRoleBasedSecurityDefinition, Out(definition)));
    ComPtr<IKSUserRole> editor;
    ASSERT_EQ(S_OK, definition->GetUserRole(BStr(u"Editor").Get(), &editor)) << Error();
    ComPtr<IDispatch> role, made, other;
    ASSERT_EQ(S_OK, editor->QueryInterface(IID_IDispatch, Out(role)));
    ASSERT_EQ(S_OK, open->QueryInterface(IID_IDispatch, Out(other)));
    EXPECT_EQ(E_ACCESSDENIED, enclosure->AddAssignment(BStr(bob_).Get(), role.Get(), &made));
    EXPECT_EQ(E_ACCESSDENIED, enclosure->InheritAssignments(other.Get()));
    EXPECT_EQ(E_ACCESSDENIED, enclosure->PropagateAssignments());
    EXPECT_EQ(E_ACCESSDENIED, subEnclosure->put_InheritFromParent(VARIANT_FALSE));
    ComPtr<IKSCollection> collection;
    BStr key;
    ASSERT_NO_FATAL_FAILURE(assignments(section.Get(), "team", alice_, collection, key));
    EXPECT_EQ(E_ACCESSDENIED, collection->Remove(key.Get()));
    ASSERT_EQ(S_OK, section->Commit());
  }
  EXPECT_EQ(1, editors("team"));
  EXPECT_EQ(1, editors("sub"));
  {
    ComPtr<IKSSection> section;
    ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kAlice, section));
    ComPtr<IKSCollection> collection;
    BStr key;
    ASSERT_NO_FATAL_FAILURE(assignments(section.Get(), "team", alice_, collection, key));
    ComPtr<IDispatch> item;
    ASSERT_EQ(S_OK, collection->get_Item(key.Get(), &item));
    EXPECT_EQ(E_NOTIMPL, collection->Add(BStr(u"another").Get(), item.Get()));
    ASSERT_EQ(S_OK, collection->Remove(key.Get())) << Error();
    ASSERT_EQ(S_OK, section->Commit());
  }
  EXPECT_EQ(0, editors("team"));
  EXPECT_EQ(0, editors("sub"));
}

// Qualified checks join the privilege with a name the options choose: the object's own internal name, or that of
// a qualifier object in an enclosure; document-type privileges follow the vault's document-type setting (off here).
TEST_F(ObjectRoleSecurity, QualifiedChecksJoinThePrivilegeWithTheChosenName) {
  ASSERT_NO_FATAL_FAILURE(BuildVault(kFolders));
  ComPtr<IKSSection> section;
  ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kBob, section));
  ComPtr<IKSObject> document, folder;
  ASSERT_EQ(S_OK, section->OpenObject(documents_["team"], &document)) << Error();
  ASSERT_EQ(S_OK, section->OpenObject(folders_["team"], &folder)) << Error();
  ComPtr<IKSRoleBasedSecuredObject3> secured;
  ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSRoleBasedSecuredObject3, Out(secured)));
  for (const auto& [flags, privilege, held] :
       {std::tuple{1L, u"PUBLISH", true}, std::tuple{1L, u"APPROVE", false}, std::tuple{0L, u"PUBLISH", false}}) {
    SCOPED_TRACE(testing::Message() << flags << " " << WideToUtf8(privilege));
    VARIANT_BOOL granted = held ? VARIANT_FALSE : VARIANT_TRUE;
    ASSERT_EQ(S_OK, secured->HasPrivilegeByName(BStr(privilege).Get(), nullptr, flags, &granted)) << Error();
    EXPECT_EQ(held ? VARIANT_TRUE : VARIANT_FALSE, granted);
  }

  ComPtr<IInternalKSObject2> folderInternal, documentInternal;
  ASSERT_EQ(S_OK, folder->QueryInterface(IID_IInternalKSObject2, Out(folderInternal)));
  ASSERT_EQ(S_OK, document->QueryInterface(IID_IInternalKSObject2, Out(documentInternal)));
  VariantValue byObject;
  byObject.Ptr()->vt = VT_UNKNOWN;
  byObject.Ptr()->punkVal = document.Get();
  document->AddRef();
  VariantValue none, number;
  number.Ptr()->vt = VT_I4;
  number.Ptr()->lVal = 42;
  struct Case {
    const char* name;
    IInternalKSObject2* asked;
    const VARIANT* qualifier;
    LONG flags;
    HRESULT result;
    bool granted;
  };
  const Case cases[] = {
      {"joined in the enclosure", folderInternal.Get(), &byObject.Get(), 0x40, S_OK, true},
      {"join without a qualifier", folderInternal.Get(), &none.Get(), 0x40, E_INVALIDARG, false},
      {"not an enclosure", documentInternal.Get(), &byObject.Get(), 0x40, KSOM_E_NOTANENCLOSURE, false},
      {"no enclosure needed", documentInternal.Get(), &byObject.Get(), 0xC0, S_OK, true},
      {"through the active enclosure", documentInternal.Get(), &byObject.Get(), 0x60, S_OK, true},
      {"a qualifier of another type", folderInternal.Get(), &number.Get(), 0x40, E_INVALIDARG, false},
      {"document type, setting off", folderInternal.Get(), &byObject.Get(), 0x01, S_OK, true},
      {"document type, off means no", folderInternal.Get(), &byObject.Get(), 0x09, S_OK, false},
      {"document type, off fails", folderInternal.Get(), &byObject.Get(), 0x11, KSOM_E_DOCTYPESECURITYOFF, false},
      {"plain", folderInternal.Get(), &none.Get(), 0, S_OK, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VARIANT_BOOL granted = c.granted ? VARIANT_FALSE : VARIANT_TRUE;
    EXPECT_EQ(c.result, c.asked->CheckPrivilegeInContext(BStr(u"PUBLISH").Get(), nullptr, nullptr, *c.qualifier,
                                                         c.flags, &granted))
        << Error();
    EXPECT_EQ(c.granted ? VARIANT_TRUE : VARIANT_FALSE, granted);
  }
}

// Document-type security is the vault's switch, kept by its meta store: switched on there (and nowhere else), it
// rules the checks asked of any object. Document-type privileges are then joined and checked, not granted
// unasked, and the plain document privileges no longer apply.
TEST_F(ObjectRoleSecurity, TheVaultsDocumentTypeSwitchRulesTheChecksOfEveryObject) {
  ASSERT_NO_FATAL_FAILURE(BuildVault(kFolders));
  {
    ComPtr<IKSSection> section;
    ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kAlice, section));
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Error();
    ComPtr<IKSExtendedObject> store;
    ASSERT_EQ(S_OK, PersistentOf(metaStore.Get())->QueryInterface(IID_IKSExtendedObject, Out(store)));
    VariantValue on(true);
    ASSERT_EQ(S_OK, store->SetAttribute(1, 0, BStr(u"_USE_DOCUMENTTYPE_SECURITY").Get(), on.Get())) << Error();
    ASSERT_EQ(S_OK, section->Commit()) << Error();
  }
  KsSortDocumentTypePrivileges();
  ComPtr<IKSSection> section;
  ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kBob, section));
  ComPtr<IKSObject> document, folder;
  ASSERT_EQ(S_OK, section->OpenObject(documents_["team"], &document)) << Error();
  ASSERT_EQ(S_OK, section->OpenObject(folders_["team"], &folder)) << Error();
  ComPtr<IInternalKSObject2> folderInternal;
  ASSERT_EQ(S_OK, folder->QueryInterface(IID_IInternalKSObject2, Out(folderInternal)));
  VariantValue byObject;
  byObject.Ptr()->vt = VT_UNKNOWN;
  byObject.Ptr()->punkVal = document.Get();
  document->AddRef();
  VariantValue none;
  // Bob holds "PUBLISH_Spec" in the folder, not "APPROVE_Spec"; with the switch off the first three would pass
  // unasked (or fail as off) and the last would be checked as any key.
  const struct {
    const char* name;
    const char16_t* privilege;
    const VARIANT* qualifier;
    LONG flags;
    HRESULT result;
    bool granted;
  } cases[] = {
      {"held type privilege, off would mean no", u"PUBLISH", &byObject.Get(), 0x09, S_OK, true},
      {"missing type privilege", u"APPROVE", &byObject.Get(), 0x01, S_OK, false},
      {"type privilege, off would fail", u"PUBLISH", &byObject.Get(), 0x11, S_OK, true},
      {"document privilege", u"APPROVE", &none.Get(), 0x02, KSOM_E_DOCTYPESECURITYON, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VARIANT_BOOL granted = c.granted ? VARIANT_FALSE : VARIANT_TRUE;
    EXPECT_EQ(c.result, folderInternal->CheckPrivilegeInContext(BStr(c.privilege).Get(), nullptr, nullptr,
                                                                *c.qualifier, c.flags, &granted))
        << Error();
    EXPECT_EQ(c.granted ? VARIANT_TRUE : VARIANT_FALSE, granted);
  }
  // A plain check of one of the document privileges, on an object that carries no switch of its own.
  ComPtr<IKSRoleBasedSecuredObject3> secured;
  ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSRoleBasedSecuredObject3, Out(secured)));
  VARIANT_BOOL granted = VARIANT_TRUE;
  EXPECT_EQ(KSOM_E_DOCTYPESECURITYON, secured->HasPrivilegeEx(nullptr, BStr(u"_DOCUMENT_EDIT").Get(), &granted));
  EXPECT_EQ(VARIANT_FALSE, granted);
}

// The caller's privilege collection holds what the caller's assignments grant, by key; where nothing restricts the
// object there is none.
TEST_F(ObjectRoleSecurity, ThePrivilegeCollectionListsWhatTheCallerHolds) {
  ASSERT_NO_FATAL_FAILURE(BuildVault(kFolders));
  ComPtr<IKSSection> section;
  ASSERT_NO_FATAL_FAILURE(OpenSectionAs(kBob, section));
  struct Case {
    const char* document;
    HRESULT result;
    std::vector<std::u16string> keys;
  };
  const Case cases[] = {
      {"team", S_OK, {u"APPROVE", u"DOC_VIEW", u"PUBLISH_Spec"}},
      {"open", S_FALSE, {}},
      {"nowhere", S_FALSE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    ComPtr<IKSObject> document;
    ASSERT_EQ(S_OK, section->OpenObject(documents_[c.document], &document)) << Error();
    ComPtr<IKSRoleBasedSecuredObject> secured;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSRoleBasedSecuredObject, Out(secured)));
    ComPtr<IDispatch> privileges;
    ASSERT_EQ(c.result, secured->HasPrivilegeForClass(&privileges)) << Error();
    if (c.result != S_OK) {
      EXPECT_FALSE(privileges);
      continue;
    }
    ComPtr<IKSCollection> collection;
    ASSERT_EQ(S_OK, privileges->QueryInterface(IID_IKSCollection, Out(collection)));
    LONG count = 0;
    ASSERT_EQ(S_OK, collection->get_Count(&count));
    std::vector<std::u16string> keys;
    for (LONG i = 0; i < count; ++i) {
      BStr key;
      ASSERT_EQ(S_OK, collection->get_KeyByIndex(i, &key)) << Error();
      keys.emplace_back(key.View());
      ComPtr<IDispatch> item;
      ASSERT_EQ(S_OK, collection->get_ItemByIndex(i, &item));
      ComPtr<IKSPrivilege> privilege;
      EXPECT_EQ(S_OK, item->QueryInterface(IID_IKSPrivilege, Out(privilege)));
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(c.keys, keys);
  }
}

}  // namespace
