// What the share property page accepts: a path of a drive letter, a colon and a backslash, and a share name that is
// not empty, does not begin with a blank and that the page's owner agrees to.
#include <KsTools/KsToolsShares.h>

#include <Base/Errors.h>

namespace {

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

BOOL KsIsShareablePath(LPCWSTR path) {
  return path && IsLetter(path[0]) && path[1] == u':' && path[2] == u'\\';
}

int KsValidateSharePage(LPCWSTR path, LPCWSTR shareName, const KS_SHARE_INFO* record,
                        KS_SHARE_PAGE_CALLBACK callback, void* userData) {
  if (!KsIsShareablePath(path)) return KS_SHARE_PAGE_PATH;
  if (!shareName || !*shareName || *shareName == u' ') return KS_SHARE_PAGE_NAME;
  if (!callback) return 0;
  KS_SHARE_INFO probe{};
  probe.maxUses = -1;
  if (record) {
    if (FAILED(KsCopyShareInfo(&probe, shareName, record->type, record->remark, record->permissions,
                               record->maxUses, record->path, record->password, record->securityDescriptor))) {
      return KS_SHARE_PAGE_NAME;
    }
  } else if (FAILED(KsCopyShareInfo(&probe, shareName, 0, nullptr, 0, -1, nullptr, nullptr, nullptr))) {
    return KS_SHARE_PAGE_NAME;
  }
  const BOOL accepted = callback(nullptr, 0, 0, shareName, &probe, userData);
  KsClearShareInfo(&probe);
  return accepted ? 0 : KS_SHARE_PAGE_NAME;
}
