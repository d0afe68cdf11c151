// A client process runs searches that are never stored through the vault server: the repository hands out a
// transient search query and folder search query, the client reaches their transient faces and filters across the
// process boundary and passes them back to the repository, which executes them on the vault.
#include "VaultModelServerTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class VaultTransientSearchTest : public VaultModelServerTest {};

TEST_F(VaultTransientSearchTest, AClientExecutesATransientQueryItWasHandedOut) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Search"));
  std::string output;
  ASSERT_EQ(0, KnownClient({"documents", "Search", "make"}, &output)) << output;
  ASSERT_EQ(0, KnownClient({"transient", "Search"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("idlength=38\nfilter=same\nfound=1 none=0\n")) << output;
  EXPECT_NE(std::string::npos, output.find("folders=1\n")) << output;  // the root folder
}

}  // namespace
