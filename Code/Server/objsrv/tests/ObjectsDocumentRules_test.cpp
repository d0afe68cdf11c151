// Document rules: the document lock check, unique display names, and privileged access with its key.
#include "CKSEDMBase.h"
#include "CKSPrivilegedAccess.h"
#include "KsDocumentRules.h"
#include "KsModelIds.h"
#include "KsObjectRules.h"
#include "KsPrivilegedAccessKey.h"
#include "KsProductRoot.h"
#include "KsPropertyNameIds.h"
#include "ObjectsFakes.h"
#include "ObjsrvTestSupport.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

class Wrapper final : public CKSEDMBase {
 public:
  Wrapper() : CKSEDMBase(IDS_PN_COMMONPROPERTYSET, nullptr) {}
};

class DocumentRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KsTestAttach();
    KsReadProductRoot();
    KsForgetPrivilegedKeyPrefix();  // each case's root has its own settings
    object_ = new FakeObject(FakeId(42));
    object_->section = static_cast<IKSInternalSection*>(&section_);
    wrapper_ = new Wrapper();
    ASSERT_EQ(wrapper_->InitPersist(nullptr, Object()), S_OK);
  }
  void TearDown() override {
    wrapper_->Release();
    object_->Release();
  }
  IUnknown* Object() { return static_cast<IInternalKSObject2*>(object_); }
  IUnknown* Section() { return static_cast<IKSInternalSection*>(&section_); }

  CvTempStateRoot root_;
  FakeSection section_;
  FakeObject* object_ = nullptr;
  Wrapper* wrapper_ = nullptr;
};

TEST_F(DocumentRulesTest, DocumentLock) {
  const std::u16string lockPath = u"KSDocumentPropertySet._DOCLOCKID";
  struct Case {
    const char* what;
    LONG flags;
    FakeValue lockId;
    const char16_t* sectionLock;
    HRESULT hr;
  } cases[] = {
      {"not locked", 0, FakeValue::Null(), u"S1", S_OK},
      {"empty lock", 0, FakeValue::Text(u""), u"", S_OK},
      {"locked here, other case", 0, FakeValue::Text(u"ws-7"), u"WS-7", S_OK},
      {"locked elsewhere", 0, FakeValue::Text(u"WS-8"), u"WS-7", KSOM_E_BFA_OBJECT_LOCKED},
      {"locked, section has no lock ID", 0, FakeValue::Text(u"WS-8"), u"", KSOM_E_BFA_OBJECT_LOCKED},
      {"lock ID of another type", 0, FakeValue::Of(VT_EMPTY), u"WS-7", E_UNEXPECTED},
      {"exempt", 0x40000, FakeValue::Text(u"WS-8"), u"WS-7", S_OK},
      {"locked here, other case beyond ASCII", 0, FakeValue::Text(u"MÜLLER-7"), u"müller-7", S_OK},
      {"locked elsewhere, beyond ASCII", 0, FakeValue::Text(u"MÜLLER-7"), u"muller-7", KSOM_E_BFA_OBJECT_LOCKED},
  };
  object_->displayName = u"Plan.dwg";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    object_->flags = c.flags;
    object_->reads.clear();
    object_->attributes[lockPath] = c.lockId;
    section_.lockOwner = c.sectionLock;
    EXPECT_EQ(wrapper_->CheckDocumentLock(Object()), c.hr);
    if (c.flags) {
      EXPECT_TRUE(object_->reads.empty());  // exempt objects are not read
    }
    if (c.hr == KSOM_E_BFA_OBJECT_LOCKED) {
      EXPECT_NE(KsTestThreadErrorText().find(u"'Plan.dwg'"), std::u16string::npos);
    }
  }
}

// The object layer's form returns what cannot be read: the flag word, and this section's lock ID.
TEST_F(DocumentRulesTest, DocumentLockReturnsWhatCannotBeRead) {
  object_->attributes[u"KSDocumentPropertySet._DOCLOCKID"] = FakeValue::Text(u"WS-7");
  section_.lockOwner = u"WS-7";
  object_->flagsResult = E_ACCESSDENIED;
  EXPECT_EQ(wrapper_->CheckDocumentLock(Object()), E_ACCESSDENIED);
  object_->flagsResult = S_OK;
  section_.lockOwnerResult = E_FAIL;
  EXPECT_EQ(wrapper_->CheckDocumentLock(Object()), E_FAIL);
}

TEST_F(DocumentRulesTest, UniqueDisplayName) {
  struct Case {
    const char* what;
    const char16_t* proposed;
    const char16_t* stem;
    std::vector<std::u16string> answers;
    std::vector<std::u16string> folders;
    HRESULT hr;
    const char16_t* result;
  } cases[] = {
      {"extension kept", u"Plan.dwg", u"Plan", {u"Plan (2)"}, {}, S_OK, u"Plan (2).dwg"},
      {"unchanged name", u"Plan.dwg", u"Plan.dwg", {u"Plan.dwg"}, {}, S_OK, u"Plan.dwg"},
      {"same as proposed: nothing appended", u"Plan.dwg", u"Plan", {u"Plan.dwg"}, {}, S_OK, u"Plan.dwg"},
      {"a folder has the name", u"Plan", nullptr, {u"Plan", u"Plan (3)"}, {u"Plan"}, S_OK, u"Plan (3)"},
      {"stem only", nullptr, u"Plan", {u"Plan (4)"}, {}, S_OK, u"Plan (4)"},
      {"neither", nullptr, nullptr, {}, {}, E_INVALIDARG, u"Object"},
  };
  auto* parent = new FakeObject(FakeId(1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    object_->displayName = u"Object";
    parent->uniqueNames = c.answers;
    parent->folderNames = c.folders;
    BSTR proposed = c.proposed ? SysAllocString(c.proposed) : nullptr;
    BSTR stem = c.stem ? SysAllocString(c.stem) : nullptr;
    CKSError error;
    EXPECT_EQ(KsMakeUniqueDisplayName(error, Object(), static_cast<IInternalKSObject2*>(parent), proposed, stem),
              c.hr);
    EXPECT_EQ(object_->displayName, c.result);
    SysFreeString(proposed);
    SysFreeString(stem);
  }
  parent->Release();
}

TEST_F(DocumentRulesTest, PrivilegedAccessKeyIsIssuedInProcessOnly) {
  CKSError error;
  BSTR key = nullptr;
  ASSERT_EQ(KsBuildPrivilegedAccessKey(error, Section(), &key), S_OK);
  EXPECT_EQ(std::u16string(key, SysStringLen(key)), u"KSOMPRIVACBEEF");  // default prefix + Data2
  EXPECT_EQ(KsCheckPrivilegedAccessKey(error, Section(), key), S_OK);

  // The same characters from anywhere else (a marshalled copy, a client) are refused.
  BSTR copy = SysAllocString(key);
  EXPECT_EQ(KsCheckPrivilegedAccessKey(error, Section(), copy), E_ACCESSDENIED);
  SysFreeString(copy);
  EXPECT_EQ(KsCheckPrivilegedAccessKey(error, Section(), nullptr), E_ACCESSDENIED);
  // A key of another section's value is refused.
  section_.identifier.Data2 = 0x1234;
  EXPECT_EQ(KsCheckPrivilegedAccessKey(error, Section(), key), E_ACCESSDENIED);
  KsFreePrivilegedAccessKey(key);

  // The prefix is a setting; a text that is not exactly 10 characters keeps the default.
  const std::u16string oml = std::u16string(KsGetProductRoot()) + u"\\OML";
  struct Case {
    const char16_t* prefix;
    const char16_t* key;
  } cases[] = {{u"ABCDEFGHIJ", u"ABCDEFGHIJ1234"}, {u"SHORT", u"KSOMPRIVAC1234"}, {u"ABCDEFGHIJK", u"KSOMPRIVAC1234"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.prefix, c.prefix + std::char_traits<char16_t>::length(c.prefix)));
    KsTestWriteString(HKEY_LOCAL_MACHINE, oml, u"PrivilegedAccessKeyPrefix", c.prefix);
    KsForgetPrivilegedKeyPrefix();
    ASSERT_EQ(KsBuildPrivilegedAccessKey(error, Section(), &key), S_OK);
    EXPECT_EQ(std::u16string(key), c.key);
    KsFreePrivilegedAccessKey(key);
  }
}

// The prefix is read once per process: changing the setting does not turn away a key issued before it.
TEST_F(DocumentRulesTest, PrivilegedAccessKeyOutlivesAChangeOfThePrefixSetting) {
  CKSError error;
  CKSPrivilegedAccess access(error);
  ASSERT_EQ(access.Enter(Section()), S_OK);
  KsTestWriteString(HKEY_LOCAL_MACHINE, std::u16string(KsGetProductRoot()) + u"\\OML", u"PrivilegedAccessKeyPrefix",
                    u"ABCDEFGHIJ");
  EXPECT_EQ(KsCheckPrivilegedAccessKey(error, Section(), access.Key()), S_OK);
  BSTR key = nullptr;
  ASSERT_EQ(KsBuildPrivilegedAccessKey(error, Section(), &key), S_OK);
  EXPECT_EQ(std::u16string(key), u"KSOMPRIVACBEEF");
  KsFreePrivilegedAccessKey(key);
}

TEST_F(DocumentRulesTest, PrivilegedAccessEntersAndLeaves) {
  const HANDLE token = reinterpret_cast<HANDLE>(0x5EC);
  struct Case {
    const char* what;
    bool securityContext;
    HRESULT tokenResult;
    HRESULT switchResult;
    HRESULT flushResult;
    HRESULT enter;
    bool active;
    std::vector<std::string> calls;
  } cases[] = {
      {"normal", true, S_OK, S_OK, S_OK, S_OK, true, {"switch-privileged", "flush", "switch-back", "flush"}},
      // Without a kept token there is nothing to switch back to: the level is left by itself, never entered again.
      {"no token: still entered", true, E_ACCESSDENIED, S_OK, S_OK, S_OK, true,
       {"switch-privileged", "flush", "leave", "flush"}},
      {"switch refused: nothing restored", true, S_OK, E_ACCESSDENIED, S_OK, E_ACCESSDENIED, false,
       {"switch-privileged"}},
      {"refresh fails after the switch: still restored", true, S_OK, S_OK, E_FAIL, E_FAIL, true,
       {"switch-privileged", "flush", "switch-back", "flush"}},
      {"no security context", false, S_OK, S_OK, S_OK, E_NOINTERFACE, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    section_.calls.clear();
    section_.securityContext = c.securityContext;
    section_.token = FAILED(c.tokenResult) ? nullptr : token;
    section_.tokenResult = c.tokenResult;
    section_.switchResult = c.switchResult;
    section_.flushResult = c.flushResult;
    {
      CKSError error;
      CKSPrivilegedAccess access(error);
      EXPECT_EQ(access.Enter(Section()), c.enter);
      EXPECT_EQ(access.Active(), c.active);
      if (c.active) {
        EXPECT_EQ(KsCheckPrivilegedAccessKey(error, Section(), access.Key()), S_OK);
      }
    }
    EXPECT_EQ(section_.calls, c.calls);
    EXPECT_EQ(section_.refs, 2);  // the wrapper's reference only
  }
}

TEST_F(DocumentRulesTest, PrivilegedAccessReevaluatesTheHeldObject) {
  CKSError error;
  CKSPrivilegedAccess access(error);
  ASSERT_EQ(access.Enter(Section()), S_OK);
  access.SetHeldObject(Object());
  EXPECT_EQ(access.RefreshSection(), S_OK);
  EXPECT_EQ(object_->evaluations, 1);
  object_->evaluateResult = E_ACCESSDENIED;
  section_.calls.clear();
  EXPECT_EQ(access.RefreshSection(), E_ACCESSDENIED);
  EXPECT_TRUE(section_.calls.empty());  // the flush is not reached
}

TEST_F(DocumentRulesTest, FolderWithLockedDocuments) {
  struct Case {
    const char* what;
    LONG flags;
    const char16_t* sectionLock;
    LONG lockedCount;
    HRESULT hr;
    size_t criteria;
  } cases[] = {
      {"none locked", 0, u"WS-7", 0, S_OK, 3},
      {"locked by others", 0, u"WS-7", 2, KSOM_E_BFA_CHILD_LOCKED, 3},
      {"section without lock ID: two conditions", 0, u"", 1, KSOM_E_BFA_CHILD_LOCKED, 2},
      {"exempt folder", 0x40000, u"WS-7", 5, S_OK, 0},
  };
  object_->displayName = u"Drawings";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeQuery query;
    query.count = c.lockedCount;
    object_->parentsQuery = &query;
    object_->flags = c.flags;
    section_.lockOwner = c.sectionLock;
    EXPECT_EQ(wrapper_->CheckFolderHasNoLockedDocuments(kKsFolderContainmentLink, kKsDocumentContainmentLink,
                                                        Object()),
              c.hr);
    ASSERT_EQ(query.criteria.size(), c.criteria);
    if (c.criteria) {
      EXPECT_EQ(query.steps, (std::vector<std::string>{"related-all", "related-all", "where"}));
      EXPECT_EQ(query.criteria[0], std::make_pair(ULONG{10}, std::u16string(u"<null>")));
      EXPECT_EQ(query.criteria[1], std::make_pair(ULONG{6}, std::u16string(u"")));
    }
    if (c.criteria == 3) {
      EXPECT_EQ(query.criteria[2], std::make_pair(ULONG{6}, std::u16string(c.sectionLock)));
    }
    if (c.hr == KSOM_E_BFA_CHILD_LOCKED) {
      EXPECT_NE(KsTestThreadErrorText().find(u"'Drawings'"), std::u16string::npos);
    }
    EXPECT_EQ(query.refs, 1);
    object_->parentsQuery = nullptr;
  }
}

TEST_F(DocumentRulesTest, ClassNameAndSwitchesOfAnObject) {
  CKSError error;
  const std::u16string classPath = u"*class%.CommonPropertySet._INTERNALNAME";
  struct FolderCase {
    FakeValue name;
    int folder;
  } folderCases[] = {{FakeValue::Text(u"KSFolder"), 1}, {FakeValue::Text(u"ksfolder"), 0},
                     {FakeValue::Text(u"KSDocument"), 0}, {FakeValue::Long(1), 0}};
  for (const FolderCase& c : folderCases) {
    object_->attributes[classPath] = c.name;
    EXPECT_EQ(KsIsFolderObject(error, Object()), c.folder);
  }
  object_->attributes.erase(classPath);
  EXPECT_EQ(KsIsFolderObject(error, Object()), 0);  // unreadable

  struct SwitchCase {
    FakeValue value;
    HRESULT hr;
    VARIANT_BOOL use;
  } switchCases[] = {{FakeValue::Null(), S_OK, VARIANT_FALSE}, {FakeValue::Long(1), E_UNEXPECTED, VARIANT_FALSE}};
  FakeValue on;
  on.v.vt = VT_BOOL;
  on.v.boolVal = VARIANT_TRUE;
  object_->attributes[u"_USE_DOCUMENTTYPE_SECURITY"] = on;
  VARIANT_BOOL use = VARIANT_FALSE;
  EXPECT_EQ(KsGetUseDocumentTypeSecurity(error, Object(), &use), S_OK);
  EXPECT_EQ(use, VARIANT_TRUE);
  for (const SwitchCase& c : switchCases) {
    object_->attributes[u"_USE_DOCUMENTTYPE_SECURITY"] = c.value;
    EXPECT_EQ(KsGetUseDocumentTypeSecurity(error, Object(), &use), c.hr);
    EXPECT_EQ(use, c.use);
  }

  FakeValue start;
  start.v.vt = VT_DATE;
  start.v.date = 45000.5;
  object_->attributes[u"__WORKFLOW_START"] = start;
  EXPECT_EQ(KsGetWorkflowStart(error, Object()), 45000.5);
  object_->attributes[u"__WORKFLOW_START"] = FakeValue::Text(u"45000");
  EXPECT_EQ(KsGetWorkflowStart(error, Object()), 0);

  ASSERT_EQ(KsSetWorkflowProject(error, Object(), Section(), FakeId(3)), S_OK);
  EXPECT_EQ(object_->attributes[u"__WORKFLOW_PROJECT"].v.vt, VT_BSTR);
  EXPECT_EQ(object_->writes.back().local, 1);
  EXPECT_EQ(object_->writes.back().elementType, 3);
  ASSERT_EQ(KsSetWorkflowProject(error, Object(), Section(), GUID{}), S_OK);
  EXPECT_EQ(object_->attributes[u"__WORKFLOW_PROJECT"].v.vt, VT_NULL);
}

TEST_F(DocumentRulesTest, LockOfAWrappersObject) {
  struct Case {
    HRESULT engine;
    HRESULT hr;
  } cases[] = {{S_OK, S_OK}, {kKsEngineItemLocked, S_OK}, {E_ACCESSDENIED, E_ACCESSDENIED}};
  CKSError error;
  IUnknown* wrapper = static_cast<IPersistKSObject*>(wrapper_);
  for (const Case& c : cases) {
    object_->lockResult = c.engine;
    EXPECT_EQ(KsLockPersistentObjectOf(error, wrapper), c.hr);
    EXPECT_EQ(KsUnlockPersistentObjectOf(error, wrapper), c.hr);
  }
  EXPECT_EQ(KsLockPersistentObjectOf(error, nullptr), E_INVALIDARG);
  EXPECT_EQ(object_->refs, 2);
}

TEST_F(DocumentRulesTest, DocumentPrivileges) {
  EXPECT_EQ(wrapper_->CheckDocumentMovePrivilege(Object()), S_OK);
  EXPECT_EQ(object_->lastPrivilege, u"_DOCUMENT_MOVE");
  object_->privilegeGranted = VARIANT_FALSE;
  EXPECT_EQ(wrapper_->CheckDocumentMovePrivilege(Object()), E_ACCESSDENIED);
  EXPECT_NE(KsTestThreadErrorText().find(u"_DOCUMENT_MOVE"), std::u16string::npos);

  BOOL granted = TRUE;
  auto* documentType = new FakeObject(FakeId(77));
  EXPECT_EQ(wrapper_->CheckDocumentTypeCreate(Object(), static_cast<IInternalKSObject2*>(documentType), &granted),
            S_OK);
  EXPECT_FALSE(granted);
  EXPECT_EQ(object_->lastPrivilege, u"_DOCUMENT_TYPE_CREATE");
  EXPECT_EQ(object_->lastContextType, VT_UNKNOWN);
  EXPECT_EQ(documentType->refs, 1);
  documentType->Release();
}

TEST_F(DocumentRulesTest, ItemEntriesAndLinks) {
  FakeQuery childQuery, earlier;
  auto* child = new FakeObject(FakeId(5));
  child->parentsQuery = &childQuery;
  object_->children[u"_HybridPartDocument"] = static_cast<IInternalKSObject2*>(child);

  IKSObjectQuery* query = nullptr;
  ASSERT_EQ(wrapper_->GetHybridPartDocumentEntry(Object(), kKsDocumentContainmentLink, &query), S_OK);
  EXPECT_EQ(query, static_cast<IKSObjectQuery*>(&childQuery));  // an empty query becomes the entries
  EXPECT_EQ(childQuery.steps, (std::vector<std::string>{"related2"}));
  query->Release();

  // A query given is combined with the entries and replaced by the combination.
  query = &earlier;
  earlier.AddRef();
  ASSERT_EQ(wrapper_->GetHybridPartDocumentEntry(Object(), kKsDocumentContainmentLink, &query), S_OK);
  EXPECT_EQ(earlier.steps, (std::vector<std::string>{"union"}));
  query->Release();
  EXPECT_EQ(earlier.refs, 1);
  EXPECT_EQ(childQuery.refs, 1);

  // A missing child is returned and the query left as it was.
  query = nullptr;
  EXPECT_EQ(wrapper_->GetEmergencyDocumentEntry(Object(), kKsDocumentContainmentLink, &query),
            KSOM_E_OBJECTNOTFOUND);
  EXPECT_EQ(query, nullptr);
  object_->children.clear();
  EXPECT_EQ(child->refs, 1);
  child->Release();

  FakeQuery own;
  object_->parentsQuery = &own;
  ASSERT_EQ(wrapper_->GetLinkCollection(&query), S_OK);
  EXPECT_EQ(own.steps, (std::vector<std::string>{"related2"}));
  query->Release();
  object_->parentsQuery = nullptr;
  EXPECT_EQ(own.refs, 1);
}

}  // namespace
