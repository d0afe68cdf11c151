#include <Ccl/CcFileVersion.h>
#include <Ccl/CcPath.h>

#include <gtest/gtest.h>

namespace {

TEST(CcFileVersion, TheProgramsOwnVersion) {
  CcFileVersion version;
  ASSERT_TRUE(version.Load(nullptr));
  EXPECT_EQ(version.GetFixed().dwFileVersionMS, 0x00030002u);
  EXPECT_EQ(version.GetFixed().dwFileVersionLS, 0x00010000u);
  EXPECT_EQ(version.GetLanguage(), 0x409);
  EXPECT_EQ(version.GetCodePage(), 1200);
  EXPECT_GT(version.GetBlockSize(), 0u);
  EXPECT_EQ(version.GetString(u"FileDescription").str(), u"Control library tests");
  EXPECT_EQ(version.GetString(u"FileVersion").str(), u"3.2.1.0");
  EXPECT_EQ(version.GetString(u"Missing").str(), u"");
  EXPECT_EQ(version.GetString(u"FileDescription").str(), u"Control library tests");  // the block is unchanged

  CcFileVersion byModule;
  EXPECT_TRUE(byModule.LoadFromModule(nullptr));
  EXPECT_EQ(byModule.GetString(u"FileVersion").str(), u"3.2.1.0");
  CcFileVersion byName;
  EXPECT_TRUE(byName.Load(CcPath(static_cast<HMODULE>(nullptr)).GetPath()));
  EXPECT_EQ(byName.GetFixed().dwProductVersionMS, 0x00030002u);
}

TEST(CcFileVersion, ModulesWithoutVersionKeepTheDefaults) {
  CcFileVersion version;
  EXPECT_FALSE(version.Load(u"libcv_com.so"));
  EXPECT_EQ(version.GetLanguage(), 0);
  EXPECT_EQ(version.GetCodePage(), 0x04E4);
  EXPECT_EQ(version.GetBlockSize(), 0u);
  EXPECT_EQ(version.GetString(u"FileVersion").str(), u"");
  EXPECT_FALSE(version.Load(u"NoSuchModule.dll"));
}

}  // namespace
