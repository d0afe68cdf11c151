#include "KsLevelFolders.h"

#include "CKSError.h"
#include "KsLevelIcons.h"

#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

#include <vector>

namespace {

// What every new folder is made from.
struct FolderSource {
  IKSInternalSection* section;
  IKSClass* cls;
  IUnknown* parent;
  IUnknown* level;
  BOOL copyIcon;
};

// Binds the new object's typed wrapper below the parent; a wrapper without that face needs no binding.
HRESULT BindWrapper(CKSError& error, IInternalKSObject2* object, IUnknown* parent) {
  ComPtr<IDispatch> wrapper;
  HRESULT hr = object->GetTypedObject(&wrapper);
  if (FAILED(hr)) return error.TakeOver(hr, object);
  ComPtr<IPersistKSObject2> persist;
  hr = wrapper->QueryInterface(IID_IPersistKSObject2, reinterpret_cast<void**>(&persist));
  if (hr == E_NOINTERFACE) return S_OK;
  if (FAILED(hr)) return error.TakeOver(hr, wrapper.Get());
  hr = persist->InitializeParent(parent);
  return FAILED(hr) ? error.TakeOver(hr, persist.Get()) : hr;
}

HRESULT MakeFolder(CKSError& error, const FolderSource& source, BSTR name, IInternalKSObject2** folder) {
  ComPtr<IKSObject> made;
  HRESULT hr = source.section->CreateObject(source.cls, 0, &made);
  if (FAILED(hr)) return error.TakeOver(hr, source.section);
  ComPtr<IInternalKSObject2> object;
  hr = error.Ask(made.Get(), IID_IInternalKSObject2, &object);
  if (SUCCEEDED(hr)) hr = BindWrapper(error, object.Get(), source.parent);
  if (SUCCEEDED(hr)) {
    hr = object->PutDisplayName(name);
    if (FAILED(hr)) error.TakeOver(hr, object.Get());
  }
  if (SUCCEEDED(hr) && source.copyIcon) hr = KsSetObjectIconIndex(error, object.Get(), source.level);
  if (SUCCEEDED(hr)) *folder = object.Detach();
  return hr;
}

HRESULT MakeFolders(CKSError& error, IKSTableView* values, LONG rows, const FolderSource& source,
                    std::vector<ComPtr<IInternalKSObject2>>* folders) {
  for (LONG row = 0; row < rows; ++row) {
    VariantValue name;
    HRESULT hr = values->GetValue(row, 1, &name);
    if (FAILED(hr)) return error.TakeOver(hr, values);
    if (name.Type() != VT_BSTR) return error.Raise(E_UNEXPECTED);
    ComPtr<IInternalKSObject2> folder;
    hr = MakeFolder(error, source, name.Get().bstrVal, &folder);
    if (FAILED(hr)) return hr;
    folders->push_back(folder);
  }
  return S_OK;
}

}  // namespace

HRESULT KsCreateLevelFolders(CKSError& error, IUnknown* level, IUnknown* parent, REFGUID linkKind, LONG linkFlag,
                             BOOL copyIcon) {
  if (!level || !parent) return error.Raise(E_INVALIDARG);
  ComPtr<IInternalKSObject2> parentObject;
  HRESULT hr = error.Ask(parent, IID_IInternalKSObject2, &parentObject);
  if (FAILED(hr)) return hr;
  ComPtr<IKSSection> sectionUnknown;
  hr = parentObject->GetSectionInterface(IID_IKSSection, &sectionUnknown);
  if (FAILED(hr)) return error.TakeOver(hr, parentObject.Get());
  ComPtr<IKSInternalSection> section;
  ComPtr<IKSTableView> values;
  hr = error.Ask(sectionUnknown.Get(), IID_IKSInternalSection, &section);
  if (SUCCEEDED(hr)) hr = error.Ask(level, IID_IKSTableView, &values);
  if (FAILED(hr)) return hr;
  LONG rows = 0;
  hr = values->get_RowCount(&rows);
  if (FAILED(hr)) return error.TakeOver(hr, values.Get());
  ComPtr<IKSClass> cls;
  hr = parentObject->GetClass(&cls);
  if (FAILED(hr)) return error.TakeOver(hr, parentObject.Get());
  std::vector<ComPtr<IInternalKSObject2>> folders;
  folders.reserve(rows > 0 ? static_cast<size_t>(rows) : 0);
  FolderSource source{section.Get(), cls.Get(), parent, level, copyIcon};
  hr = MakeFolders(error, values.Get(), rows, source, &folders);
  if (FAILED(hr)) return hr;
  for (const auto& folder : folders) {
    hr = parentObject->AddRelation(nullptr, folder.Get(), linkKind, static_cast<SHORT>(linkFlag));
    if (FAILED(hr)) return error.TakeOver(hr, parentObject.Get());
  }
  return S_OK;
}
