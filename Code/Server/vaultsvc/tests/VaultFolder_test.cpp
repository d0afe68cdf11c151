// A client process reaches the folder tree of a vault through a repository that the vault server program serves:
// the repository hands out the vault's root folder (made for a vault that has none), the client makes a sub-folder
// in it through the repository and lists it; the work commits, so that a second client finds it. A client finds what
// it made by path and by ID and purges a document; a second client finds the committed state. A client makes a
// document in the root folder, and a second client finds it there. A project folder runs its project workflow for
// its manager.
// The object layer's interfaces come before the server process's helpers, whose system headers name file locks.
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>

#include "ClientAsAccount.h"
#include "KsProductRoot.h"
#include "VaultModelServerTest.h"
#include "VaultServerProcess.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Registry/Registry.h>
#include <Rpc/Rpc.h>
#include <TestSupport/TestAccountIds.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <string>

namespace {

class VaultFolderTest : public VaultModelServerTest {};

TEST_F(VaultFolderTest, AClientMakesASubFolderOfTheRootFolderAndListsIt) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Tree"));
  std::string output;
  ASSERT_EQ(0, Client({"folders", "Tree"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("made=New Folder\n")) << output;
  EXPECT_NE(std::string::npos, output.find("folders=1\n")) << output;
  EXPECT_NE(std::string::npos, output.find("has=1\n")) << output;
  // The first client's work was committed: the second finds the same root folder and its first sub-folder.
  const size_t root = output.find("root=");
  ASSERT_NE(std::string::npos, root) << output;
  const std::string rootLine = output.substr(root, output.find('\n', root) - root);
  ASSERT_EQ(0, Client({"folders", "Tree"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find(rootLine + "\n")) << output;
  EXPECT_NE(std::string::npos, output.find("folders=2\n")) << output;
  EXPECT_EQ(std::string::npos, output.find("made=New Folder\n")) << output;  // the name was taken
}

// The document model cannot build documents yet, so each client files an object of the document class itself
// (through a section of the data store) and the repository purges it; the folders are the repository's own.
TEST_F(VaultFolderTest, AClientFindsWhatItMadeByPathAndIdAndPurgesADocument) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Tree"));
  std::string output;
  ASSERT_EQ(0, Client({"find", "Tree", "One"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("made=New Folder\npath=\\New Folder\nsame=1\nbyid=New Folder\n"))
      << output;
  EXPECT_NE(std::string::npos, output.find("folders=1\ndocuments=1\npurge=0x00000000\nafter=0x80041002\n"
                                           "documents=0\n"))
      << output;
  // The purge and the folder were committed: the second client no longer finds the first one's document, and
  // its new folder is the root folder's second.
  ASSERT_EQ(0, Client({"find", "Tree", "Two", "One"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("gone=0x80041002\n")) << output;
  EXPECT_EQ(std::string::npos, output.find("made=New Folder\n")) << output;
  EXPECT_NE(std::string::npos, output.find("same=1\n")) << output;
  EXPECT_NE(std::string::npos, output.find("folders=2\ndocuments=1\npurge=0x00000000\n")) << output;
}

// Documents are made in the user's own context, which the server opens for an account its directory knows.
TEST_F(VaultFolderTest, AClientMakesADocumentInAFolderAndASecondFindsIt) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Tree"));
  std::string output;
  ASSERT_EQ(0, KnownClient({"documents", "Tree", "make"}, &output)) << output;
  // Named after its type, in the fixed workflow's first status: a new vault's main area works in isolation, where a
  // document asked to start under change starts as a quick change.
  EXPECT_NE(std::string::npos, output.find("document=Drawing\nstatus=512\ndocuments=1\nhas=1\n")) << output;
  ASSERT_EQ(0, KnownClient({"documents", "Tree"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("documents=1\nhas=1\n")) << output;
}

// Through the server, a client copies a folder beside itself (the copy's name made unique), deletes the copy and
// purges it for good; only the original stays, after commit as well.
TEST_F(VaultFolderTest, AClientCopiesAFolderThenDeletesAndPurgesTheCopy) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Tree"));
  std::string output;
  ASSERT_EQ(0, Client({"foldercopy", "Tree"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("copy=Plans (")) << output;
  EXPECT_NE(std::string::npos, output.find("kept=0\n")) << output;
  EXPECT_NE(std::string::npos, output.find("purge=0x00000000\n")) << output;
  EXPECT_NE(std::string::npos, output.find("folders=1\n")) << output;
  ASSERT_EQ(0, Client({"folders", "Tree"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("folders=2\n")) << output;  // Plans and the new folder
}

// A client gives a folder a folder type, a second deletes the folder, a third undeletes it: each step is committed
// and seen by the next client, and the undeleted folder keeps its type.
TEST_F(VaultFolderTest, AClientGivesAFolderATypeAndOthersDeleteAndUndeleteIt) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Tree"));
  std::string output;
  ASSERT_EQ(0, KnownClient({"objops", "Tree", "make"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("convert=0x00000000\n")) << output;
  const size_t at = output.find("id=");
  ASSERT_NE(std::string::npos, at) << output;
  const std::string id = output.substr(at + 3, output.find('\n', at) - at - 3);
  const struct {
    const char* step;
    const char* expected;
  } steps[] = {{"check", "has=1\ntype=Site\n"},
               {"delete", "delete=0x00000000\n"},
               {"check", "has=0\n"},
               {"restore", "restore=0x00000000\n"},
               {"check", "has=1\ntype=Site\n"},
               {"restore", "restore=0x8004201E"}};  // filed already: only one parent folder
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    KnownClient({"objops", "Tree", s.step, id}, &output);
    EXPECT_NE(std::string::npos, output.find(s.expected)) << output;
  }
}

// A client runs a transition with a condition on a document it made: refused while the document does not meet the
// condition (the document stays in Draft), run once the client gave it what the condition asks for.
TEST_F(VaultFolderTest, AClientRunsATransitionWhoseConditionItsDocumentMeets) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Tree"));
  std::string output;
  ASSERT_EQ(0, KnownClient({"conditional", "Tree"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("offered=0\nrefused=0x800420E2\nsubmitted=0x00000000\nstate=Review\n"))
      << output;
}

// A project folder runs its project workflow through the server: a client makes a project definition with its
// workflow and a project folder of it, which the folder's project workflow starts; a second account, who is none of
// its managers, is refused the next transition and changes nothing; the manager's own step finishes the project.
TEST_F(VaultFolderTest, AProjectFolderRunsItsWorkflowForItsManagerOnly) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Tree"));
  std::string output;
  ASSERT_EQ(0, KnownClient({"project", "Tree"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("offered=1\nbegun=0x00000000\nagain=0x800420E3\nstate=Plan\n"
                                           "status=4096\n"))
      << output;
  const size_t at = output.find("folder=");
  ASSERT_NE(std::string::npos, at) << output;
  const std::string folder = output.substr(at + 7, output.find('\n', at) - at - 7);
  if (getuid() == 0) {
    std::string bobs;
    EXPECT_EQ(2, RunClientAs(CvTestAccountId(1), {"projectstep", "Tree", folder}, &bobs)) << bobs;
    EXPECT_NE(std::string::npos, bobs.find("finish=0x800420E2\nstatus=4096\n")) << bobs;
  }
  ASSERT_EQ(0, KnownClient({"projectstep", "Tree", folder}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("finish=0x00000000\nstatus=1\nmanagers=\n")) << output;
}

// A client reaches an interlock's query through the interlock the project definition hands it and through the
// definition's list of interlocks, for interlocks of both kinds: what it sets through the one it reads through the
// other.
TEST_F(VaultFolderTest, AClientReachesTheQueryOfAnInterlockThroughItsDefinition) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Tree"));
  std::string output;
  ASSERT_EQ(0, KnownClient({"interlocks", "Tree"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("Permits=0x00000000\nDrawings=0x00000000\n"
                                           "Permitsitem=0x00000000 or=1\nDrawingsitem=0x00000000 or=1\n"))
      << output;
}

}  // namespace
