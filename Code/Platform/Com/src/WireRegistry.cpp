// The process-wide list of generated wire tables (Com/WireAbi.h). Defined once, here, so that modules carrying
// wire proxies define no shared data of their own and can really unload.
#include <Com/WireAbi.h>

#include <atomic>
#include <mutex>

namespace {

std::mutex gMutex;
CvWxTable* gHead = nullptr;  // gMutex; most recently registered first

}  // namespace

void CvWxRegister(CvWxTable* table) {
  std::lock_guard<std::mutex> lock(gMutex);
  table->next = gHead;
  gHead = table;
}

void CvWxUnregister(CvWxTable* table) {
  std::lock_guard<std::mutex> lock(gMutex);
  for (CvWxTable** at = &gHead; *at; at = &(*at)->next) {
    if (*at == table) {
      *at = table->next;
      return;
    }
  }
}

namespace {

std::atomic<CvWxResolver> gResolver{nullptr};
thread_local bool tResolving = false;  // a module loading for a lookup registers its tables, and may look up more

bool FindRegistered(REFIID iid, CvWxEntry* out) {
  std::lock_guard<std::mutex> lock(gMutex);
  for (CvWxTable* t = gHead; t; t = t->next) {
    for (unsigned i = 0; i < t->count; ++i) {
      if (*t->entries[i].iid == iid) {
        *out = t->entries[i];
        return true;
      }
    }
  }
  return false;
}

}  // namespace

void CvWxSetResolver(CvWxResolver resolver) { gResolver = resolver; }

bool CvWxFind(REFIID iid, CvWxEntry* out) {
  if (FindRegistered(iid, out)) return true;
  const CvWxResolver resolver = gResolver;
  if (!resolver || tResolving) return false;
  tResolving = true;
  const bool loaded = resolver(iid);
  tResolving = false;
  return loaded && FindRegistered(iid, out);
}
