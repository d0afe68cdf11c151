#include <Com/ComBase.h>
#include <Com/StdInterfaces.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

constexpr GUID kSample = {0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
constexpr char16_t kSampleText[] = u"{0123ABCD-4567-89EF-FEDC-BA9876543210}";

TEST(GuidText, StringFromGuid2NeedsRoomForTerminator) {
  char16_t buf[40];
  std::fill(std::begin(buf), std::end(buf), u'#');
  EXPECT_EQ(0, StringFromGUID2(kSample, buf, 38));
  EXPECT_EQ(u'#', buf[0]);
  EXPECT_EQ(39, StringFromGUID2(kSample, buf, 39));
  EXPECT_EQ(std::u16string(kSampleText), std::u16string(buf));
  EXPECT_EQ(std::u16string(kSampleText), CvGuidToString(kSample));
}

// Null arguments as the platform answers them: no text names the null GUID, and a null GUID pointer writes
// nothing.
TEST(GuidText, NullArguments) {
  IID iid = kSample;
  EXPECT_EQ(S_OK, IIDFromString(nullptr, &iid));
  EXPECT_EQ(IID_NULL, iid);
  CLSID clsid = kSample;
  EXPECT_EQ(S_OK, CLSIDFromString(nullptr, &clsid));
  EXPECT_EQ(CLSID_NULL, clsid);
  char16_t buf[40] = {u'#'};
  const GUID* none = nullptr;
  asm("" : "+r"(none));  // a null pointer the compiler cannot see through
  EXPECT_EQ(0, StringFromGUID2(*none, buf, 40));
  EXPECT_EQ(u'#', buf[0]);
}

TEST(GuidText, StringFromClsidAllocatesTaskMemory) {
  LPOLESTR text = nullptr;
  ASSERT_EQ(S_OK, StringFromCLSID(kSample, &text));
  EXPECT_EQ(std::u16string(kSampleText), std::u16string(text));
  CoTaskMemFree(text);
  EXPECT_EQ(E_INVALIDARG, StringFromIID(kSample, nullptr));
}

TEST(GuidText, ParsingAcceptsOnlyTheBracedForm) {
  struct Case {
    const char16_t* text;
    bool valid;
  } cases[] = {
      {kSampleText, true},
      {u"{0123abcd-4567-89ef-fedc-ba9876543210}", true},
      {u"0123ABCD-4567-89EF-FEDC-BA9876543210", false},
      {u"{0123ABCD-4567-89EF-FEDC-BA9876543210", false},
      {u"{0123ABCD-4567-89EF-FEDC-BA9876543210}x", false},
      {u"{0123ABCD-4567-89EFFEDC-BA9876543210-}", false},
      {u"{0123ABCG-4567-89EF-FEDC-BA9876543210}", false},
      {u"{ 123ABCD-4567-89EF-FEDC-BA9876543210}", false},
      {u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) : "null");
    IID iid = {1, 2, 3, {4}};
    EXPECT_EQ(c.valid ? S_OK : E_INVALIDARG, IIDFromString(c.text, &iid));
    if (c.valid) {
      EXPECT_EQ(kSample, iid);
    }
    CLSID clsid = {1, 2, 3, {4}};
    EXPECT_EQ(c.valid ? S_OK : CO_E_CLASSSTRING, CLSIDFromString(c.text, &clsid));
    EXPECT_EQ(c.valid ? kSample : CLSID_NULL, clsid);
  }
}

HRESULT ResolveTestProgId(LPCOLESTR progId, CLSID* clsid) {
  if (std::u16string(progId) != u"Test.Class.1") return REGDB_E_CLASSNOTREG;
  *clsid = kSample;
  return S_OK;
}

TEST(GuidText, ClsidFromStringFallsBackToTheProgIdResolver) {
  CvSetProgIdResolver(&ResolveTestProgId);
  CLSID clsid{};
  EXPECT_EQ(S_OK, CLSIDFromString(u"Test.Class.1", &clsid));
  EXPECT_EQ(kSample, clsid);
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CLSIDFromString(u"Other.Class", &clsid));
  EXPECT_EQ(CLSID_NULL, clsid);
  // A malformed braced text is not a ProgID.
  EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromString(u"{Test.Class.1}", &clsid));
  CvSetProgIdResolver(nullptr);
  EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromString(u"Test.Class.1", &clsid));
}

TEST(Guid, CoCreateGuidMakesDistinctVersion4Guids) {
  std::set<GUID> seen;
  for (int i = 0; i < 64; ++i) {
    GUID g{};
    ASSERT_EQ(S_OK, CoCreateGuid(&g));
    EXPECT_EQ(0x4000, g.Data3 & 0xF000);
    EXPECT_EQ(0x80, g.Data4[0] & 0xC0);
    seen.insert(g);
  }
  EXPECT_EQ(64u, seen.size());
  EXPECT_EQ(E_POINTER, CoCreateGuid(nullptr));
}

TEST(TaskMemory, ReallocToZeroFreesAndZeroSizedAllocIsUsable) {
  void* p = CoTaskMemAlloc(0);
  ASSERT_NE(nullptr, p);
  p = CoTaskMemRealloc(p, 64);
  ASSERT_NE(nullptr, p);
  std::memset(p, 0xAB, 64);
  EXPECT_EQ(nullptr, CoTaskMemRealloc(p, 0));
  CoTaskMemFree(nullptr);
}

TEST(TaskMemory, CoGetMallocSharesTheTaskHeap) {
  IMalloc* malloc = nullptr;
  EXPECT_EQ(E_INVALIDARG, CoGetMalloc(0, &malloc));
  EXPECT_EQ(nullptr, malloc);
  ASSERT_EQ(S_OK, CoGetMalloc(MEMCTX_TASK, &malloc));
  void* p = malloc->Alloc(16);
  ASSERT_NE(nullptr, p);
  EXPECT_GE(malloc->GetSize(p), 16u);
  CoTaskMemFree(p);  // the same heap as the CoTaskMem functions
  malloc->Release();
}

// GetSize answers the size asked for, DidAlloc recognises the allocator's own blocks.
TEST(TaskMemory, AllocatorKnowsItsBlocks) {
  IMalloc* malloc = nullptr;
  ASSERT_EQ(S_OK, CoGetMalloc(MEMCTX_TASK, &malloc));
  struct Case {
    SIZE_T first, second;  // Alloc size, then Realloc size
  } cases[] = {{16, 16}, {1, 40}, {100, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    void* p = malloc->Alloc(c.first);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(c.first, malloc->GetSize(p));
    EXPECT_EQ(1, malloc->DidAlloc(p));
    p = CoTaskMemRealloc(p, c.second);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(c.second, malloc->GetSize(p));
    EXPECT_EQ(1, malloc->DidAlloc(p));
    malloc->Free(p);
  }
  EXPECT_EQ(-1, malloc->DidAlloc(nullptr));
  EXPECT_EQ(static_cast<SIZE_T>(-1), malloc->GetSize(nullptr));
  malloc->Release();
}

// Any pointer the allocator did not give, or gave and took back, is answered 0 without being read: an address
// no memory backs, memory of the C heap, the stack, a block already freed.
TEST(TaskMemory, DidAllocAnswersZeroForForeignPointers) {
  IMalloc* malloc = nullptr;
  ASSERT_EQ(S_OK, CoGetMalloc(MEMCTX_TASK, &malloc));
  void* heap = std::malloc(64);
  alignas(16) char stack[64] = {};
  void* freed = CoTaskMemAlloc(32);
  ASSERT_NE(nullptr, freed);
  CoTaskMemFree(freed);
  struct Case {
    const char* what;
    void* pointer;
  } cases[] = {
      {"address one", reinterpret_cast<void*>(uintptr_t{1})},
      {"unmapped, aligned", reinterpret_cast<void*>(uintptr_t{0x10})},
      {"C heap", heap},
      {"inside the C heap block", static_cast<char*>(heap) + 32},
      {"stack", stack + 16},
      {"freed task block", freed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(0, malloc->DidAlloc(c.pointer));
  }
  std::free(heap);
  malloc->Release();
}

// What each boundary form answers for a body that returns, throws std::bad_alloc or throws anything else; the
// reporting form hands the code to its error object, whose answer (a different code here) comes back.
TEST(ComBoundary, ExceptionsBecomeCodes) {
  enum class Body { Returns, OutOfMemory, Other };
  struct Case {
    const char* name;
    Body body;
    HRESULT plain;          // CvComBoundary(body)
    HRESULT foreign;        // CvComBoundary(body, E_FAIL, E_FAIL): a foreign object's exception of any kind
    HRESULT reported;       // CvComBoundaryReporting(body, report, E_FAIL): what report answered
    HRESULT reportedCode;   // what report was handed (S_OK: not called)
  };
  const Case cases[] = {
      {"returns", Body::Returns, S_FALSE, S_FALSE, S_FALSE, S_OK},
      {"bad_alloc", Body::OutOfMemory, E_OUTOFMEMORY, E_FAIL, E_ABORT, E_OUTOFMEMORY},
      {"other", Body::Other, E_UNEXPECTED, E_FAIL, E_ABORT, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto body = [&]() -> HRESULT {
      if (c.body == Body::OutOfMemory) throw std::bad_alloc();
      if (c.body == Body::Other) throw 7;
      return S_FALSE;
    };
    EXPECT_EQ(c.plain, CvComBoundary(body));
    EXPECT_EQ(c.foreign, CvComBoundary(body, E_FAIL, E_FAIL));
    HRESULT handed = S_OK;
    auto report = [&](HRESULT code) {
      handed = code;
      return E_ABORT;
    };
    EXPECT_EQ(c.reported, CvComBoundaryReporting(body, report, E_FAIL));
    EXPECT_EQ(c.reportedCode, handed);
  }
}

}  // namespace
