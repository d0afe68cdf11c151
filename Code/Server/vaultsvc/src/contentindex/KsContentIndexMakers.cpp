#include "contentindex/KsContentIndexMakers.h"

#include "CKSContentIndexSource.h"

namespace edm {

HRESULT KsMakeContentIndexSource(IUnknown* server, REFIID iid, void** out) {
  return CKSContentIndexSource::CreateForServer(server, iid, out);
}

}  // namespace edm
