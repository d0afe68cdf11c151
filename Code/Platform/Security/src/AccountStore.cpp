#include "AccountStore.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>

#include <sys/stat.h>

namespace cvsec {

std::string AccountFilePath() {
  std::string root;
  return CvStateRoot(&root) == ERROR_SUCCESS ? root + "/accounts" : std::string();
}

bool HasAccountFile() {
  const std::string path = AccountFilePath();
  struct stat st{};
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

DWORD AccountStoreStatus() {
  std::string root;
  return CvStateRoot(&root);
}

std::unique_ptr<AccountStore> OpenAccountStore() {
  if (HasAccountFile()) return MakeFileAccountStore(AccountFilePath());
  return MakeSystemAccountStore();
}

}  // namespace cvsec
