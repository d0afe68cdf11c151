#include "edm/KsChildLinks.h"

#include "CKSError.h"
#include <Com/ComPtr.h>

namespace edm {

HRESULT KsForEachChildLink(CKSError& error, IKSObject* parent, REFGUID link, KsLinkView view,
                           const std::function<HRESULT(const KSLINK&)>& visit) {
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = view == KsLinkView::Ended ? parent->EnumChildrenEx(link, &links) : parent->EnumChildren(link, &links);
  if (FAILED(hr)) return error.TakeOver(hr, parent);
  while (links) {
    KSLINK record{};
    ULONG fetched = 0;
    if (FAILED(hr = links->Next(1, &record, &fetched))) return error.TakeOver(hr, links.Get());
    if (fetched == 0) break;
    hr = visit(record);
    if (hr == S_FALSE) break;
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace edm
