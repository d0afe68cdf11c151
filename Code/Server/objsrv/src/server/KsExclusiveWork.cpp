#include "KsExclusiveWork.h"

#include <objsrv/KsomErrors.h>

#include <Base/WideString.h>

#include <map>
#include <mutex>

namespace {

std::mutex g_mutex;
std::map<std::u16string, KsExclusiveWork::Kind>& Table() {  // guarded by g_mutex
  static auto* table = new std::map<std::u16string, KsExclusiveWork::Kind>();
  return *table;
}

}  // namespace

KsExclusiveWork::Scope::Scope(const std::u16string& name, Kind kind) : key_(CvToUpper(name)) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Table()[key_] = kind;
}

KsExclusiveWork::Scope::~Scope() {
  std::lock_guard<std::mutex> lock(g_mutex);
  Table().erase(key_);
}

KsExclusiveWork::Kind KsExclusiveWork::Running(const std::u16string& name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const auto found = Table().find(CvToUpper(name));
  return found == Table().end() ? Kind::None : found->second;
}

std::u16string KsExclusiveWork::Explanation(Kind kind, const std::u16string& name) {
  if (kind == Kind::None) return {};
  const std::u16string what = kind == Kind::Check ? u"check" : u"repair";
  return u"A " + what + u" of data store '" + name + u"' is running: the data store is served again once the " + what +
         u" has finished.";
}

HRESULT KsExclusiveWork::RefuseWhileRunning(CKSError& error, const std::u16string& name) {
  const std::u16string text = Explanation(Running(name), name);
  if (text.empty()) return S_OK;
  return error.RaiseDescribed(KSOM_E_SERVERBUSY, text.c_str());
}
