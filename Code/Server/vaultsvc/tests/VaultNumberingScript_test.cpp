// A document type's numbering script through the vault server, with real client processes: the script a type
// stores numbers each revision of a document of that type; a script that does not load or breaks the contract is
// refused with the evaluator's reason (a syntax error with its line and column) and nothing is stored; a script
// that never ends or recurses without bound is stopped, its revision is given up with the script's error, and the
// server goes on serving the same client and the next one.
#include "VaultModelServerTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class VaultNumberingScriptTest : public VaultModelServerTest {};

bool Has(const std::string& output, const std::string& lines) { return output.find(lines) != std::string::npos; }

std::string ValueOf(const std::string& output, const std::string& key) {
  const size_t at = output.find("\n" + key + "=");
  if (at == std::string::npos) return {};
  const size_t from = at + key.size() + 2;
  return output.substr(from, output.find('\n', from) - from);
}

// The numbering function with body between its first and last line.
std::string Numbering(const std::string& body) {
  return "Function IncreaseVersionNumber(v)\n" + body + "\nEnd Function\n";
}

// A released document has no number yet; each revision counts on from the one before, read through the
// document's own face.
const std::string kCounting = Numbering(
    "  If v.VersionNr = \"\" Then\n"
    "    IncreaseVersionNumber = \"R1\"\n"
    "  Else\n"
    "    IncreaseVersionNumber = \"R\" & CStr(CLng(Mid(v.VersionNr, 2)) + 1)\n"
    "  End If");

TEST_F(VaultNumberingScriptTest, TheTypesScriptNumbersEachRevision) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Numbers"));
  std::string output;
  ASSERT_EQ(0, KnownClient({"numbering", "Numbers", kCounting, "3", "Part"}, &output)) << output << server_->Log();
  EXPECT_EQ(std::to_string(kCounting.size()), ValueOf(output, "stored")) << output;
  // The working copy (status 512) takes the script's number, its release (status 1) keeps it.
  EXPECT_TRUE(Has(output, "\nreleased=status 1 version \n")) << output;
  EXPECT_TRUE(Has(output, "\nworking1=status 512 version R1\nrelease1=0x00000000\nrevision1=status 1 version R1\n"))
      << output;
  EXPECT_TRUE(Has(output, "\nworking2=status 512 version R2\n")) << output;
  EXPECT_TRUE(Has(output, "\nrevision3=status 1 version R3\n")) << output;
}

TEST_F(VaultNumberingScriptTest, AScriptThatCannotServeIsRefusedWithItsReasonAndNothingIsStored) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Numbers"));
  const struct {
    std::string script;
    std::string reason;  // a part of the refusal's description
  } cases[] = {
      {Numbering("  x = 1\n  y = (2"), "There is a VBScript error in line 3 at column "},
      {"Function IncreaseVersionNumber(a, b)\nEnd Function\n",
       "Entry point 'IncreaseVersionNumber' in VBScript has 2 arguments, but 1 arguments are required."},
      {"Sub IncreaseVersionNumber(v)\nEnd Sub\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    std::string output;
    EXPECT_EQ(2, KnownClient({"numbering", "Numbers", c.script, "1", "Part"}, &output)) << output;
    const std::string refusal = ValueOf(output, "script");
    EXPECT_EQ(0u, refusal.find("0x8")) << output;
    EXPECT_TRUE(Has(refusal, c.reason)) << output;
    EXPECT_EQ("0", ValueOf(output, "stored")) << output;
    EXPECT_FALSE(Has(output, "\nrelease=")) << output;
  }
}

TEST_F(VaultNumberingScriptTest, ARunawayScriptIsStoppedAndTheServerServesOn) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Numbers"));
  const struct {
    std::string body;
    std::string reason;
  } cases[] = {
      {"  Do\n  Loop", "step limit"},
      {"  IncreaseVersionNumber = IncreaseVersionNumber(v)", "Out of stack space"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    std::string output;
    const std::string n = std::to_string(&c - cases);
    EXPECT_EQ(2, KnownClient({"numbering", "Numbers", Numbering(c.body), "1", "Stuck" + n}, &output))
        << output << server_->Log();
    // Stored (it loads and keeps the contract); running it for the revision fails with the script's error.
    EXPECT_TRUE(Has(output, "\nscript=0x00000000\n")) << output;
    const std::string failed = ValueOf(output, "workingcopy1");
    EXPECT_EQ(0u, failed.find("0x80042021 ")) << output;
    EXPECT_TRUE(Has(failed, c.reason)) << output;
    // The same client is served next: the document is as released, without the revision.
    EXPECT_TRUE(Has(output, "\nreread=0x00000000\n")) << output;
    ASSERT_FALSE(ValueOf(output, "released").empty()) << output;
    EXPECT_EQ(ValueOf(output, "released"), ValueOf(output, "after")) << output;
    // And so is a new client.
    ASSERT_EQ(0, KnownClient({"numbering", "Numbers", kCounting, "1", "Next" + n}, &output)) << output << server_->Log();
    EXPECT_EQ("status 1 version R1", ValueOf(output, "revision1")) << output;
  }
}

}  // namespace
