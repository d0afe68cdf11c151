// A data store's commit under file faults: each run makes one more of the database's writes, truncations, syncs
// or deletions fail during a commit that creates items, writes attributes and adds links. The commit must succeed
// whole or fail with an error; the server that ran it must read what it was told; the store, closed and opened
// again, must hold the state before or the state after, and the state after whenever the commit succeeded.
#include "ServerFixture.h"
#include "StoreTestValues.h"

#include <TestSupport/FaultLoop.h>
#include <sqlite3.h>

#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMaxRuns = 3000;

// The store as lines: "item N", "N.name=value" for the attributes below, "link P->C".
using Model = std::set<std::string>;

const char16_t* const kNames[] = {u"_V", u"_TEXT"};
constexpr uint32_t kItems = 4;

StoreValue Int(int64_t i) { return StoreTestInt(i); }

StoreValue Text(std::u16string s) {
  StoreValue v;
  v.vt = VT_BSTR;
  v.s = std::move(s);
  return v;
}

std::string Show(const StoreValue& v) { return v.vt == VT_BSTR ? WideToUtf8(v.s) : std::to_string(v.i); }

const std::u16string kLongText(3000, u't');  // spills over a page of its own

const Model kBefore = {"item 1", "item 2", "1._V=1", "link 1->2"};
const Model kAfter = {"item 1", "item 2", "item 3", "item 4", "1._V=2", "3._V=3", "3._TEXT=" + WideToUtf8(kLongText),
                      "link 1->2", "link 1->3", "link 3->4"};

StoreLinkKey Link(uint32_t parent, uint32_t child) { return {TestId(parent), TestId(child), GUID_NULL, TestId(60)}; }

class EngineFaultInjection : public ServerFixture {
 protected:
  // A new database holding kBefore, bound to a new server.
  void MakeBefore() {
    if (server) server->Close();
    fs::remove_all(dataDir);
    server = NewServer();
    CreateAndOpen();
    ComPtr<IUnknown> t = Begin();
    ASSERT_TRUE(t);
    StoreTransaction& s = Inner(t.Get());
    ASSERT_EQ(s.CreateItem(TestId(1), GUID_NULL), S_OK);
    ASSERT_EQ(s.CreateItem(TestId(2), GUID_NULL), S_OK);
    ASSERT_EQ(s.WriteAttribute(TestId(1), u"_V", 0, {}, Int(1)), S_OK);
    ASSERT_EQ(s.AddLink(Link(1, 2), 0xFFFF, 7, {}), S_OK);
    ASSERT_EQ(Commit(t.Get()), S_OK) << WideToUtf8(TestErrorText());
  }

  // The change under test, built before the fault is armed; only its commit runs armed.
  HRESULT CommitTheChange(const FaultPlan& plan, FaultRun* seen) {
    ComPtr<IUnknown> t = Begin();
    if (!t) return E_FAIL;
    StoreTransaction& s = Inner(t.Get());
    HRESULT hr = s.CreateItem(TestId(3), GUID_NULL);
    if (SUCCEEDED(hr)) hr = s.CreateItem(TestId(4), GUID_NULL);
    if (SUCCEEDED(hr)) hr = s.WriteAttribute(TestId(1), u"_V", 0, {}, Int(2));
    if (SUCCEEDED(hr)) hr = s.WriteAttribute(TestId(3), u"_V", 0, {}, Int(3));
    if (SUCCEEDED(hr)) hr = s.WriteAttribute(TestId(3), u"_TEXT", 0, {}, Text(kLongText));
    if (SUCCEEDED(hr)) hr = s.AddLink(Link(1, 3), 0xFFFF, 7, {});
    if (SUCCEEDED(hr)) hr = s.AddLink(Link(3, 4), 0xFFFF, 7, {});
    if (FAILED(hr)) return hr;
    *seen = FaultVfs::Run(plan, [&] { hr = Commit(t.Get()); });
    return hr;
  }

  Model Read() {
    Model model;
    ComPtr<IUnknown> t = Begin();
    if (!t) return {"no transaction"};
    StoreTransaction& s = Inner(t.Get());
    std::vector<GUID> ids;
    if (s.ListItems(nullptr, &ids) != S_OK) return {"items unreadable"};
    for (const GUID& id : ids) model.insert("item " + std::to_string(id.Data1));
    for (uint32_t n = 1; n <= kItems; ++n) {
      for (const char16_t* name : kNames) {
        StoreValue v;
        HRESULT hr = s.ReadAttribute(TestId(n), name, {}, &v);
        if (hr == S_OK) model.insert(std::to_string(n) + "." + WideToUtf8(name) + "=" + Show(v));
        else if (hr != S_FALSE && hr != KSCI_E_NOOBJECT) model.insert("attribute unreadable");
      }
    }
    std::vector<StoreLink> links;
    if (s.FindLinks(StoreLinkFilter{}, {}, &links) != S_OK) return {"links unreadable"};
    for (const StoreLink& l : links) {
      model.insert("link " + std::to_string(l.key.parent.Data1) + "->" + std::to_string(l.key.child.Data1));
    }
    return model;
  }

  // Closes the store and opens it with a new server, which recovers it from its files.
  void Reopen() {
    ASSERT_EQ(server->Close(), S_OK);
    server = NewServer();
    ASSERT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), S_OK) << WideToUtf8(TestErrorText());
  }
};

std::string Name(const Model& m) { return m == kBefore ? "before" : m == kAfter ? "after" : "neither"; }

TEST_F(EngineFaultInjection, CommitLandsWholeOrNotAtAllUnderEachFault) {
  struct Case {
    const char* what;
    int code;
    bool persistent;
  } cases[] = {
      {"one I/O error", 0, false},
      {"a disk that stays full", SQLITE_FULL, true},
  };
  FaultVfs::Install();  // the fixture's server has opened nothing yet
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HRESULT committed = E_FAIL;
    uint64_t failures = 0;
    auto run = [&](uint64_t n) {
      FaultRun seen;
      MakeBefore();
      committed = CommitTheChange(FaultPlan{n, c.code, c.persistent, dataDir + "/"}, &seen);
      return seen;
    };
    auto check = [&](const FaultRun&) {
      if (FAILED(committed)) ++failures;
      Model here = Read();
      EXPECT_EQ(SUCCEEDED(committed) ? "after" : "before", Name(here))
          << "the commit answered 0x" << std::hex << committed;
      Reopen();
      Model reopened = Read();
      EXPECT_NE("neither", Name(reopened));
      if (SUCCEEDED(committed)) {
        EXPECT_EQ(kAfter, reopened) << "success reported, change not kept";
      }
      ASSERT_EQ(server->Close(), S_OK);
      EXPECT_EQ(server->Check(TestBstr(key), 0, -1, nullptr), S_OK);
    };
    RunFaultLoop(kMaxRuns, run, check);
    EXPECT_GT(failures, 0u) << "no run failed: the faults never reached the commit";
  }
}

}  // namespace
