#include "CKSViewerData.h"

#include "KsFSObjectStrings.h"

namespace edm {

CKSViewerData::CKSViewerData(IUnknown* owner, IUnknown* module)
    : CKSEDMBase(kIdsViewerPropertySet, module), owner_(owner) {
  InitModelClass(IID_IUnknown, static_cast<IDispatch*>(this));
}

}  // namespace edm
