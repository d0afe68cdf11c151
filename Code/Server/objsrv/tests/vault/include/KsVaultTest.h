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

#include <functional>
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
  // Gives "Main" what make puts in it (make works in sections of Main and ends them; gtest assertions; call under
  // ASSERT_NO_FATAL_FAILURE). What a fixture makes in Main is often most of a test's cost and the same for every
  // test, so where the test run has a cache (TestSupport/TestRunCache.h) make runs once per run and fixture name:
  // that test backs Main up into the cache through the data store's own backup, and every other test gets it back
  // through the server's restore. Without a cache make runs in every test.
  void MakeMainOnce(const std::string& name, const std::function<void()>& make);
  // Takes the vault's small user database away (a test registers its own as CLSID_ICUserDB and revokes it before
  // TearDown).
  void RevokeUserDatabase();
  // The temporary state root, there from construction on: a test writes files into it before SetUp.
  const std::string& StateRoot() const;

  ComPtr<IKSExtendedServer> server_;
  ComPtr<IKSDataStore> store_;  // "Main"
  std::u16string folder_;       // the vault's folder (the temporary state root)

 private:
  class Vault;
  void RestoreMain(const std::string& backup);

  std::unique_ptr<Vault> vault_;
};

// Registers the object layer's type library (late-bound calls through its interfaces).
HRESULT KsTestRegisterTypeLibrary();
// The registry path of a data store's key, and removal of a registry tree below HKEY_LOCAL_MACHINE.
std::u16string KsTestDataStoreKeyPath(const std::u16string& name);
HRESULT KsTestDeleteRegistryTree(const std::u16string& path);
// Forgets the process-wide security settings, group memberships and the descriptors kept for each data store that
// the object layer read, so that a test's own accounts and descriptors are read afresh.
void KsTestForgetSecurityCaches();
// S_OK only when key is a live privileged-access key of this process that section requires now.
HRESULT KsTestCheckPrivilegedAccessKey(IUnknown* section, BSTR key);
