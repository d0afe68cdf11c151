#include "GitClassFactory.h"

#include <ComRuntime/GlobalInterfaceTable.h>

namespace {

// Lives for the whole process, like the table it hands out, so reference counts are not kept.
class GitClassFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return CvGetGlobalInterfaceTable(iid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

GitClassFactory g_gitFactory;

}  // namespace

HRESULT CvGetGitClassObject(REFIID iid, void** ppv) { return g_gitFactory.QueryInterface(iid, ppv); }
