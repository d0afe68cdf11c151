// A user's privileges as the repository answers them: the object asked on, the key from a catalogue code, the
// check mode handed to the object layer, and what the object layer's test grants. alice administers the vault,
// bob may only view and edit it.
#include "repository/CKSDocumentRepository.h"
#include "EdmAccountsTest.h"
#include "EdmModelTest.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsPrivilegedAccess.h"
#include "repository/KsPrivilegeCheckMode.h"

#include <objsrv/KsomObjectFaces.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using repository::KsPrivilegeCheckMode;
using repository::KsPrivilegeQuestion;
using repository::KsPrivilegeScope;

TEST(KsPrivilegeCheckModeTest, ModeAndScopeFollowTheFlagsTheKeyAndTheObject) {
  const struct Case {
    const char* what;
    KsPrivilegeQuestion question;  // flags, type key, type security, folder, folder type, scope given
    LONG mode;
    KsPrivilegeScope scope;
  } cases[] = {
      {"plain, no scope", {0x02, false, false, false, false, false}, 0x10, KsPrivilegeScope::kCaller},
      {"plain, scope", {0x02, false, false, false, false, true}, 0x50, KsPrivilegeScope::kCaller},
      {"document, type key, scope", {0x01, true, true, false, false, true}, 0x31, KsPrivilegeScope::kCaller},
      {"document, type key, no scope", {0x01, true, true, false, false, false}, 0x32, KsPrivilegeScope::kCaller},
      {"aware, no folder, scope", {0x40, false, false, false, false, true}, 0xD0, KsPrivilegeScope::kCaller},
      {"aware, no folder, no scope", {0x40, false, false, false, false, false}, 0x90, KsPrivilegeScope::kCaller},
      {"aware, type key, security on", {0x40, true, true, false, false, true}, 0x95, KsPrivilegeScope::kObject},
      {"aware, type key, security off", {0x40, true, false, false, false, true}, 0x92, KsPrivilegeScope::kNone},
      {"aware folder with type", {0xC0, false, false, true, true, false}, 0x154, KsPrivilegeScope::kFolderType},
      {"aware folder without type", {0xC0, false, false, true, false, false}, 0x54, KsPrivilegeScope::kFolder},
      {"aware folder, type key", {0xC0, true, true, true, false, false}, 0x15, KsPrivilegeScope::kFolder},
      {"aware folder, not by type", {0x40, false, false, true, false, false}, 0x10, KsPrivilegeScope::kCaller},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto check = KsPrivilegeCheckMode(c.question);
    EXPECT_EQ(c.mode, check.mode);
    EXPECT_EQ(c.scope, check.scope);
  }
}

TEST(KsPrivilegeRowModeTest, EachRowAsksTheKindsItListsWithItsMode) {
  using repository::KsPrivilegeRowMode;
  constexpr LONG kNo = repository::kKsPrivilegeNotAsked;
  constexpr uint32_t kVault = 0x01000000, kConfiguration = 0x07000000;
  const struct Case {
    const char* what;
    LONG kind;
    uint32_t group;
    LONG rowMode;
    bool typeSecurity, scope;
    LONG mode;
  } cases[] = {
      {"general, object row", 0, kVault, 0x00, false, false, 0x00},
      {"general, document row", 0, kVault, 0x20, true, false, 0x20},
      {"general, type row", 0, kVault, 0x21, true, true, kNo},
      {"document, no type security", 2, kVault, 0x00, false, false, 0x00},
      {"document, type security", 2, kVault, 0x00, true, false, kNo},
      {"document, type row", 2, kVault, 0x21, true, true, 0x21},
      {"type creation, object row", 3, kVault, 0x00, false, false, kNo},
      {"type creation, type row", 3, kVault, 0x01, true, true, 0x01},
      {"per object, configuration group, scope", 1, kConfiguration, 0x00, false, true, 0x40},
      {"per object, configuration group, no scope", 1, kConfiguration, 0x00, false, false, kNo},
      {"per object, other group", 1, kVault, 0x00, false, true, kNo},
      {"per object, folder row", 1, kConfiguration, 0x80, false, true, kNo},
      {"per folder type, folder with type", 4, kVault, 0x180, false, true, 0x104},
      {"per folder type, folder of a document row", 4, kVault, 0xA0, false, true, 0x24},
      {"per folder type, no folder", 4, kVault, 0x00, false, true, kNo},
      {"per folder type, no scope", 4, kVault, 0x80, false, false, kNo},
      {"unknown kind", 9, kVault, 0x00, false, true, kNo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.mode, KsPrivilegeRowMode(c.kind, c.group, c.rowMode, c.typeSecurity, c.scope));
  }
}

class EdmRepositoryPrivilegesTest : public EdmAccountsTest<EdmModelTest> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
  }
  ComPtr<CKSDocumentRepository> RepositoryOf(uid_t uid, ComPtr<IKSSection>& section) {
    section = SectionOf(uid);
    ComPtr<CKSDocumentRepository> repository;
    repository.Attach(new CKSDocumentRepository(nullptr));
    if (section) { EXPECT_EQ(S_OK, repository->InitializeSection(section.Get())); }
    return repository;
  }
  static VARIANT I4(LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
  }
};

TEST_F(EdmRepositoryPrivilegesTest, CodesAndKeysAreAnsweredAndAnUnknownCodeIsNeverHeld) {
  ComPtr<IKSSection> section;
  ComPtr<CKSDocumentRepository> bob = RepositoryOf(kTestBob, section);
  const VariantValue none;
  const VariantValue folderCreate(u"_FOLDER_CREATE");
  const VariantValue typeCreate(u"_DOCUMENT_TYPE_CREATE");
  const VARIANT vaultGroup = I4(0x01000000), firstEntry = I4(0x01), unusedEntry = I4(0x02000000);
  const VARIANT emptyGroup = I4(0x06000000);
  const struct Case {
    const char* what;
    VARIANT code;
    const VARIANT* maskOrKey;
    LONG flags;
    HRESULT hr;
    VARIANT_BOOL granted;
  } cases[] = {
      // The vault here checks no roles: the object layer grants what it is asked.
      {"key on the root work area", none.Get(), &folderCreate.Get(), 0x12, S_OK, VARIANT_TRUE},
      {"key on the current work package", none.Get(), &folderCreate.Get(), 0x14, S_OK, VARIANT_TRUE},
      {"catalogue code", vaultGroup, &firstEntry, 0x02, S_OK, VARIANT_TRUE},
      // A code whose entry is empty names no privilege: nobody holds it.
      {"unused entry", vaultGroup, &unusedEntry, 0x02, S_FALSE, VARIANT_FALSE},
      {"group without entries", emptyGroup, &firstEntry, 0x02, E_NOTIMPL, VARIANT_FALSE},
      {"code without its mask", vaultGroup, &none.Get(), 0x02, E_INVALIDARG, VARIANT_FALSE},
      {"key that is no text", none.Get(), &firstEntry, 0x12, E_INVALIDARG, VARIANT_FALSE},
      {"no object chosen", none.Get(), &folderCreate.Get(), 0x10, E_INVALIDARG, VARIANT_FALSE},
      {"given object that is no object", none.Get(), &folderCreate.Get(), 0x18, E_INVALIDARG, VARIANT_FALSE},
      // Without document-type security nobody's creation of a type's documents is governed per type.
      {"type creation, no type security", none.Get(), &typeCreate.Get(), 0x12, S_OK, VARIANT_TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VARIANT_BOOL granted = c.granted == VARIANT_TRUE ? VARIANT_FALSE : VARIANT_TRUE;
    EXPECT_EQ(c.hr, bob->HasPrivilege(nullptr, c.flags == 0x18 ? firstEntry : none.Get(), c.code, *c.maskOrKey,
                                      none.Get(), c.flags, &granted))
        << Text();
    EXPECT_EQ(c.granted, granted);
  }
  EXPECT_EQ(E_POINTER, bob->HasPrivilege(nullptr, none.Get(), none.Get(), folderCreate.Get(), none.Get(), 0x12,
                                         nullptr));
  ComPtr<CKSDocumentRepository> closed;
  closed.Attach(new CKSDocumentRepository(nullptr));
  VARIANT_BOOL granted = VARIANT_TRUE;
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, closed->HasPrivilege(nullptr, none.Get(), none.Get(), folderCreate.Get(),
                                                             none.Get(), 0x12, &granted));
  EXPECT_EQ(VARIANT_FALSE, granted);
}

TEST_F(EdmRepositoryPrivilegesTest, AUsersPrivilegesAreListedByGroup) {
  ComPtr<IKSSection> section;
  ComPtr<CKSDocumentRepository> bob = RepositoryOf(kTestBob, section);
  const VariantValue none;
  ComPtr<IDispatch> listing;
  ASSERT_EQ(S_OK, bob->GetUserPrivileges(nullptr, none.Get(), 0x22, &listing)) << Text();
  ComPtr<IKSTableView> table;
  ASSERT_EQ(S_OK, listing->QueryInterface(IID_IKSTableView, reinterpret_cast<void**>(&table)));
  // Without document-type security the document types add no rows.
  LONG rows = 0;
  ASSERT_EQ(S_OK, table->get_RowCount(&rows));
  ASSERT_EQ(1, rows);
  VariantValue cell;
  ASSERT_EQ(S_OK, table->GetValue(0, 0, cell.Ptr())) << Text();
  EXPECT_EQ(VT_NULL, cell.Type());
  for (LONG group = 0; group < 13; ++group) {
    SCOPED_TRACE(group);
    cell.Clear();
    ASSERT_EQ(S_OK, table->GetValue(0, group + 1, cell.Ptr()));
    ASSERT_EQ(VT_I4, cell.Type());
    EXPECT_EQ(static_cast<uint32_t>(group + 1) << 24, static_cast<uint32_t>(cell.Get().lVal) & 0xFF000000u);
  }
  // The vault here checks no roles: the first general privilege of the vault's group is held.
  cell.Clear();
  ASSERT_EQ(S_OK, table->GetValue(0, 1, cell.Ptr()));
  EXPECT_EQ(0x01000001, cell.Get().lVal & 0xFF000001);

  listing.Reset();
  EXPECT_EQ(E_INVALIDARG, bob->GetUserPrivileges(nullptr, none.Get(), 0x20, &listing));
  EXPECT_EQ(E_INVALIDARG, bob->GetUserPrivileges(nullptr, none.Get(), 0x01, &listing));  // no object given
  EXPECT_EQ(nullptr, listing.Get());
  EXPECT_EQ(E_POINTER, bob->GetUserPrivileges(nullptr, none.Get(), 0x02, nullptr));
  ComPtr<CKSDocumentRepository> closed;
  closed.Attach(new CKSDocumentRepository(nullptr));
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, closed->GetUserPrivileges(nullptr, none.Get(), 0x02, &listing));
}

TEST_F(EdmRepositoryPrivilegesTest, InformationFlagsAreComputedOnlyWhenAsked) {
  ComPtr<IKSSection> section;
  ComPtr<CKSDocumentRepository> bob = RepositoryOf(kTestBob, section);
  ULONG flags = 0xFFFFFFFF;
  ASSERT_EQ(S_OK, bob->GetInfoFlags(0, &flags)) << Text();
  EXPECT_EQ(0u, flags);
  // A fresh vault: no documents, no work areas below the main one, no baselines.
  ASSERT_EQ(S_OK, bob->GetInfoFlags(0x1A, &flags)) << Text();
  EXPECT_EQ(0u, flags);
  ComPtr<IKSContext> root, area;
  ASSERT_EQ(S_OK, section->get_Context(&root)) << Text();
  ASSERT_EQ(S_OK, root->CreateSubContext(BStr(u"Design").Get(), 0, nullptr, &area)) << Text();
  ASSERT_EQ(S_OK, bob->GetInfoFlags(0xFF, &flags)) << Text();
  EXPECT_EQ(0x10u, flags & 0x1A);
  EXPECT_EQ(0u, flags & 0x80);
  ASSERT_EQ(S_OK, bob->GetInfoFlags(0x02, &flags)) << Text();
  EXPECT_EQ(0u, flags);
  EXPECT_EQ(E_POINTER, bob->GetInfoFlags(0xFF, nullptr));
  ComPtr<CKSDocumentRepository> closed;
  closed.Attach(new CKSDocumentRepository(nullptr));
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, closed->GetInfoFlags(0xFF, &flags));
  EXPECT_EQ(0u, flags);
}

// The last fact follows the section's privileged mode: set while a privileged scope is active on the section, and
// clear again once it ended.
TEST_F(EdmRepositoryPrivilegesTest, TheInformationFlagOfPrivilegedModeFollowsTheSection) {
  ComPtr<IKSSection> section;
  ComPtr<CKSDocumentRepository> bob = RepositoryOf(kTestBob, section);
  std::unique_ptr<CKSPrivilegedAccess> scope;
  for (bool privileged : {false, true, false}) {
    SCOPED_TRACE(privileged ? "privileged" : "not privileged");
    if (privileged) {
      ASSERT_EQ(S_OK, edm::KsBeginPrivilegedAccess(*bob, section.Get(), nullptr, &scope)) << Text();
    } else {
      edm::KsEndPrivilegedAccess(&scope);
    }
    ULONG flags = 0xFFFFFFFF;
    ASSERT_EQ(S_OK, bob->GetInfoFlags(0x80, &flags)) << Text();
    EXPECT_EQ(privileged ? 0x80u : 0u, flags);
    ASSERT_EQ(S_OK, bob->GetInfoFlags(0x7F, &flags)) << Text();  // only when asked
    EXPECT_EQ(0u, flags & 0x80);
  }
}

}  // namespace
