#include "waitinglist/KsWaitingListMakers.h"

#include "CKSWaitingList.h"

namespace edm {

HRESULT KsMakeWaitingList(CKSError& creator, IUnknown* module, IUnknown* newObject, IKSObject* owner,
                          const OLECHAR* name, IKSWaitingList** out) {
  return CKSWaitingList::CreateNew(creator, module, newObject, owner, name, out);
}

HRESULT KsCreateWaitingListInstance(IUnknown* outer, REFIID iid, void** out) {
  return CKSWaitingList::CreateClassInstance(outer, iid, out);
}

}  // namespace edm
