// Early-bound calls across processes: the sample server's plain interface (tests/sample/idl) reached through
// the generated wire proxies and stubs, with [in], [in, out], [out] and [retval] arguments of each kind the
// generator carries, interface pointers both ways (the server calls a client object back through one), and
// call data that does not fit the method refused before the object sees it. Late-bound calls' VARIANTs of
// every carried type (arrays, decimals, by-reference arguments) are checked here too.
#include "Endpoints.h"
#include "RecordColumns.h"
#include "RemoteObject.h"
#include "SampleIds.h"

#include <Rpc/Rpc.h>
#include <RpcSample/RpcSample.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <ComRuntime/CallSecurity.h>
#include <ComRuntime/Marshal.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/ObjectRoot.h>
#include <Com/OleAuto.h>
#include <Com/Streams.h>
#include <Registry/Registry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <thread>
#include <vector>

namespace {

class ClientSink : public CvObjectRoot, public IRpcSampleSink {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<ClientSink, IRpcSampleSink>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT Notify(BSTR text, BSTR* answer) override {
    thread = std::this_thread::get_id();
    calls.fetch_add(1);
    *answer = SysAllocString((u"early:" + std::u16string(text ? text : u"")).c_str());
    return S_OK;
  }
  std::atomic<int> calls{0};
  std::thread::id thread;
};

ComPtr<IUnknown> Identity(IUnknown* object) {
  ComPtr<IUnknown> identity;
  if (object) object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  return identity;
}

std::u16string Str(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : u"(null)"; }

class GeneratedCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CvRpcLoaded());
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    const std::u16string key = u"CLSID\\" + CvGuidToString(CLSID_RpcSample) + u"\\LocalServer32";
    const std::u16string command = Utf8ToWide(CV_RPC_SAMPLE_SERVER);
    HKEY hkey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CLASSES_ROOT, key.c_str(), &hkey));
    RegSetValueExW(hkey, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(char16_t)));
    RegCloseKey(hkey);
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_RpcSample, nullptr, CLSCTX_LOCAL_SERVER, IID_IRpcSampleCalls,
                                     reinterpret_cast<void**>(&calls_)));
  }
  void TearDown() override {
    calls_ = nullptr;
    CoUninitialize();
    ClassRecord record;
    if (ReadClassRecord(CLSID_RpcSample, &record)) {
      for (int i = 0; i < 2000 && ProcessAlive(record.pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_FALSE(ProcessAlive(record.pid));
      kill(record.pid, SIGKILL);
    }
  }

  CvTempStateRoot root_;
  ComPtr<IRpcSampleCalls> calls_;
};

TEST_F(GeneratedCallsTest, InOutAndRetvalArgumentsCross) {
  ASSERT_TRUE(calls_);
  LONG doubled = 0;
  BStr joined;
  BStr text(u"n\u00e9");
  ASSERT_EQ(S_OK, calls_->Combine(21, text.Get(), &doubled, &joined));
  EXPECT_EQ(42, doubled);
  EXPECT_EQ(u"n\u00e9:21", Str(joined.Get()));

  struct Case {
    LONG value;
    const char16_t* text;  // null: a null BSTR
    const char16_t* expected;
  };
  for (const Case& c : {Case{1, u"a", u"a!"}, Case{-1, nullptr, u"!"}, Case{0x7ffffffe, u"", u"!"}}) {
    SCOPED_TRACE(c.value);
    LONG value = c.value;
    BSTR bumped = c.text ? SysAllocString(c.text) : nullptr;
    ASSERT_EQ(S_OK, calls_->Bump(&value, &bumped));
    EXPECT_EQ(c.value + 1, value);
    EXPECT_EQ(c.expected, Str(bumped));
    SysFreeString(bumped);
  }

  LONGLONG big = 0;
  DOUBLE sum = 0;
  CY money{}, moneyIn{};
  moneyIn.int64 = -123456789012345LL;
  DATE when = 0;
  ASSERT_EQ(S_OK, calls_->Scalars(-2, 4000000000u, 0x123456789abcLL, 0.5, 0.25f, VARIANT_TRUE, 45000.75, moneyIn,
                                  200, &big, &sum, &money, &when));
  EXPECT_EQ(0x123456789abcLL, big);
  EXPECT_DOUBLE_EQ(-2 + 4000000000.0 + 0.5 + 0.25 + 1 + 200, sum);
  EXPECT_EQ(moneyIn.int64, money.int64);
  EXPECT_EQ(45000.75, when);

  GUID iid{};
  ASSERT_EQ(S_OK, calls_->OwnIid(&iid));
  EXPECT_EQ(IID_IRpcSampleCalls, iid);

  VARIANT in, out;
  in.vt = VT_I8;
  in.llVal = -5;
  ASSERT_EQ(S_OK, calls_->Reflect(in, &out));
  EXPECT_EQ(VT_I8, out.vt);
  EXPECT_EQ(-5, out.llVal);
  BStr word(u"word");
  in.vt = VT_BSTR;
  in.bstrVal = word.Get();
  ASSERT_EQ(S_OK, calls_->Reflect(in, &out));
  ASSERT_EQ(VT_BSTR, out.vt);
  EXPECT_EQ(u"word", Str(out.bstrVal));
  VariantClear(&out);
}

TEST_F(GeneratedCallsTest, SizedArraysCrossBothWays) {
  ASSERT_TRUE(calls_);
  LONG values[] = {1, 20, 300};
  BStr a(u"a"), c(u"c");
  BSTR names[] = {a.Get(), nullptr, c.Get()};
  LONG total = 0;
  BStr joined;
  ASSERT_EQ(S_OK, calls_->Sum(3, values, names, &total, &joined));
  EXPECT_EQ(321, total);
  EXPECT_EQ(u"a++c", Str(joined.Get()));
  BStr empty;
  ASSERT_EQ(S_OK, calls_->Sum(0, nullptr, nullptr, &total, &empty));
  EXPECT_EQ(0, total);

  struct Case {
    ULONG room;
    HRESULT expected;
    ULONG got;
  };
  for (const Case& k : {Case{5, S_FALSE, 3}, Case{2, S_OK, 2}, Case{0, S_OK, 0}}) {
    SCOPED_TRACE(k.room);
    BSTR texts[5] = {};
    ULONG got = 99;
    ASSERT_EQ(k.expected, calls_->Texts(k.room, texts, &got));
    EXPECT_EQ(k.got, got);
    for (ULONG i = 0; i < 5; ++i) {
      if (i < k.got) {
        EXPECT_EQ(u"t" + std::u16string(1, static_cast<char16_t>(u'0' + i)), Str(texts[i]));
      }
      else EXPECT_EQ(nullptr, texts[i]);
      SysFreeString(texts[i]);
    }
  }

  // Zero-terminated texts, alone and in an array (a null one among them).
  OLECHAR one[] = u"", two[] = u"xy";
  LPOLESTR texts[] = {one, nullptr, two};
  ULONG length = 0, empties = 0;
  ASSERT_EQ(S_OK, calls_->Lengths(u"seven!!", 3, texts, &length, &empties));
  EXPECT_EQ(7u, length);
  EXPECT_EQ(2u, empties);

  IRpcSampleCalls* items[2] = {};
  ULONG got = 0;
  ASSERT_EQ(S_OK, calls_->Selves(2, items, &got));
  ASSERT_EQ(2u, got);
  for (IRpcSampleCalls* item : items) {
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(Identity(calls_.Get()).Get(), Identity(item).Get());
    item->Release();
  }
}

// Arrays, decimals and currency inside VARIANTs, sent and returned through Reflect.
TEST_F(GeneratedCallsTest, StructuresCrossFieldByField) {
  ASSERT_TRUE(calls_);
  constexpr GUID kTag = {0x1b2c3d4e, 0x5f60, 0x4718, {0x89, 0x9a, 0xab, 0xbc, 0xcd, 0xde, 0xef, 0xf0}};
  struct Case {
    const char16_t* pointLabel;
    const char16_t* offsetLabel;
    const char16_t* movedLabel;  // null: none comes back
  };
  const Case cases[] = {{u"a", u"b", u"a|b"}, {nullptr, u"b", u"|b"}, {u"", nullptr, u"|"}, {nullptr, nullptr, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.movedLabel ? c.movedLabel : u"(none)"));
    BStr note(u"note");
    RpcSamplePoint point{3, 1.5, kTag, const_cast<LPOLESTR>(c.pointLabel), nullptr};
    RpcSamplePoint offset{10, 2.0, GUID{}, const_cast<LPOLESTR>(c.offsetLabel), note.Get()};
    RpcSamplePoint moved{};
    ASSERT_EQ(S_OK, calls_->Move(point, &offset, &moved));
    EXPECT_EQ(7, moved.x);
    EXPECT_EQ(0.5, moved.y);
    EXPECT_TRUE(IsEqualGUID(kTag, moved.tag));
    if (c.movedLabel) {
      ASSERT_NE(nullptr, moved.label);
      EXPECT_TRUE(std::u16string(c.movedLabel) == std::u16string(moved.label));
    } else {
      EXPECT_EQ(nullptr, moved.label);
    }
    EXPECT_EQ(u"note", Str(moved.note));
    CoTaskMemFree(moved.label);
    SysFreeString(moved.note);
  }
  RpcSamplePoint point{};
  RpcSamplePoint moved{};
  EXPECT_EQ(E_POINTER, calls_->Move(point, nullptr, &moved));
}

void FreeRecord(RpcSampleRecord* r) {
  CoTaskMemFree(r->name);
  SysFreeString(r->note);
  VariantClear(&r->value);
  if (r->owner) r->owner->Release();
  *r = RpcSampleRecord{};
}

// A VARIANT holding a vector of texts.
VARIANT TextVector(std::initializer_list<const char16_t*> texts) {
  VARIANT v;
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
  LONG i = 0;
  for (const char16_t* text : texts) static_cast<BSTR*>(v.parray->pvData)[i++] = SysAllocString(text);
  return v;
}

// An enumerator's Next shape: records with texts, strings, VARIANTs (one holding an array), interfaces and
// fixed arrays come back, as many as the object had, and an [in] array of them reaches the object.
TEST_F(GeneratedCallsTest, ArraysOfStructuresCrossBothWays) {
  ASSERT_TRUE(calls_);
  const ComPtr<IUnknown> self = Identity(calls_.Get());
  struct Case {
    ULONG room;
    HRESULT expected;
    ULONG got;
  };
  for (const Case& k : {Case{5, S_FALSE, 3}, Case{2, S_OK, 2}, Case{0, S_OK, 0}}) {
    SCOPED_TRACE(k.room);
    RpcSampleRecord records[5];
    std::memset(static_cast<void*>(records), 0xcc, sizeof records);
    ULONG got = 99;
    ASSERT_EQ(k.expected, calls_->Records(k.room, records, &got));
    ASSERT_EQ(k.got, got);
    for (ULONG i = 0; i < k.room; ++i) {
      SCOPED_TRACE(i);
      RpcSampleRecord& r = records[i];
      if (i >= got) {
        EXPECT_EQ(nullptr, r.name);  // room the object did not fill comes back cleared
        EXPECT_EQ(nullptr, r.owner);
        continue;
      }
      const std::u16string n(1, static_cast<char16_t>(u'0' + i));
      EXPECT_EQ(static_cast<LONG>(10 * i), r.number);
      EXPECT_EQ(i, r.id.Data1);
      if (i == 1) {
        EXPECT_EQ(nullptr, r.name);
      }
      else EXPECT_EQ(u"r" + n, std::u16string(r.name));
      EXPECT_EQ(u"n" + n, Str(r.note));
      for (ULONG c = 0; c < 4; ++c) EXPECT_EQ(i + c, r.code[c]);
      EXPECT_EQ(i == 1 ? nullptr : self.Get(), Identity(r.owner).Get());
      if (i == 0) {
        ASSERT_EQ(VT_I4, r.value.vt);
        EXPECT_EQ(0, r.value.lVal);
      } else if (i == 1) {
        ASSERT_EQ(VT_BSTR, r.value.vt);
        EXPECT_EQ(u"one", Str(r.value.bstrVal));
      } else {
        ASSERT_EQ(VT_ARRAY | VT_I4, r.value.vt);
        ASSERT_EQ(3u, r.value.parray->rgsabound[0].cElements);
        EXPECT_EQ(3, static_cast<const LONG*>(r.value.parray->pvData)[2]);
      }
      FreeRecord(&r);
    }
  }

  // Records of scalars, GUIDs and dates only (an engine link's shape), a full batch.
  RpcSampleLink links[50];
  ULONG fetched = 0;
  ASSERT_EQ(S_FALSE, calls_->Links(50, links, &fetched));
  ASSERT_EQ(42u, fetched);
  EXPECT_EQ(42u, links[41].child.Data1);
  EXPECT_EQ(41.0, links[41].created);
  EXPECT_EQ(41u, links[41].word);

  // [in]: the server's own object comes back to it as itself; a VARIANT holding an array crosses inside.
  BStr note(u"nb");
  OLECHAR name[] = u"a";
  RpcSampleRecord sent[2] = {};
  sent[0].number = 5;
  sent[0].name = name;
  sent[0].value.vt = VT_I4;
  sent[0].value.lVal = 7;
  sent[0].owner = calls_.Get();
  sent[0].code[0] = 10;
  sent[1].number = 6;
  sent[1].note = note.Get();
  sent[1].value = TextVector({u"x", nullptr});
  BStr summary;
  ASSERT_EQ(S_OK, calls_->Weigh(2, sent, &summary));
  EXPECT_EQ(u"5/a/-/7/self/10;6/-/nb/2#/-/0", Str(summary.Get()));
  BStr none;
  ASSERT_EQ(S_OK, calls_->Weigh(0, nullptr, &none));
  EXPECT_EQ(u"", Str(none.Get()));
  VariantClear(&sent[1].value);
}

// A single structure holding an interface, a VARIANT (with an array) and a fixed array, both ways.
TEST_F(GeneratedCallsTest, StructuresHoldingInterfacesAndVariantsCross) {
  ASSERT_TRUE(calls_);
  RpcSampleRecord record{};
  record.number = 41;
  record.id = IID_IRpcSampleCalls;
  record.value = TextVector({u"p", u"q", u"r"});
  record.owner = calls_.Get();
  const BYTE code[4] = {1, 2, 254, 255};
  std::memcpy(record.code, code, sizeof code);
  RpcSampleRecord copy;
  std::memset(static_cast<void*>(&copy), 0xcc, sizeof copy);
  ASSERT_EQ(S_OK, calls_->Wrap(record, &copy));
  EXPECT_EQ(42, copy.number);
  EXPECT_EQ(IID_IRpcSampleCalls, copy.id);
  EXPECT_EQ(nullptr, copy.name);
  EXPECT_EQ(nullptr, copy.note);
  EXPECT_EQ(0, std::memcmp(code, copy.code, sizeof code));
  EXPECT_EQ(Identity(calls_.Get()).Get(), Identity(copy.owner).Get());
  ASSERT_EQ(VT_ARRAY | VT_BSTR, copy.value.vt);
  ASSERT_EQ(3u, copy.value.parray->rgsabound[0].cElements);
  EXPECT_EQ(u"r", Str(static_cast<BSTR*>(copy.value.parray->pvData)[2]));
  FreeRecord(&copy);
  VariantClear(&record.value);

  // No interface and an empty VARIANT.
  record = RpcSampleRecord{};
  ASSERT_EQ(S_OK, calls_->Wrap(record, &copy));
  EXPECT_EQ(1, copy.number);
  EXPECT_EQ(nullptr, copy.owner);
  EXPECT_EQ(VT_EMPTY, copy.value.vt);
}

// An object that reports more elements than the caller gave it room for: the caller gets an error and no
// count that would send it past the end of its array.
TEST_F(GeneratedCallsTest, AnObjectOverstatingItsCountIsRefused) {
  ASSERT_TRUE(calls_);
  LONG values[3] = {-1, -1, -1};
  ULONG got = 0;
  EXPECT_EQ(HRESULT_FROM_WIN32(RPC_X_BAD_STUB_DATA), calls_->Overstate(3, values, &got));
  EXPECT_EQ(0u, got);
  EXPECT_EQ(0, values[2]);
}

SAFEARRAY* Texts(std::initializer_list<const char16_t*> texts) {
  VARIANT v = TextVector(texts);
  return v.parray;
}

// SAFEARRAY parameters by value, by pointer and [out], and texts the callee makes in task memory, alone and
// in an enumerator's array.
TEST_F(GeneratedCallsTest, SafeArraysAndCalleeTextsCross) {
  ASSERT_TRUE(calls_);
  SAFEARRAY* words = Texts({u"ab", u"cde"});
  SAFEARRAY* mixed = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  static_cast<VARIANT*>(mixed->pvData)[0].vt = VT_I4;
  SAFEARRAY* lengths = nullptr;
  LONG total = 0;
  ASSERT_EQ(S_OK, calls_->Tally(words, &mixed, &lengths, &total));
  EXPECT_EQ(4, total);
  ASSERT_NE(nullptr, lengths);
  VARTYPE vt = VT_EMPTY;
  EXPECT_EQ(S_OK, SafeArrayGetVartype(lengths, &vt));
  EXPECT_EQ(VT_I4, vt);
  ASSERT_EQ(2u, lengths->rgsabound[0].cElements);
  EXPECT_EQ(3, static_cast<const LONG*>(lengths->pvData)[1]);
  SafeArrayDestroy(lengths);
  // Null arrays cross as null arrays.
  SAFEARRAY* none = nullptr;
  ASSERT_EQ(S_OK, calls_->Tally(nullptr, &none, &lengths, &total));
  EXPECT_EQ(0, total);
  ASSERT_NE(nullptr, lengths);
  EXPECT_EQ(0u, lengths->rgsabound[0].cElements);
  SafeArrayDestroy(lengths);
  // An array of another element type than declared does not leave the caller.
  SAFEARRAY* numbers = SafeArrayCreateVector(VT_I4, 0, 2);
  lengths = reinterpret_cast<SAFEARRAY*>(1);
  EXPECT_EQ(E_INVALIDARG, calls_->Tally(numbers, &mixed, &lengths, &total));
  EXPECT_EQ(nullptr, lengths);
  SafeArrayDestroy(numbers);
  SafeArrayDestroy(words);
  SafeArrayDestroy(mixed);

  LPOLESTR label = nullptr;
  ASSERT_EQ(S_OK, calls_->Label(7, &label));
  ASSERT_NE(nullptr, label);
  EXPECT_EQ(u"label 7", std::u16string(label));
  CoTaskMemFree(label);
  label = reinterpret_cast<LPOLESTR>(1);
  ASSERT_EQ(S_OK, calls_->Label(-1, &label));
  EXPECT_EQ(nullptr, label);

  struct Case {
    ULONG room;
    HRESULT expected;
    ULONG got;
  };
  for (const Case& k : {Case{5, S_FALSE, 2}, Case{1, S_OK, 1}}) {
    SCOPED_TRACE(k.room);
    LPOLESTR names[5] = {};
    ULONG got = 0;
    ASSERT_EQ(k.expected, calls_->Names(k.room, names, &got));
    ASSERT_EQ(k.got, got);
    EXPECT_EQ(u"first", std::u16string(names[0]));
    if (got > 1) {
      EXPECT_EQ(u"second", std::u16string(names[1]));
    }
    for (LPOLESTR name : names) CoTaskMemFree(name);
  }
}

TEST_F(GeneratedCallsTest, StreamPositionsSizesAndStatusCross) {
  ASSERT_TRUE(calls_);
  ComPtr<IStream> stream;
  ASSERT_EQ(S_OK, calls_->Stream(100, &stream));
  ASSERT_TRUE(stream);
  LARGE_INTEGER move;
  move.QuadPart = -10;
  ULARGE_INTEGER position;
  position.QuadPart = 0;
  ASSERT_EQ(S_OK, stream->Seek(move, STREAM_SEEK_END, &position));
  EXPECT_EQ(90u, position.QuadPart);
  ULARGE_INTEGER size;
  size.QuadPart = 50;
  ASSERT_EQ(S_OK, stream->SetSize(size));
  STATSTG stat;
  std::memset(&stat, 0xcc, sizeof stat);
  ASSERT_EQ(S_OK, stream->Stat(&stat, STATFLAG_NONAME));
  EXPECT_EQ(50u, stat.cbSize.QuadPart);
  EXPECT_EQ(static_cast<DWORD>(STGTY_STREAM), stat.type);
  EXPECT_EQ(nullptr, stat.pwcsName);
  // The remote stream copies its bytes into one of this process, handed over as an interface pointer.
  move.QuadPart = 0;
  ASSERT_EQ(S_OK, stream->Seek(move, STREAM_SEEK_SET, nullptr));
  ComPtr<IStream> local;
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &local));
  ULARGE_INTEGER wanted;
  wanted.QuadPart = 80;
  ULARGE_INTEGER read, written;
  read.QuadPart = written.QuadPart = 1234;
  ASSERT_EQ(S_OK, stream->CopyTo(local.Get(), wanted, &read, &written));
  EXPECT_EQ(50u, read.QuadPart);
  EXPECT_EQ(50u, written.QuadPart);
  ASSERT_EQ(S_OK, local->Stat(&stat, STATFLAG_NONAME));
  EXPECT_EQ(50u, stat.cbSize.QuadPart);
}

// A local stream copied into a stream of the server process: the copy writes pieces of a megabyte, so that a content
// costs few round trips, without waiting for each piece's answer. What arrives reads back as it was; a write that
// finds the server's stream full fails the copy (the copy counts what the server's stream took, the part of the
// failed piece too), and nothing after it is written.
TEST_F(GeneratedCallsTest, AStreamCopiedIntoAStreamOfTheServerArrivesWholeOrFailsWhereItFilled) {
  ASSERT_TRUE(calls_);
  constexpr ULONG kPiece = kCvStreamCopyChunk;
  constexpr ULONG kBytes = 2 * kPiece + kPiece / 2 + 7;  // not a whole number of pieces
  std::vector<char> content(kBytes);
  for (ULONG i = 0; i < kBytes; ++i) content[i] = static_cast<char>((i * 131u) ^ (i >> 12));
  struct Case {
    const char* name;
    bool bounded;
    ULONG room;
    HRESULT copied;
    ULONGLONG held;  // by the server's stream, as the copy counts it written
  };
  const Case cases[] = {
      {"room for all of it", false, 0, S_OK, kBytes},
      {"full in the second piece", true, kPiece + 12345, STG_E_MEDIUMFULL, kPiece + 12345},
      {"full at the end of the first piece", true, kPiece, STG_E_MEDIUMFULL, kPiece},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ComPtr<IStream> local, remote;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &local));
    ULONG put = 0;
    ASSERT_EQ(S_OK, local->Write(content.data(), kBytes, &put));
    ASSERT_EQ(S_OK, local->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr));
    ASSERT_EQ(S_OK, k.bounded ? calls_->Bounded(k.room, &remote) : calls_->Stream(0, &remote));
    ASSERT_TRUE(remote);
    ULARGE_INTEGER all, read, written;
    all.QuadPart = kBytes;
    EXPECT_EQ(k.copied, local->CopyTo(remote.Get(), all, &read, &written));
    EXPECT_EQ(k.held, written.QuadPart);
    // The server's stream holds what it took, in order, and nothing more.
    ASSERT_EQ(S_OK, remote->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr));
    std::vector<char> back(kBytes + 1);
    ULONGLONG got = 0;
    ULONG piece = 0;
    do {
      const ULONG want = static_cast<ULONG>(std::min<ULONGLONG>(kPiece, back.size() - got));
      ASSERT_EQ(S_OK, remote->Read(back.data() + got, want, &piece));
      got += piece;
    } while (piece > 0 && got < back.size());
    ASSERT_EQ(k.held, got);
    EXPECT_EQ(0, std::memcmp(content.data(), back.data(), static_cast<size_t>(got)));
  }
}

// Writes to a stream of the server process go without waiting for each answer. Many pieces arrive whole and in the
// order they were written. A piece that fails (the stream full) is reported as that failure by a later call through
// the proxy, never taken for a success: by a later write, or by the next other call (a Seek here); the pieces
// written after it are not written, and once reported the stream answers again.
TEST_F(GeneratedCallsTest, WritesToAStreamOfTheServerArriveInOrderAndAFailedOneIsReportedByALaterCall) {
  ASSERT_TRUE(calls_);
  constexpr ULONG kPiece = 997;  // many small pieces: each write travels ahead of the answers of those before it
  constexpr ULONG kPieces = 300;
  std::vector<char> content(kPiece * kPieces);
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7u) ^ (i / kPiece));
  struct Case {
    const char* name;
    bool bounded;
    ULONG room;
    ULONG pieces;     // written (a failure ends the writing earlier)
    bool failedWrite;  // the failure is reported by a write (else by the Seek that follows the writes)
  };
  const Case cases[] = {
      {"room for every piece", false, 0, kPieces, false},
      {"full in piece 100: a later write reports it", true, 100 * kPiece + 10, kPieces, true},
      {"full in the last piece written: the next call reports it", true, 100 * kPiece + 10, 101, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ComPtr<IStream> remote;
    ASSERT_EQ(S_OK, k.bounded ? calls_->Bounded(k.room, &remote) : calls_->Stream(0, &remote));
    ASSERT_TRUE(remote);
    HRESULT failed = S_OK;
    ULONG piece = 0;
    for (; piece < k.pieces && SUCCEEDED(failed); ++piece) {
      ULONG put = 0;
      failed = remote->Write(content.data() + piece * kPiece, kPiece, &put);
      if (SUCCEEDED(failed)) EXPECT_EQ(kPiece, put);
    }
    ULARGE_INTEGER end{};
    const HRESULT seek = remote->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &end);
    if (!k.bounded) {
      EXPECT_EQ(S_OK, failed);
      EXPECT_EQ(S_OK, seek);
    } else if (k.failedWrite) {
      EXPECT_EQ(STG_E_MEDIUMFULL, failed);
      EXPECT_GT(piece, 100u);  // the write of piece 100 itself may have been answered before its failure came
      EXPECT_EQ(S_OK, seek);
    } else {
      EXPECT_EQ(S_OK, failed);
      EXPECT_EQ(STG_E_MEDIUMFULL, seek);
    }
    // Once reported, the stream answers; it holds the pieces in order up to where it filled, nothing after.
    const ULONGLONG held = k.bounded ? k.room : content.size();
    ASSERT_EQ(S_OK, remote->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &end));
    EXPECT_EQ(held, end.QuadPart);
    ASSERT_EQ(S_OK, remote->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr));
    std::vector<char> back(content.size() + 1);
    ULONG got = 0;
    ASSERT_TRUE(SUCCEEDED(remote->Read(back.data(), static_cast<ULONG>(back.size()), &got)));
    ASSERT_EQ(held, got);
    EXPECT_EQ(0, std::memcmp(content.data(), back.data(), got));
  }
}

// A write larger than one message carries goes in pieces and arrives whole (a stub's reads stay of at most a
// megabyte); a call whose arguments no message carries (a string of more than that) is refused with a text that says
// so, and the connection stays: the calls after it are answered.
TEST_F(GeneratedCallsTest, AWriteLargerThanAMessageArrivesWholeAndWhatNoMessageCarriesIsRefusedWithoutLosingTheLink) {
  ASSERT_TRUE(calls_);
  const ULONG kBytes = 136u << 20;  // more than a message's 128 MiB
  std::vector<char> content(kBytes);
  for (ULONG i = 0; i < kBytes; i += 4096) content[i] = static_cast<char>(i >> 12);
  ComPtr<IStream> remote;
  ASSERT_EQ(S_OK, calls_->Stream(0, &remote));
  ULONG put = 0;
  ASSERT_EQ(S_OK, remote->Write(content.data(), kBytes, &put));
  EXPECT_EQ(kBytes, put);
  STATSTG stat{};
  ASSERT_EQ(S_OK, remote->Stat(&stat, STATFLAG_NONAME));
  EXPECT_EQ(kBytes, stat.cbSize.QuadPart);
  const auto said = [] {
    ComPtr<IErrorInfo> info;
    BSTR text = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info || FAILED(info->GetDescription(&text)) || !text) return std::string();
    const std::string utf8 = WideToUtf8(text);
    SysFreeString(text);
    return utf8;
  };
  ASSERT_EQ(S_OK, remote->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr));
  std::vector<char> back(kBytes);
  ULONG got = 1;
  for (ULONG at = 0; at < kBytes; at += got) {
    ASSERT_EQ(S_OK, remote->Read(back.data() + at, std::min<ULONG>(kCvStreamCopyChunk, kBytes - at), &got));
    ASSERT_LT(0u, got);
  }
  EXPECT_EQ(0, std::memcmp(content.data(), back.data(), kBytes));
  VARIANT large;
  large.vt = VT_BSTR;
  large.bstrVal = SysAllocStringLen(nullptr, 60u << 20);  // 120 MiB of text
  ASSERT_TRUE(large.bstrVal);
  VARIANT reflected;
  VariantInit(&reflected);
  EXPECT_EQ(E_INVALIDARG, calls_->Reflect(large, &reflected));
  EXPECT_NE(std::string::npos, said().find("nothing was sent")) << said();
  VariantClear(&large);
  ASSERT_EQ(S_OK, remote->Stat(&stat, STATFLAG_NONAME));
  EXPECT_EQ(kBytes, stat.cbSize.QuadPart);
}

// A stream let go before the failure of its last write was reported: the failure is the answer of the thread's next
// call, through any proxy, which does not go out (a commit that would follow the content is not made as though the
// content were whole); the calls after it go as before.
TEST_F(GeneratedCallsTest, AFailedWriteOfAStreamLetGoIsReportedByTheNextCall) {
  ASSERT_TRUE(calls_);
  const std::vector<char> piece(4096, 'x');
  ComPtr<IStream> remote;
  ASSERT_EQ(S_OK, calls_->Bounded(6000, &remote));
  ULONG put = 0;
  ASSERT_EQ(S_OK, remote->Write(piece.data(), 4096, &put));
  ASSERT_EQ(S_OK, remote->Write(piece.data(), 4096, &put));  // fails in the server, not known yet
  remote.Reset();
  ComPtr<IStream> next;
  EXPECT_EQ(STG_E_MEDIUMFULL, calls_->Stream(10, &next));
  EXPECT_FALSE(next);
  ASSERT_EQ(S_OK, calls_->Stream(10, &next));
  STATSTG stat{};
  ASSERT_EQ(S_OK, next->Stat(&stat, STATFLAG_NONAME));
  EXPECT_EQ(10u, stat.cbSize.QuadPart);
}

TEST_F(GeneratedCallsTest, VariantsOfEveryCarriedTypeComeBackAsTheyWent) {
  ASSERT_TRUE(calls_);
  VARIANT decimal;
  decimal.decVal = DECIMAL{};
  decimal.decVal.scale = 4;
  decimal.decVal.sign = 0x80;
  decimal.decVal.Hi32 = 7;
  decimal.decVal.Lo64 = 0x1122334455667788ULL;
  decimal.vt = VT_DECIMAL;
  VARIANT decimalBack;
  ASSERT_EQ(S_OK, calls_->Reflect(decimal, &decimalBack));
  ASSERT_EQ(VT_DECIMAL, decimalBack.vt);
  EXPECT_EQ(4, decimalBack.decVal.scale);
  EXPECT_EQ(0x80, decimalBack.decVal.sign);
  EXPECT_EQ(7u, decimalBack.decVal.Hi32);
  EXPECT_EQ(0x1122334455667788ULL, decimalBack.decVal.Lo64);

  // A 3 x 2 array of integers with its own lower bounds.
  SAFEARRAYBOUND bounds[2] = {{3, -1}, {2, 10}};
  VARIANT grid;
  grid.vt = VT_ARRAY | VT_I4;
  grid.parray = SafeArrayCreate(VT_I4, 2, bounds);
  ASSERT_NE(nullptr, grid.parray);
  for (LONG i = -1; i <= 1; ++i) {
    for (LONG j = 10; j <= 11; ++j) {
      LONG at[2] = {i, j};
      LONG value = i * 100 + j;
      ASSERT_EQ(S_OK, SafeArrayPutElement(grid.parray, at, &value));
    }
  }
  VARIANT gridBack;
  ASSERT_EQ(S_OK, calls_->Reflect(grid, &gridBack));
  ASSERT_EQ(VT_ARRAY | VT_I4, gridBack.vt);
  ASSERT_EQ(2u, SafeArrayGetDim(gridBack.parray));
  for (UINT d = 1; d <= 2; ++d) {
    LONG lower = 0, upper = 0;
    SafeArrayGetLBound(gridBack.parray, d, &lower);
    SafeArrayGetUBound(gridBack.parray, d, &upper);
    EXPECT_EQ(bounds[d - 1].lLbound, lower);
    EXPECT_EQ(bounds[d - 1].lLbound + static_cast<LONG>(bounds[d - 1].cElements) - 1, upper);
  }
  for (LONG i = -1; i <= 1; ++i) {
    for (LONG j = 10; j <= 11; ++j) {
      LONG at[2] = {i, j};
      LONG value = 0;
      ASSERT_EQ(S_OK, SafeArrayGetElement(gridBack.parray, at, &value));
      EXPECT_EQ(i * 100 + j, value);
    }
  }
  VariantClear(&grid);
  VariantClear(&gridBack);

  // VARIANT elements: a string, currency, a null array and the server's own object.
  VARIANT mixed;
  mixed.vt = VT_ARRAY | VT_VARIANT;
  mixed.parray = SafeArrayCreateVector(VT_VARIANT, 0, 4);
  ASSERT_NE(nullptr, mixed.parray);
  VARIANT* items = static_cast<VARIANT*>(mixed.parray->pvData);
  items[0].vt = VT_BSTR;
  items[0].bstrVal = SysAllocString(u"inner");
  items[1].vt = VT_CY;
  items[1].cyVal.int64 = 123456;
  items[2].vt = VT_ARRAY | VT_BSTR;
  items[2].parray = nullptr;
  items[3].vt = VT_UNKNOWN;
  calls_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&items[3].punkVal));
  VARIANT mixedBack;
  ASSERT_EQ(S_OK, calls_->Reflect(mixed, &mixedBack));
  ASSERT_EQ(VT_ARRAY | VT_VARIANT, mixedBack.vt);
  ASSERT_EQ(1u, SafeArrayGetDim(mixedBack.parray));
  const VARIANT* back = static_cast<const VARIANT*>(mixedBack.parray->pvData);
  ASSERT_EQ(VT_BSTR, back[0].vt);
  EXPECT_EQ(u"inner", Str(back[0].bstrVal));
  ASSERT_EQ(VT_CY, back[1].vt);
  EXPECT_EQ(123456, back[1].cyVal.int64);
  EXPECT_EQ(VT_ARRAY | VT_BSTR, back[2].vt);
  EXPECT_EQ(nullptr, back[2].parray);
  ASSERT_EQ(VT_UNKNOWN, back[3].vt);
  EXPECT_EQ(Identity(calls_.Get()).Get(), back[3].punkVal);
  VariantClear(&mixed);
  VariantClear(&mixedBack);
}

template <class T>
std::vector<uint8_t> Memory(std::initializer_list<T> values) {
  std::vector<uint8_t> bytes(values.size() * sizeof(T));
  if (values.size()) std::memcpy(bytes.data(), values.begin(), bytes.size());
  return bytes;
}

// The elements' memory of a one-dimensional array value of type vt; empty when v is not one.
std::vector<uint8_t> ArrayMemory(const VARIANT& v, VARTYPE vt) {
  if (v.vt != (VT_ARRAY | vt) || !v.parray || SafeArrayGetDim(v.parray) != 1) return {};
  const auto* data = static_cast<const uint8_t*>(v.parray->pvData);
  return std::vector<uint8_t>(data, data + v.parray->rgsabound[0].cElements * v.parray->cbElements);
}

// Arrays of each scalar type come back with their elements as they went, alone and as a VARIANT's element;
// a true that is not VARIANT_TRUE comes back as VARIANT_TRUE.
TEST_F(GeneratedCallsTest, ArraysOfEveryScalarTypeComeBackAsTheyWent) {
  ASSERT_TRUE(calls_);
  struct Case {
    VARTYPE vt;
    std::vector<uint8_t> sent;
    std::vector<uint8_t> back;  // empty: as sent
  };
  const Case cases[] = {
      {VT_I1, Memory<int8_t>({-128, 0, 127}), {}},
      {VT_UI1, Memory<uint8_t>({0, 1, 255}), {}},
      {VT_I2, Memory<int16_t>({-32768, 1, 32767}), {}},
      {VT_UI2, Memory<uint16_t>({0, 2, 65535}), {}},
      {VT_I4, Memory<int32_t>({INT32_MIN, 3, INT32_MAX}), {}},
      {VT_UI4, Memory<uint32_t>({0, 4, UINT32_MAX}), {}},
      {VT_UI4, Memory<uint32_t>({}), {}},
      {VT_INT, Memory<int32_t>({-5, 0, 5}), {}},
      {VT_UINT, Memory<uint32_t>({0, 6, 0x80000000u}), {}},
      {VT_I8, Memory<int64_t>({INT64_MIN, 7, INT64_MAX}), {}},
      {VT_UI8, Memory<uint64_t>({0, 8, UINT64_MAX}), {}},
      {VT_CY, Memory<int64_t>({-1, 10000, INT64_MAX}), {}},
      {VT_R4, Memory<float>({-1.5f, 0.0f, 3.25e30f}), {}},
      {VT_R8, Memory<double>({-2.5, 0.0, 1e300}), {}},
      {VT_DATE, Memory<double>({0.0, 45000.75, -1.5}), {}},
      {VT_ERROR, Memory<int32_t>({static_cast<int32_t>(E_FAIL), 0, static_cast<int32_t>(DISP_E_PARAMNOTFOUND)}), {}},
      {VT_BOOL, Memory<VARIANT_BOOL>({VARIANT_TRUE, VARIANT_FALSE, 1}),
       Memory<VARIANT_BOOL>({VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vt);
    const ULONG count = c.sent.empty() ? 0 : 3;
    VARIANT alone;
    alone.vt = VT_ARRAY | c.vt;
    alone.parray = SafeArrayCreateVector(c.vt, 0, count);
    ASSERT_NE(nullptr, alone.parray);
    if (count) std::memcpy(alone.parray->pvData, c.sent.data(), c.sent.size());
    VARIANT inner;
    inner.vt = VT_ARRAY | VT_VARIANT;
    inner.parray = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    ASSERT_NE(nullptr, inner.parray);
    ASSERT_EQ(S_OK, VariantCopy(static_cast<VARIANT*>(inner.parray->pvData), &alone));
    const std::vector<uint8_t>& expected = c.back.empty() ? c.sent : c.back;

    VARIANT back;
    ASSERT_EQ(S_OK, calls_->Reflect(alone, &back));
    EXPECT_EQ(VT_ARRAY | c.vt, back.vt);
    EXPECT_EQ(expected, ArrayMemory(back, c.vt));
    VARIANT innerBack;
    ASSERT_EQ(S_OK, calls_->Reflect(inner, &innerBack));
    ASSERT_EQ(VT_ARRAY | VT_VARIANT, innerBack.vt);
    ASSERT_EQ(1u, innerBack.parray->rgsabound[0].cElements);
    EXPECT_EQ(expected, ArrayMemory(*static_cast<const VARIANT*>(innerBack.parray->pvData), c.vt));
    for (VARIANT* v : {&alone, &inner, &back, &innerBack}) VariantClear(v);
  }
}

// A string's value as the tests compare it: its characters (embedded zeros kept), or "(null)".
std::u16string Exact(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : u"(null)"; }

// Strings come back as they went, early- and late-bound, alone and as array elements: a null string stays
// null, an empty one stays empty (not null), embedded zeros stay.
TEST_F(GeneratedCallsTest, NullEmptyAndOtherStringsComeBackAsTheyWent) {
  ASSERT_TRUE(calls_);
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(S_OK, calls_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
  const std::u16string zero(u"a\0b", 3);
  const BStr texts[] = {BStr(), BStr(std::u16string_view()), BStr(u"x"), BStr(zero), BStr(std::u16string(1024, u'y'))};
  const std::function<HRESULT(VARIANT, VARIANT*)> ways[] = {
      [&](VARIANT arg, VARIANT* back) {
        DISPPARAMS params{&arg, nullptr, 1, 0};
        return dispatch->Invoke(kReturn, IID_NULL, 0, DISPATCH_METHOD, &params, back, nullptr, nullptr);
      },
      [&](VARIANT arg, VARIANT* back) { return calls_->Reflect(arg, back); }};
  for (size_t t = 0; t < std::size(texts); ++t) {
    SCOPED_TRACE(t);
    const BStr& text = texts[t];
    VARIANT alone;
    alone.vt = VT_BSTR;
    alone.bstrVal = text.Get();
    VARIANT list;
    list.vt = VT_ARRAY | VT_BSTR;
    list.parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
    ASSERT_NE(nullptr, list.parray);
    static_cast<BSTR*>(list.parray->pvData)[0] = text.Copy();
    for (size_t way = 0; way < std::size(ways); ++way) {
      SCOPED_TRACE(way ? "early-bound" : "late-bound");
      VARIANT back;
      ASSERT_EQ(S_OK, ways[way](alone, &back));
      ASSERT_EQ(VT_BSTR, back.vt);
      EXPECT_EQ(Exact(text.Get()), Exact(back.bstrVal));
      VariantClear(&back);
      ASSERT_EQ(S_OK, ways[way](list, &back));
      ASSERT_EQ(VT_ARRAY | VT_BSTR, back.vt);
      ASSERT_EQ(1u, back.parray->rgsabound[0].cElements);
      EXPECT_EQ(Exact(text.Get()), Exact(static_cast<BSTR*>(back.parray->pvData)[0]));
      VariantClear(&back);
    }
    VariantClear(&list);
  }
}

// A dual interface: its own method early-bound, its IDispatch methods the late-bound way.
TEST_F(GeneratedCallsTest, DualInterfacesServeBothWays) {
  ASSERT_TRUE(calls_);
  ComPtr<IRpcSampleDual> dual;
  ASSERT_EQ(S_OK, calls_->QueryInterface(IID_IRpcSampleDual, reinterpret_cast<void**>(&dual)));
  LONG twice = 0;
  ASSERT_EQ(S_OK, dual->Twice(21, &twice));
  EXPECT_EQ(42, twice);
  BStr text(u"dual");
  VARIANT arg;
  arg.vt = VT_BSTR;
  arg.bstrVal = text.Get();
  DISPPARAMS params{&arg, nullptr, 1, 0};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(S_OK, dual->Invoke(kEcho, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr));
  ASSERT_EQ(VT_BSTR, result.vt);
  EXPECT_EQ(u"dual", Str(result.bstrVal));
  VariantClear(&result);
}

// Late-bound calls' by-reference arguments: the callee changes the caller's variables.
TEST_F(GeneratedCallsTest, ByReferenceArgumentsOfLateBoundCallsComeBackChanged) {
  ASSERT_TRUE(calls_);
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(S_OK, calls_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
  auto bump = [&](VARIANT arg) {
    DISPPARAMS params{&arg, nullptr, 1, 0};
    return dispatch->Invoke(kBumpRef, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  };
  LONG number = 41;
  VARIANT ref;
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &number;
  ASSERT_EQ(S_OK, bump(ref));
  EXPECT_EQ(42, number);

  BSTR text = SysAllocString(u"hey");
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &text;
  ASSERT_EQ(S_OK, bump(ref));
  EXPECT_EQ(u"hey!", Str(text));
  SysFreeString(text);

  VARIANT held;
  held.vt = VT_I4;
  held.lVal = 5;
  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = &held;
  ASSERT_EQ(S_OK, bump(ref));
  ASSERT_EQ(VT_BSTR, held.vt);
  EXPECT_EQ(u"replaced", Str(held.bstrVal));
  VariantClear(&held);

  // A type the callee does not take leaves the variable as it was.
  DATE when = 3.5;
  ref.vt = VT_BYREF | VT_DATE;
  ref.pdate = &when;
  EXPECT_EQ(DISP_E_TYPEMISMATCH, bump(ref));
  EXPECT_EQ(3.5, when);
}

TEST_F(GeneratedCallsTest, InterfacePointersCrossBothWays) {
  ASSERT_TRUE(calls_);
  // The server's object comes back as the proxy the client holds, by its own interface and through iid_is.
  ComPtr<IRpcSampleCalls> self;
  ASSERT_EQ(S_OK, calls_->Self(&self));
  EXPECT_EQ(Identity(calls_.Get()).Get(), Identity(self.Get()).Get());
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(S_OK, calls_->Find(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
  EXPECT_EQ(Identity(calls_.Get()).Get(), Identity(dispatch.Get()).Get());
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOINTERFACE, calls_->Find(IID_IRpcSampleSink, &none));
  EXPECT_EQ(nullptr, none);

  // A client object the server calls back, on this apartment's thread while the client waits.
  ComPtr<ClientSink> sink;
  sink.Attach(new ClientSink);
  sink->AddRef();  // CvObjectRoot starts at zero
  BStr text(u"ping"), answer;
  ASSERT_EQ(S_OK, calls_->CallSink(sink.Get(), text.Get(), &answer));
  EXPECT_EQ(u"early:ping", Str(answer.Get()));
  EXPECT_EQ(1, sink->calls.load());
  EXPECT_EQ(std::this_thread::get_id(), sink->thread);
  BStr none2;
  EXPECT_EQ(E_POINTER, calls_->CallSink(nullptr, text.Get(), &none2));
}

TEST_F(GeneratedCallsTest, FailuresAndErrorObjectsComeBack) {
  ASSERT_TRUE(calls_);
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(E_INVALIDARG, calls_->Refuse());
  ComPtr<IErrorInfo> error;
  ASSERT_EQ(S_OK, GetErrorInfo(0, reinterpret_cast<IErrorInfo**>(&error)));
  BStr source, description;
  error->GetSource(&source);
  error->GetDescription(&description);
  EXPECT_EQ(u"Sample", Str(source.Get()));
  EXPECT_EQ(u"bad argument", Str(description.Get()));

  // An interface the object does not answer, and one no module of this process can carry.
  ComPtr<IRpcSampleSink> sink;
  EXPECT_EQ(E_NOINTERFACE, calls_->QueryInterface(IID_IRpcSampleSink, reinterpret_cast<void**>(&sink)));
  constexpr IID kUncarried = {0x6d1e0b73, 0x2c1a, 0x4f0e, {0x8a, 0x33, 0x19, 0x5b, 0x7e, 0x40, 0x02, 0x11}};
  ComPtr<IUnknown> other;
  EXPECT_EQ(E_NOINTERFACE, calls_->QueryInterface(kUncarried, reinterpret_cast<void**>(&other)));
}

// A proxy answers several interfaces at once (each asked of the object) and keeps the levels of its blanket.
TEST_F(GeneratedCallsTest, ProxiesAnswerSeveralInterfacesAndTheirBlanket) {
  ASSERT_TRUE(calls_);
  ComPtr<IMultiQI> multi;
  ASSERT_EQ(S_OK, calls_->QueryInterface(IID_IMultiQI, reinterpret_cast<void**>(&multi)));
  MULTI_QI asked[] = {{&IID_IRpcSampleCalls, nullptr, E_FAIL}, {&IID_IStream, nullptr, E_FAIL},
                      {&IID_IUnknown, nullptr, E_FAIL}, {nullptr, nullptr, E_FAIL}};
  EXPECT_EQ(CO_S_NOTALLINTERFACES, multi->QueryMultipleInterfaces(4, asked));
  EXPECT_EQ(S_OK, asked[0].hr);
  EXPECT_EQ(E_NOINTERFACE, asked[1].hr);
  EXPECT_EQ(nullptr, asked[1].pItf);
  EXPECT_EQ(S_OK, asked[2].hr);
  EXPECT_EQ(Identity(calls_.Get()).Get(), asked[2].pItf);
  EXPECT_EQ(E_INVALIDARG, asked[3].hr);
  for (MULTI_QI& q : asked) {
    if (q.pItf) q.pItf->Release();
  }

  DWORD authn = 0, level = 0, impersonation = 0;
  ASSERT_EQ(S_OK, CoQueryProxyBlanket(calls_.Get(), &authn, nullptr, nullptr, &level, &impersonation, nullptr,
                                      nullptr));
  EXPECT_EQ(RPC_C_AUTHN_WINNT, authn);
  EXPECT_EQ(RPC_C_AUTHN_LEVEL_PKT_PRIVACY, level);
  EXPECT_EQ(RPC_C_IMP_LEVEL_IMPERSONATE, impersonation);
  EXPECT_EQ(E_INVALIDARG, CoSetProxyBlanket(calls_.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, 7,
                                            RPC_C_IMP_LEVEL_DEFAULT, nullptr, EOAC_NONE));
  // Level none (as on a callback proxy) is accepted and reported; calls go on as the connection carries them.
  ASSERT_EQ(S_OK, CoSetProxyBlanket(calls_.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                    RPC_C_AUTHN_LEVEL_NONE, RPC_C_IMP_LEVEL_DEFAULT, nullptr, EOAC_NONE));
  ASSERT_EQ(S_OK, CoQueryProxyBlanket(calls_.Get(), nullptr, nullptr, nullptr, &level, &impersonation, nullptr,
                                      nullptr));
  EXPECT_EQ(RPC_C_AUTHN_LEVEL_NONE, level);
  EXPECT_EQ(RPC_C_IMP_LEVEL_IMPERSONATE, impersonation);
  LONG doubled = 0;
  BStr joined;
  EXPECT_EQ(S_OK, calls_->Combine(4, nullptr, &doubled, &joined));
  EXPECT_EQ(8, doubled);
}

// An object a call returns brings the interfaces it answers among those this client asked of the server's objects
// before: its proxy answers them without asking (so even once the server is gone), and asks for the others.
TEST_F(GeneratedCallsTest, ReturnedObjectsBringTheInterfacesAskedBefore) {
  ASSERT_TRUE(calls_);
  ComPtr<IStream> first;
  ASSERT_EQ(S_OK, calls_->Stream(8, &first));
  ComPtr<ISequentialStream> sequential;
  ASSERT_EQ(S_OK, first->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&sequential)));
  ComPtr<IRpcSampleCalls> notAnswered;
  EXPECT_EQ(E_NOINTERFACE, first->QueryInterface(IID_IRpcSampleCalls, reinterpret_cast<void**>(&notAnswered)));
  ComPtr<IStream> second;
  ASSERT_EQ(S_OK, calls_->Stream(8, &second));

  ClassRecord record;
  ASSERT_TRUE(ReadClassRecord(CLSID_RpcSample, &record));
  kill(record.pid, SIGKILL);
  for (int i = 0; i < 2000 && ProcessAlive(record.pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ComPtr<ISequentialStream> known;
  EXPECT_EQ(S_OK, second->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&known)));
  EXPECT_EQ(Identity(second.Get()).Get(), Identity(known.Get()).Get());
  ComPtr<IRpcSampleCalls> asked;
  EXPECT_EQ(RPC_E_DISCONNECTED, second->QueryInterface(IID_IRpcSampleCalls, reinterpret_cast<void**>(&asked)));
}

// A method whose result is a value (or none) and an untyped pointer, which crosses only as null.
TEST_F(GeneratedCallsTest, ValueResultsAndNullHandlesCross) {
  ASSERT_TRUE(calls_);
  EXPECT_EQ(0, calls_->Recall(0));
  calls_->Remember(40);
  EXPECT_EQ(42, calls_->Recall(2));
  EXPECT_EQ(S_OK, calls_->Await(nullptr));
  int local = 0;
  EXPECT_EQ(E_INVALIDARG, calls_->Await(&local));  // an address of this process means nothing there
}

TEST_F(GeneratedCallsTest, CallDataThatDoesNotFitTheMethodIsRefused) {
  ASSERT_TRUE(calls_);
  RemoteObject* remote = RemoteObject::From(calls_.Get());
  ASSERT_NE(nullptr, remote);
  VARIANT number;
  number.vt = VT_I4;
  number.lVal = 3;
  VARIANT real;
  real.vt = VT_R8;
  real.dblVal = 3;
  struct Case {
    const char* what;
    unsigned method;
    std::vector<VARIANT> args;
  };
  VARIANT three;
  three.vt = VT_UI4;
  three.ulVal = 3;
  VARIANT tooMany;
  tooMany.vt = VT_UI4;
  tooMany.ulVal = kCvWxMaxElements + 1;
  VARIANT twoNumbers;
  twoNumbers.vt = VT_ARRAY | VT_I4;
  twoNumbers.parray = SafeArrayCreateVector(VT_I4, 0, 2);
  VARIANT threeNames;
  threeNames.vt = VT_ARRAY | VT_BSTR;
  threeNames.parray = SafeArrayCreateVector(VT_BSTR, 0, 3);
  const Case cases[] = {
      {"too few values", 3, {number}},
      {"an array shorter than its count", 11, {three, twoNumbers, threeNames}},
      {"an array of another element type", 11, {three, threeNames, threeNames}},
      {"more elements asked for than a stub makes room for", 13, {tooMany}},
      {"a value of another type", 3, {real, real}},
      {"a method the interface does not have", 40, {}},
      {"an interface where a number belongs", 6, {number, number}},
      {"a structure's field of another type", 17,
       {number, number, number, number, number, number, real, number, number, number}},
      {"a structure short of a field", 17, {number, real, number, number, number, number, real, number, number}},
      {"an array of numbers where an array of texts belongs", 22, {twoNumbers, twoNumbers}},
      {"a number where an array belongs", 22, {number, number}},
      {"too many values for a method without a result", 26, {number, number}},
      {"a value of another type for a method with a result", 27, {real}},
      {"a value where only a null handle belongs", 28, {number}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CvWxValues results;
    EXPECT_EQ(HRESULT_FROM_WIN32(RPC_X_BAD_STUB_DATA),
              remote->WxCall(IID_IRpcSampleCalls, c.method, c.args.data(), static_cast<unsigned>(c.args.size()),
                             &results));
    EXPECT_TRUE(results.v.empty());
  }
  VariantClear(&twoNumbers);
  VariantClear(&threeNames);
  // The object still answers afterwards.
  LONG doubled = 0;
  BStr joined;
  EXPECT_EQ(S_OK, calls_->Combine(1, nullptr, &doubled, &joined));
  EXPECT_EQ(2, doubled);
}

// Arrays of records sent by a peer that do not hold what the call says: refused before the object sees them.
TEST_F(GeneratedCallsTest, DamagedArraysOfRecordsAreRefused) {
  ASSERT_TRUE(calls_);
  RemoteObject* remote = RemoteObject::From(calls_.Get());
  ASSERT_NE(nullptr, remote);
  constexpr unsigned kRecords = 18, kWeigh = 19;
  auto count = [](ULONG n) {
    VARIANT v;
    v.vt = VT_UI4;
    v.ulVal = n;
    return v;
  };
  struct Case {
    const char* what;
    unsigned method;
    ULONG count;        // the count argument
    ULONG records;      // records in the columns (none sent when the method takes none)
    size_t column;      // the column replaced, or 10 for none
    VARTYPE type;       // its elements' type
    ULONG elements;     // and count
  };
  const Case cases[] = {
      {"more records asked for than a stub makes room for", kRecords, kCvWxMaxElements + 1, 0, 10, 0, 0},
      {"more bytes of records asked for than a stub sets aside", kRecords,
       static_cast<ULONG>(kCvWxMaxBytes / sizeof(RpcSampleRecord) + 1), 0, 10, 0, 0},
      {"a record count above the records sent", kWeigh, 3, 2, 10, 0, 0},
      {"a record count below the records sent", kWeigh, 1, 2, 10, 0, 0},
      {"a column shorter than the others", kWeigh, 2, 2, 5, VT_UNKNOWN, 1},
      {"a column longer than the others", kWeigh, 2, 2, 9, VT_UI1, 3},
      {"an identifier column cut short", kWeigh, 2, 2, 1, VT_UI1, 31},
      {"a column of another type", kWeigh, 2, 2, 0, VT_R8, 2},
      {"texts where values belong", kWeigh, 2, 2, 4, VT_BSTR, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<VARIANT> args{count(c.count)};
    if (c.method == kWeigh) {
      std::vector<VARIANT> columns = RecordColumns(c.records);
      if (c.column < columns.size()) ReplaceColumn(columns, c.column, c.type, c.elements);
      args.insert(args.end(), columns.begin(), columns.end());
    }
    CvWxValues results;
    EXPECT_EQ(HRESULT_FROM_WIN32(RPC_X_BAD_STUB_DATA),
              remote->WxCall(IID_IRpcSampleCalls, c.method, args.data(), static_cast<unsigned>(args.size()),
                             &results));
    EXPECT_TRUE(results.v.empty());
    ClearValues(args);
  }
  // Well-formed columns reach the object.
  std::vector<VARIANT> args{count(2)};
  std::vector<VARIANT> columns = RecordColumns(2);
  args.insert(args.end(), columns.begin(), columns.end());
  CvWxValues results;
  ASSERT_EQ(S_OK, remote->WxCall(IID_IRpcSampleCalls, kWeigh, args.data(), static_cast<unsigned>(args.size()),
                                 &results));
  ASSERT_TRUE(results.Is(0, VT_BSTR));
  EXPECT_EQ(u"0/-/-//-/0;1/-/-//-/0", Str(results.v[0].bstrVal));
  ClearValues(args);
}

}  // namespace
