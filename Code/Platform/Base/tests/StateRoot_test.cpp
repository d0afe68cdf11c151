#include <Base/Errors.h>
#include <Base/StateRoot.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

TEST(StateRoot, TemporaryRootIsUsedAndRemoved) {
  std::string path;
  {
    CvTempStateRoot root;
    path = root.path();
    std::string current;
    std::string objects;
    ASSERT_EQ(ERROR_SUCCESS, CvStateRoot(&current));
    EXPECT_EQ(current, path);
    ASSERT_EQ(ERROR_SUCCESS, CvStateDir("run/objects", &objects));
    EXPECT_TRUE(std::filesystem::is_directory(objects));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Set but empty is a broken environment, never the machine's default root.
TEST(StateRoot, AnEmptyRootVariableIsRefused) {
  CvTempStateRoot restored;  // puts the variable back afterwards
  setenv("CORVANA_ROOT", "", 1);
  std::string root = "untouched";
  std::string dir = "untouched";
  testing::internal::CaptureStderr();
  EXPECT_EQ(ERROR_BAD_ENVIRONMENT, CvStateRoot(&root));
  EXPECT_EQ(ERROR_BAD_ENVIRONMENT, CvStateDir("registry", &dir));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("CORVANA_ROOT"));
  EXPECT_EQ("untouched", root);
  EXPECT_EQ("untouched", dir);
}
