#include "edm/KsTextRules.h"

#include "CKSError.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomObject.h>

#include <iterator>
#include <string>
#include <string_view>

namespace edm {

namespace {

// In the order of KsDynamicPlaceholder.
constexpr std::u16string_view kPlaceholders[] = {u"%CURRENTUSER%", u"%CURRENTDATETIME%", u"%CURRENTREALDATETIME%",
                                                 u"%CURRENTDATE%"};

constexpr size_t kMaxJoinedInternalName = 513;

HRESULT Fail(CKSError* error, HRESULT hr) { return error ? error->Raise(hr) : hr; }

}  // namespace

KsDynamicPlaceholder KsFindDynamicPlaceholder(std::u16string_view text, size_t* at, size_t* length) {
  for (size_t from = text.find(u'%'); from != std::u16string_view::npos; from = text.find(u'%', from + 1)) {
    for (size_t i = 0; i < std::size(kPlaceholders); ++i) {
      if (CvIEquals(text.substr(from, kPlaceholders[i].size()), kPlaceholders[i])) {
        *at = from;
        *length = kPlaceholders[i].size();
        return static_cast<KsDynamicPlaceholder>(i);
      }
    }
  }
  return KsDynamicPlaceholder::None;
}

HRESULT KsHasDynamicPlaceholder(CKSError* error, const OLECHAR* text, BOOL* found) {
  if (!found) return Fail(error, E_POINTER);
  *found = FALSE;
  if (!text) return S_OK;
  size_t at = 0;
  size_t length = 0;
  *found = KsFindDynamicPlaceholder(text, &at, &length) != KsDynamicPlaceholder::None ? TRUE : FALSE;
  return S_OK;
}

HRESULT KsIsNameInList(CKSError* error, const OLECHAR* name, const OLECHAR* list, BOOL* found, BOOL* several) {
  if (!found) return Fail(error, E_POINTER);
  *found = FALSE;
  if (several) *several = FALSE;
  if (!name || !list) return Fail(error, E_INVALIDARG);
  const std::u16string_view wanted(name);
  std::u16string_view rest(list);
  int pieces = 0;
  while (!rest.empty()) {
    const size_t star = rest.find(u'*');
    const std::u16string_view piece = rest.substr(0, star);
    rest = star == std::u16string_view::npos ? std::u16string_view() : rest.substr(star + 1);
    if (piece.empty()) continue;
    ++pieces;
    if (CvIEquals(piece, wanted)) *found = TRUE;
  }
  if (several) *several = pieces > 1 ? TRUE : FALSE;
  return S_OK;
}

HRESULT KsJoinInternalName(CKSError* error, IUnknown* object, const OLECHAR* text, BSTR* out) {
  if (!out) return Fail(error, E_POINTER);
  *out = nullptr;
  if (!object || !text) return Fail(error, E_POINTER);
  ComPtr<IKSObject> ksObject;
  HRESULT hr = object->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&ksObject));
  if (FAILED(hr)) return error ? error->TakeOver(hr, object) : hr;
  BStr name;
  hr = ksObject->GetInternalName(&name);
  if (FAILED(hr)) return error ? error->TakeOver(hr, ksObject.Get()) : hr;
  const std::u16string joined = std::u16string(name.View()) + u':' + text;
  if (joined.size() > kMaxJoinedInternalName) return Fail(error, E_UNEXPECTED);
  *out = SysAllocStringLen(joined.data(), static_cast<UINT>(joined.size()));
  return *out ? S_OK : Fail(error, E_OUTOFMEMORY);
}

}  // namespace edm
