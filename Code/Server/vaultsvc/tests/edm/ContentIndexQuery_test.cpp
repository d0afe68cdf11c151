// The search client against a recording index server registered in this process: which class it connects to,
// what it sends and in which order (scope, flags, terms list by list, start, results) for a table of term sets,
// how it reads the results in batches into one buffer, and how the server's failures reach the caller. Then the
// repository's content search over it on a test vault: the data store's settings choose the class and catalog,
// all-mode sends every term in one query, any-mode one query per term with the union of what they find.
#include "contentindex/CKSContentIndexQuery.h"
#include "repository/CKSDocumentRepository.h"
#include "EdmTestModel.h"
#include "edm/KsEdmCodes.h"
#include "contentindex/KsContentIndexConnections.h"
#include "contentindex/KsIndexContentSearch.h"
#include "WorkflowTestModel.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <ftindex/FtIndexIds.h>
#include <objsrv/KsomParameters.h>
#include <objsrv/KsomServer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using edm::CKSContentIndexQuery;

// What the recording server saw, and how it answers.
struct ServerScript {
  std::vector<std::string> calls;
  std::vector<ULONG> batches;        // IDs per Next; the last one answers S_FALSE
  HRESULT termAnswer = S_OK;         // of every term call
  HRESULT nextAnswer = S_OK;         // overrides the batches' answers when failing
  const char* madeAs = "";           // the class the object was made for
};
ServerScript* g_script = nullptr;

std::string Hex(ULONG value) {
  char text[16];
  snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(value));
  return text;
}

GUID IndexId(ULONG n) { return GUID{n, 0x7A, 0x11, {1, 2, 3, 4, 5, 6, 7, 8}}; }

class RecordingResults final : public CvObjectRoot, public IContentIndexResults {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<RecordingResults, IContentIndexResults>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT Next(ULONG count, GUID* ids, ULONG* got) override {
    g_script->calls.push_back("next " + std::to_string(count));
    *got = 0;
    if (FAILED(g_script->nextAnswer)) return g_script->nextAnswer;
    if (next_ >= g_script->batches.size()) return S_FALSE;
    const ULONG n = g_script->batches[next_++];
    for (ULONG i = 0; i < n; ++i) ids[i] = IndexId(sent_++);
    *got = n;
    return next_ == g_script->batches.size() ? S_FALSE : S_OK;
  }

 private:
  size_t next_ = 0;
  ULONG sent_ = 0;
};

class RecordingServer final : public CvObjectRoot, public IContentIndexQuery, public IContentIndexTerms {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<RecordingServer, IContentIndexQuery>(),
                                             CvEntry<RecordingServer, IContentIndexTerms>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  template <const char* kName>
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv) {
    g_script->madeAs = kName;
    return CvCreator<RecordingServer>::CreateInstance(outer, iid, ppv);
  }

  HRESULT SetScope(BSTR catalog, BSTR computer) override {
    return Record("scope " + WideToUtf8(catalog) + " '" + WideToUtf8(computer) + "'");
  }
  HRESULT Start(LONG reserved) override { return Record("start " + std::to_string(reserved)); }
  HRESULT GetResults(IContentIndexResults** results) override {
    Record("results");
    return CvCreator<RecordingResults>::CreateInstance(nullptr, IID_IContentIndexResults,
                                                       reinterpret_cast<void**>(results));
  }
  HRESULT SetFlags(ULONG flags) override { return Record("flags " + Hex(flags)); }
  HRESULT AddDocumentContentTerm(BSTR text, ULONG flags) override { return Term("content", text, flags); }
  HRESULT AddMemoFieldsTerm(BSTR text, ULONG flags) override { return Term("memo", text, flags); }
  HRESULT AddTextAndMemoTerm(BSTR text, ULONG flags) override { return Term("textmemo", text, flags); }
  HRESULT AddTextAndAllContentTerm(BSTR text, ULONG flags) override { return Term("all", text, flags); }

 private:
  HRESULT Record(std::string call) {
    g_script->calls.push_back(std::move(call));
    return S_OK;
  }
  HRESULT Term(const char* list, BSTR text, ULONG flags) {
    Record(std::string(list) + " " + WideToUtf8(text) + " " + Hex(flags));
    return g_script->termAnswer;
  }
};

constexpr char kByIndex[] = "index";
constexpr char kByCatalog[] = "catalog";

enum List { Content, Memo, TextMemo, All };

struct TermIn {
  List list;
  const char16_t* text;
  bool marked;
};

HRESULT Add(CKSContentIndexQuery& query, const TermIn& term) {
  switch (term.list) {
    case Content: return query.AddDocumentContentTerm(term.text, term.marked);
    case Memo: return query.AddMemoFieldsTerm(term.text, term.marked);
    case TextMemo: return query.AddTextAndMemoTerm(term.text, term.marked);
    case All: return query.AddTextAndAllContentTerm(term.text, term.marked);
  }
  return E_INVALIDARG;
}

// Both index server classes, recording into script while registered in this process under the class IDs the index
// server publishes.
class RecordingServers {
 public:
  explicit RecordingServers(ServerScript* script) {
    g_script = script;
    Register(u"{10EE3762-E66E-41B8-80F3-BFA3A63A8140}", &RecordingServer::Create<kByIndex>, &indexCookie_);
    Register(u"{DF0C5397-9C86-4802-A15F-87FB023B0785}", &RecordingServer::Create<kByCatalog>, &catalogCookie_);
  }
  ~RecordingServers() {
    RevokeByCatalog();
    if (indexCookie_) CoRevokeClassObject(indexCookie_);
    g_script = nullptr;
  }
  void RevokeByCatalog() {
    if (catalogCookie_) CoRevokeClassObject(catalogCookie_);
    catalogCookie_ = 0;
  }

 private:
  static void Register(const char16_t* classId, CvCreateFunction create, DWORD* cookie) {
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromString(classId, &clsid));
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(create, IID_IUnknown, reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(clsid, factory.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, cookie));
  }
  DWORD indexCookie_ = 0;
  DWORD catalogCookie_ = 0;
};

class ContentIndexQueryTest : public ::testing::Test {
 protected:
  // Publishing a class for other processes writes its record under the state root.
  CvTempStateRoot root_;
  void SetUp() override {
    EdmTestLoadMessages();
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    servers_ = std::make_unique<RecordingServers>(&script_);
  }
  void TearDown() override {
    servers_.reset();
    CoUninitialize();
  }

  ServerScript script_;
  std::unique_ptr<RecordingServers> servers_;
};

// What goes to the server for a set of terms: the kind bit is the first term's, the terms go out list by list
// whatever the order they were added in, a marked term carries 0x20, and only a named computer is told the
// asking computer.
TEST_F(ContentIndexQueryTest, SendsScopeFlagsAndTermsInListOrder) {
  struct Case {
    const char* name;
    std::vector<TermIn> terms;
    bool selector;
    const char16_t* server;
    bool secondMode;
    const char* madeAs;
    std::vector<std::string> calls;
  } cases[] = {
      {"memo first, then all content: 0x4 only",
       {{Memo, u"alpha", false}, {All, u"beta", false}},
       true, u"", false, kByIndex,
       {"scope Store ''", "flags 0x5", "memo alpha 0x0", "all beta 0x0", "start 0", "results"}},
      {"all content first: 0x8",
       {{All, u"beta", false}, {Memo, u"alpha", false}},
       true, nullptr, false, kByIndex,
       {"scope Store ''", "flags 0x9", "memo alpha 0x0", "all beta 0x0", "start 0", "results"}},
      {"text and memo first, second mode: 0x12",
       {{TextMemo, u"gamma", false}},
       false, u"", true, kByCatalog,
       {"scope Store ''", "flags 0x12", "textmemo gamma 0x0", "start 0", "results"}},
      {"content first: 0x4; every list, added backwards",
       {{TextMemo, u"t", false}, {All, u"a", true}, {Memo, u"m", false}, {Content, u"c", true},
        {Content, u"c2", false}},
       true, u"", false, kByIndex,
       {"scope Store ''", "flags 0x11", "content c 0x20", "content c2 0x0", "memo m 0x0", "all a 0x20",
        "textmemo t 0x0", "start 0", "results"}},
      {"a named computer (this one) is told the asking computer",
       {{Content, u"delta epsilon", false}},
       false, u"localhost", false, kByCatalog,
       {"scope Store 'HOST'", "flags 0x5", "content delta epsilon 0x0", "start 0", "results"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script_ = ServerScript{};
    CKSError error;
    CKSContentIndexQuery query;
    for (const TermIn& term : c.terms) ASSERT_EQ(S_OK, Add(query, term));
    ASSERT_EQ(S_OK, query.Connect(error, c.selector, c.server, u"", u"", u""));
    EXPECT_STREQ(c.madeAs, script_.madeAs);
    EXPECT_EQ(c.server == nullptr || !*c.server, query.IsLocal());
    ASSERT_EQ(S_OK, query.Execute(error, c.secondMode, u"Store", u"HOST"));
    EXPECT_EQ(c.calls, script_.calls);
  }
}

// A second execution sends the terms again and names only its own mode: the first mode's bit is not kept.
TEST_F(ContentIndexQueryTest, ExecutingAgainSendsTermsAgainWithOnlyItsOwnMode) {
  CKSError error;
  CKSContentIndexQuery query;
  ASSERT_EQ(S_OK, query.AddMemoFieldsTerm(u"alpha", false));
  ASSERT_EQ(S_OK, query.Connect(error, true, u"", nullptr, nullptr, nullptr));
  ASSERT_EQ(S_OK, query.Execute(error, false, u"Store", u"HOST"));
  ASSERT_EQ(S_OK, query.Execute(error, true, u"Store", u"HOST"));
  const std::vector<std::string> once = {"scope Store ''", "flags 0x5", "memo alpha 0x0", "start 0", "results"};
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), {"scope Store ''", "flags 0x6", "memo alpha 0x0", "start 0", "results"});
  EXPECT_EQ(twice, script_.calls);
  EXPECT_EQ(0x6u, query.QueryFlags());
}

// Results come in batches of up to 1,024 into one buffer: S_OK while more may follow, S_FALSE with the last
// batch, also an empty one.
TEST_F(ContentIndexQueryTest, ReadsResultsInBatchesIntoOneBuffer) {
  struct Case {
    std::vector<ULONG> batches;
  } cases[] = {{{1024, 1024, 7}}, {{1024, 0}}, {{0}}, {{}}};
  for (const Case& c : cases) {
    script_ = ServerScript{};
    script_.batches = c.batches;
    CKSError error;
    CKSContentIndexQuery query;
    ASSERT_EQ(S_OK, query.AddDocumentContentTerm(u"word", false));
    ASSERT_EQ(S_OK, query.Connect(error, true, u"", u"", u"", u""));
    ASSERT_EQ(S_OK, query.Execute(error, false, u"Store", u"HOST"));
    std::vector<GUID> all;
    const GUID* buffer = nullptr;
    HRESULT hr = S_OK;
    int calls = 0;
    do {
      const GUID* ids = nullptr;
      ULONG count = 99;
      hr = query.FetchResults(error, &ids, &count);
      ASSERT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
      if (buffer) { EXPECT_EQ(buffer, ids); }
      buffer = ids;
      all.insert(all.end(), ids, ids + count);
      ++calls;
    } while (hr == S_OK);
    ULONG expected = 0;
    for (ULONG n : c.batches) expected += n;
    ASSERT_EQ(expected, all.size());
    for (ULONG i = 0; i < expected; ++i) EXPECT_EQ(IndexId(i), all[i]);
    EXPECT_EQ(std::max<size_t>(1, c.batches.size()), static_cast<size_t>(calls));
    EXPECT_EQ("next 1024", script_.calls.back());
  }
}

// The server's failures reach the caller as the indexer's error; a failed creation keeps its own code; calls out
// of order and null out pointers are refused without reaching the server.
TEST_F(ContentIndexQueryTest, FailuresOfTheServerAndOfTheCaller) {
  CKSError error;
  {
    script_ = ServerScript{};
    script_.termAnswer = E_ACCESSDENIED;
    CKSContentIndexQuery query;
    ASSERT_EQ(S_OK, query.AddMemoFieldsTerm(u"alpha", false));
    ASSERT_EQ(S_OK, query.AddMemoFieldsTerm(u"beta", false));
    ASSERT_EQ(S_OK, query.Connect(error, true, u"", u"", u"", u""));
    EXPECT_EQ(KSEDM_E_CONTENT_INDEXING_SERVICE, query.Execute(error, false, u"Store", u"HOST"));
    // The first term's failure ends the execution: nothing more is sent, the query is not started.
    EXPECT_EQ((std::vector<std::string>{"scope Store ''", "flags 0x5", "memo alpha 0x0"}), script_.calls);
    const GUID* ids = nullptr;
    ULONG count = 0;
    EXPECT_EQ(E_UNEXPECTED, query.FetchResults(error, &ids, &count));
  }
  {
    script_ = ServerScript{};
    script_.nextAnswer = E_FAIL;
    CKSContentIndexQuery query;
    ASSERT_EQ(S_OK, query.AddMemoFieldsTerm(u"alpha", false));
    ASSERT_EQ(S_OK, query.Connect(error, true, u"", u"", u"", u""));
    ASSERT_EQ(S_OK, query.Execute(error, false, u"Store", u"HOST"));
    const GUID* ids = nullptr;
    ULONG count = 5;
    EXPECT_EQ(E_POINTER, query.FetchResults(error, nullptr, &count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(E_POINTER, query.FetchResults(error, &ids, nullptr));
    EXPECT_EQ(KSEDM_E_CONTENT_INDEXING_SERVICE, query.FetchResults(error, &ids, &count));
    EXPECT_NE(nullptr, ids);
    EXPECT_EQ(0u, count);
  }
  {
    CKSContentIndexQuery query;
    EXPECT_EQ(E_UNEXPECTED, query.Execute(error, false, u"Store", u"HOST"));
    servers_->RevokeByCatalog();
    EXPECT_EQ(REGDB_E_CLASSNOTREG, query.Connect(error, false, u"", u"", u"", u""));
    EXPECT_EQ(S_OK, query.Connect(error, true, u"", u"", u"", u""));
  }
}

// ---- The one-call search and the kept connection

// An index server that offers the one-call search: each object it makes has a serial number; the objects the
// script names dead answer as a lost connection does.
struct SearchScript {
  int made = 0;
  std::vector<int> dead;
  HRESULT answer = S_OK;   // of a live object's search
  ULONG found = 0;         // IDs each search finds
  std::vector<std::string> calls;
};
SearchScript* g_search = nullptr;

class SearchingServer final : public CvObjectRoot,
                              public IContentIndexQuery,
                              public IContentIndexTerms,
                              public IContentIndexSearch {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<SearchingServer, IContentIndexQuery>(),
                                             CvEntry<SearchingServer, IContentIndexTerms>(),
                                             CvEntry<SearchingServer, IContentIndexSearch>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv) {
    return CvCreator<SearchingServer>::CreateInstance(outer, iid, ppv);
  }
  SearchingServer() : serial_(++g_search->made) {}

  HRESULT SetScope(BSTR, BSTR) override { return E_NOTIMPL; }
  HRESULT Start(LONG) override { return E_NOTIMPL; }
  HRESULT GetResults(IContentIndexResults**) override { return E_NOTIMPL; }
  HRESULT SetFlags(ULONG) override { return E_NOTIMPL; }
  HRESULT AddDocumentContentTerm(BSTR, ULONG) override { return E_NOTIMPL; }
  HRESULT AddMemoFieldsTerm(BSTR, ULONG) override { return E_NOTIMPL; }
  HRESULT AddTextAndMemoTerm(BSTR, ULONG) override { return E_NOTIMPL; }
  HRESULT AddTextAndAllContentTerm(BSTR, ULONG) override { return E_NOTIMPL; }
  HRESULT Search(BSTR catalog, BSTR computer, ULONG flags, ULONG count, ULONG* kinds, BSTR* texts,
                 ULONG* termFlags, ULONG batch, GUID* ids, ULONG* got, IContentIndexResults** rest) override {
    std::string call = "object " + std::to_string(serial_) + " " + WideToUtf8(catalog) + " '" +
                       WideToUtf8(computer) + "' " + Hex(flags) + " batch " + std::to_string(batch);
    for (ULONG i = 0; i < count; ++i) {
      call += " " + std::to_string(kinds[i]) + ":" + WideToUtf8(texts[i]) + ":" + Hex(termFlags[i]);
    }
    g_search->calls.push_back(call);
    *got = 0;
    *rest = nullptr;
    if (std::count(g_search->dead.begin(), g_search->dead.end(), serial_)) return RPC_E_DISCONNECTED;
    if (FAILED(g_search->answer)) return g_search->answer;
    const ULONG first = std::min(batch, g_search->found);
    for (ULONG i = 0; i < first; ++i) ids[i] = IndexId(i);
    *got = first;
    if (first == g_search->found) return S_FALSE;
    g_script->batches.clear();  // the rest in full batches of the recording enumerator
    for (ULONG left = g_search->found - first; left; left -= std::min(left, batch)) {
      g_script->batches.push_back(std::min(left, batch));
    }
    HRESULT hr = CvCreator<RecordingResults>::CreateInstance(nullptr, IID_IContentIndexResults,
                                                             reinterpret_cast<void**>(rest));
    return FAILED(hr) ? hr : S_OK;
  }

 private:
  int serial_;
};

class ContentIndexOneCallTest : public ::testing::Test {
 protected:
  // Publishing a class for other processes writes its record under the state root.
  CvTempStateRoot root_;
  void SetUp() override {
    EdmTestLoadMessages();
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    KsContentIndexConnections::Clear();
    g_search = &search_;
    g_script = &script_;
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&SearchingServer::Create, IID_IUnknown, reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ContentIndexQuery, factory.Get(), CLSCTX_LOCAL_SERVER,
                                          REGCLS_MULTIPLEUSE, &cookie_));
  }
  void TearDown() override {
    KsContentIndexConnections::Clear();
    if (cookie_) CoRevokeClassObject(cookie_);
    g_search = nullptr;
    g_script = nullptr;
    CoUninitialize();
  }
  // One search of two terms; the IDs found, or the failure.
  HRESULT Search(std::vector<GUID>* ids, const char16_t* user = u"") {
    CKSError error;
    CKSContentIndexQuery query;
    EXPECT_EQ(S_OK, query.AddTextAndAllContentTerm(u"beta", true));
    EXPECT_EQ(S_OK, query.AddDocumentContentTerm(u"alpha", false));
    ids->clear();
    return query.Search(error, true, u"", user, u"", u"", u"Store", u"HOST", ids);
  }

  SearchScript search_;
  ServerScript script_;
  DWORD cookie_ = 0;
};

// The query goes in one call with every term (list by list, as the step-by-step calls send them) and the first
// batch comes back with it; only what does not fit in that batch is read through the enumerator.
TEST_F(ContentIndexOneCallTest, SendsTheQueryInOneCallAndReadsOnlyTheRest) {
  constexpr ULONG kBatch = CKSContentIndexQuery::kOneCallBatch;
  for (ULONG found : {0u, 7u, kBatch, kBatch + 1, 2 * kBatch + 5}) {
    SCOPED_TRACE(found);
    search_.found = found;
    search_.calls.clear();
    script_.calls.clear();
    std::vector<GUID> ids;
    ASSERT_EQ(S_OK, Search(&ids));
    EXPECT_EQ((std::vector<std::string>{"object 1 Store '' 0x9 batch " + std::to_string(kBatch) +
                                        " 0:alpha:0x0 3:beta:0x20"}),
              search_.calls);
    ASSERT_EQ(found, ids.size());
    for (ULONG i = 0; i < std::min(found, kBatch); ++i) EXPECT_EQ(IndexId(i), ids[i]);
    for (ULONG i = kBatch; i < found; ++i) EXPECT_EQ(IndexId(i - kBatch), ids[i]);  // the enumerator counts from 0
    EXPECT_EQ(std::vector<std::string>(found > 2 * kBatch ? 2 : found > kBatch ? 1 : 0,
                                       "next " + std::to_string(kBatch)),
              script_.calls);
  }
  EXPECT_EQ(1, search_.made);
}

// The connection is kept across searches; a kept one found dead is dropped and made again once, and the search
// succeeds on the new one; a new one dead at once, or a failing query, is the index server's failure and is not
// tried again; a query that failed keeps its connection; a connection under an account is never kept; a failed
// creation keeps its own code.
TEST_F(ContentIndexOneCallTest, KeepsTheConnectionAndMakesADeadOneAgainOnce) {
  search_.found = 3;
  std::vector<GUID> ids;
  ASSERT_EQ(S_OK, Search(&ids));
  ASSERT_EQ(S_OK, Search(&ids));
  EXPECT_EQ(1, search_.made);
  EXPECT_EQ(1u, KsContentIndexConnections::Count());

  search_.dead = {1};
  search_.calls.clear();
  ASSERT_EQ(S_OK, Search(&ids));
  EXPECT_EQ(3u, ids.size());
  EXPECT_EQ(2, search_.made);
  ASSERT_EQ(2u, search_.calls.size());
  EXPECT_EQ(0u, search_.calls[0].find("object 1 "));
  EXPECT_EQ(0u, search_.calls[1].find("object 2 "));
  ASSERT_EQ(S_OK, Search(&ids));
  EXPECT_EQ(2, search_.made);

  search_.dead = {2, 3};
  EXPECT_EQ(KSEDM_E_CONTENT_INDEXING_SERVICE, Search(&ids));
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(3, search_.made);
  EXPECT_EQ(0u, KsContentIndexConnections::Count());

  search_.dead.clear();
  search_.answer = E_ACCESSDENIED;
  EXPECT_EQ(KSEDM_E_CONTENT_INDEXING_SERVICE, Search(&ids));
  EXPECT_EQ(KSEDM_E_CONTENT_INDEXING_SERVICE, Search(&ids));
  EXPECT_EQ(4, search_.made);
  EXPECT_EQ(1u, KsContentIndexConnections::Count());

  search_.answer = S_OK;
  KsContentIndexConnections::Clear();
  ASSERT_EQ(S_OK, Search(&ids, u"searcher"));
  ASSERT_EQ(S_OK, Search(&ids, u"searcher"));
  EXPECT_EQ(6, search_.made);
  EXPECT_EQ(0u, KsContentIndexConnections::Count());

  // No server to connect to: the creation's own failure, nothing kept.
  CoRevokeClassObject(cookie_);
  cookie_ = 0;
  EXPECT_EQ(REGDB_E_CLASSNOTREG, Search(&ids));
  EXPECT_EQ(0u, KsContentIndexConnections::Count());
}

class ContentIndexSearchTest : public WorkflowModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkflowModelTest::SetUp());
    repository_.Attach(new CKSDocumentRepository(nullptr));
    ASSERT_EQ(S_OK, repository_->InitializeSection(section_.Get())) << Text();
    KsContentIndexConnections::Clear();  // no connection kept by an earlier test answers for these servers
    servers_ = std::make_unique<RecordingServers>(&script_);
  }
  void TearDown() override {
    servers_.reset();
    repository_.Reset();
    WorkflowModelTest::TearDown();
  }
  // The data store's choice of index server: the first kind knows the data store by its name.
  void UseIndexByStoreName(bool byStoreName) {
    ComPtr<IUnknown> made;
    ASSERT_EQ(S_OK, server_->GetDataStoreParameters(BStr(u"Main").Get(), &made)) << Text();
    ComPtr<IKSGenericParameters4> parameters = As<IKSGenericParameters4>(made.Get(), IID_IKSGenericParameters4);
    ASSERT_EQ(S_OK, parameters->put_UseWindowsSearch(byStoreName ? VARIANT_TRUE : VARIANT_FALSE)) << Text();
  }
  std::vector<GUID> Find(const std::vector<edm::KsContentTerm>& terms, bool any, HRESULT expected = S_OK) {
    edm::KsIndexContentSearch search(*repository_);
    std::vector<GUID> ids;
    EXPECT_EQ(expected, search.Find(repository_->Error(), terms, any, &ids));
    std::sort(ids.begin(), ids.end(), [](const GUID& a, const GUID& b) { return a.Data1 < b.Data1; });
    return ids;
  }

  ComPtr<CKSDocumentRepository> repository_;
  ServerScript script_;
  std::unique_ptr<RecordingServers> servers_;
};

TEST_F(ContentIndexSearchTest, SettingsChooseTheServerAndModesTheQueries) {
  using edm::KsContentTermList;
  const std::vector<edm::KsContentTerm> terms = {{KsContentTermList::TextAndMemoFields, u"bolt", true},
                                                 {KsContentTermList::DocumentContent, u"steel", false}};
  ASSERT_NO_FATAL_FAILURE(UseIndexByStoreName(true));
  script_.batches = {2};
  EXPECT_EQ((std::vector<GUID>{IndexId(0), IndexId(1)}), Find(terms, false));
  EXPECT_STREQ(kByIndex, script_.madeAs);
  EXPECT_EQ((std::vector<std::string>{"scope Main ''", "flags 0x11", "content steel 0x0", "textmemo bolt 0x20",
                                      "start 0", "results", "next 1024"}),
            script_.calls);

  // Any of the terms: one query each, the IDs both find given once.
  script_ = ServerScript{};
  script_.batches = {2};
  EXPECT_EQ((std::vector<GUID>{IndexId(0), IndexId(1)}), Find(terms, true));
  EXPECT_EQ((std::vector<std::string>{"scope Main ''", "flags 0x11", "textmemo bolt 0x20", "start 0", "results",
                                      "next 1024", "scope Main ''", "flags 0x5", "content steel 0x0", "start 0",
                                      "results", "next 1024"}),
            script_.calls);

  // The other kind of server is asked for the data store's catalog.
  ASSERT_NO_FATAL_FAILURE(UseIndexByStoreName(false));
  script_ = ServerScript{};
  EXPECT_TRUE(Find({terms[1]}, false).empty());
  EXPECT_STREQ(kByCatalog, script_.madeAs);
  EXPECT_EQ("scope KS Main ''", script_.calls.front());

  // No terms: the server is not asked; a server that cannot be reached fails the search.
  script_ = ServerScript{};
  EXPECT_TRUE(Find({}, false).empty());
  EXPECT_TRUE(script_.calls.empty());
  servers_->RevokeByCatalog();
  Find({terms[1]}, false, REGDB_E_CLASSNOTREG);
}

}  // namespace
