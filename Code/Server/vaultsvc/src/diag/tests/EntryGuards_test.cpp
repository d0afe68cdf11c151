// The guards of the server's entry points and COM methods: what each kind of exception turns into and what the
// reporter writes to the event log.
#include "diag/CKsDiagReporter.h"
#include "DiagEventTestSupport.h"
#include "diag/KsEntryGuards.h"
#include "diag/KsHResultText.h"

#include <Base/Errors.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace {

class EntryGuardsTest : public DiagEventTest {
 protected:
  void SetUp() override {
    DiagEventTest::SetUp();
    CKsDiagReporter::Instance().SetEventSource(kSource);
    CKsDiagReporter::Instance().SetEnabled(true);
  }
  void TearDown() override {
    CKsDiagReporter::Instance().SetEnabled(true);
    DiagEventTest::TearDown();
  }
  static constexpr const char16_t* kSource = u"GuardTest";
};

struct ThrowCase {
  const char* what;
  std::function<void()> thrower;
  HRESULT result;
  std::string text;
};

std::vector<ThrowCase> ThrowCases() {
  return {
      {"out of memory", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY,
       "Standard C++ library exception bad_alloc: std::bad_alloc"},
      {"standard library", [] { throw std::runtime_error("disk gone"); }, E_UNEXPECTED,
       "Standard C++ library exception: disk gone"},
      {"the server's own", [] { throw CKsAtlException(E_ACCESSDENIED, "CKsThing::Run()", 12, "Thing.cpp"); },
       E_ACCESSDENIED, "CAtlException at CKsThing::Run() line=12 Thing.cpp"},
      // Not reported under an engine code's name (0x80040205 is the engine's "already connected").
      {"anything else", [] { throw 42; }, E_UNEXPECTED, "unexpected C++ exception"},
  };
}

TEST_F(EntryGuardsTest, EntryPointTurnsEachKindIntoItsResultAndReportsIt) {
  size_t reported = 0;
  for (const ThrowCase& c : ThrowCases()) {
    SCOPED_TRACE(c.what);
    const HRESULT hr = KsGuardEntryPoint("void ApartmentThread(void*)", [&]() -> HRESULT {
      c.thrower();
      return S_OK;
    });
    EXPECT_EQ(c.result, hr);
    const std::vector<std::string> texts = EventTexts(kSource);
    ASSERT_EQ(++reported, texts.size());
    EXPECT_EQ(c.text + "; handled in void ApartmentThread(void*); " + WideToUtf8(KsFormatHResult(c.result, true)) +
                  "\n",
              texts.back());
  }
  // A body that returns is left alone and nothing is written.
  EXPECT_EQ(S_FALSE, KsGuardEntryPoint("f", [] { return S_FALSE; }));
  EXPECT_EQ(reported, EventTexts(kSource).size());
}

TEST_F(EntryGuardsTest, ComMethodReportsWhereItIntercepted) {
  const HRESULT hr = KsGuardComMethod("HRESULT CKSThing::get_Name(BSTR*)", []() -> HRESULT {
    throw std::runtime_error("bad name");
  });
  EXPECT_EQ(E_UNEXPECTED, hr);
  const std::vector<std::string> texts = EventTexts(kSource);
  ASSERT_EQ(1u, texts.size());
  EXPECT_EQ("intercepted in HRESULT CKSThing::get_Name(BSTR*); Standard C++ library exception: bad name\n",
            texts[0]);
}

TEST_F(EntryGuardsTest, DisabledReporterKeepsResultsAndWritesNothing) {
  CKsDiagReporter::Instance().SetEnabled(false);
  for (const ThrowCase& c : ThrowCases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, KsGuardEntryPoint("f", [&]() -> HRESULT {
                c.thrower();
                return S_OK;
              }));
    EXPECT_EQ(c.result, KsGuardComMethod("g", [&]() -> HRESULT {
                c.thrower();
                return S_OK;
              }));
  }
  EXPECT_TRUE(EventTexts(kSource).empty());
}

TEST_F(EntryGuardsTest, PendingDescriptionsGoWithTheNextReportOnce) {
  CKsDiagReporter& reporter = CKsDiagReporter::Instance();
  reporter.AppendPending(u"first");
  reporter.AppendPending(u"second");
  reporter.ReportDiagnostic("intercepted in f");
  reporter.ReportDiagnostic("plain");
  const std::vector<std::string> texts = EventTexts(kSource);
  ASSERT_EQ(2u, texts.size());
  EXPECT_EQ("intercepted in f  [SE ERROR] first\n  [SE ERROR] second\n", texts[0]);
  EXPECT_EQ("plain\n", texts[1]);
}

TEST_F(EntryGuardsTest, HandledReportWithoutTextStartsWithTheSignature) {
  CKsDiagReporter::Instance().ReportHandled(static_cast<HRESULT>(0x80042035), "", "Start()");
  const std::vector<std::string> texts = EventTexts(kSource);
  ASSERT_EQ(1u, texts.size());
  EXPECT_EQ("Start(); KSEDM_E_ALREADYOPENED (HRESULT 0x80042035)\n", texts[0]);
}

}  // namespace
