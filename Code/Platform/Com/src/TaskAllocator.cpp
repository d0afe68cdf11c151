// TaskAllocator: the process's one IMalloc, over the CoTaskMem functions. It lives as long as the process, so
// its reference count is not kept.
#include <Com/ComBase.h>
#include <Com/StdInterfaces.h>

#include "TaskMemory.h"

#include <malloc.h>

namespace {

class TaskAllocator final : public IMalloc {
 public:
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = (iid == IID_IUnknown || iid == IID_IMalloc) ? static_cast<IMalloc*>(this) : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  void* Alloc(SIZE_T cb) override { return CoTaskMemAlloc(cb); }
  void* Realloc(void* pv, SIZE_T cb) override { return CoTaskMemRealloc(pv, cb); }
  void Free(void* pv) override { CoTaskMemFree(pv); }
  // The size asked for; (SIZE_T)-1 for null.
  SIZE_T GetSize(void* pv) override { return pv ? CvTaskMemSize(pv) : static_cast<SIZE_T>(-1); }
  // 1 for a live block of this allocator, 0 for other memory, -1 for null.
  int DidAlloc(void* pv) override {
    if (!pv) return -1;
    return CvTaskMemOwns(pv) ? 1 : 0;
  }
  void HeapMinimize() override { malloc_trim(0); }
};

TaskAllocator g_taskAllocator;

}  // namespace

extern "C" HRESULT CoGetMalloc(DWORD dwMemContext, IMalloc** ppMalloc) {
  if (!ppMalloc) return E_INVALIDARG;
  *ppMalloc = nullptr;
  if (dwMemContext != MEMCTX_TASK) return E_INVALIDARG;
  *ppMalloc = &g_taskAllocator;
  return S_OK;
}
