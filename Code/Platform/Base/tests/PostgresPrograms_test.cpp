#include <Base/PostgresPrograms.h>
#include <Base/StateRoot.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The newest version's folder that holds the program, over a tree of version folders made for each case.
TEST(PostgresPrograms, TheNewestVersionHoldingTheProgramIsFound) {
  struct Case {
    const char* what;
    std::vector<std::string> withProgram;     // version folders whose bin holds the program
    std::vector<std::string> withoutProgram;  // version folders whose bin lacks it
    const char* expected;                     // the version chosen, "" for none
  } cases[] = {
      {"several versions", {"9", "13", "15", "16"}, {}, "16"},
      {"versions compared as numbers", {"9.6", "10"}, {}, "10"},
      {"the newest lacks the program", {"13", "15"}, {"16"}, "15"},
      {"no version holds it", {}, {"15", "16"}, ""},
      {"only a folder that is no version", {}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CvTempStateRoot scratch;
    const std::string root = scratch.path() + "/postgresql";
    // Present in every case: a folder that is no version, holding the program.
    std::filesystem::create_directories(root + "/common/bin");
    std::ofstream(root + "/common/bin/pg_dump") << "not a version";
    for (const std::string& version : c.withProgram) {
      std::filesystem::create_directories(root + "/" + version + "/bin");
      std::ofstream(root + "/" + version + "/bin/pg_dump") << "#!/bin/sh\n";
    }
    for (const std::string& version : c.withoutProgram) {
      std::filesystem::create_directories(root + "/" + version + "/bin");
      std::ofstream(root + "/" + version + "/bin/psql") << "#!/bin/sh\n";
    }
    const std::string expected = *c.expected ? root + "/" + c.expected + "/bin/" : "";
    EXPECT_EQ(expected, CvNewestPostgresBinFolder("pg_dump", root));
  }
  EXPECT_EQ("", CvNewestPostgresBinFolder("pg_dump", "/nonexistent/postgresql"));
}
