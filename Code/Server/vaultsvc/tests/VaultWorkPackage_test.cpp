// A client process reaches work packages and work lists through the vault server: created by their classes they
// are unbound, and the repository of an open vault is the root work package, whose first-level packages and work
// lists it lists.
#include "VaultModelServerTest.h"

#include "DescriptorHex.h"

#include "KsModelIds.h"

#include <vaultsvc/KsFolder.h>
#include <vaultsvc/KsWorkPackage.h>
#include <vaultsvc/KsedmRepository.h>

#include <objsrv/KsomTableView.h>

namespace {

// The model's codes for an unbound work package and work list.
constexpr HRESULT kWorkPackageNotInitialized = static_cast<HRESULT>(0x80042036);
constexpr HRESULT kWorkListNotInitialized = static_cast<HRESULT>(0x8004203A);

using VaultWorkPackageTest = VaultModelServerTest;

TEST_F(VaultWorkPackageTest, AClientCreatesUnboundWorkPackagesAndWorkLists) {
  ComPtr<IKSWorkPackage4> workPackage;
  ASSERT_EQ(S_OK, CoCreateInstance(kKsWorkPackageClassId, nullptr, CLSCTX_LOCAL_SERVER, IID_IKSWorkPackage4,
                                   reinterpret_cast<void**>(&workPackage)));
  BStr text;
  EXPECT_EQ(kWorkPackageNotInitialized, workPackage->get_Name(&text));
  ComPtr<IKSWorkIsolationMode2> isolation;
  EXPECT_EQ(S_OK, workPackage->QueryInterface(IID_IKSWorkIsolationMode2, reinterpret_cast<void**>(&isolation)));
  ComPtr<IKSWorkList4> workList;
  ASSERT_EQ(S_OK, CoCreateInstance(kKsWorkListClassId, nullptr, CLSCTX_LOCAL_SERVER, IID_IKSWorkList4,
                                   reinterpret_cast<void**>(&workList)));
  EXPECT_EQ(kWorkListNotInitialized, workList->get_Name(&text));
}

TEST_F(VaultWorkPackageTest, TheRepositoryIsTheRootWorkPackageOfItsVault) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Second"));
  ComPtr<IKSDocumentRepository31> repository;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER,
                                   IID_IKSDocumentRepository31, reinterpret_cast<void**>(&repository)));
  VARIANT moment;
  VariantInit(&moment);
  ASSERT_EQ(S_OK, repository->OpenRepository(BStr(u"Second").Get(), nullptr, &moment, nullptr, VARIANT_FALSE, nullptr,
                                             2, nullptr));
  ComPtr<IKSWorkPackage2> main;
  ASSERT_EQ(S_OK, repository->QueryInterface(IID_IKSWorkPackage2, reinterpret_cast<void**>(&main)));
  BStr id;
  ASSERT_EQ(S_OK, main->get_ID(&id));
  EXPECT_EQ(38u, id.View().size());
  ComPtr<IDispatch> packages, current;
  ASSERT_EQ(S_OK, repository->get_MainWorkPackages(&packages));
  ComPtr<IKSTableView> rows;
  ASSERT_EQ(S_OK, packages->QueryInterface(IID_IKSTableView, reinterpret_cast<void**>(&rows)));
  LONG count = -1;
  ASSERT_EQ(S_OK, rows->get_RowCount(&count));
  EXPECT_EQ(0, count);
  ASSERT_EQ(S_OK, repository->get_CurrentWorkPackage(&current));
  EXPECT_FALSE(current);
  // The client lets go of what it holds of the vault before it closes.
  rows.Reset();
  packages.Reset();
  main.Reset();
  EXPECT_EQ(S_OK, repository->CloseRepository(VARIANT_FALSE));
}

// Opens the vault Second in repository, at moment (0: now); the open's result.
HRESULT OpenSecond(IKSDocumentRepository31* repository, DATE moment) {
  VARIANT at;
  VariantInit(&at);
  if (moment != 0) {
    at.vt = VT_DATE;
    at.date = moment;
  }
  return repository->OpenRepository(BStr(u"Second").Get(), nullptr, &at, nullptr, VARIANT_FALSE, nullptr, 2, nullptr);
}

ComPtr<IKSDocumentRepository31> NewRepository() {
  ComPtr<IKSDocumentRepository31> repository;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER,
                                   IID_IKSDocumentRepository31, reinterpret_cast<void**>(&repository)));
  return repository;
}

// A client removes the vault's history through the server, the removal commits with the vault's close, and a later
// client finds the vault's present state but no longer the vault as it was before the removal.
TEST_F(VaultWorkPackageTest, AClientRemovesTheVaultsHistoryThroughTheServer) {
  constexpr HRESULT kHistoryRemoved = static_cast<HRESULT>(0x8004108A);
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Second"));
  DATE created = 0, made = 0;
  {
    ComPtr<IKSDocumentRepository31> repository = NewRepository();
    ASSERT_TRUE(repository);
    ASSERT_EQ(S_OK, OpenSecond(repository.Get(), 0));
    ASSERT_EQ(S_OK, repository->get_CreationDate(&created));
    ASSERT_EQ(S_OK, repository->get_MomentDate(&made));
    ASSERT_EQ(S_OK, repository->CloseRepository(VARIANT_FALSE));
    // Before the removal the vault as it was made can be seen.
    ASSERT_EQ(S_OK, OpenSecond(repository.Get(), made));
    ASSERT_EQ(S_OK, repository->CloseRepository(VARIANT_FALSE));
    // A folder made before the removal stays.
    ASSERT_EQ(S_OK, OpenSecond(repository.Get(), 0));
    ComPtr<IDispatch> rootFace;
    ComPtr<IKSFolder> root, kept;
    ASSERT_EQ(S_OK, repository->get_Root(&rootFace));
    ASSERT_EQ(S_OK, rootFace->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&root)));
    ASSERT_EQ(S_OK, root->NewFolderWithName(BStr(u"Kept").Get(), &kept));
    kept.Reset();
    root.Reset();
    rootFace.Reset();
    ASSERT_EQ(S_OK, repository->CloseRepository(VARIANT_TRUE));
    ASSERT_EQ(S_OK, OpenSecond(repository.Get(), 0));
    ASSERT_EQ(S_OK, repository->RemoveHistory(0, 0));
    ASSERT_EQ(S_OK, repository->CloseRepository(VARIANT_TRUE));
  }
  ComPtr<IKSDocumentRepository31> later = NewRepository();
  ASSERT_TRUE(later);
  EXPECT_EQ(kHistoryRemoved, OpenSecond(later.Get(), made));
  ASSERT_EQ(S_OK, OpenSecond(later.Get(), 0));
  BStr keptId;
  EXPECT_EQ(S_OK, later->PathToID(BStr(u"\\Kept").Get(), &keptId));
  EXPECT_TRUE(keptId.Get() && *keptId.Get());
  DATE stillCreated = 0;
  EXPECT_EQ(S_OK, later->get_CreationDate(&stillCreated));
  EXPECT_EQ(created, stillCreated);
  ComPtr<IDispatch> history;
  ASSERT_EQ(S_OK, later->GetHistoryObjects(2958000.0, &history));
  ComPtr<IKSTableView> rows;
  ASSERT_EQ(S_OK, history->QueryInterface(IID_IKSTableView, reinterpret_cast<void**>(&rows)));
  LONG count = -1;
  ASSERT_EQ(S_OK, rows->get_RowCount(&count));
  EXPECT_EQ(0, count);
  rows.Reset();
  history.Reset();
  EXPECT_EQ(S_OK, later->CloseRepository(VARIANT_FALSE));
}

}  // namespace

// A client process runs a work area's life through the server: a template with states and transitions made in the
// environment, a second template the first one's open state allows below it (added to the state's collection from
// the client), packages of the first below the main area (one made and removed again), a package of the second
// made and removed below the first package, and a transition that makes the package's baseline, named after the
// package and the transition, and one that ends it.
TEST_F(VaultWorkPackageTest, AClientRunsAWorkAreaThroughTheServer) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Second"));
  std::string output;
  ASSERT_EQ(0, KnownClient({"workarea", "Second"}, &output)) << output << server_->Log();
  for (const char* step : {"template=0x00000000", "validate=0x00000000", "task=0x00000000", "allow=0x00000000",
                           "package=0x00000000", "sub=0x00000000", "removesub=0x00000000",
                           "subpackage=0x00000000", "bysubpackage=0x00000000", "removesubpackage=0x00000000",
                           "subpackages=0\n", "submit=0x00000000", "finish=0x00000000", "close=0x00000000"}) {
    EXPECT_NE(std::string::npos, output.find(step)) << step << "\n" << output;
  }
  EXPECT_NE(std::string::npos, output.find("baseline=New Work Area - submit\n")) << output;
}

// A client's waiting list through the server: two documents wait on a third in the order they were added and are
// handed out first come, first served.
TEST_F(VaultWorkPackageTest, AWaitingListOrdersWhoWorksNext) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Second"));
  std::string output;
  ASSERT_EQ(0, KnownClient({"queue", "Second"}, &output)) << output << server_->Log();
  EXPECT_NE(std::string::npos, output.find("position=1 2\n")) << output;
  EXPECT_NE(std::string::npos, output.find("taken=First\n")) << output;
}

// A client works inside a work package through the server: a repository opened in the package by its ID text or by
// the package object works in that package, also after a reopen; what it makes there reaches the main area only
// when the package hands it over; a package no one has is refused and leaves the repository closed.
TEST_F(VaultWorkPackageTest, AClientOpensTheVaultInsideAWorkPackage) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Second"));
  std::string output;
  ASSERT_EQ(0, KnownClient({"inpackage", "Second"}, &output)) << output << server_->Log();
  // The object layer's code for an object that is not there, passed on by the open.
  for (const char* step : {"bypath=0x00000000\ncurrent=same\n", "document=0x00000000", "reopened=same\n",
                           "insidesees=0x00000000", "mainsees=0x8004101E", "release=0x00000000",
                           "mainseesreleased=0x8004101E", "byobject=0x00000000\nobjectcurrent=same\n",
                           "finish=0x00000000", "mainseesafter=0x00000000", "unknownid=0x8004101E",
                           "unknownidopen=0\n", "unknownname=0x8004101E", "unknownnameopen=0\n",
                           "close=0x00000000"}) {
    EXPECT_NE(std::string::npos, output.find(step)) << step << "\n" << output;
  }
}

// A package's work through the server as two accounts, in a vault whose descriptors decide: what the first account
// makes and releases inside a package stays the package's until the package hands it over; a second account,
// outside the package, neither finds it in the main area nor may run the package's finish, whose descriptor lets it
// only read; its refused try leaves the package as it was, so that the owner's finish afterwards hands the document
// over, to be found by both.
TEST_F(VaultWorkPackageTest, AnotherAccountOutsideAPackageSeesNothingOfItsWork) {
  if (getuid() != 0) GTEST_SKIP() << "a second account needs a runner that may become it";
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Second"));
  std::string output;
  // Descriptors decide: the vault is both accounts', the package's finish alice's to run and bob's to read.
  const std::string both = DescriptorHex(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;GA;;;S-1-22-1-{1})");
  const std::string bobReads = DescriptorHex(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;GR;;;S-1-22-1-{1})");
  ASSERT_FALSE(both.empty());
  ASSERT_FALSE(bobReads.empty());
  // Switching role-based security off is the server managers' (the runner's); the vault's root takes "both".
  ASSERT_EQ(0, Client({"vaultsecure", "Second", both}, &output)) << output;
  ASSERT_EQ(0, KnownClient({"packagework", "Second", "make", bobReads}, &output)) << output << server_->Log();
  const auto valueOf = [&](const std::string& key) {
    const size_t at = output.find(key + "=");
    return at == std::string::npos ? std::string() : output.substr(at + key.size() + 1, 38);
  };
  const std::string package = valueOf("packageid"), document = valueOf("documentid");
  ASSERT_EQ(38u, package.size()) << output;
  ASSERT_EQ(38u, document.size()) << output;
  // The object layer's code for an object that is not there.
  constexpr char kNotThere[] = "sees=0x8004101E";
  const uid_t bob = CvTestAccountId(1);
  std::string bobs;
  EXPECT_EQ(2, RunClientAs(bob, {"packagework", "Second", "see", document}, &bobs)) << bobs;
  EXPECT_NE(std::string::npos, bobs.find(kNotThere)) << bobs;
  bobs.clear();
  EXPECT_EQ(2, RunClientAs(bob, {"packagework", "Second", "finish", package}, &bobs)) << bobs;
  EXPECT_NE(std::string::npos, bobs.find("finish=0x80070005")) << bobs;
  // The owner's own main area does not find it either before the hand-over; after it, both accounts do.
  ASSERT_EQ(2, KnownClient({"packagework", "Second", "see", document}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find(kNotThere)) << output;
  ASSERT_EQ(0, KnownClient({"packagework", "Second", "finish", package}, &output)) << output << server_->Log();
  ASSERT_EQ(0, KnownClient({"packagework", "Second", "see", document}, &output)) << output;
  bobs.clear();
  EXPECT_EQ(0, RunClientAs(bob, {"packagework", "Second", "see", document}, &bobs)) << bobs;
}
