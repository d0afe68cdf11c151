// The process-wide list of generated wire tables (Com/WireAbi.h). Defined once, here, so that modules carrying
// wire proxies define no shared data of their own and can really unload.
#include <Com/WireAbi.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace {

struct IidHash {
  size_t operator()(const IID& iid) const noexcept {
    uint64_t halves[2];
    std::memcpy(halves, &iid, sizeof halves);
    return std::hash<uint64_t>{}(halves[0] ^ (halves[1] * 0x9E3779B97F4A7C15ull));
  }
};

using EntryIndex = std::unordered_map<IID, const CvWxEntry*, IidHash>;

std::mutex gMutex;
CvWxTable* gHead = nullptr;  // gMutex; most recently registered first

// gMutex: the entry the tables give for each IID they carry, so that a call's lookup (every call a stub serves
// makes one) does not walk the entries of every module. Kept as the tables change. Made on first use and never
// destroyed: modules register from their static initialisers (this one's included) and unregister as they
// unload, in no order this file could rely on.
EntryIndex& Index() {
  static auto* index = new EntryIndex;
  return *index;
}

// gMutex held: the entry for iid of the most recently registered table that has one (the first in that table).
const CvWxEntry* Scan(REFIID iid) {
  for (CvWxTable* t = gHead; t; t = t->next) {
    for (unsigned i = 0; i < t->count; ++i) {
      if (*t->entries[i].iid == iid) return &t->entries[i];
    }
  }
  return nullptr;
}

bool InTable(const CvWxTable* table, const CvWxEntry* entry) {
  return entry >= table->entries && entry < table->entries + table->count;
}

}  // namespace

void CvWxRegister(CvWxTable* table) {
  std::lock_guard<std::mutex> lock(gMutex);
  table->next = gHead;
  gHead = table;
  // Last to first: the first entry of the table for an IID is the one found.
  EntryIndex& index = Index();
  for (unsigned i = table->count; i-- > 0;) index[*table->entries[i].iid] = &table->entries[i];
}

void CvWxUnregister(CvWxTable* table) {
  std::lock_guard<std::mutex> lock(gMutex);
  for (CvWxTable** at = &gHead; *at; at = &(*at)->next) {
    if (*at != table) continue;
    *at = table->next;
    // The IIDs this table answered for fall back to the tables registered before it.
    EntryIndex& index = Index();
    for (unsigned i = 0; i < table->count; ++i) {
      auto found = index.find(*table->entries[i].iid);
      if (found == index.end() || !InTable(table, found->second)) continue;
      if (const CvWxEntry* earlier = Scan(found->first)) found->second = earlier;
      else index.erase(found);
    }
    return;
  }
}

namespace {

std::atomic<CvWxResolver> gResolver{nullptr};
thread_local bool tResolving = false;  // a module loading for a lookup registers its tables, and may look up more

bool FindRegistered(REFIID iid, CvWxEntry* out) {
  std::lock_guard<std::mutex> lock(gMutex);
  const EntryIndex& index = Index();
  auto found = index.find(iid);
  if (found == index.end()) return false;
  *out = *found->second;
  return true;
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
