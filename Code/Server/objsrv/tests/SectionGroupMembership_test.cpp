// The names role-based entries may carry for a caller (user, "*", groups) from the computer's accounts and from
// the user database, the process-wide cache of them, and the restriction of an engine query to those names.
#include "AccountsTestSupport.h"
#include "CKSError.h"
#include "CLibrary.h"
#include "KsGroupMembership.h"
#include "KsProductRoot.h"
#include "ObjsrvTestSupport.h"

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <Engine/EngineQuery_NotImpl.h>
#include <EventLog/EventLog.h>
#include <EventLog/EventLogReader.h>
#include <objsrv/KsomSection_NotImpl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::u16string>;

Names Texts(const std::vector<BStr>& names) {
  Names texts;
  for (const BStr& n : names) texts.emplace_back(n.View());
  return texts;
}

// What the group look-up asks of the section: the caller's names and, on the user-database path, the groups.
class GroupSection final : public IKSInternalSectionNotImpl, public IKSSecurityContext6NotImpl {
 public:
  std::u16string user = u"TESTBOX\\alice";
  std::u16string logon = u"TESTBOX\\alice";
  std::vector<std::u16string> groups;
  VARTYPE groupsType = VT_ARRAY | VT_BSTR;
  int groupLookups = 0;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IKSInternalSection || iid == IID_IKSSection) {
      *out = static_cast<IKSInternalSection*>(this);
    } else if (iid == IID_IKSSecurityContext || iid == IID_IKSSecurityContext4 || iid == IID_IKSSecurityContext6) {
      *out = static_cast<IKSSecurityContext6*>(this);
    } else {
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT get_User(BSTR* name) override {
    *name = SysAllocString(user.c_str());
    return S_OK;
  }
  HRESULT get_LoginName(BSTR* name) override {
    *name = SysAllocString(logon.c_str());
    return S_OK;
  }
  HRESULT GetUserDatabaseValue(BSTR, short id, VARIANT* value) override {
    ++groupLookups;
    EXPECT_EQ(-1, id);
    VariantInit(value);
    if (groupsType == VT_BSTR) {
      value->vt = VT_BSTR;
      value->bstrVal = SysAllocString(u"not a list");
      return S_OK;
    }
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(groups.size()));
    for (LONG i = 0; i < static_cast<LONG>(groups.size()); ++i) {
      BSTR text = SysAllocString(groups[static_cast<size_t>(i)].c_str());
      SafeArrayPutElement(array, &i, text);
      SysFreeString(text);
    }
    value->vt = VT_ARRAY | VT_BSTR;
    value->parray = array;
    return S_OK;
  }
};

// An engine query that records the selection asked of it and answers with another query (or fails).
class RecordingQuery final : public IKSEngineQueryNotImpl {
 public:
  HRESULT answer = S_OK;
  LONG mode = -1;
  std::vector<std::u16string> paths, values;
  std::vector<ULONG> operators;
  RecordingQuery* result = nullptr;  // not counted

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSEngineQuery) return E_NOINTERFACE;
    *out = static_cast<IKSEngineQuery*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT Select(LONG m, LONG count, BSTR* p, ULONG* o, VARIANT* v, LONG, GUID*, LONG,
                 IKSEngineQuery** selected) override {
    mode = m;
    for (LONG i = 0; i < count; ++i) {
      paths.emplace_back(p[i]);
      operators.push_back(o[i]);
      values.emplace_back(v[i].vt == VT_BSTR ? v[i].bstrVal : u"<not a text>");
    }
    if (FAILED(answer)) return answer;
    *selected = result;
    result->AddRef();
    return S_OK;
  }
  ULONG refs = 1;
};

class GroupMembership : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(root_.path() + "/accounts")
        << KsTestIds("user:alice:{0}:{0}:Alice:x\nuser:bob:{1}:{1}:Bob:x\n"
                     "group:alice:{0}:\ngroup:bob:{1}:\ngroup:users:100:alice,bob\n");
    KsTestAttach();
    KsReadProductRoot();
    KsTestWriteString(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                      u"ComputerName", u"TestBox");
    KsGroupMembership::Reset();
    previous_ = KsGetLibrary();
  }
  void TearDown() override {
    KsSetLibrary(previous_);
    if (library_) library_->Release();
  }

  // The OML settings, then a module object that reads the cache time-out from them.
  void Settings(DWORD userDatabase, DWORD timeoutMinutes, DWORD globalGroups = 0) {
    const std::u16string oml = std::u16string(KsGetProductRoot()) + u"\\OML";
    KsTestWriteDword(HKEY_LOCAL_MACHINE, oml, u"UseICSecurityGroups", userDatabase);
    KsTestWriteDword(HKEY_LOCAL_MACHINE, oml, u"BrowseForGlobalGroups", globalGroups);
    KsTestWriteDword(HKEY_LOCAL_MACHINE, oml, u"UserGroupCacheTimeout", timeoutMinutes);
    if (library_) library_->Release();
    library_ = new CLibrary();
    KsSetLibrary(library_);
    KsGroupMembership::Reset();
  }

  HRESULT NamesOf(const char16_t* user, const char16_t* logon, Names& names) {
    std::vector<BStr> found;
    const HRESULT hr = KsGroupMembership::NamesOf(error_, &section_, user, logon, &found);
    names = Texts(found);
    return hr;
  }

  CvTempStateRoot root_;
  CKSError error_;
  GroupSection section_;
  CLibrary* library_ = nullptr;
  CLibrary* previous_ = nullptr;
};

TEST_F(GroupMembership, TheComputersAccountsGiveUserStarAndLocalGroups) {
  Settings(0, 0);
  struct Case {
    const char* name;
    const char16_t* user;
    const char16_t* logon;
    HRESULT result;
    Names names;
  };
  const Case cases[] = {
      {"the caller", nullptr, nullptr, S_OK,
       {u"TESTBOX\\alice", u"*", u"TESTBOX\\alice", u"TESTBOX\\users", u"TESTBOX\\Users"}},
      {"a named user", u"Bob", u"TESTBOX\\bob", S_OK,
       {u"Bob", u"*", u"TESTBOX\\bob", u"TESTBOX\\users", u"TESTBOX\\Users"}},
      {"an unknown user", u"carol", u"TESTBOX\\carol", HRESULT_FROM_WIN32(NERR_UserNotFound), {}},
      {"a name without its logon name", u"bob", nullptr, E_UNEXPECTED, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Names names;
    EXPECT_EQ(c.result, NamesOf(c.user, c.logon, names));
    EXPECT_EQ(c.names, names);
  }
  // The unknown user was reported, and nothing was kept for it.
  EXPECT_EQ(2u, KsGroupMembership::EntryCount());
  std::vector<CvEventRecord> records;
  CvEventFilter filter;
  filter.source = u"Kestrane OML";
  filter.eventId = 0xC0000100;
  ASSERT_EQ(ERROR_SUCCESS, CvReadEventLog(filter, &records));
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(EVENTLOG_ERROR_TYPE, records[0].type);
  ASSERT_EQ(1u, records[0].strings.size());
  EXPECT_NE(std::u16string::npos, records[0].strings[0].find(u"'TESTBOX\\carol'"));
}

// A computer in no domain has no controller to ask for global groups: asking for them changes nothing.
TEST_F(GroupMembership, GlobalGroupsWithoutADomainAddNothing) {
  Settings(0, 0, 1);
  Names names;
  ASSERT_EQ(S_OK, NamesOf(nullptr, nullptr, names)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ((Names{u"TESTBOX\\alice", u"*", u"TESTBOX\\alice", u"TESTBOX\\users", u"TESTBOX\\Users"}), names);
}

TEST_F(GroupMembership, TheUserDatabaseGivesTheGroupsInItsOrder) {
  Settings(1, 0);
  section_.groups = {u"Design", u"*Readers"};
  Names names;
  ASSERT_EQ(S_OK, NamesOf(nullptr, nullptr, names)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ((Names{u"TESTBOX\\alice", u"*", u"Design", u"*Readers"}), names);
  section_.groups.clear();
  ASSERT_EQ(S_OK, NamesOf(u"bob", nullptr, names));
  EXPECT_EQ((Names{u"bob", u"*"}), names);  // no groups: exactly the user and everybody
  section_.groupsType = VT_BSTR;
  EXPECT_EQ(E_UNEXPECTED, NamesOf(u"carol", nullptr, names));
  EXPECT_EQ(2u, KsGroupMembership::EntryCount());
}

// An entry is kept per user without regard to case; with a time-out, touching the cache makes the next use look
// the user up again and refill the entry in place; without one, entries never expire.
TEST_F(GroupMembership, TheCacheKeepsOneEntryPerUserUntilItExpires) {
  struct Case {
    DWORD timeout;
    int lookupsAfterTouch;
    Names afterTouch;
  };
  const Case cases[] = {
      {0, 1, {u"alice", u"*", u"Design"}},
      {5, 2, {u"alice", u"*", u"Review"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeout);
    Settings(1, c.timeout);
    section_.groupLookups = 0;
    section_.groups = {u"Design"};
    Names names;
    ASSERT_EQ(S_OK, NamesOf(u"alice", nullptr, names));
    ASSERT_EQ(S_OK, NamesOf(u"ALICE", nullptr, names));
    EXPECT_EQ(1, section_.groupLookups);
    EXPECT_EQ(1u, KsGroupMembership::EntryCount());
    section_.groups = {u"Review"};
    KsGroupMembership::Touch();
    ASSERT_EQ(S_OK, NamesOf(u"alice", nullptr, names));
    EXPECT_EQ(c.lookupsAfterTouch, section_.groupLookups);
    EXPECT_EQ(c.afterTouch, names);
    EXPECT_EQ(1u, KsGroupMembership::EntryCount());
  }
}

// Whatever the time-out, an entry is looked up again once the computer's accounts changed: a group the user left
// is gone at the next look-up, one it joined is there; while they do not change, the entry serves.
TEST_F(GroupMembership, TheCacheFollowsTheComputersAccounts) {
  const std::string before = KsTestIds("user:alice:{0}:{0}:Alice:x\nuser:bob:{1}:{1}:Bob:x\n"
                                       "group:alice:{0}:\ngroup:bob:{1}:\ngroup:users:100:alice,bob\n");
  struct Case {
    const char* what;
    std::string accounts;
    Names names;
  };
  const Case cases[] = {
      {"the same accounts written anew", before,
       {u"TESTBOX\\alice", u"*", u"TESTBOX\\alice", u"TESTBOX\\users", u"TESTBOX\\Users"}},
      {"alice left users and joined devs",
       KsTestIds("user:alice:{0}:{0}:Alice:x\nuser:bob:{1}:{1}:Bob:x\n"
                 "group:alice:{0}:\ngroup:bob:{1}:\ngroup:users:100:bob\ngroup:devs:{2}:alice\n"),
       {u"TESTBOX\\alice", u"*", u"TESTBOX\\alice", u"TESTBOX\\devs", u"TESTBOX\\Users"}},
  };
  for (const DWORD timeout : {0u, 5u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", time-out " + std::to_string(timeout));
      std::ofstream(root_.path() + "/accounts") << before;
      Settings(0, timeout);
      Names names;
      ASSERT_EQ(S_OK, NamesOf(nullptr, nullptr, names)) << WideToUtf8(KsTestThreadErrorText());
      const std::string path = root_.path() + "/accounts";
      std::ofstream(path + ".new") << c.accounts;
      ASSERT_EQ(0, std::rename((path + ".new").c_str(), path.c_str()));
      ASSERT_EQ(S_OK, NamesOf(nullptr, nullptr, names)) << WideToUtf8(KsTestThreadErrorText());
      EXPECT_EQ(c.names, names);
      EXPECT_EQ(1u, KsGroupMembership::EntryCount());
    }
  }
}

TEST_F(GroupMembership, AQueryIsNarrowedToTheCallersNamesOrLeftAsItWas) {
  Settings(1, 0);
  section_.groups = {u"Design"};
  RecordingQuery narrowed;
  for (HRESULT answer : {S_OK, E_OUTOFMEMORY}) {
    SCOPED_TRACE(answer);
    KsGroupMembership::Reset();
    RecordingQuery given;
    given.answer = answer;
    given.result = &narrowed;
    IKSEngineQuery* query = &given;
    given.AddRef();
    EXPECT_EQ(answer, KsGroupMembership::RestrictQuery(error_, &section_, nullptr, nullptr, &query));
    EXPECT_EQ(1, given.mode);  // any of the conditions
    EXPECT_EQ((std::vector<std::u16string>(3, u"CommonPropertySet._INTERNALNAME")), given.paths);
    EXPECT_EQ((std::vector<ULONG>(3, 1)), given.operators);
    EXPECT_EQ((std::vector<std::u16string>{u"TESTBOX\\alice", u"*", u"Design"}), given.values);
    if (SUCCEEDED(answer)) {
      EXPECT_EQ(static_cast<IKSEngineQuery*>(&narrowed), query);
      EXPECT_EQ(1u, given.refs);  // the caller's reference on the old query was given up
    } else {
      EXPECT_EQ(static_cast<IKSEngineQuery*>(&given), query);
      EXPECT_EQ(2u, given.refs);
    }
    query->Release();
  }
  IKSEngineQuery* none = nullptr;
  EXPECT_EQ(E_UNEXPECTED, KsGroupMembership::RestrictQuery(error_, &section_, nullptr, nullptr, &none));
}

}  // namespace
