#include "KsGroupMembership.h"

#include "CKSError.h"

HRESULT KsGroupMembership::NamesOf(CKSError& error, IKSInternalSection*, const OLECHAR*, const OLECHAR*,
                                   std::vector<BStr>* names) {
  if (names) names->clear();
  return error.Raise(E_NOTIMPL);
}

HRESULT KsGroupMembership::RestrictQuery(CKSError& error, IKSInternalSection*, const OLECHAR*, const OLECHAR*,
                                         IKSEngineQuery**) {
  return error.Raise(E_NOTIMPL);
}

void KsGroupMembership::Touch() {}
void KsGroupMembership::Reset() {}
size_t KsGroupMembership::EntryCount() { return 0; }
