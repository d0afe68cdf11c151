// The debug trace: the filter and output settings under the "Debug" key, the line prefix and the trace device
// (a file named by $CORVANA_TRACE_FILE).
#include "KsTrace.h"

#include <gtest/gtest.h>

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Registry/Registry.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const char16_t kDebugKey[] = u"Software\\Pellam\\Debug";

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KsTraceResetForTests();
    traceFile_ = root_.path() + "/trace.txt";
    setenv("CORVANA_TRACE_FILE", traceFile_.c_str(), 1);
  }
  void TearDown() override {
    KsTraceResetForTests();
    unsetenv("CORVANA_TRACE_FILE");
  }
  void SetValue(const char16_t* key, const char16_t* name, DWORD type, const void* data, DWORD size) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(h, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(h);
  }
  void SetFilter(const char16_t* key, DWORD filter) { SetValue(key, u"Filter", REG_DWORD, &filter, sizeof(filter)); }
  void SetText(const char16_t* key, const char16_t* name, const std::u16string& text) {
    SetValue(key, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  }
  std::string TraceFileText() {
    std::ifstream in(traceFile_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  CvTempStateRoot root_;
  std::string traceFile_;
};

TEST_F(TraceTest, FilterDecidesWhichCategoriesAreTraced) {
  KsTraceInit(u"");  // no "Debug" key: the filter stays 0
  EXPECT_EQ(KsTraceEnabled(1, 1), 1);
  EXPECT_EQ(KsTraceEnabled(0x80000000, 1), 1);

  SetText(kDebugKey, u"Filter", u"5");  // not a REG_DWORD: ignored
  KsTraceInit(u"");
  EXPECT_EQ(KsTraceEnabled(1, 1), 1);

  SetFilter(kDebugKey, 0x5);
  SetFilter((std::u16string(kDebugKey) + u"\\Section").c_str(), 0x2);
  struct Case {
    const char16_t* component;
    DWORD category;
    int active;
    int result;
  } cases[] = {
      {u"", 1, 1, 0},        {u"", 4, 1, 0},        {u"", 5, 1, 0},  {u"", 6, 1, 1},  // every bit must be set
      {u"", 1, 0, 1},                                                                  // not active
      {u"Section", 2, 1, 0}, {u"Section", 1, 1, 1},                                    // the component's own key
      {u"Other", 4, 1, 0},                                                             // no key: the base key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.category << " " << c.active);
    KsTraceResetForTests();
    KsTraceInit(c.component);
    EXPECT_EQ(KsTraceEnabled(c.category, c.active), c.result);
  }
}

TEST_F(TraceTest, LinesGoToTheTraceDeviceWithTheirPrefix) {
  KsTraceInit(u"");
  KsTracePrefixA("C:\\src\\obj\\Section", 7);
  KsTracePrintfA("opened %s\n", "CORP");
  KsTracePrefixW(u"/src/obj/Library.cpp", 1234);
  KsTracePrintfW(u"%d items\n", 3);
  KsTraceWriteW(u"\u00e9nd\n");
  EXPECT_EQ(TraceFileText(),
            "Section     (  7): opened CORP\n"
            "Library.cpp (1234): 3 items\n"
            "\xc3\xa9nd\n");
}

TEST_F(TraceTest, LongLinesAreCutAt255Characters) {
  KsTracePrintfA("%s", std::string(400, 'a').c_str());
  KsTracePrintfW(u"%s", std::u16string(400, u'b').c_str());
  EXPECT_EQ(TraceFileText(), std::string(255, 'a') + std::string(255, 'b'));
}

TEST_F(TraceTest, WindowSendsLinesToTheDebuggerAndNoDeviceDropsThem) {
  SetText(kDebugKey, u"Device", u"wINDOW");
  KsTraceWriteA("to the debugger\n");
  EXPECT_EQ(TraceFileText(), "");

  KsTraceResetForTests();
  unsetenv("CORVANA_TRACE_FILE");
  SetText(kDebugKey, u"Device", u"Mono");
  KsTraceWriteA("dropped\n");  // no device: nothing happens
  setenv("CORVANA_TRACE_FILE", traceFile_.c_str(), 1);
  KsTraceWriteA("still dropped\n");  // the device is tried once per process
  EXPECT_EQ(TraceFileText(), "");
}

}  // namespace
