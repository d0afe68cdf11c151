// The life of a document through the vault server, with real client processes: a client imports a file of a few
// megabytes as a new document in a folder, sets its properties and reads the content back byte for byte through the
// content stream over the remote calls, in chunks; the work commits; the client releases the document, makes a
// working copy, writes a changed content and releases it as the next revision; it refers the document to a second
// one, copies the document into another folder and into its own (the name made unique) and moves the second
// document; then it reads the earliest revision's content and properties. A second client run finds the committed
// state. The daemon's peak memory while a client streams a large content stays within a few megabytes of its idle
// size. A daemon killed during a content import leaves the document committed before it whole and nothing of the
// interrupted one, and so does an import that fills the disk halfway; a second account finds nothing of another's
// unreleased documents.
// The object layer's interfaces come before the server process's helpers, whose system headers name file locks.
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>

#include "ClientAsAccount.h"
#include "DescriptorHex.h"
#include "KsProductRoot.h"
#include "VaultModelServerTest.h"
#include "VaultServerProcess.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Registry/Registry.h>
#include <Rpc/Rpc.h>
#include <Base/LocalMemory.h>
#include <Security/SecurityDescriptor.h>
#include <TestSupport/ProcessMemory.h>
#include <TestSupport/SmallFileSystem.h>
#include <TestSupport/TestAccountIds.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>

namespace {

// A file of size bytes whose content depends on seed, so that two contents differ everywhere.
std::string WritePattern(const std::string& path, size_t size, unsigned seed) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return {};
  std::string chunk(4096, '\0');
  unsigned value = seed;
  for (size_t done = 0; done < size; done += chunk.size()) {
    for (char& c : chunk) {
      value = value * 1103515245u + 12345u;
      c = static_cast<char>(value >> 16);
    }
    std::fwrite(chunk.data(), 1, std::min(chunk.size(), size - done), file);
  }
  std::fclose(file);
  return path;
}

class VaultDocumentLifeTest : public VaultModelServerTest {
 protected:
  // A pattern file (see WritePattern) in the test's root that the client reads whatever account it runs as; empty
  // when it could not be made.
  std::string ClientFile(const char* name, size_t size, unsigned seed) {
    const std::string path = WritePattern(root_.path() + "/" + name, size, seed);
    if (path.empty() || chmod(path.c_str(), 0644) != 0) return {};
    return path;
  }
};

bool Has(const std::string& output, const std::string& line) { return output.find(line + "\n") != std::string::npos; }

// The ID of the document type a client made, as it printed it ("type=<id>"); empty when it printed none.
std::string PrintedType(const std::string& output) {
  const size_t at = output.find("type=");
  if (at == std::string::npos) return {};
  return output.substr(at + 5, output.find('\n', at) - at - 5);
}

constexpr size_t kFirstSize = 3 * 1024 * 1024 + 123;  // not a whole number of the client's chunks
constexpr size_t kSecondSize = 2 * 1024 * 1024 + 77;
constexpr size_t kLargeSize = 64 * 1024 * 1024;
constexpr long kFewMegabytes = 16;

// The client reports each step as "<step>=0x<HRESULT>"; a phase that fails is rolled back and the next goes on.
TEST_F(VaultDocumentLifeTest, AClientImportsRevisesRefersCopiesAndMovesADocument) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Life"));
  const std::string first = ClientFile("first.bin", kFirstSize, 1);
  const std::string second = ClientFile("second.bin", kSecondSize, 2);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  std::string output;
  KnownClient({"doclife", "Life", first, second}, &output);
  const std::string firstBytes = std::to_string(kFirstSize);

  // Import in chunks through the content stream, properties, and the content read back byte for byte, before and
  // after the commit.
  EXPECT_TRUE(Has(output, "new=0x00000000")) << output;
  EXPECT_TRUE(Has(output, "imported=" + firstBytes + "\nimport=0x00000000")) << output;
  EXPECT_TRUE(Has(output, "properties=0x00000000\ncontent=same " + firstBytes)) << output;
  EXPECT_TRUE(Has(output, "commit1=0x00000000\nfound=0x00000000\ncontent=same " + firstBytes)) << output;
  EXPECT_TRUE(Has(output, "properties=bin|C:\\Data\\Part.bin|view-one")) << output;
  // Asked to start under change, it starts as a quick change in the new vault's isolated main area, before its first
  // release.
  EXPECT_TRUE(Has(output, "created=status 512 version ")) << output;

  // Releasing the document under change ends its first revision; a working copy takes the second content and is
  // released as the next revision, which reads back as written.
  EXPECT_TRUE(Has(output, "release=0x00000000\nreleased=status 1 version ")) << output;
  EXPECT_TRUE(Has(output, "commit2=0x00000000")) << output;
  EXPECT_TRUE(Has(output, "workingcopy=0x00000000\nworking=status 512 version ")) << output;
  EXPECT_TRUE(Has(output, "content=same " + std::to_string(kSecondSize) + "\nchanged=0x00000001")) << output;
  EXPECT_TRUE(Has(output, "release2=0x00000000\nrevised=status 1 version ")) << output;
  EXPECT_TRUE(Has(output, "releasedcontent=same " + std::to_string(kSecondSize))) << output;
  EXPECT_TRUE(Has(output, "commit3=0x00000000")) << output;
  // The revision and its content outlive the commit: the next transaction reads them.
  EXPECT_TRUE(Has(output, "committedcontent=same " + std::to_string(kSecondSize))) << output;

  // The environment makes a reference type; the reference of that type is the document's one outgoing reference.
  EXPECT_TRUE(Has(output, "referencetype=0x00000000\nreference=0x00000000")) << output;
  EXPECT_TRUE(Has(output, "references=1")) << output;

  // A copy into another folder keeps the name and the content (the second revision's); one into the document's own
  // folder is renamed.
  EXPECT_TRUE(Has(output, "copy=0x00000000\ncopyname=Part\ncopycontent=same " + std::to_string(kSecondSize)))
      << output;
  EXPECT_TRUE(Has(output, "copyhere=0x00000000\ncopyname2=Copy of Part")) << output;
  // The second document moves into the other folder; the copies and the move are committed together.
  EXPECT_TRUE(Has(output, "move=0x00000000")) << output;
  EXPECT_TRUE(Has(output, "commit5=0x00000000")) << output;

  // Two revisions; the earliest is the first one, content and properties as imported.
  EXPECT_TRUE(Has(output, "revisions=0x00000000\nrevisioncount=2")) << output;
  EXPECT_TRUE(Has(output, "earlierproperties=bin|C:\\Data\\Part.bin|view-one")) << output;
  EXPECT_TRUE(Has(output, "earliercontent=same " + firstBytes)) << output;
  EXPECT_TRUE(Has(output, "close=0x00000000")) << output;

  // A second run sees what the first committed: Part with the second revision's content and its copy in Import,
  // the other copy and the moved Sheet in Archive.
  KnownClient({"doclifecheck", "Life", second}, &output);
  EXPECT_TRUE(Has(output, "found=0x00000000\nstate=status 1 version ")) << output;
  EXPECT_TRUE(Has(output, "properties=bin|C:\\Data\\Part.bin|view-one")) << output;
  EXPECT_TRUE(Has(output, "content=same " + std::to_string(kSecondSize))) << output;
  EXPECT_TRUE(Has(output, "import=2 archive=2")) << output;
  EXPECT_TRUE(Has(output, "close=0x00000000")) << output;
}

// The daemon killed (SIGKILL) while a client writes a document's content: after a restart the vault holds the
// document committed before it whole, and nothing of the interrupted one.
TEST_F(VaultDocumentLifeTest, ADaemonKilledDuringAContentImportLeavesTheCommittedVersionOrNothing) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Life"));
  const std::string first = ClientFile("first.bin", kFirstSize, 1);
  const std::string second = ClientFile("second.bin", kSecondSize, 2);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  std::string output;
  ASSERT_EQ(0, KnownClient({"docimport", "Life", first, "Kept", "-"}, &output)) << output;
  ASSERT_TRUE(Has(output, "written=" + std::to_string(kFirstSize))) << output;
  ASSERT_TRUE(Has(output, "commit=0x00000000")) << output;
  const std::string type = PrintedType(output);
  ASSERT_FALSE(type.empty()) << output;

  {
    HeldClient importing({"docimport", "Life", second, "Lost", type, "hold"});
    ASSERT_TRUE(importing.ReadUntil("writing")) << importing.Output();
    EXPECT_EQ(-1, server_->EndWith(SIGKILL));  // half of the content is in the daemon's open transaction
    EXPECT_EQ(2, importing.Wait()) << importing.Output();  // the rest of the content could not be written
    EXPECT_NE(std::string::npos, importing.Output().find("write=0x")) << importing.Output();
    EXPECT_EQ(std::string::npos, importing.Output().find("commit=0x00000000")) << importing.Output();
  }

  server_ = std::make_unique<VaultServerProcess>("Main", root_.path() + "/Main");
  ASSERT_TRUE(server_->Started()) << server_->Log();
  ASSERT_EQ(0, KnownClient({"docread", "Life", "Kept", first}, &output)) << output;
  EXPECT_TRUE(Has(output, "found=0x00000000\ncontent=same " + std::to_string(kFirstSize))) << output;
  EXPECT_EQ(2, KnownClient({"docread", "Life", "Lost", second}, &output)) << output;
  EXPECT_TRUE(Has(output, "found=0x80041002")) << output;  // not found: nothing of it was committed
  // The vault goes on taking content after the restart.
  ASSERT_EQ(0, KnownClient({"docimport", "Life", second, "Lost", type}, &output)) << output;
  ASSERT_EQ(0, KnownClient({"docread", "Life", "Lost", second}, &output)) << output;
  EXPECT_TRUE(Has(output, "found=0x00000000\ncontent=same " + std::to_string(kSecondSize))) << output;
}

// A vault on a small file system that fills while a client streams a content: the client's writes go ahead of their
// answers, yet the failure reaches the client (here at its commit, never a commit that succeeds), and nothing of the
// document stays; what was committed before reads back whole, and once there is room the same
// import commits.
TEST_F(VaultDocumentLifeTest, AnImportThatFillsTheDiskHalfwayFailsAndLeavesNothingOfTheDocument) {
  SmallFileSystem disk("48m");
  if (!disk.Usable()) GTEST_SKIP() << disk.Why();
  // The daemon runs in the small file system's mount namespace, where the vault's folder is; it ends before the
  // file system goes (it holds the namespace).
  ASSERT_EQ(0, server_->EndWith(SIGTERM)) << server_->Log();
  server_ = std::make_unique<VaultServerProcess>("Main", root_.path() + "/Main", std::string(), disk.NamespaceFd());
  struct EndedFirst {
    std::unique_ptr<VaultServerProcess>& server;
    ~EndedFirst() {
      server->EndWith(SIGTERM);
      server.reset();
    }
  } ended{server_};
  ASSERT_TRUE(server_->Started()) << server_->Log();
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Small", disk.Folder() + "/Small"));
  // Half a chunk more than the room left below: the disk fills in the last pieces, whose answers the client has
  // not waited for when it lets the stream go and commits.
  constexpr size_t kFillingSize = 4 * 1024 * 1024 + 512 * 1024 + 5;
  const std::string first = ClientFile("first.bin", kSecondSize, 1);
  const std::string filling = ClientFile("filling.bin", kFillingSize, 2);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(filling.empty());
  std::string output;
  ASSERT_EQ(0, KnownClient({"docimport", "Small", first, "Kept", "-"}, &output)) << output;
  const std::string type = PrintedType(output);
  ASSERT_FALSE(type.empty()) << output;

  ASSERT_TRUE(disk.Fill(1024));  // 4 MB left (blocks of a page)
  EXPECT_EQ(2, KnownClient({"docimport", "Small", filling, "Lost", type}, &output)) << output;
  EXPECT_EQ(std::string::npos, output.find("commit=0x00000000")) << output;
  EXPECT_NE(std::string::npos, output.find("=0x80030070")) << output;  // the disk is full, said by a write or the commit
  disk.Empty();
  EXPECT_EQ(2, KnownClient({"docread", "Small", "Lost", filling}, &output)) << output;
  EXPECT_TRUE(Has(output, "found=0x80041002")) << output;  // not found: nothing of it was committed
  ASSERT_EQ(0, KnownClient({"docread", "Small", "Kept", first}, &output)) << output;
  EXPECT_TRUE(Has(output, "found=0x00000000\ncontent=same " + std::to_string(kSecondSize))) << output;
  ASSERT_EQ(0, KnownClient({"docimport", "Small", filling, "Lost", type}, &output)) << output;
  ASSERT_EQ(0, KnownClient({"docread", "Small", "Lost", filling}, &output)) << output;
  EXPECT_TRUE(Has(output, "found=0x00000000\ncontent=same " + std::to_string(kFillingSize))) << output;
}

// A client streams a content much larger than the daemon's buffers: the daemon holds a few chunks of it at a time,
// never the whole, so its peak resident size during the import stays within a few megabytes of its idle size (its
// size after a first, small import has loaded what an import uses).
TEST_F(VaultDocumentLifeTest, ADaemonImportingALargeContentStaysWithinAFewMegabytesOfItsIdleSize) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Life"));
  const std::string small = ClientFile("small.bin", kSecondSize, 2);
  const std::string large = ClientFile("large.bin", kLargeSize, 3);
  ASSERT_FALSE(small.empty());
  ASSERT_FALSE(large.empty());
  std::string output;
  ASSERT_EQ(0, KnownClient({"docimport", "Life", small, "Small", "-"}, &output)) << output;
  const std::string type = PrintedType(output);
  ASSERT_FALSE(type.empty()) << output;

  const pid_t daemon = server_->Pid();
  const long idle = CvResidentKilobytes(daemon);
  if (idle < 0 || !CvResetPeakResident(daemon)) GTEST_SKIP() << "the system shows this process no daemon's memory";
  ASSERT_EQ(0, KnownClient({"docimport", "Life", large, "Large", type}, &output)) << output;
  ASSERT_TRUE(Has(output, "written=" + std::to_string(kLargeSize))) << output;
  const long peak = CvPeakResidentKilobytes(daemon);
  EXPECT_LT(peak - idle, kFewMegabytes * 1024) << "idle " << idle << " kB, peak " << peak << " kB";
}

// Alice's documents through the server, as bob sees them. A document stays in its creator's own context until it
// is released, whatever its security grants: bob finds neither the one that lets him view nor the one that grants
// him nothing, and alice keeps her full rights on hers. (What bob may do with a released document by its rights is
// not part of this.)
TEST_F(VaultDocumentLifeTest, ASecondAccountSeesNothingOfAnotherAccountsUnreleasedDocuments) {
  if (getuid() != 0) GTEST_SKIP() << "a client runs as a second account only when the runner may change its user";
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Life"));
  const std::string first = ClientFile("first.bin", kFirstSize, 1);
  const std::string second = ClientFile("second.bin", kSecondSize, 2);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  std::string output;
  ASSERT_EQ(0, KnownClient({"docimport", "Life", first, "Shared", "-"}, &output)) << output;
  const std::string type = PrintedType(output);
  ASSERT_FALSE(type.empty()) << output;
  ASSERT_EQ(0, KnownClient({"docimport", "Life", second, "Private", type}, &output)) << output;
  const std::string viewOnly =
      DescriptorHex(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;S-1-22-1-{1})");
  const std::string aliceOnly = DescriptorHex(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})");
  ASSERT_FALSE(viewOnly.empty());
  ASSERT_FALSE(aliceOnly.empty());
  ASSERT_EQ(0, KnownClient({"docsecure", "Life", "Shared", viewOnly}, &output)) << output;
  ASSERT_EQ(0, KnownClient({"docsecure", "Life", "Private", aliceOnly}, &output)) << output;

  const uid_t bob = CvTestAccountId(1);
  for (const char* name : {"Shared", "Private"}) {
    output.clear();
    EXPECT_EQ(2, RunClientAs(bob, {"docsee", "Life", name, first}, &output)) << name << "\n" << output;
    EXPECT_TRUE(Has(output, "found=0x80041002")) << name << "\n" << output;  // not found
    EXPECT_EQ(std::string::npos, output.find("content=")) << name << "\n" << output;
  }

  // Bob himself works in the same vault: a document of his own he finds with his full rights.
  output.clear();
  ASSERT_EQ(0, RunClientAs(bob, {"docimport", "Life", second, "Own", type}, &output)) << output;
  output.clear();
  ASSERT_EQ(0, RunClientAs(bob, {"docsee", "Life", "Own", second}, &output)) << output;
  EXPECT_TRUE(Has(output, "view=1 edit=1")) << output;

  ASSERT_EQ(0, KnownClient({"docsee", "Life", "Private", second}, &output)) << output;
  EXPECT_TRUE(Has(output, "view=1 edit=1")) << output;
  EXPECT_TRUE(Has(output, "content=same " + std::to_string(kSecondSize))) << output;
  EXPECT_TRUE(Has(output, "change=0x00000000")) << output;
  ASSERT_EQ(0, KnownClient({"docsee", "Life", "Shared", first}, &output)) << output;
  EXPECT_TRUE(Has(output, "view=1 edit=1")) << output;
  EXPECT_TRUE(Has(output, "content=same " + std::to_string(kFirstSize))) << output;
}

// The workflow log of a released document that alice may, since, only view: she reads her earlier line but can
// neither empty the log nor add a line to it, and what she leaves committed is the log unchanged.
TEST_F(VaultDocumentLifeTest, AnAccountThatMayOnlyViewADocumentCannotWriteItsWorkflowLog) {
  if (getuid() != 0) GTEST_SKIP() << "the descriptor names the known test account, whom only root runs a client as";
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Life"));
  const std::string first = ClientFile("first.bin", kFirstSize, 1);
  const std::string second = ClientFile("second.bin", kSecondSize, 2);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  std::string output;
  ASSERT_EQ(0, KnownClient({"docimport", "Life", first, "Shared", "-"}, &output)) << output;
  ASSERT_EQ(0, KnownClient({"docrevise", "Life", "Shared", second}, &output)) << output;  // released
  output.clear();
  ASSERT_EQ(0, KnownClient({"doclog", "Life", "Shared", "signed"}, &output)) << output;
  EXPECT_TRUE(Has(output, "clear=0x00000000")) << output;
  EXPECT_TRUE(Has(output, "append=0x00000000")) << output;
  // Owned by bob, so that alice holds no owner's rights on it.
  const std::string viewOnly = DescriptorHex(u"O:S-1-22-1-{1}G:SYD:(A;;0x2000;;;S-1-22-1-{0})");
  ASSERT_FALSE(viewOnly.empty());
  // Role-based security off, so that the descriptors decide.
  const std::string vault = DescriptorHex(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})");
  ASSERT_FALSE(vault.empty());
  ASSERT_EQ(0, Client({"vaultsecure", "Life", vault}, &output)) << output;
  ASSERT_EQ(0, KnownClient({"docsecure", "Life", "Shared", viewOnly}, &output)) << output;

  output.clear();
  EXPECT_EQ(0, KnownClient({"doclog", "Life", "Shared", "approved"}, &output)) << output;
  EXPECT_TRUE(Has(output, "log=signed")) << output;
  EXPECT_TRUE(Has(output, "clear=0x80070005")) << output;  // access denied
  EXPECT_TRUE(Has(output, "append=0x80070005")) << output;

  output.clear();
  ASSERT_EQ(0, KnownClient({"doclog", "Life", "Shared"}, &output)) << output;
  EXPECT_TRUE(Has(output, "log=signed")) << output;
}

}  // namespace
