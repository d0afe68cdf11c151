// A vault server serving its data store "Main" on the computer "VaultA" of a temporary state root, reached through
// the tools library, for tests of the library and of the console programs. Main() is the data store; a mark kept in
// its database (SetMark, Mark) tells which database the data store has after a backup or a restore.
#pragma once

#include "VaultComputerTest.h"
#include "VaultComputers.h"

#include <KsTools/KsToolsConnection.h>

#include <vaultsvc/KsedmRepository.h>

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomServer.h>

#include <Base/StateRoot.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Apartments.h>
#include <Rpc/Rpc.h>

#include <gtest/gtest.h>

#include <memory>

namespace kstools_test {

class VaultServerTest : public VaultComputerTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(VaultComputerTest::SetUp());
    server_ = std::make_unique<VaultServerProcess>(root_.path() + "/Main");
    ASSERT_TRUE(server_->Started()) << server_->Log();
  }
  void TearDown() override {
    server_.reset();
    VaultComputerTest::TearDown();
  }

  ComPtr<DKSDataStore> Main() {
    ComPtr<DKSServer> server;
    EXPECT_EQ(S_OK, KsToolsConnectToServer(nullptr, &server));
    ComPtr<IDispatch> found;
    ComPtr<DKSDataStore> store;
    if (server && SUCCEEDED(server->GetDataStore(BStr(u"Main").Get(), &found)) && found) found.As(&store);
    return store;
  }
  // Main's vault opened once through its repository, as its first client opens it: a vault current with the
  // server's schema from then on.
  void OpenVaultOnce() {
    ComPtr<IKSDocumentRepository> repository;
    ASSERT_EQ(S_OK, KsToolsCreateObjectOnComputer(nullptr, CLSID_KSDocumentRepository, IID_IKSDocumentRepository,
                                                  reinterpret_cast<void**>(&repository)));
    VARIANT now;
    VariantInit(&now);
    // Outside user mode: opening needs no account the server's directory knows.
    ASSERT_EQ(S_OK, repository->OpenRepository(BStr(u"Main").Get(), BStr(u"Main").Get(), &now, nullptr,
                                               VARIANT_FALSE, nullptr, 2, nullptr));
    EXPECT_EQ(S_OK, repository->CloseRepository(VARIANT_FALSE));
  }
  void SetMark(LONG value) {
    ComPtr<DKSDataStore> store = Main();
    ASSERT_TRUE(store);
    ASSERT_EQ(S_OK, store->PutDataVersion(BStr(kMark).Get(), value));
  }
  // -1 when Main cannot be read.
  LONG Mark() {
    ComPtr<DKSDataStore> store = Main();
    LONG value = -1;
    if (!store || FAILED(store->GetDataVersion(BStr(kMark).Get(), &value))) return -1;
    return value;
  }

  static constexpr char16_t kMark[] = u"{5B1A7C30-2F4E-4D61-9A8B-0C3D2E1F4A57}";

  std::unique_ptr<VaultServerProcess> server_;
};

}  // namespace kstools_test
