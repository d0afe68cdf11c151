// Full-text search end to end with real processes: the vault server, the index service started by a service manager
// on the same temporary state root, and clients. A client files a document with text content and commits; the
// object layer's notification reaches the index service, which reads the document from the vault server's
// document source; a search through the repository for a word of the content finds it, a second account that may
// not read the document does not get it, nor may it read through the document source. The index service killed
// with SIGKILL is started again by the next notification and finds both the earlier and a new document. Dates,
// fractions, booleans and currency of a document's own properties are found by the text a user types for them, and
// by their new text only once they are changed. Documents committed while the data store's search was off are found
// once it is on, when the index service starts. Indexing is asynchronous: the searches poll with a bound against a
// hang.
#include "KsProductRoot.h"
#include "VaultModelServerTest.h"

#include <Registry/Registry.h>
#include <Services/Services.h>
#include <TestSupport/ServiceManagerChild.h>
#include <ftindex/FtIndexIds.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A bound against a hang, not a measured time.
constexpr auto kHangBound = std::chrono::seconds(120);

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class VaultContentIndexTest : public VaultModelServerTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(VaultModelServerTest::SetUp());
    std::string output;
    ASSERT_EQ(0, RunCommandOutput(VAULTSVC_REGISTRAR, {VAULTSVC_IDXSIGNAL_MODULE}, &output)) << output;
    ASSERT_NO_FATAL_FAILURE(manager_.Start(VAULTSVC_SERVICE_MANAGER, kHangBound));
    ASSERT_EQ(0, RunCommandOutput(VAULTSVC_FTINDEX_PROGRAM, {"-RegServer"}, &output)) << output;
  }
  void TearDown() override {
    manager_.Stop();
    VaultModelServerTest::TearDown();
  }
  // The data store's full-text search switched on, through the index service of this computer.
  static void EnableFullText(const char16_t* store) {
    HKEY key = nullptr;
    const std::u16string path = std::u16string(KsReadProductRoot()) + u"\\Installed DataStores\\" + store;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &key));
    const DWORD on = 1;
    for (const char16_t* name : {u"EnableFullTextSearch", u"UseWindowsSearch"}) {
      EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on));
    }
    RegCloseKey(key);
  }
  std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = root_.path() + "/" + name;
    std::ofstream(path) << text;
    chmod(path.c_str(), 0644);
    return path;
  }
  // The rows a full-text search for word (in the content; with allFields in names, properties and content too)
  // gives the known account, once it gives want (polled: indexing runs after the commit); the last answer when it
  // never does within the bound, or the answer of a search that failed.
  std::string SearchUntil(const std::string& word, const std::string& want, bool allFields = false) {
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + kHangBound;
    do {
      KnownClient(allFields ? std::vector<std::string>{"ftsearch", "Text", word, "all"}
                            : std::vector<std::string>{"ftsearch", "Text", word},
                  &output);
      if (Has(output, want) || !Has(output, "found=")) return output;  // found, or a search that failed
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return output;
  }
  DWORD ServicePid() { return manager_.ServicePid(kFtIndexServiceName); }
  // Polls the manager until it has seen the service's process end (a bound against a hang).
  bool WaitUntilStopped() { return manager_.WaitUntilStopped(kFtIndexServiceName, kHangBound); }

  CvServiceManagerChild manager_;
};

TEST_F(VaultContentIndexTest, ADocumentsWordsAreFoundByItsReadersAfterItsCommitAndAfterTheIndexIsKilled) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Text"));
  ASSERT_NO_FATAL_FAILURE(EnableFullText(u"Text"));
  // The model's registration named the vault server's document source for the data store.
  char16_t source[64] = {};
  DWORD size = sizeof source;
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE, kFtIndexSourcesKey, u"Text", RRF_RT_REG_SZ, nullptr,
                                        source, &size));

  std::string output;
  ASSERT_EQ(0, KnownClient({"docimport", "Text", WriteFile("first.txt", "the pumpwerk report\nsecond line\n"),
                            "Report", "-"},
                           &output))
      << output;
  const size_t typeAt = output.find("type=");
  ASSERT_NE(std::string::npos, typeAt) << output;
  const std::string type = output.substr(typeAt + 5, output.find('\n', typeAt) - typeAt - 5);

  output = SearchUntil("pumpwerk", "found=1\n");
  ASSERT_TRUE(Has(output, "found=1\n")) << output << server_->Log();
  ASSERT_EQ(0, KnownClient({"ftsearch", "Text", "absentword"}, &output)) << output;
  EXPECT_TRUE(Has(output, "found=0\n")) << output;
  if (getuid() == 0) {
    // Bob may not read alice's document (it is still in her own context): the index's answer is narrowed for him.
    output.clear();
    ASSERT_EQ(0, RunClientAs(CvTestAccountId(1), {"ftsearch", "Text", "pumpwerk"}, &output)) << output;
    EXPECT_TRUE(Has(output, "found=0\n")) << output;
    // Nor may he read through the document source, which reads for the index service under the server's account.
    output.clear();
    ASSERT_EQ(0, RunClientAs(CvTestAccountId(1), {"sourceread", "Text"}, &output)) << output;
    EXPECT_TRUE(Has(output, "read=0x80070005\n")) << output;
  }
  // The server's own account reads through it (an unknown object is gone).
  ASSERT_EQ(0, Client({"sourceread", "Text"}, &output)) << output;
  EXPECT_TRUE(Has(output, "read=0x00000000\n")) << output;

  const DWORD pid = ServicePid();
  ASSERT_NE(0u, pid) << "the index service is not running";
  ASSERT_EQ(0, kill(static_cast<pid_t>(pid), SIGKILL));
  ASSERT_TRUE(WaitUntilStopped());
  ASSERT_EQ(0, KnownClient({"docimport", "Text", WriteFile("second.txt", "kestrel sighted\n"), "Sighting", type},
                           &output))
      << output;
  output = SearchUntil("kestrel", "found=1\n");
  EXPECT_TRUE(Has(output, "found=1\n")) << output << server_->Log();
  ASSERT_EQ(0, KnownClient({"ftsearch", "Text", "pumpwerk"}, &output)) << output;
  EXPECT_TRUE(Has(output, "found=1\n")) << output;
}

// A document is found by a word of its own properties' values (not of its content), by its readers only.
TEST_F(VaultContentIndexTest, ADocumentIsFoundByAWordOfItsOwnPropertiesByItsReadersOnly) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Text"));
  ASSERT_NO_FATAL_FAILURE(EnableFullText(u"Text"));
  std::string output;
  ASSERT_EQ(0, KnownClient({"docsite", "Text", WriteFile("pump.txt", "impeller and casing\n"), "Pump", "-",
                            "Kesselhaus Nord"},
                           &output))
      << output;
  output = SearchUntil("kesselhaus", "found=1\n", true);
  ASSERT_TRUE(Has(output, "found=1\n")) << output << server_->Log();
  // The value's words are property text, not content.
  ASSERT_EQ(0, KnownClient({"ftsearch", "Text", "kesselhaus"}, &output)) << output;
  EXPECT_TRUE(Has(output, "found=0\n")) << output;
  if (getuid() == 0) {
    // Bob may not read alice's document: the index's answer is narrowed for him.
    output.clear();
    ASSERT_EQ(0, RunClientAs(CvTestAccountId(1), {"ftsearch", "Text", "kesselhaus", "all"}, &output)) << output;
    EXPECT_TRUE(Has(output, "found=0\n")) << output;
  }
}

// Values of every kind are found by what a user types for them; changed, by their new text and no longer by the old.
TEST_F(VaultContentIndexTest, ValuesOfEveryKindAreFoundByTheirTextAndAChangeByItsNewTextOnly) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Text"));
  ASSERT_NO_FATAL_FAILURE(EnableFullText(u"Text"));
  const std::string file = WriteFile("gauge.txt", "calibration sheet\n");
  const struct Step {
    const char* what;
    std::vector<std::string> values;  // Inspected, Ratio, Offset, Sealed, Cost in the invariant locale
    std::string waitFor;              // found once the step's values are indexed
    std::vector<std::pair<std::string, bool>> searches;
  } steps[] = {
      {"first values",
       {"12/14/2026 15:45:00", "0.125", "-3.25", "True", "1234.5"},
       "12/14/2026",
       {{"3:45 PM", true}, {"0.125", true}, {"-3.25", true}, {"true", true}, {"1234.5", true}, {"12/15/2026", false},
        {"14.12.2026", false}, {"false", false}}},
      {"changed",
       {"01/05/2027 00:00:00", "2.5", "0.5", "False", "-8"},
       "1/5/2027",
       {{"false", true}, {"2.5", true}, {"12/14/2026", false}, {"3:45 PM", false}, {"0.125", false}, {"true", false},
        {"1234.5", false}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    std::vector<std::string> args = {"docvalues", "Text", file, "Gauge"};
    args.insert(args.end(), step.values.begin(), step.values.end());
    std::string output;
    ASSERT_EQ(0, KnownClient(args, &output)) << output;
    output = SearchUntil(step.waitFor, "found=1\n", true);
    ASSERT_TRUE(Has(output, "found=1\n")) << output << server_->Log();
    for (const auto& [words, found] : step.searches) {
      ASSERT_EQ(0, KnownClient({"ftsearch", "Text", words, "all"}, &output)) << output;
      EXPECT_TRUE(Has(output, found ? "found=1\n" : "found=0\n")) << words << ": " << output;
    }
  }
}

// Documents committed while the data store's search was off (so that no notification went out) are found once it
// is switched on: the index service, started by the first search, reads what it has never seen.
TEST_F(VaultContentIndexTest, DocumentsCommittedWhileTheSearchWasOffAreFoundOnceItIsOn) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Text"));
  std::string output;
  ASSERT_EQ(0, KnownClient({"docimport", "Text", WriteFile("old.txt", "the hinterland survey\n"), "Survey", "-"},
                           &output))
      << output;
  const size_t typeAt = output.find("type=");
  ASSERT_NE(std::string::npos, typeAt) << output;
  const std::string type = output.substr(typeAt + 5, output.find('\n', typeAt) - typeAt - 5);
  ASSERT_EQ(0, KnownClient({"docsite", "Text", WriteFile("older.txt", "moorland drainage\n"), "Drainage", type,
                            "Ostflügel"},
                           &output))
      << output;
  ASSERT_NO_FATAL_FAILURE(EnableFullText(u"Text"));

  output = SearchUntil("hinterland", "found=1\n");
  ASSERT_TRUE(Has(output, "found=1\n")) << output << server_->Log();
  output = SearchUntil("drainage", "found=1\n");
  EXPECT_TRUE(Has(output, "found=1\n")) << output;
  output = SearchUntil("Ostflügel", "found=1\n", true);
  EXPECT_TRUE(Has(output, "found=1\n")) << output;
  ASSERT_EQ(0, KnownClient({"ftsearch", "Text", "absentword", "all"}, &output)) << output;
  EXPECT_TRUE(Has(output, "found=0\n")) << output;
}

}  // namespace
