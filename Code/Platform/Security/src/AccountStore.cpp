#include "AccountStore.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>

#include <sys/stat.h>

namespace cvsec {

DWORD OpenAccountStore(std::unique_ptr<AccountStore>* out) {
  std::string root;
  if (DWORD status = CvStateRoot(&root); status != ERROR_SUCCESS) return status;
  const std::string path = root + "/accounts";
  struct stat st{};
  *out = stat(path.c_str(), &st) == 0 ? MakeFileAccountStore(path) : MakeSystemAccountStore();
  return ERROR_SUCCESS;
}

}  // namespace cvsec
