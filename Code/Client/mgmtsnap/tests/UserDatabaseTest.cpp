#include "UserDatabaseTest.h"

#include <TestSupport/TestAccountIds.h>
#include <objsrv/KsomSection.h>
#include <userdb/UserDatabaseConfig.h>

#include <ComRuntime/Activation.h>

#include <fstream>

void UserDatabaseTest::TearDown() {
  ComPtr<IICUserDBConfig> config;
  if (SUCCEEDED(CoCreateInstance(CLSID_ICUserDBDirectConfig, nullptr, CLSCTX_INPROC_SERVER, IID_IICUserDBConfig,
                                 reinterpret_cast<void**>(&config))))
    config->Shutdown();
  VaultServerTest::TearDown();
}

void UserDatabaseTest::WriteAccounts(const std::string& text) {
  std::ofstream(root_->path() + "/accounts") << CvWithTestAccountIds(text);
}

ComPtr<IICUserDB> UserDatabaseTest::LocalUserDatabase() {
  ComPtr<IICUserDB> database;
  CoCreateInstance(CLSID_ICUserDB, nullptr, CLSCTX_INPROC_SERVER, IID_IICUserDB, reinterpret_cast<void**>(&database));
  return database;
}
