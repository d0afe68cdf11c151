// The process-wide list of generated proxy tables (Com/ProxyAbi.h). Defined once, here, so that modules carrying
// proxies define no shared data of their own and can really unload.
#include <Com/ProxyAbi.h>

#include <mutex>

namespace {

std::mutex gMutex;
CvPxTable* gHead = nullptr;  // gMutex; most recently registered first

}  // namespace

void CvPxRegister(CvPxTable* table) {
  std::lock_guard<std::mutex> lock(gMutex);
  table->next = gHead;
  gHead = table;
}

void CvPxUnregister(CvPxTable* table) {
  std::lock_guard<std::mutex> lock(gMutex);
  for (CvPxTable** at = &gHead; *at; at = &(*at)->next) {
    if (*at == table) {
      *at = table->next;
      return;
    }
  }
}

bool CvPxFind(REFIID iid, CvPxEntry* out) {
  std::lock_guard<std::mutex> lock(gMutex);
  for (CvPxTable* t = gHead; t; t = t->next) {
    for (unsigned i = 0; i < t->count; ++i) {
      if (*t->entries[i].iid == iid) {
        *out = t->entries[i];
        return true;
      }
    }
  }
  return false;
}
