#include "AccountStore.h"

#include <Base/StateRoot.h>

#include <sys/stat.h>

namespace cvsec {

namespace {
std::string AccountFilePath() { return CvStateRoot() + "/accounts"; }
}  // namespace

bool HasAccountFile() {
  struct stat st{};
  return stat(AccountFilePath().c_str(), &st) == 0;
}

std::unique_ptr<AccountStore> OpenAccountStore() {
  if (HasAccountFile()) return MakeFileAccountStore(AccountFilePath());
  return MakeSystemAccountStore();
}

}  // namespace cvsec
