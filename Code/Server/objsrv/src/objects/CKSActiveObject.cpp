#include "CKSActiveObject.h"

#include "CKSCollection.h"
#include "KsCollectionTypeInfo.h"
#include "KsErrorTable.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

namespace {

// Calls the extension's end-of-life notification; an exception thrown by it counts as E_FAIL.
HRESULT TerminateOne(IKSLogicExtension* extension) {
  return CvComBoundary([&] { return extension->Terminate(); }, E_FAIL, E_FAIL);
}

}  // namespace

CKSActiveObject::CKSActiveObject(IUnknown* creator, IUnknown* target)
    : CKSObjectCounter(creator), creator_(creator), target_(target) {
  if (creator_) SetParentCounter(creator_.Get());
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_DKSActiveObject);
}

CKSActiveObject::~CKSActiveObject() {
  HRESULT hr = S_OK;
  if (extensions_ && target_) hr = TerminateExtensions();
  if (FAILED(hr)) ReportToSection(hr);
  // In this order: the extensions go before the target is told, and the creator last.
  extensions_ = nullptr;
  if (target_) {
    ComPtr<IKSOnRelease> onRelease;
    if (SUCCEEDED(target_->QueryInterface(IID_IKSOnRelease, reinterpret_cast<void**>(&onRelease)))) {
      onRelease->OnRelease(IID_DKSActiveObject, 0, static_cast<DKSActiveObject*>(this));
    }
    onRelease = nullptr;
    target_ = nullptr;
  }
  creator_ = nullptr;
}

void* CKSActiveObject::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_DKSActiveObject) return static_cast<DKSActiveObject*>(this);
  return nullptr;
}

HRESULT CKSActiveObject::CreateInstance(IUnknown* creator, IUnknown* target, CKSActiveObject** out,
                                        ITypeLib* library) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<CKSActiveObject> object;
  object.Attach(new (std::nothrow) CKSActiveObject(creator, target));
  if (!object) return E_OUTOFMEMORY;
  HRESULT hr = object->InstallTypeInfo(library);
  if (FAILED(hr)) return hr;
  *out = object.Detach();  // the caller's reference
  return S_OK;
}

CKSCollection* CKSActiveObject::Extensions() {
  if (!extensions_) {
    ComPtr<CKSCollection> collection;
    collection.Attach(new (std::nothrow) CKSCollection(creator_.Get()));
    if (collection && !collection->Map()) collection = nullptr;
    extensions_ = std::move(collection);
  }
  return extensions_.Get();
}

HRESULT CKSActiveObject::InstallTypeInfo(ITypeLib* library) {
  CKSCollection* collection = Extensions();
  if (!collection) return Error().Raise(E_OUTOFMEMORY);
  // The type library is made for the active object's creator, not for the active object itself: the object
  // keeps the type information, which keeps the library, which keeps its creator (no cycle).
  ComPtr<ITypeInfo> info;
  HRESULT hr = KsCollectionTypeInfo(Error(), creator_.Get(), IID_DKSActiveObject, collection, library, &info);
  if (FAILED(hr)) return hr;
  InitTypeInfoFrom(info.Get(), IID_DKSActiveObject, static_cast<DKSActiveObject*>(this));
  return S_OK;
}

HRESULT CKSActiveObject::get_NewEnum(IUnknown** enumerator) {
  if (!extensions_) return E_FAIL;
  return extensions_->get_NewEnum(enumerator);
}

// Tells each extension in order; the first failure is taken over and ends the walk.
HRESULT CKSActiveObject::TerminateExtensions() {
  LONG count = 0;
  HRESULT hr = extensions_->get_Count(&count);
  if (FAILED(hr)) {
    Error().CopyErrorInfo(hr, static_cast<IKSCollection*>(extensions_.Get()));
    Error().LogIfListed(hr);
    return hr;
  }
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IDispatch> element;
    IUnknown* failedAt = static_cast<IKSCollection*>(extensions_.Get());
    hr = extensions_->get_ItemByIndex(i, &element);
    ComPtr<IKSLogicExtension> extension;
    if (SUCCEEDED(hr) && element) {
      failedAt = element.Get();
      hr = element->QueryInterface(IID_IKSLogicExtension, reinterpret_cast<void**>(&extension));
      if (SUCCEEDED(hr)) hr = TerminateOne(extension.Get());
    } else if (SUCCEEDED(hr)) {
      hr = E_POINTER;  // an empty slot cannot be told
    }
    if (FAILED(hr)) {
      Error().CopyErrorInfo(hr, failedAt);
      Error().LogIfListed(hr);
      return hr;
    }
  }
  return S_OK;
}

void CKSActiveObject::ReportToSection(HRESULT hr) {
  ComPtr<IInternalKSObject2> object;
  if (FAILED(target_->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&object)))) return;
  ComPtr<IKSSection> section;
  object->GetSectionInterface(IID_IKSSection, &section);
  if (!section) return;
  ComPtr<IKSAsyncErrorSink> sink;
  if (FAILED(section->QueryInterface(IID_IKSAsyncErrorSink, reinterpret_cast<void**>(&sink)))) return;
  BStr source;
  BStr description;
  BStr helpFile;
  DWORD helpContext = 0;
  CKSError& error = Error();
  error.GetSource(&source);
  error.GetDescription(&description);
  error.GetHelpFile(&helpFile);
  error.GetHelpContext(&helpContext);
  sink->OnAsyncError(hr, source, description, helpFile, helpContext);
}
