// Replies that do not hold what the call says, handed to the generated proxies by a peer stand-in: refused
// with RPC_X_BAD_STUB_DATA, the caller's arrays left cleared and no count that points past their end.
#include "RecordColumns.h"

#include <RpcSample/RpcSample.h>

#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/Streams.h>
#include <Com/OleAuto.h>
#include <Com/WireAbi.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Answers every call with a copy of its canned values.
class CannedPeer : public CvWireSite {
 public:
  std::vector<VARIANT> reply;
  HRESULT WxQueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG WxAddRef() override { return 1; }
  ULONG WxRelease() override { return 1; }
  HRESULT WxCall(REFIID, unsigned, const VARIANT*, unsigned, CvWxValues* results) override {
    for (const VARIANT& v : reply) {
      if (v.vt == VT_CLSID) {
        results->PutGuid(*static_cast<const GUID*>(v.byref));
        continue;
      }
      VARIANT copy;
      VariantInit(&copy);
      if (FAILED(VariantCopy(&copy, &v))) return E_OUTOFMEMORY;
      results->Put(&copy);
    }
    return S_OK;
  }
};

class WireRepliesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CvWxFind(IID_IRpcSampleCalls, &entry_));
    proxy_ = static_cast<IRpcSampleCalls*>(entry_.make(&peer_));
    ASSERT_NE(nullptr, proxy_);
  }
  void TearDown() override {
    entry_.destroy(proxy_);
    ClearValues(peer_.reply);
  }
  void Reply(std::vector<VARIANT> values, ULONG got) {
    ClearValues(peer_.reply);
    peer_.reply = std::move(values);
    VARIANT count;
    count.vt = VT_UI4;
    count.ulVal = got;
    peer_.reply.push_back(count);
  }

  CannedPeer peer_;
  CvWxEntry entry_{};
  IRpcSampleCalls* proxy_ = nullptr;
};

std::vector<VARIANT> Longs(ULONG n) {
  VARIANT v;
  v.vt = VT_ARRAY | VT_I4;
  v.parray = SafeArrayCreateVector(VT_I4, 0, n);
  return {v};
}

// A method whose result is a value has no other way to show a damaged reply than the type's zero.
TEST_F(WireRepliesTest, ValueResultsThatDoNotFitGiveZero) {
  VARIANT seven;
  seven.vt = VT_I4;
  seven.lVal = 7;
  VARIANT real;
  real.vt = VT_R8;
  real.dblVal = 7;
  struct Case {
    const char* what;
    std::vector<VARIANT> reply;
    LONG expected;
  };
  const Case cases[] = {
      {"no value", {}, 0},
      {"a value of another type", {real}, 0},
      {"a value too many", {seven, seven}, 0},
      {"the value", {seven}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    peer_.reply = c.reply;
    EXPECT_EQ(c.expected, proxy_->Recall(0));
  }
  peer_.reply.clear();
}

TEST_F(WireRepliesTest, RecordsThatDoNotFitTheCallAreRefused) {
  struct Case {
    const char* what;
    ULONG records;   // in the columns
    ULONG got;       // the count the reply gives
    size_t column;   // replaced, or 10 for none
    VARTYPE type;
    ULONG elements;
  };
  const Case cases[] = {
      {"a count above the room the caller gave", 2, 7, 10, 0, 0},
      {"a count below the records sent", 2, 1, 10, 0, 0},
      {"more records than the caller had room for", 3, 3, 10, 0, 0},
      {"columns of different lengths", 2, 2, 2, VT_BSTR, 1},
      {"an identifier column cut short", 2, 2, 1, VT_UI1, 17},
      {"a column of another type", 2, 2, 5, VT_BSTR, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<VARIANT> columns = RecordColumns(c.records);
    if (c.column < columns.size()) ReplaceColumn(columns, c.column, c.type, c.elements);
    Reply(std::move(columns), c.got);
    RpcSampleRecord records[2];
    std::memset(static_cast<void*>(records), 0xcc, sizeof records);
    ULONG got = 99;
    EXPECT_EQ(kCvWxBadData, proxy_->Records(2, records, &got));
    EXPECT_EQ(0u, got);
    for (const RpcSampleRecord& r : records) {
      EXPECT_EQ(0, r.number);
      EXPECT_EQ(nullptr, r.note);
    }
  }
  // The same reply, well formed, fills the records.
  Reply(RecordColumns(2), 2);
  RpcSampleRecord records[2];
  ULONG got = 0;
  ASSERT_EQ(S_OK, proxy_->Records(2, records, &got));
  EXPECT_EQ(2u, got);
  EXPECT_EQ(1, records[1].number);
}

// A record whose interface does not answer the field's interface: nothing of the reply is kept (the texts
// already made are freed, the other records' interfaces let go).
TEST_F(WireRepliesTest, RecordsAreTakenWholeOrNotAtAll) {
  ComPtr<IStream> stranger;
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stranger));
  std::vector<VARIANT> columns = RecordColumns(2);
  static_cast<BSTR*>(columns[2].parray->pvData)[0] = SysAllocString(u"name");
  static_cast<IUnknown**>(columns[5].parray->pvData)[1] = stranger.Get();
  stranger->AddRef();  // the column's reference
  Reply(std::move(columns), 2);
  RpcSampleRecord records[2];
  ULONG got = 99;
  EXPECT_EQ(E_NOINTERFACE, proxy_->Records(2, records, &got));
  EXPECT_EQ(0u, got);
  EXPECT_EQ(nullptr, records[0].name);
  EXPECT_EQ(nullptr, records[1].owner);
  ClearValues(peer_.reply);
  EXPECT_EQ(1u, stranger->AddRef() - 1);  // only the test's own reference is left
  stranger->Release();
}

// A GUID is never a VARIANT the caller sees: the value it points at lives only as long as the reply.
TEST_F(WireRepliesTest, IdentifiersWhereVariantsBelongAreRefused) {
  GUID id = IID_IRpcSampleCalls;
  VARIANT value;
  value.vt = VT_CLSID;
  value.byref = &id;
  peer_.reply = {value};
  VARIANT in, out;
  in.vt = VT_EMPTY;
  out.vt = VT_I4;
  EXPECT_EQ(kCvWxBadData, proxy_->Reflect(in, &out));
  EXPECT_EQ(VT_EMPTY, out.vt);
  peer_.reply.clear();
}

TEST_F(WireRepliesTest, ArraysWhoseCountDisagreesAreRefused) {
  struct Case {
    const char* what;
    ULONG elements;
    ULONG got;
  };
  for (const Case& c : {Case{"a count above the room", 2, 5}, Case{"a count below the elements sent", 2, 1},
                        Case{"more elements than room", 4, 4}}) {
    SCOPED_TRACE(c.what);
    Reply(Longs(c.elements), c.got);
    LONG values[3] = {-1, -1, -1};
    ULONG got = 99;
    EXPECT_EQ(kCvWxBadData, proxy_->Overstate(3, values, &got));
    EXPECT_EQ(0u, got);
  }
}

}  // namespace
