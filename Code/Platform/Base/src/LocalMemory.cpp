#include <Base/Errors.h>
#include <Base/LocalMemory.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace {

void* Allocate(UINT flags, SIZE_T bytes, UINT zeroFlag) {
  void* p = (flags & zeroFlag) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

void* Reallocate(void* mem, SIZE_T bytes, UINT flags, UINT zeroFlag) {
  SIZE_T old = mem ? malloc_usable_size(mem) : 0;
  void* p = std::realloc(mem, bytes ? bytes : 1);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if ((flags & zeroFlag) && bytes > old) std::memset(static_cast<char*>(p) + old, 0, bytes - old);
  return p;
}

}  // namespace

extern "C" {

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) { return Allocate(flags, bytes, LMEM_ZEROINIT); }
HLOCAL LocalFree(HLOCAL mem) {
  std::free(mem);
  return nullptr;
}
HLOCAL LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags) { return Reallocate(mem, bytes, flags, LMEM_ZEROINIT); }
SIZE_T LocalSize(HLOCAL mem) { return mem ? malloc_usable_size(mem) : 0; }

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) { return Allocate(flags, bytes, GMEM_ZEROINIT); }
HGLOBAL GlobalFree(HGLOBAL mem) {
  std::free(mem);
  return nullptr;
}
HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) { return Reallocate(mem, bytes, flags, GMEM_ZEROINIT); }
SIZE_T GlobalSize(HGLOBAL mem) { return mem ? malloc_usable_size(mem) : 0; }
LPVOID GlobalLock(HGLOBAL mem) { return mem; }
BOOL GlobalUnlock(HGLOBAL) { return FALSE; }
}
