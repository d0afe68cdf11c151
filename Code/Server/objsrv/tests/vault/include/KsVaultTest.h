// A vault of the real object layer for the tests of modules built on it: the object layer's section fixture
// (the real engine on a temporary state root, the server, one data store "Main", a small user database
// registered as CLSID_ICUserDB) behind interface types only. The object layer's internals stay in its test-support
// library; a module's tests reach the vault through the object layer's interfaces as its own code does.
#pragma once

#include "KsTestHelpers.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

class KsVaultTest : public ::testing::Test {
 protected:
  KsVaultTest();
  ~KsVaultTest() override;
  void SetUp() override;
  void TearDown() override;

  // A data store of that name in the vault's folder.
  HRESULT CreateDataStore(const char16_t* name);
  // The data store's default section opened as the test's own account, in open mode 2.
  HRESULT OpenSection(ComPtr<IKSSection>& section, IKSDataStore* store = nullptr);

  ComPtr<IKSExtendedServer> server_;
  ComPtr<IKSDataStore> store_;  // "Main"
  std::u16string folder_;       // the vault's folder (the temporary state root)

 private:
  class Vault;
  std::unique_ptr<Vault> vault_;
};

// Registers the object layer's type library (late-bound calls through its interfaces).
HRESULT KsTestRegisterTypeLibrary();
// S_OK only when key is a live privileged-access key of this process that section requires now.
HRESULT KsTestCheckPrivilegedAccessKey(IUnknown* section, BSTR key);
