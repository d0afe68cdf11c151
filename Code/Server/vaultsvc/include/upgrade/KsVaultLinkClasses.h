// The engine options of the document model's link classes, which every vault of this server's schema carries: the
// core ones (documents in folders, workflow states, selection members) and the extended ones (the waiting lists).
// A new vault is given them before it is first stamped with the schema version; an upgrade gives them to older
// vaults. Each option is stored by the data store in a transaction of its own; the first failure ends the set and
// is taken over on error.
#pragma once

#include <Base/Types.h>

#include <functional>

class CKSError;
struct IKSDataStore;

namespace edm {

HRESULT KsConfigureCoreLinkClasses(CKSError& error, IKSDataStore* store);
HRESULT KsConfigureExtendedLinkClasses(CKSError& error, IKSDataStore* store);

// Runs call with the server's own identity when the thread impersonates a caller: a data store's versions,
// registration marks and engine options are the server's bookkeeping, which callers may not write directly.
HRESULT KsAsServer(const std::function<HRESULT()>& call);

}  // namespace edm
