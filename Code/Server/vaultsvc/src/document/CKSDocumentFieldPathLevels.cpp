// Copying another document's field-path sub-level values: starting at the level of this document's folder, each
// next level's property takes the source document's value, so that this document files into the same sub-folders
// below its folder as the source would. A branch point leads on through the branch its value names (on the first
// step the folder's own name). The walk ends at the first level without a next level or without a source value;
// what was collected is written in one call.
#include "document/CKSDocument.h"

#include "document/CKSFSObject.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsSectionEnvironment.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsEnvironment.h>
#include <vaultsvc/KsFieldPath.h>

#include <vector>

namespace edm {

namespace {

// A VT_ARRAY of vt (BSTR or VARIANT) holding the given elements, copied.
template <typename T>
HRESULT MakeVector(VARTYPE vt, const std::vector<T>& elements, VARIANT* out) {
  SAFEARRAY* array = SafeArrayCreateVector(vt, 0, static_cast<ULONG>(elements.size()));
  if (!array) return E_OUTOFMEMORY;
  for (LONG i = 0; i < static_cast<LONG>(elements.size()); ++i) {
    HRESULT hr = SafeArrayPutElement(array, &i, const_cast<void*>(elements[i].Element()));
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return hr;
    }
  }
  out->vt = static_cast<VARTYPE>(VT_ARRAY | vt);
  out->parray = array;
  return S_OK;
}

struct TextElement {
  BStr text;
  const void* Element() const { return text.Get(); }
};
struct ValueElement {
  VariantValue value;
  const void* Element() const { return &value.Get(); }
};

}  // namespace

HRESULT CKSDocument::CopyFPRSubLevels(IDispatch* source) {
  return Error().Guard([&]() -> HRESULT {
    HRESULT hr = NeedBound();
    if (SUCCEEDED(hr)) hr = NeedFileSystem();
    if (FAILED(hr)) return hr;
    if (!source) return Error().Raise(E_INVALIDARG);
    ComPtr<IDispatch> folder;
    if (FAILED(hr = fileSystem_->get_ParentFolder(&folder))) return FromPart(hr);
    if (!folder) return S_FALSE;
    ComPtr<IKSFSObject> folderFace;
    if (FAILED(hr = Error().Ask(folder.Get(), IID_IKSFSObject, folderFace.ReleaseAndGetAddressOf()))) return hr;
    BStr branchValue;
    if (FAILED(hr = folderFace->get_DisplayName(&branchValue))) return Error().TakeOver(hr, folderFace.Get());
    ComPtr<IKSSection> section;
    if (FAILED(hr = Error().Ask(GetSection(), IID_IKSSection, section.ReleaseAndGetAddressOf()))) return hr;
    ComPtr<IKSEDMEnvironment> environment;
    if (FAILED(hr = KsGetSectionEnvironment(Error(), section.Get(), &environment))) return hr;
    ComPtr<IDispatch> first;
    if (FAILED(hr = environment->GetFolderFieldPathLevel(folder.Get(), &first))) {
      return Error().TakeOver(hr, environment.Get());
    }
    if (!first) return S_FALSE;
    ComPtr<IKSFieldPathLevel> level;
    if (FAILED(hr = Error().Ask(first.Get(), IID_IKSFieldPathLevel, level.ReleaseAndGetAddressOf()))) return hr;

    std::vector<TextElement> names;
    std::vector<ValueElement> values;
    for (;;) {
      ComPtr<IKSFieldPathLevel> next;
      if (FAILED(hr = NextFieldPathLevel(level.Get(), branchValue.Get(), &next))) return hr;
      if (!next) break;
      BStr propertyId, value;
      if (FAILED(hr = SourceLevelValue(source, next.Get(), &propertyId, &value))) return hr;
      if (!value.Get() || !*value.Get()) break;
      names.push_back({std::move(propertyId)});
      values.push_back({VariantValue(value.Get())});
      branchValue = std::move(value);
      level = std::move(next);
    }
    if (names.empty()) return S_FALSE;
    VariantValue properties, written;
    if (FAILED(hr = MakeVector(VT_BSTR, names, properties.Ptr())) ||
        FAILED(hr = MakeVector(VT_VARIANT, values, written.Ptr()))) {
      return Error().Raise(hr);
    }
    hr = section->SavePropertyValues(static_cast<IKSDocument17*>(this), properties.Get(), written.Get(), nullptr);
    return FAILED(hr) ? Error().TakeOver(hr, section.Get()) : S_OK;
  });
}

HRESULT CKSDocument::NextFieldPathLevel(IKSFieldPathLevel* level, const BSTR branchValue,
                                        IKSFieldPathLevel** next) {
  *next = nullptr;
  VARIANT_BOOL branchPoint = VARIANT_FALSE;
  HRESULT hr = level->get_IsBranchPoint(&branchPoint);
  if (FAILED(hr)) return Error().TakeOver(hr, level);
  if (!branchPoint) {
    hr = level->get_NextLevel(next);
    return FAILED(hr) ? Error().TakeOver(hr, level) : S_OK;
  }
  if (!branchValue || !*branchValue) return S_OK;
  ComPtr<IKSFieldPathBranch> branch;
  hr = level->get_Branch(branchValue, &branch);
  if (FAILED(hr) || !branch) {
    // No branch of that name: the walk ends here.
    Error().ClearErrorInfo();
    return S_OK;
  }
  ComPtr<IKSTableViewCollection> levels;
  LONG count = 0;
  hr = branch->get_Levels(&levels);
  if (SUCCEEDED(hr)) hr = levels->get_Count(&count);
  if (FAILED(hr)) return Error().TakeOver(hr, branch.Get());
  if (count == 0) return S_OK;
  VariantValue item;
  if (FAILED(hr = levels->Item(VariantValue(LONG{0}).Get(), item.Ptr()))) return Error().TakeOver(hr, levels.Get());
  if ((item.Type() != VT_DISPATCH && item.Type() != VT_UNKNOWN) || !item.Get().punkVal) {
    return Error().Raise(E_POINTER);
  }
  return Error().Ask(item.Get().punkVal, IID_IKSFieldPathLevel, next);
}

HRESULT CKSDocument::SourceLevelValue(IDispatch* source, IKSFieldPathLevel* level, BSTR* propertyId, BSTR* value) {
  ComPtr<DKSPropertyDef2> definition;
  HRESULT hr = level->get_PropertyDef(&definition);
  if (FAILED(hr)) return Error().TakeOver(hr, level);
  if (!definition) return S_OK;
  if (FAILED(hr = definition->get_ID(propertyId))) return Error().TakeOver(hr, definition.Get());
  ComPtr<IKSSection> section;
  if (FAILED(hr = Error().Ask(GetSection(), IID_IKSSection, section.ReleaseAndGetAddressOf()))) return hr;
  VARIANT property;
  property.vt = VT_DISPATCH;
  property.pdispVal = definition.Get();  // borrowed
  LONG status = 0;
  VariantValue read;
  if (FAILED(hr = section->LoadPropertyValues(source, property, &status, read.Ptr()))) {
    return Error().TakeOver(hr, section.Get());
  }
  SAFEARRAY* cells = read.Type() == (VT_ARRAY | VT_VARIANT) ? read.Get().parray : nullptr;
  if (!cells || cells->cDims != 1 || cells->rgsabound[0].cElements < 1) return S_OK;
  const VARIANT& cell = static_cast<VARIANT*>(cells->pvData)[0];
  if (cell.vt == VT_BSTR && cell.bstrVal && !(*value = SysAllocString(cell.bstrVal))) {
    return Error().Raise(E_OUTOFMEMORY);
  }
  return S_OK;
}

}  // namespace edm
