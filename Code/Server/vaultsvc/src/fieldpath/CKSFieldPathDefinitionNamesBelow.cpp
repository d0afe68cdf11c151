// The folder names a client may offer below a path of the field-path tree: the branches of a branch point that
// follows, or the folders that exist there already.
#include "CKSFieldPathDefinition.h"

#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>

namespace edm {

HRESULT CKSFieldPathDefinition::NamesVariant(const std::vector<std::u16string>& names, VARIANT* out) {
  if (names.empty()) return S_OK;
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(names.size()));
  if (!array) return E_OUTOFMEMORY;
  for (LONG i = 0; i < static_cast<LONG>(names.size()); ++i) {
    VariantValue text(names[static_cast<size_t>(i)].c_str());
    HRESULT hr = SafeArrayPutElement(array, &i, text.Ptr());
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return hr;
    }
  }
  out->vt = VT_ARRAY | VT_VARIANT;
  out->parray = array;
  return S_OK;
}

HRESULT CKSFieldPathDefinition::WalkPath(IKSObject* root, const std::u16string& path, IKSObject** folder) {
  ComPtr<IKSObject> current(root);
  size_t start = !path.empty() && path[0] == u'\\' ? 1 : 0;
  while (start < path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string::npos) end = path.size();
    BStr part(path.substr(start, end - start).c_str());
    ComPtr<IKSObject> child;
    HRESULT hr = current->FindChildByDisplayName(kKsFolderContainmentLink, part.Get(), &child);
    if (SUCCEEDED(hr) && !child) hr = KSOM_E_OBJECTNOTFOUND;
    if (FAILED(hr)) return Error().TakeOver(hr, current.Get());
    current = child;
    start = end + 1;
  }
  *folder = current.Detach();
  return S_OK;
}

HRESULT CKSFieldPathDefinition::BranchNames(IKSFieldPathLevel* level, IDispatch* documentType,
                                            std::vector<std::u16string>* names) {
  ComPtr<IKSObject> type;
  if (documentType) {
    HRESULT hr = KsGetPersistentObjectInterface(this, documentType, &type);
    if (FAILED(hr)) return hr;
  }
  ComPtr<IKSTableViewCollection> branches;
  HRESULT hr = level->get_Branches(&branches);
  if (FAILED(hr)) return Error().TakeOver(hr, level);
  LONG count = 0;
  hr = branches->get_Count(&count);
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    VARIANT index;
    index.vt = VT_I4;
    index.lVal = i;
    VariantValue item;
    hr = branches->Item(index, item.Ptr());
    if (FAILED(hr)) break;
    if (item.Type() != VT_DISPATCH) return Error().Raise(E_UNEXPECTED);
    ComPtr<IKSObject> branch;
    hr = KsGetPersistentObjectInterface(this, item.Get().pdispVal, &branch);
    if (FAILED(hr)) return hr;
    bool admitted = true;
    if (type) {
      LONG types = 0, linked = 0;
      hr = branch->GetChildCount(kKsFieldPathBranchDocumentTypeLink, &types);
      if (SUCCEEDED(hr) && types > 0) hr = branch->HasChild(type.Get(), kKsFieldPathBranchDocumentTypeLink, &linked);
      if (FAILED(hr)) return Error().TakeOver(hr, branch.Get());
      admitted = types == 0 || linked != 0;
    }
    if (!admitted) continue;
    BStr name;
    hr = branch->GetDisplayName(&name);
    if (FAILED(hr)) return Error().TakeOver(hr, branch.Get());
    names->emplace_back(name.View());
  }
  return FAILED(hr) ? Error().TakeOver(hr, branches.Get()) : S_OK;
}

HRESULT CKSFieldPathDefinition::GetSubFolderNames(BSTR path, IDispatch* documentType, VARIANT* names) {
  if (!names) return Error().Raise(E_INVALIDARG);
  VariantInit(names);
  if (!Bound()) return NotBound();
  if (!path) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSComplexLookupList2> list;
  HRESULT hr = GetLookupList(&list);
  ComPtr<IDispatch> root;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(list->get_RootFolder(&root), list.Get());
  if (FAILED(hr)) return hr;
  if (!root) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSObject> rootObject, folder;
  hr = KsGetPersistentObjectInterface(this, root.Get(), &rootObject);
  if (SUCCEEDED(hr)) hr = WalkPath(rootObject.Get(), std::u16string(path, SysStringLen(path)), &folder);
  ComPtr<IKSFieldPathLevel> level, next;
  if (SUCCEEDED(hr)) hr = LevelOfFolder(folder.Get(), &level);
  if (SUCCEEDED(hr) && level) hr = Error().TakeOverFailure(level->get_NextLevel(&next), level.Get());
  if (FAILED(hr)) return hr;
  VARIANT_BOOL branchPoint = VARIANT_FALSE;
  if (next) {
    hr = next->get_IsBranchPoint(&branchPoint);
    if (FAILED(hr)) return Error().TakeOver(hr, next.Get());
  }
  std::vector<std::u16string> found;
  if (branchPoint) {
    hr = BranchNames(next.Get(), documentType, &found);
  } else {
    ComPtr<IEnumKSLINK> links;
    hr = folder->EnumChildren(kKsFolderContainmentLink, &links);
    if (SUCCEEDED(hr) && !links) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, folder.Get());
    KSLINK link{};
    ULONG got = 0;
    while ((hr = links->Next(1, &link, &got)) == S_OK && got == 1) {
      ComPtr<IKSObject> child;
      hr = GetSection()->OpenObject(link.childId, &child);
      if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
      BStr name;
      hr = child->GetDisplayName(&name);
      if (FAILED(hr)) return Error().TakeOver(hr, child.Get());
      found.emplace_back(name.View());
    }
    if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
    hr = S_OK;
  }
  if (FAILED(hr)) return hr;
  hr = NamesVariant(found, names);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

}  // namespace edm
