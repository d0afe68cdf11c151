// The object query that holds this object alone: where link steps from the object start. The extended form
// narrows to the hybrid-part links once after SetParentsQueryOnce asked for it.
#include "CKSObject.h"

#include "KsObjectOwnQuery.h"

HRESULT CKSObject::GetParentsQuery(IKSObjectQuery** query) {
  return KsObjectOwnQuery(Error(), static_cast<IInternalKSObject2*>(this), query);
}

HRESULT CKSObject::GetParentsQueryEx(IKSObjectQuery** query) {
  const bool narrow = parentsQueryOnce_ != 0;
  parentsQueryOnce_ = 0;
  return KsObjectOwnQuery(Error(), static_cast<IInternalKSObject2*>(this), query, narrow);
}
