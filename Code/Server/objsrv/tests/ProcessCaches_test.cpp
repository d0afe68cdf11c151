// What the library keeps for the process is dropped before every case of this program, so that no case sees a
// setting or a vault's facts another case left (each case runs on its own state root); and the one call that
// drops it reaches every kept setting.
#include "AccountsTestSupport.h"
#include "CKSSecurity.h"
#include "CKSSidCache.h"
#include "KsCacheCollections.h"
#include "KsProcessCaches.h"
#include "KsProductRoot.h"
#include "ObjsrvTestSupport.h"

#include <Base/LocalMemory.h>
#include <Base/Utf.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

class ForgetProcessCachesBeforeEachCase : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { KsForgetProcessCaches(); }
};

// Registered before the program runs its cases (gtest takes ownership of the listener).
const bool kForgettingRegistered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new ForgetProcessCachesBeforeEachCase());
  return true;
}();

class ProcessCaches : public testing::Test {
 protected:
  void SetUp() override {
    KsTestAttach();
    KsReadProductRoot();
  }
  CvTempStateRoot root_;
};

TEST_F(ProcessCaches, OneCallDropsEveryKeptSetting) {
  ASSERT_TRUE(kForgettingRegistered);
  const struct Case {
    const char16_t* name;
    std::function<bool()> read;
  } cases[] = {
      {u"UseACL", [] { return KsUseAcl(); }},
      {u"CacheCollections", [] { return KsGetCacheCollections() != FALSE; }},
  };
  const std::u16string oml = std::u16string(KsGetProductRoot()) + u"\\OML";
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    KsTestWriteDword(HKEY_LOCAL_MACHINE, oml, c.name, 1);
    KsForgetProcessCaches();
    EXPECT_TRUE(c.read());
    KsTestWriteDword(HKEY_LOCAL_MACHINE, oml, c.name, 0);
    EXPECT_TRUE(c.read()) << "kept for the process";
    KsForgetProcessCaches();
    EXPECT_FALSE(c.read());
  }
}

// An account's name carries the computer's name as its domain; a name looked up before the computer was renamed
// (or under another state root) is not served afterwards.
TEST_F(ProcessCaches, AccountNamesOfSidsAreLookedUpAgain) {
  std::ofstream(root_.path() + "/accounts") << KsTestIds("user:alice:{0}:{0}:Alice:x\ngroup:alice:{0}:\n");
  PSID sid = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(KsTestIds(u"S-1-22-1-{0}").c_str(), &sid));
  const auto domainOf = [&] {
    OLECHAR name[256] = {}, domain[256] = {};
    DWORD nameSize = 256, domainSize = 256;
    SID_NAME_USE use{};
    EXPECT_TRUE(KsLookupAccountSid(sid, name, &nameSize, domain, &domainSize, &use));
    return std::u16string(domain);
  };
  const std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
  KsTestWriteString(HKEY_LOCAL_MACHINE, key, u"ComputerName", u"FirstBox");
  EXPECT_EQ(u"FIRSTBOX", domainOf());
  KsTestWriteString(HKEY_LOCAL_MACHINE, key, u"ComputerName", u"SecondBox");
  KsForgetProcessCaches();
  EXPECT_EQ(u"SECONDBOX", domainOf());
  LocalFree(sid);
}

}  // namespace
