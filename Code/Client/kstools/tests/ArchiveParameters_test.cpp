// The archive parameter word as a table of choices and words, both ways, and what the archiving class receives.
#include <KsTools/KsToolsArchive.h>

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>

#include <gtest/gtest.h>

namespace {

VARIANT Selector(bool given, LONG value = 0) {
  VARIANT v{};
  v.vt = given ? VT_I4 : VT_NULL;
  v.lVal = value;
  return v;
}

struct Choices {
  LONG format;
  bool hasSelector;
  LONG selector;
  BOOLEAN a, b, c, d, e, f, g;
};

struct WordCase {
  const char* what;
  Choices in;
  DWORD word;
  Choices out;  // what the word reads back as
};

constexpr LONG kAll = static_cast<LONG>(0x80000000u);

const WordCase kCases[] = {
    {"text format, current revision only", {1, false, 0, 0, 0, 0, 0, 0, 0, 0}, 0x00018000,
     {1, false, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"all revisions with A", {0, true, kAll, 1, 0, 0, 0, 0, 0, 0}, 0x02400000, {0, true, kAll, 1, 0, 0, 0, 0, 0, 0}},
    {"keep three newest: A does not apply", {0, true, -3, 1, 0, 0, 0, 0, 0, 0}, 0x0040FFFD,
     {0, true, -3, 0, 0, 0, 0, 0, 0, 0}},
    {"days with every option", {2, true, 30, 1, 1, 1, 1, 1, 1, 1}, 0x1DE2001E, {2, true, 30, 1, 1, 1, 1, 1, 1, 1}},
    {"outdated revisions, B and G", {0, true, 0, 0, 1, 0, 0, 0, 0, 1}, 0x10800000, {0, true, 0, 0, 1, 0, 0, 0, 0, 1}},
    // Values 16 bits cannot hold keep their kind instead of turning into "no selector" or into a revision count.
    {"-32768 stays a count", {0, true, -32768, 0, 0, 0, 0, 0, 0, 0}, 0x00008001, {0, true, -32767, 0, 0, 0, 0, 0, 0, 0}},
    {"100000 days stay days", {0, true, 100000, 0, 0, 0, 0, 0, 0, 0}, 0x00007FFF,
     {0, true, 32767, 0, 0, 0, 0, 0, 0, 0}},
    {"a format beyond four bits leaves the options alone", {0x11, false, 0, 0, 0, 0, 0, 0, 0, 0}, 0x00018000,
     {1, false, 0, 0, 0, 0, 0, 0, 0, 0}},
};

TEST(ArchiveParametersTest, ChoicesPackAndReadBack) {
  for (const WordCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const Choices& in = c.in;
    EXPECT_EQ(c.word, KsToolsEncodeArchiveParameters(in.format, Selector(in.hasSelector, in.selector), in.a, in.b,
                                                     in.c, in.d, in.e, in.f, in.g));
    Choices out{};
    VARIANT selector = Selector(true, 12345);
    KsToolsDecodeArchiveParameters(c.word, &out.format, &selector, &out.a, &out.b, &out.c, &out.d, &out.e, &out.f,
                                   &out.g);
    EXPECT_EQ(c.out.format, out.format);
    EXPECT_EQ(c.out.hasSelector ? VT_I4 : VT_NULL, selector.vt);
    if (c.out.hasSelector) { EXPECT_EQ(c.out.selector, selector.lVal); }
    EXPECT_EQ((std::vector<int>{c.out.a, c.out.b, c.out.c, c.out.d, c.out.e, c.out.f, c.out.g}),
              (std::vector<int>{out.a, out.b, out.c, out.d, out.e, out.f, out.g}));
  }
}

TEST(ArchiveParametersTest, NoSelectorReadsRemovalOptionsAsOff) {
  BOOLEAN b = 1, c = 1;
  VARIANT selector{};
  KsToolsDecodeArchiveParameters(0x01808000, nullptr, &selector, nullptr, &b, &c, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(VT_NULL, selector.vt);
  EXPECT_FALSE(b);
  EXPECT_FALSE(c);
}

TEST(ArchiveParametersTest, TheArchiverReceivesFormatValueAndOptionFlags) {
  const struct {
    DWORD word;
    LONG format;
    LONG flags;
  } cases[] = {
      {0x00C00000, 0, 0x1C},       // A and B, all outdated revisions
      {0x00018000, 0x1000, 0},     // spreadsheet, nothing else
      {0x00020000, 0x2000, 0},     // the third format
      {0x00030000, 0, 0},          // an unknown format
      {0x1C200000, 0, 0x1E0},      // D, E, F, G
      {0x01000000, 0, 0x10},       // C alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(c.format, KsToolsArchiveFormatValue(c.word));
    EXPECT_EQ(c.flags, KsToolsArchiveOptionFlags(c.word));
  }
}

TEST(ArchiveParametersTest, ArchivingWithoutTheArchivingClassFails) {
  CvTempStateRoot root;  // the class is looked up in a registry of the test's own
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  const HRESULT hr = KsToolsArchiveVaultFolder(0, nullptr, u"Main", u"Projects", u"/tmp/none", 0x00018000, nullptr,
                                               nullptr);
  CoUninitialize();
  EXPECT_EQ(REGDB_E_CLASSNOTREG, hr);
}

}  // namespace
