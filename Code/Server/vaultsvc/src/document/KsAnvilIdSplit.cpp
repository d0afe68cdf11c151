#include "KsAnvilIdSplit.h"

#include "KsProductRoot.h"

#include <Registry/Registry.h>

#include <atomic>

namespace edm {

namespace {

constexpr DWORD kDefaultSplit = 106;

unsigned Read() {
  HKEY key = nullptr;
  if (FAILED(KsOpenProductKeyEx(u"\\Server", KEY_READ, &key))) return kDefaultSplit;
  DWORD value = kDefaultSplit;
  KsRegQueryDwordOr(key, u"SplitAnvilID@", kDefaultSplit, &value);
  RegCloseKey(key);
  return value >= kAnvilIdPartLimit ? kDefaultSplit : value;
}

std::atomic<unsigned>& Current() {
  static auto* split = new std::atomic<unsigned>(Read());  // never freed: read by objects that may outlive statics
  return *split;
}

}  // namespace

unsigned KsGetAnvilIdSplitPosition() { return Current(); }
void KsRereadAnvilIdSplitPosition() { Current() = Read(); }

}  // namespace edm
