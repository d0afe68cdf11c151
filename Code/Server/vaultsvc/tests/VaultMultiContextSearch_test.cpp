// A client process searches every context of a vault through the vault server: a document of the main area and one
// made in the client's work list inside a work package are each reported in their own context, once, through the
// result object the repository hands across the process boundary.
#include "VaultModelServerTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class VaultMultiContextSearchTest : public VaultModelServerTest {};

TEST_F(VaultMultiContextSearchTest, AClientFindsEachDocumentInTheContextItIsWorkedOnIn) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Contexts"));
  std::string output;
  ASSERT_EQ(0, KnownClient({"multicontext", "Contexts"}, &output)) << output << server_->Log();
  // The vault's root context, the main area below it, the package and the client's work list in it, in the vault's
  // order: the main area holds Notice, the work list Plan; the root context and the package hold nothing of their
  // own.
  EXPECT_NE(std::string::npos, output.find("search=0x00000000\nselected=0x00000000\ncontexts=4\n"
                                           "documents=0\nresult=0\ndocuments=1\nresult=1\n"
                                           "documents=0\nresult=0\ndocuments=1\nresult=1\n"
                                           "unknown=none\nclose=0x00000000\n"))
      << output;
}

}  // namespace
