// Share names, the calling user's name, the server's comment (and both while the server is stopped) and local time.
#include <KsTools/KsToolsUtilities.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Directory/NetApi.h>
#include <Registry/Registry.h>

#include "ServerService.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(ComputerUtilitiesTest, ShareNamesWithReservedCharactersAreRefused) {
  CvTempStateRoot root;
  struct Case {
    std::u16string name;
    HRESULT result;
  } cases[] = {
      {u"Vaults", S_OK},
      {u"admin$", S_OK},  // a hidden share
      {u"with blank", S_OK},
      {u"a*b", static_cast<HRESULT>(0x8007007B)},
      {u"a?b", static_cast<HRESULT>(0x8007007B)},
      {u"a\\b", static_cast<HRESULT>(0x8007007B)},
      {u"x\"y", static_cast<HRESULT>(0x8007007B)},
      {u"a;b", static_cast<HRESULT>(0x8007007B)},
      {std::u16string(u"tab\there"), static_cast<HRESULT>(0x8007007B)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    EXPECT_EQ(c.result, KsValidateShareName(nullptr, c.name.c_str()));
  }
}

TEST(ComputerUtilitiesTest, TheCallingUserIsNamedWithItsDomain) {
  CvTempStateRoot root;
  BStr name;
  ASSERT_EQ(S_OK, KsGetUserSamName(&name));
  const std::u16string text = name.Get();
  const size_t slash = text.find(u'\\');
  ASSERT_NE(std::u16string::npos, slash) << WideToUtf8(text);
  EXPECT_GT(slash, 0u);
  EXPECT_LT(slash + 1, text.size());
}

TEST(ComputerUtilitiesTest, ThisComputerHasNoServerComment) {
  CvTempStateRoot root;
  EXPECT_EQ(nullptr, KsGetServerComment(nullptr));
}

// The comment an administrator gave the server, while the server runs; a stopped server gives none, and judges no
// share name: its answer is the result, not the rule the tools fall back on.
TEST(ComputerUtilitiesTest, TheServerAnswersForItsCommentAndShareNamesOnlyWhileItRuns) {
  CvTempStateRoot root;
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kCvServerParametersKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
  const std::u16string comment = u"Drawings vault";
  RegSetValueExW(key, kCvServerCommentValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(comment.c_str()),
                 static_cast<DWORD>((comment.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  constexpr HRESULT kNotStarted = static_cast<HRESULT>(0x80070842);
  const struct Phase {
    const char* what;
    bool change;  // the server is started or stopped first (it runs on a fresh root)
    bool running;
    const char16_t* comment;
    HRESULT goodName;
    HRESULT badName;
  } phases[] = {
      {"running", false, true, u"Drawings vault", S_OK, static_cast<HRESULT>(0x8007007B)},
      {"stopped", true, false, nullptr, kNotStarted, kNotStarted},
      {"started again", true, true, u"Drawings vault", S_OK, static_cast<HRESULT>(0x8007007B)},
  };
  for (const Phase& p : phases) {
    SCOPED_TRACE(p.what);
    if (p.change) { ASSERT_TRUE(SetServer(p.running)); }
    BStr read;
    read.Attach(KsGetServerComment(nullptr));
    EXPECT_EQ(p.comment ? std::u16string(p.comment) : std::u16string(u"(none)"),
              read.Get() ? std::u16string(read.Get()) : std::u16string(u"(none)"));
    EXPECT_EQ(p.goodName, KsValidateShareName(nullptr, u"Vaults"));
    EXPECT_EQ(p.badName, KsValidateShareName(nullptr, u"a*b"));
  }
}

TEST(ComputerUtilitiesTest, UniversalTimeBecomesTheLocalZonesTime) {
  const char* previous = std::getenv("TZ");
  const std::string saved = previous ? previous : "";
  setenv("TZ", "EST5", 1);  // five hours behind, no daylight time
  const DATE noon = 45000.5;  // 2023-03-15 12:00 UTC
  EXPECT_NEAR(noon - 5.0 / 24, KsToolsVariantTimeToLocal(noon), 1e-6);
  if (previous) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
}

}  // namespace
