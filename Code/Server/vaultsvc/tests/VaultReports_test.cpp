// A client process runs a report through the vault server: the repository it opened makes the report, runs it over
// the root folder and hands the rows back across the process boundary as a table view, in the report's order; a
// sort column the report does not have is refused.
#include "VaultModelServerTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class VaultReportsTest : public VaultModelServerTest {};

TEST_F(VaultReportsTest, AClientRunsAReportAndReadsItsRows) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Reports"));
  std::string output;
  ASSERT_EQ(0, KnownClient({"documents", "Reports", "make"}, &output)) << output;
  const size_t named = output.find("document=");
  ASSERT_NE(std::string::npos, named) << output;
  const std::string document = output.substr(named + 9, output.find('\n', named) - named - 9);
  ASSERT_EQ(0, KnownClient({"runreport", "Reports"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("rows=1\nrow=" + document + "\n")) << output;
  EXPECT_NE(std::string::npos, output.find("badsort=0x80070057\n")) << output;
}

}  // namespace
