#include "workflow/KsProjectFolderQueries.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>

#include <string>

namespace edm {

namespace {

// The folders, as the engine reaches them from any object: those with a parent over the folder-containment link.
constexpr char16_t kFolderPrefix[] = u"?*XC4800880716F11D1B47B000000000000%.";
// The engine's operator code for equality.
constexpr ULONG kEqual = 1;

}  // namespace

HRESULT KsQueryFoldersHolding(CKSEDMBase& wrapper, const OLECHAR* item, IUnknown* object, IKSObjectQuery** query) {
  *query = nullptr;
  CKSError& error = wrapper.Error();
  IKSInternalSection* section = wrapper.GetSection();
  if (!section) return error.Raise(E_UNEXPECTED);
  ComPtr<IUnknown> persistent;
  HRESULT hr = KsGetPersistentObjectOf(error, object, persistent.ReleaseAndGetAddressOf());
  ComPtr<IKSObject> target;
  if (SUCCEEDED(hr)) hr = error.Ask(persistent.Get(), IID_IKSObject, target.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  VariantValue idText;
  idText.Ptr()->vt = VT_BSTR;
  hr = target->GetIDText(&idText.Ptr()->bstrVal);
  if (FAILED(hr)) return error.TakeOver(hr, target.Get());
  BStr path((std::u16string(kFolderPrefix) + item).c_str());
  if (!path.Get()) return error.Raise(E_OUTOFMEMORY);
  ComPtr<IKSObjectQuery> all;
  hr = section->CreateQuery(0, 1, &all);
  if (SUCCEEDED(hr) && !all) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, section);
  BSTR paths[] = {path.Get()};
  ULONG operators[] = {kEqual};
  hr = all->SelectByPaths(0, 1, paths, operators, idText.Ptr(), 0, 0, query);
  if (SUCCEEDED(hr) && !*query) hr = E_UNEXPECTED;
  return FAILED(hr) ? error.TakeOver(hr, all.Get()) : S_OK;
}

}  // namespace edm
