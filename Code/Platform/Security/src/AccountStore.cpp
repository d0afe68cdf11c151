#include "AccountStore.h"

#include <Base/StateRoot.h>

#include <sys/stat.h>

namespace cvsec {

std::unique_ptr<AccountStore> OpenAccountStore() {
  const std::string path = CvStateRoot() + "/accounts";
  struct stat st{};
  if (stat(path.c_str(), &st) == 0) return MakeFileAccountStore(path);
  return MakeSystemAccountStore();
}

}  // namespace cvsec
