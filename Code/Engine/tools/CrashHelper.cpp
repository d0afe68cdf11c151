// Child of the crash test: creates `count` items (an attribute each, a link from the batch root) in one
// transaction tagged `batch`, writes 'C' to stdout just before committing and 'D' after the commit returned.
// The test kills it at a random point in between. Usage: cv_engine_crash_helper <db> <batch> <count>
#include "Store.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

GUID MakeId(uint32_t batch, uint32_t n) {
  GUID g{};
  g.Data1 = batch;
  g.Data2 = static_cast<WORD>(n >> 16);
  g.Data3 = static_cast<WORD>(n);
  g.Data4[0] = 0xC7;
  return g;
}

int Run(const char* path, uint32_t batch, uint32_t count) {
  std::shared_ptr<Store> store;
  if (FAILED(Store::Open(path, true, &store))) return 2;
  std::unique_ptr<StoreTransaction> t;
  if (FAILED(store->Begin(nullptr, {}, &t))) return 2;
  const GUID root = MakeId(batch, 0xFFFFFF);
  if (FAILED(t->CreateItem(root, GUID{}))) return 2;
  for (uint32_t n = 0; n < count; ++n) {
    GUID id = MakeId(batch, n);
    StoreValue v;
    v.vt = 3;  // VT_I4
    v.i = n;
    if (FAILED(t->CreateItem(id, root)) || FAILED(t->WriteAttribute(id, u"Set._N", 0, {}, v)) ||
        FAILED(t->AddLink({root, id, GUID{}, root}, 0xFFFF, 7, {}))) {
      return 2;
    }
  }
  if (write(1, "C", 1) != 1) return 2;
  if (FAILED(t->Commit())) return 3;
  if (write(1, "D", 1) != 1) return 2;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 255;
  return Run(argv[1], static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)),
             static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)));
}
