// A document goes through a configurable workflow through the vault server, with real client processes: a
// definition of four states whose transitions carry a condition, a project interlock and a property assignment; the
// document lives in a project folder whose project workflow runs and whose project definition's interlock holds the
// document's last step, while the definition's document interlock holds the project's own last step until the
// project has a document. Refused steps change nothing, the workflow log records each step taken, and a second
// account is refused a transition of the workflow the first account runs, and, once roles are set up in the
// document's folder, the start of a workflow its role does not grant.
#include "VaultModelServerTest.h"

#include <TestSupport/TestAccountIds.h>

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

class VaultWorkflowRunTest : public VaultModelServerTest {};

bool Has(const std::string& output, const std::string& lines) { return output.find(lines) != std::string::npos; }

std::string ValueOf(const std::string& output, const std::string& key) {
  const size_t at = output.find(key + "=");
  if (at == std::string::npos) return {};
  const size_t from = at + key.size() + 1;
  return output.substr(from, output.find('\n', from) - from);
}

TEST_F(VaultWorkflowRunTest, ADocumentGoesThroughItsWorkflowInAProjectFolderAsTwoAccounts) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Flow"));
  std::string output;
  ASSERT_EQ(0, KnownClient({"flow", "Flow"}, &output)) << output;
  // The project folder's own workflow runs beside its documents'.
  EXPECT_TRUE(Has(output, "project=0x00000000\n")) << output;
  // Without a document yet, the project is held in its workflow.
  EXPECT_TRUE(Has(output, "projectheld=0x800420E2\nstatus=4096\n")) << output;
  // Entered into Draft (one log line); Submit's condition refuses a document that is no drawing, and nothing of
  // the refusal stays.
  EXPECT_TRUE(Has(output, "made=Draft|1|\nrefused=0x800420E2\nunchanged=Draft|1|\n")) << output;
  // Submit assigns the file type.
  EXPECT_TRUE(Has(output, "submitted=0x00000000\nreview=Review|2|pdf\n")) << output;
  // The project's interlock holds Approve while a sub-project stands in its way: state, log and properties stay.
  EXPECT_TRUE(Has(output, "held=0x800420E2\nheld=Review|2|pdf\n")) << output;
  // Let through by the interlock, Approve ends the workflow: the document is released.
  EXPECT_TRUE(Has(output, "approved=0x00000000\napproved=-|3|pdf\n")) << output;
  // With its document, the project finishes.
  EXPECT_TRUE(Has(output, "projectdone=0x00000000\nstatus=1\n")) << output;
  // The log names each step's state and comment, in order.
  const size_t draft = output.find("log="), review = output.find("Review.: a drawing"),
               done = output.find("released from workflow.: fine");
  ASSERT_NE(std::string::npos, draft) << output;
  EXPECT_NE(std::string::npos, output.find("Draft.: made", draft)) << output;
  EXPECT_LT(draft, review) << output;
  EXPECT_LT(review, done) << output;
  EXPECT_EQ(std::string::npos, output.find("too soon")) << output;
  EXPECT_EQ(std::string::npos, output.find("early")) << output;
  const std::string document = ValueOf(output, "document"), definition = ValueOf(output, "definition");
  ASSERT_FALSE(document.empty()) << output;
  ASSERT_FALSE(definition.empty()) << output;

  // The first account starts the released document's workflow anew (entered, with its working copy made): the
  // document is hers to work on in Draft. A second account, who sees only the released revision and may not change
  // her document (its maker owns it; the folder lets others read it), is refused Submit, which would start the
  // workflow for him, and nothing of his try stays: the first account still finds her document in Draft with the
  // same log.
  ASSERT_EQ(0, KnownClient({"flowstep", "Flow", document, definition, "Begin"}, &output)) << output;
  EXPECT_TRUE(Has(output, "step=0x00000000\nafter=Draft|5|pdf\n")) << output;
  if (getuid() == 0) {
    std::string bobs;
    EXPECT_EQ(2, RunClientAs(CvTestAccountId(1), {"flowstep", "Flow", document, definition, "Submit"}, &bobs))
        << bobs;
    EXPECT_TRUE(Has(bobs, "step=0x80070005\nafter=-|5|pdf\nwhy=")) << bobs;
    EXPECT_TRUE(Has(ValueOf(bobs, "why"), "_WF_STARTWORKFLOW")) << bobs;
  }
  // Approve does not leave Draft: refused, and it shows her document as it was.
  EXPECT_EQ(2, KnownClient({"flowstep", "Flow", document, definition, "Approve"}, &output)) << output;
  EXPECT_TRUE(Has(output, "step=0x800420E3\nafter=Draft|5|pdf\n")) << output;

  // Roles in the document's folder: only the first account's role starts a workflow there (and makes working
  // copies). The second account's start of the released revision is refused by its role, for the privilege it
  // lacks; nothing of the try stays, and the first account still finds her document in Draft with the same log.
  ASSERT_EQ(0, KnownClient({"flowroles", "Flow", document}, &output)) << output << server_->Log();
  if (getuid() == 0) {
    std::string bobs;
    EXPECT_EQ(2, RunClientAs(CvTestAccountId(1), {"flowstep", "Flow", document, definition, "Begin"}, &bobs))
        << bobs;
    EXPECT_TRUE(Has(bobs, "step=0x80070005\nafter=-|5|pdf\nwhy=")) << bobs;
    EXPECT_TRUE(Has(ValueOf(bobs, "why"), "_WF_STARTWORKFLOW")) << bobs;
  }
  EXPECT_EQ(2, KnownClient({"flowstep", "Flow", document, definition, "Approve"}, &output)) << output;
  EXPECT_TRUE(Has(output, "step=0x800420E3\nafter=Draft|5|pdf\n")) << output;
}

}  // namespace
