// The end of a section's transaction as the outside parties see it, through the real section: the content
// indexer (a recording stand-in registered as the notification class) gets one asynchronous call after a
// successful commit, with the data store's full-text settings (the password unprotected from the data store key)
// and every changed ID of that transaction (never an earlier one's again), and nothing after an abort;
// the audit trail and the notifications manager hear of both ends; the switches and parties keep their values.
#include "SectionTestSupport.h"

#include <Base/LocalMemory.h>
#include <Com/ErrorInfo.h>
#include <Registry/Registry.h>
#include <Security/DataProtection.h>
#include <TestSupport/ComOut.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Why() { return WideToUtf8(KsTestThreadErrorText()); }

GUID IdOf(uint32_t n) { return GUID{n, 0x1D, 0x7E, {1, 2, 3, 4, 5, 6, 7, 8}}; }

// Reference counting of the small stand-ins: alive while referenced.
template <class Base>
class Counted : public Base {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  virtual ~Counted() = default;

 private:
  ULONG refs_ = 1;
};

// What the indexer stand-in saw.
struct IndexerRecord {
  int objectsMade = 0;
  int finishCalls = 0;
  struct Call {
    std::u16string machine, userName, userDomain, password, computerName, dataStoreName;
    std::vector<GUID> ids;
  };
  std::vector<Call> begun;
};
IndexerRecord* g_indexer = nullptr;

std::u16string Text(BSTR text) { return text ? std::u16string(text) : std::u16string(); }

class RecordingCall final : public Counted<AsyncICINotification> {
 public:
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    *ppv = nullptr;
    if (iid != IID_IUnknown && iid != IID_AsyncICINotification) return E_NOINTERFACE;
    *ppv = static_cast<AsyncICINotification*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT Begin_NotifyObjects(BSTR machine, BSTR userName, BSTR userDomain, BSTR password, BSTR computerName,
                              BSTR dataStoreName, LONG count, GUID* ids) override {
    g_indexer->begun.push_back({Text(machine), Text(userName), Text(userDomain), Text(password), Text(computerName),
                                Text(dataStoreName), std::vector<GUID>(ids, ids + count)});
    return S_OK;
  }
  HRESULT Finish_NotifyObjects() override {
    ++g_indexer->finishCalls;
    return S_OK;
  }
  // A section sends only the list form.
  HRESULT Begin_NotifyObject(BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, GUID) override { return E_UNEXPECTED; }
  HRESULT Finish_NotifyObject() override { return E_UNEXPECTED; }
  HRESULT Begin_NotifyObjectOnConnection(GUID, LONG, LONG) override { return E_UNEXPECTED; }
  HRESULT Finish_NotifyObjectOnConnection() override { return E_UNEXPECTED; }
};

// The notification class as the content-indexing library would offer it: its call factory makes the
// asynchronous call objects.
class RecordingIndexer final : public Counted<ICINotification>, public ICallFactory {
 public:
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv) {
    if (outer) return CLASS_E_NOAGGREGATION;
    ++g_indexer->objectsMade;
    auto* made = new RecordingIndexer();
    const HRESULT hr = made->QueryInterface(iid, ppv);
    made->Release();
    return hr;
  }
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    *ppv = nullptr;
    if (iid == IID_IUnknown || iid == IID_ICINotification) {
      *ppv = static_cast<ICINotification*>(this);
    } else if (iid == IID_ICallFactory) {
      *ppv = static_cast<ICallFactory*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return Counted<ICINotification>::AddRef(); }
  ULONG Release() override { return Counted<ICINotification>::Release(); }
  HRESULT NotifyObject(BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, GUID) override { return E_UNEXPECTED; }
  HRESULT NotifyObjectOnConnection(GUID, LONG, LONG) override { return E_UNEXPECTED; }
  HRESULT NotifyObjects(BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, LONG, GUID*) override { return E_UNEXPECTED; }
  HRESULT CreateCall(REFIID iid, IUnknown* outer, REFIID iid2, IUnknown** call) override {
    if (iid != IID_AsyncICINotification || outer) return E_INVALIDARG;
    auto* made = new RecordingCall();
    const HRESULT hr = made->QueryInterface(iid2, reinterpret_cast<void**>(call));
    made->Release();
    return hr;
  }
};

// The audit trail and the notifications manager: "<who>:commit" or "<who>:abandon" for each end.
class EndRecorder final : public Counted<IKSAuditTrailTransactionEnd>, public IKSNotificationsTransactionEnd {
 public:
  EndRecorder(std::string who, std::vector<std::string>* log) : who_(std::move(who)), log_(log) {}
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    *ppv = nullptr;
    if (iid == IID_IUnknown || iid == IID_IKSAuditTrailTransactionEnd) {
      *ppv = static_cast<IKSAuditTrailTransactionEnd*>(this);
    } else if (iid == IID_IKSNotificationsTransactionEnd) {
      *ppv = static_cast<IKSNotificationsTransactionEnd*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return Counted<IKSAuditTrailTransactionEnd>::AddRef(); }
  ULONG Release() override { return Counted<IKSAuditTrailTransactionEnd>::Release(); }
  HRESULT Slot3() override { return E_NOTIMPL; }
  HRESULT Slot4() override { return E_NOTIMPL; }
  HRESULT TransactionCommitted() override {
    log_->push_back(who_ + ":commit");
    return S_OK;
  }
  HRESULT TransactionAbandoned() override {
    log_->push_back(who_ + ":abandon");
    return S_OK;
  }

 private:
  std::string who_;
  std::vector<std::string>* log_;
};

// An audit trail that also offers the commit check: it answers `verdict` (with a description when it refuses)
// and records each check as "audit:check", next to the ends it hears of.
class CheckingAuditTrail final : public Counted<IKSAuditTrailCommitCheck>,
                                 public IKSAuditTrailTransactionEnd,
                                 public ISupportErrorInfo {
 public:
  CheckingAuditTrail(HRESULT verdict, std::vector<std::string>* log) : verdict_(verdict), log_(log) {}
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    *ppv = nullptr;
    if (iid == IID_IUnknown || iid == IID_IKSAuditTrailCommitCheck) {
      *ppv = static_cast<IKSAuditTrailCommitCheck*>(this);
    } else if (iid == IID_IKSAuditTrailTransactionEnd) {
      *ppv = static_cast<IKSAuditTrailTransactionEnd*>(this);
    } else if (iid == IID_ISupportErrorInfo) {
      *ppv = static_cast<ISupportErrorInfo*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return Counted<IKSAuditTrailCommitCheck>::AddRef(); }
  ULONG Release() override { return Counted<IKSAuditTrailCommitCheck>::Release(); }
  HRESULT Slot3() override { return E_NOTIMPL; }
  HRESULT Slot4() override { return E_NOTIMPL; }
  HRESULT Slot5() override { return E_NOTIMPL; }
  HRESULT Slot6() override { return E_NOTIMPL; }
  HRESULT Slot7() override { return E_NOTIMPL; }
  HRESULT CheckCommit() override {
    log_->push_back("audit:check");
    return SUCCEEDED(verdict_) ? verdict_ : CvSetErrorInfo(verdict_, u"Audit", u"the audit database is full");
  }
  HRESULT TransactionCommitted() override {
    log_->push_back("audit:commit");
    return S_OK;
  }
  HRESULT TransactionAbandoned() override {
    log_->push_back("audit:abandon");
    return S_OK;
  }
  HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }

 private:
  HRESULT verdict_;
  std::vector<std::string>* log_;
};

// The user database the section asks at log-on, which also enters an object as changed there (as a log-on step
// that touches an object does): the ID belongs to the log-on transaction.
class LogonChangingUserDatabase final : public Counted<IICUserDB5NotImpl> {
 public:
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv) {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* made = new LogonChangingUserDatabase();
    const HRESULT hr = made->QueryInterface(iid, ppv);
    made->Release();
    return hr;
  }
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    *ppv = nullptr;
    if (iid != IID_IUnknown && iid != IID_IICUserDB5) return E_NOINTERFACE;
    *ppv = static_cast<IICUserDB5*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT GetUserName(IUnknown*, BSTR logonName, BSTR* userName) override {
    *userName = SysAllocString((u"User " + std::u16string(logonName)).c_str());
    return S_OK;
  }
  HRESULT GetDisplayName(BSTR account, BSTR* fullName) override {
    *fullName = SysAllocString((u"Full " + std::u16string(account)).c_str());
    return S_OK;
  }
  HRESULT CheckAccount(IUnknown* section, BSTR logonName, SHORT* isLocked, BSTR* userName) override {
    ComPtr<IKSInternalSection> internal;
    HRESULT hr = section->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&internal));
    GUID id = IdOf(77);
    if (SUCCEEDED(hr)) hr = internal->AddChangedId(&id);
    *isLocked = 0;
    *userName = SysAllocString((u"User " + std::u16string(logonName)).c_str());
    return hr;
  }
};

class SectionNotifications : public SectionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SectionTest::SetUp());
    g_indexer = &record_;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&RecordingIndexer::Create, IID_IUnknown,
                                         reinterpret_cast<void**>(&indexerFactory_)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_CINotification, indexerFactory_, CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &indexerCookie_));
    SetFullTextSwitches(1, 1);
    ASSERT_NO_FATAL_FAILURE(SetFullTextAccount());
  }
  void TearDown() override {
    CoRevokeClassObject(indexerCookie_);
    indexerFactory_->Release();
    g_indexer = nullptr;
    SectionTest::TearDown();
  }
  // The data store's "EnableFullTextSearch" and "UseWindowsSearch".
  void SetFullTextSwitches(DWORD enable, DWORD useWindowsSearch) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Main").c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegSetValueExW(key, u"EnableFullTextSearch", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable), sizeof enable);
    RegSetValueExW(key, u"UseWindowsSearch", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&useWindowsSearch),
                   sizeof useWindowsSearch);
    RegCloseKey(key);
  }
  // The full-text service account of the data store; the password stored protected, as the settings keep it.
  void SetFullTextAccount() {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Main").c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const std::pair<const char16_t*, std::u16string> texts[] = {
        {u"FullTextMachine", u"indexhost"}, {u"FullTextUserName", u"indexer"}, {u"FullTextUserDomain", u"CORP"}};
    for (const auto& [name, text] : texts) {
      RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    }
    std::u16string clear = u"secret";
    DATA_BLOB in{static_cast<DWORD>((clear.size() + 1) * sizeof(char16_t)), reinterpret_cast<BYTE*>(clear.data())};
    DATA_BLOB sealed{};
    ASSERT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &sealed));
    RegSetValueExW(key, u"FullTextPassword", 0, REG_BINARY, sealed.pbData, sealed.cbData);
    LocalFree(sealed.pbData);
    RegCloseKey(key);
  }
  // A section with the recorders attached and ids entered as changed, ended by commit or abort.
  void RunTransaction(bool commit, const std::vector<GUID>& ids, bool notify = true) {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IKSInternalSection> internal;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSInternalSection, Out(internal)));
    ComPtr<EndRecorder> audit, manager;
    audit.Attach(new EndRecorder("audit", &ends_));
    manager.Attach(new EndRecorder("manager", &ends_));
    ASSERT_EQ(S_OK, internal->put_AuditTrail(static_cast<IKSAuditTrailTransactionEnd*>(audit.Get())));
    ASSERT_EQ(S_OK, internal->put_NotificationsManager(static_cast<IKSAuditTrailTransactionEnd*>(manager.Get())));
    ComPtr<IKSSection7> seven;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSSection7, Out(seven)));
    ASSERT_EQ(S_OK, seven->put_NotifyContentIndexing(notify ? VARIANT_TRUE : VARIANT_FALSE));
    for (GUID id : ids) ASSERT_EQ(S_OK, internal->AddChangedId(&id));
    ASSERT_EQ(S_OK, commit ? section->Commit() : section->Abort()) << Why();
    internal.Reset();
    seven.Reset();
    section.Reset();  // the transaction ends with the last reference
  }

  IndexerRecord record_;
  IUnknown* indexerFactory_ = nullptr;
  DWORD indexerCookie_ = 0;
  std::vector<std::string> ends_;
};

TEST_F(SectionNotifications, ACommitStartsOneAsynchronousNotificationWithTheChangedIds) {
  ASSERT_NO_FATAL_FAILURE(RunTransaction(true, {IdOf(1), IdOf(2), IdOf(1)}));
  ASSERT_EQ(1u, record_.begun.size());
  const IndexerRecord::Call& call = record_.begun[0];
  EXPECT_EQ(u"indexhost", call.machine);
  EXPECT_EQ(u"indexer", call.userName);
  EXPECT_EQ(u"CORP", call.userDomain);
  EXPECT_EQ(u"secret", call.password);
  EXPECT_FALSE(call.computerName.empty());
  EXPECT_EQ(u"Main", call.dataStoreName);
  EXPECT_EQ((std::vector<GUID>{IdOf(1), IdOf(2), IdOf(1)}), call.ids);  // as entered, duplicates included
  EXPECT_EQ(0, record_.finishCalls);  // the section never waits for the outcome
  EXPECT_EQ((std::vector<std::string>{"audit:commit", "manager:commit"}), ends_);
}

TEST_F(SectionNotifications, NothingReachesTheIndexerUnlessACommitHasSomethingToTell) {
  const struct Case {
    const char* what;
    bool commit;
    std::vector<GUID> ids;
    bool notify;
    DWORD enable, useWindowsSearch;
    std::vector<std::string> ends;
  } cases[] = {
      {"abort", false, {IdOf(1)}, true, 1, 1, {"audit:abandon", "manager:abandon"}},
      {"no changed IDs", true, {}, true, 1, 1, {"audit:commit", "manager:commit"}},
      {"switched off", true, {IdOf(1)}, false, 1, 1, {"audit:commit", "manager:commit"}},
      {"no full-text search", true, {IdOf(1)}, true, 0, 1, {"audit:commit", "manager:commit"}},
      {"no outside search service", true, {IdOf(1)}, true, 1, 0, {"audit:commit", "manager:commit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ends_.clear();
    ASSERT_NO_FATAL_FAILURE(SetFullTextSwitches(c.enable, c.useWindowsSearch));
    ASSERT_NO_FATAL_FAILURE(RunTransaction(c.commit, c.ids, c.notify));
    EXPECT_EQ(0, record_.objectsMade);
    EXPECT_EQ(0u, record_.begun.size());
    EXPECT_EQ(c.ends, ends_);
  }
}

// Each transaction tells the indexer its own IDs: the log-on transaction's ID went out with the log-on's commit and
// does not go out again with the next transaction's, whichever way that one ends.
TEST_F(SectionNotifications, EachCommitSendsOnlyItsOwnTransactionsIds) {
  RevokeUserDatabase();
  ASSERT_EQ(S_OK, CvClassFactory::Make(&LogonChangingUserDatabase::Create, IID_IUnknown,
                                       reinterpret_cast<void**>(&factory_)));
  ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ICUserDB, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_));
  const struct Case {
    const char* what;
    bool commit;
    std::vector<std::vector<GUID>> sent;
  } cases[] = {
      {"commit", true, {{IdOf(77)}, {IdOf(1)}}},
      {"abort", false, {{IdOf(77)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    record_.begun.clear();
    ASSERT_NO_FATAL_FAILURE(RunTransaction(c.commit, {IdOf(1)}));
    std::vector<std::vector<GUID>> sent;
    for (const IndexerRecord::Call& call : record_.begun) sent.push_back(call.ids);
    EXPECT_EQ(c.sent, sent);
  }
}

// A section that joins another's transaction changes objects in that transaction: its changed IDs go out with
// the coordinator's commit (whether the joined section ends before or after it) and with nothing else.
TEST_F(SectionNotifications, AJoinedSectionsIdsGoOutWithItsCoordinatorsCommit) {
  const struct Case {
    const char* what;
    bool commit;
    bool joinedEndsFirst;
    std::vector<std::vector<GUID>> sent;
  } cases[] = {
      {"committed, joined section gone first", true, true, {{IdOf(1), IdOf(2)}}},
      {"committed, joined section still held", true, false, {{IdOf(1), IdOf(2)}}},
      {"aborted", false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    record_.begun.clear();
    ComPtr<IKSSection> coordinator, joined;
    ASSERT_EQ(S_OK, OpenSection(coordinator)) << Why();
    ASSERT_EQ(S_OK, coordinator->CloneSectionInTransaction(nullptr, &joined)) << Why();
    ComPtr<IKSInternalSection> own, other;
    ASSERT_EQ(S_OK, coordinator->QueryInterface(IID_IKSInternalSection, Out(own)));
    ASSERT_EQ(S_OK, joined->QueryInterface(IID_IKSInternalSection, Out(other)));
    GUID first = IdOf(1), second = IdOf(2);
    ASSERT_EQ(S_OK, own->AddChangedId(&first));
    ASSERT_EQ(S_OK, other->AddChangedId(&second)) << Why();
    other.Reset();
    if (c.joinedEndsFirst) joined.Reset();
    ASSERT_EQ(S_OK, c.commit ? coordinator->Commit() : coordinator->Abort()) << Why();
    own.Reset();
    coordinator.Reset();
    joined.Reset();
    std::vector<std::vector<GUID>> sent;
    for (const IndexerRecord::Call& call : record_.begun) sent.push_back(call.ids);
    EXPECT_EQ(c.sent, sent);
  }
}

// An abort after Commit revokes the transaction: it is rolled back, so the indexer hears nothing.
TEST_F(SectionNotifications, AnAbortAfterCommitTellsTheIndexerNothing) {
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Why();
  ComPtr<IKSInternalSection> internal;
  ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSInternalSection, Out(internal)));
  GUID id = IdOf(5);
  ASSERT_EQ(S_OK, internal->AddChangedId(&id));
  ASSERT_EQ(S_OK, section->Commit());
  ASSERT_EQ(S_OK, section->Abort());
  internal.Reset();
  section.Reset();
  EXPECT_EQ(0u, record_.begun.size());
}

// The audit trail's commit check decides: a passing check lets the commit stand, a failing one refuses it with
// the audit trail's reason, and the transaction is then abandoned when the section goes.
TEST_F(SectionNotifications, TheAuditTrailsCommitCheckRefusesOnlyWhenItFails) {
  const struct Case {
    const char* what;
    HRESULT verdict;
    HRESULT commit;
    std::vector<std::string> heard;
  } cases[] = {
      {"check passes", S_OK, S_OK, {"audit:check", "audit:commit"}},
      {"check fails", E_FAIL, KSOM_E_CANNOTCOMMIT, {"audit:check", "audit:abandon"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ends_.clear();
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IKSInternalSection> internal;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSInternalSection, Out(internal)));
    ComPtr<CheckingAuditTrail> audit;
    audit.Attach(new CheckingAuditTrail(c.verdict, &ends_));
    ASSERT_EQ(S_OK, internal->put_AuditTrail(static_cast<IKSAuditTrailCommitCheck*>(audit.Get())));
    EXPECT_EQ(c.commit, section->Commit());
    if (FAILED(c.commit)) {
      const std::string why = Why();
      EXPECT_NE(std::string::npos, why.find("Failed to commit the transaction")) << why;
      EXPECT_NE(std::string::npos, why.find("the audit database is full")) << why;
    }
    internal.Reset();
    section.Reset();  // the transaction ends with the last reference
    EXPECT_EQ(c.heard, ends_);
  }
}

TEST_F(SectionNotifications, SwitchesAndPartiesKeepTheirValues) {
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Why();
  ComPtr<IKSInternalSection> internal;
  ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSInternalSection, Out(internal)));
  ComPtr<IKSSection7> seven;
  ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSSection7, Out(seven)));
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(S_OK, seven->get_NotifyContentIndexing(&flag));
  EXPECT_EQ(VARIANT_TRUE, flag);
  EXPECT_EQ(S_OK, internal->get_DetectChangedDocuments(&flag));
  EXPECT_EQ(VARIANT_TRUE, flag);
  EXPECT_EQ(S_OK, internal->put_DetectChangedDocuments(VARIANT_FALSE));
  EXPECT_EQ(S_OK, internal->get_DetectChangedDocuments(&flag));
  EXPECT_EQ(VARIANT_FALSE, flag);
  EXPECT_EQ(E_POINTER, seven->get_NotifyContentIndexing(nullptr));
  EXPECT_EQ(E_POINTER, internal->AddChangedId(nullptr));

  ComPtr<EndRecorder> party;
  party.Attach(new EndRecorder("x", &ends_));
  IUnknown* given = static_cast<IKSAuditTrailTransactionEnd*>(party.Get());
  const struct Case {
    const char* what;
    std::function<HRESULT(IUnknown*)> put;
    std::function<HRESULT(IUnknown**)> get;
    HRESULT whenNone;
  } cases[] = {
      {"audit trail", [&](IUnknown* p) { return internal->put_AuditTrail(p); },
       [&](IUnknown** p) { return internal->get_AuditTrail(p); }, KSOM_E_AUDIT_NOT_INITIALIZED},
      {"notifications manager", [&](IUnknown* p) { return internal->put_NotificationsManager(p); },
       [&](IUnknown** p) { return internal->get_NotificationsManager(p); }, KSOM_E_EM_NOTIFICATIONS_MAN_NOT_INITIALIZED},
      {"subscriptions manager", [&](IUnknown* p) { return internal->put_SubscriptionsManager(p); },
       [&](IUnknown** p) { return internal->get_SubscriptionsManager(p); }, KSOM_E_EM_SUBSCRIPTIONS_MAN_NOT_INITIALIZED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IUnknown* got = given;
    EXPECT_EQ(c.whenNone, c.get(&got));
    EXPECT_EQ(nullptr, got);
    EXPECT_EQ(S_OK, c.put(given));
    EXPECT_EQ(S_OK, c.get(&got));
    EXPECT_EQ(given, got);
    if (got) got->Release();
    EXPECT_EQ(S_OK, c.put(nullptr));
    EXPECT_EQ(c.whenNone, c.get(&got));
    EXPECT_EQ(E_POINTER, c.get(nullptr));
  }
}

}  // namespace
