#include "EngineErrorSupport.h"

#include <Com/ComPtr.h>

HRESULT EngineErrorSupport::InterfaceSupportsErrorInfo(REFIID iid) {
  ComPtr<IUnknown> answered;
  return SUCCEEDED(QueryInterface(iid, reinterpret_cast<void**>(&answered))) ? S_OK : S_FALSE;
}
