// The fixture of the end-to-end tests of the document model: a vault server program serving "Main" on a temporary
// state root whose directory knows the accounts the clients run as, vaults made through the server with the model's
// schema registered, and the test client run as the runner or as a known account.
#pragma once

// The object layer's interfaces come before the server process's helpers, whose system headers name file locks.
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>

#include "ClientAsAccount.h"
#include "DescriptorHex.h"
#include "VaultModelDataStore.h"
#include "VaultServerProcess.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Rpc/Rpc.h>
#include <TestSupport/TestAccountIds.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

class VaultModelServerTest : public ::testing::Test {
 protected:
  // The vault server's class, as its registration names it.
  static constexpr CLSID kLocalServer = {0x88CB6B00, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

  void SetUp() override {
    ASSERT_TRUE(CvRpcLoaded());
    // Accounts of the state root's directory (a user's own context is opened only for a known account): the
    // runner's own, or the test accounts the clients run as when the runner is root (alice, and bob as a second).
    std::string accounts = CvWithTestAccountIds("user:alice:{0}:{0}:Alice:x\ngroup:alice:{0}:\n"
                                                "user:bob:{1}:{1}:Bob:x\ngroup:bob:{1}:\n");
    if (getuid() != 0) {
      accounts += "user:runner:" + std::to_string(getuid()) + ":" + std::to_string(getgid()) + ":Runner:x\n";
      accounts += "group:runner:" + std::to_string(getgid()) + ":\n";
    }
    std::ofstream(root_.path() + "/accounts") << accounts;
    ASSERT_EQ(0, chmod(root_.path().c_str(), 0711));  // passable by every account, as an installation lays it out
    std::string output;
    // The modules an installation registers, the script control that runs document types' numbering scripts with
    // them.
    ASSERT_EQ(0, RunCommandOutput(VAULTSVC_REGISTRAR, {VAULTSVC_ENGINE_MODULE, VAULTSVC_OBJSRV_MODULE,
                                                       VAULTSVC_USERDB_MODULE, VAULTSVC_SCRIPT_MODULE}, &output))
        << output;
    ASSERT_EQ(0, RunCommandOutput(VAULTSVC_PROGRAM, {"-RegServer"}, &output)) << output;
    server_ = std::make_unique<VaultServerProcess>("Main", root_.path() + "/Main");
    ASSERT_TRUE(server_->Started()) << server_->Log();
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    initialized_ = true;
  }
  void TearDown() override {
    if (initialized_) CoUninitialize();
  }
  // A data store made through the server (in folder, by default the state root's folder of its name), with the
  // document model's schema registered into its vault by its first section (its first repository stamps it with
  // this server's schema version).
  void CreateVault(const char16_t* name, const std::string& folder = {}) {
    ComPtr<DKSServer> server;
    ASSERT_EQ(S_OK, CoCreateInstance(kLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_DKSServer,
                                     reinterpret_cast<void**>(&server)));
    ASSERT_NO_FATAL_FAILURE(
        CreateModelDataStore(server.Get(), folder.empty() ? root_.path() + "/" + WideToUtf8(name) : folder, name));
    ComPtr<IDispatch> found;
    ASSERT_EQ(S_OK, server->GetDataStore(BStr(name).Get(), &found));
    ComPtr<DKSDataStore> store;
    ASSERT_EQ(S_OK, found->QueryInterface(IID_DKSDataStore, reinterpret_cast<void**>(&store)));
    // The vault's schema is registered when its meta store is first made; made here, in a section of its own.
    ComPtr<IDispatch> opened;
    ASSERT_EQ(S_OK, store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened));
    ComPtr<DKSSection> section;
    ASSERT_EQ(S_OK, opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&section)));
    ComPtr<IDispatch> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore));
    ASSERT_EQ(S_OK, section->Commit());
    // A new vault's configuration is its administrators' alone (the runner's account, which the server runs as):
    // when the known client is another account, the runner gives the configuration security data that lets that
    // account change it and every account read it.
    if (getuid() != 0) return;
    const std::string team = DescriptorHex(u"O:SYG:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;S-1-1-0)");
    ASSERT_FALSE(team.empty());
    std::string output;
    ASSERT_EQ(0, Client({"configgrant", WideToUtf8(name), team}, &output)) << output;
  }
  int Client(std::vector<std::string> arguments, std::string* output) {
    output->clear();
    return RunCommandOutput(VAULTSVC_CLIENT, std::move(arguments), output);
  }
  // The client as an account the directory knows: the runner itself, or alice when the runner is root (root's child
  // drops to her before the exec).
  int KnownClient(std::vector<std::string> arguments, std::string* output) {
    output->clear();
    if (getuid() != 0) return RunCommandOutput(VAULTSVC_CLIENT, std::move(arguments), output);
    return RunClientAs(CvTestAccountId(0), std::move(arguments), output);
  }

  CvTempStateRoot root_;
  std::unique_ptr<VaultServerProcess> server_;
  bool initialized_ = false;
};
