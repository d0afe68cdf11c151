// The folder's shared-workspace location: a folder whose location is neither
// empty nor "LWS" is a shared folder, which the repository's workspace lookups
// and the folder-type change go by.
#include "CKSFolder.h"

#include <Com/BStr.h>

namespace edm {

namespace {

constexpr OLECHAR kLocation[] = u"TWSharedFolderPropertySet._WSLOCATION";

} // namespace

HRESULT CKSFolder::get_WorkspaceID(BSTR *location) {
  return Error().Guard([&] {
    if (!location)
      return Error().Raise(E_POINTER);
    *location = nullptr;
    return Bound() ? GetNamedStringProperty(kLocation, location) : NotBound();
  });
}

} // namespace edm
