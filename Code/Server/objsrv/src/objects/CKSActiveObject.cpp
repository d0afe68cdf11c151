#include "CKSActiveObject.h"

#include "CKSCollection.h"
#include "CKSTypeLib.h"
#include "KsErrorTable.h"

#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

namespace {

template <typename T>
void ReleaseAndClear(T*& pointer) {
  if (pointer) pointer->Release();
  pointer = nullptr;
}

// Calls the extension's end-of-life notification; an exception thrown by it counts as E_FAIL.
HRESULT TerminateOne(IKSLogicExtension* extension) {
  return CvComBoundary([&] { return extension->Terminate(); }, E_FAIL, E_FAIL);
}

}  // namespace

CKSActiveObject::CKSActiveObject(IUnknown* creator, IUnknown* target)
    : CKSObjectCounter(creator), creator_(creator), target_(target) {
  if (creator_) creator_->AddRef();
  if (target_) target_->AddRef();
  if (creator_) SetParentCounter(creator_);
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_DKSActiveObject);
}

CKSActiveObject::~CKSActiveObject() {
  HRESULT hr = S_OK;
  if (extensions_ && target_) hr = TerminateExtensions();
  if (FAILED(hr)) ReportToSection(hr);
  ReleaseAndClear(extensions_);
  if (target_) {
    IKSOnRelease* onRelease = nullptr;
    if (SUCCEEDED(target_->QueryInterface(IID_IKSOnRelease, reinterpret_cast<void**>(&onRelease)))) {
      onRelease->OnRelease(IID_DKSActiveObject, 0, static_cast<DKSActiveObject*>(this));
      onRelease->Release();
    }
    ReleaseAndClear(target_);
  }
  ReleaseAndClear(creator_);
}

void* CKSActiveObject::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_DKSActiveObject) return static_cast<DKSActiveObject*>(this);
  return nullptr;
}

HRESULT CKSActiveObject::CreateInstance(IUnknown* creator, IUnknown* target, CKSActiveObject** out,
                                        ITypeLib* library) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto* object = new (std::nothrow) CKSActiveObject(creator, target);
  if (!object) return E_OUTOFMEMORY;
  HRESULT hr = object->InstallTypeInfo(library);
  if (FAILED(hr)) {
    object->Release();
    return hr;
  }
  *out = object;
  return S_OK;
}

CKSCollection* CKSActiveObject::Extensions() {
  if (!extensions_) {
    auto* collection = new (std::nothrow) CKSCollection(creator_);
    if (collection && !collection->Map()) ReleaseAndClear(collection);
    extensions_ = collection;
  }
  return extensions_;
}

HRESULT CKSActiveObject::InstallTypeInfo(ITypeLib* library) {
  CKSCollection* collection = Extensions();
  if (!collection) return Error().Raise(E_OUTOFMEMORY);
  ITypeLib* synthesised = nullptr;
  // The type library is made for the active object's creator, not for the active object itself: the object
  // keeps the type information, which keeps the library, which keeps its creator (no cycle).
  HRESULT hr = library ? CKSTypeLib::CreateInstanceOver(Error(), creator_, IID_DKSActiveObject, collection,
                                                        library, &synthesised)
                       : CKSTypeLib::CreateInstance(Error(), creator_, IID_DKSActiveObject, collection,
                                                    &synthesised);
  if (FAILED(hr)) return hr;
  ITypeInfo* info = nullptr;
  hr = synthesised->GetTypeInfoOfGuid(IID_DKSActiveObject, &info);
  if (SUCCEEDED(hr)) {
    InitTypeInfoFrom(info, IID_DKSActiveObject, static_cast<DKSActiveObject*>(this));
    info->Release();
  } else {
    Error().CopyErrorInfo(hr, synthesised);
  }
  synthesised->Release();
  return hr;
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
    Error().CopyErrorInfo(hr, static_cast<IKSCollection*>(extensions_));
    Error().LogIfListed(hr);
    return hr;
  }
  for (LONG i = 0; i < count; ++i) {
    IDispatch* element = nullptr;
    IUnknown* failedAt = static_cast<IKSCollection*>(extensions_);
    hr = extensions_->get_ItemByIndex(i, &element);
    IKSLogicExtension* extension = nullptr;
    if (SUCCEEDED(hr) && element) {
      failedAt = element;
      hr = element->QueryInterface(IID_IKSLogicExtension, reinterpret_cast<void**>(&extension));
      if (SUCCEEDED(hr)) hr = TerminateOne(extension);
    } else if (SUCCEEDED(hr)) {
      hr = E_POINTER;  // an empty slot cannot be told
    }
    if (FAILED(hr)) {
      Error().CopyErrorInfo(hr, failedAt);
      Error().LogIfListed(hr);
    }
    if (extension) extension->Release();
    if (element) element->Release();
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

void CKSActiveObject::ReportToSection(HRESULT hr) {
  IInternalKSObject2* object = nullptr;
  if (FAILED(target_->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&object)))) return;
  IKSSection* section = nullptr;
  object->GetSectionInterface(IID_IKSSection, &section);
  object->Release();
  if (!section) return;
  IKSAsyncErrorSink* sink = nullptr;
  if (SUCCEEDED(section->QueryInterface(IID_IKSAsyncErrorSink, reinterpret_cast<void**>(&sink)))) {
    BSTR source = nullptr, description = nullptr, helpFile = nullptr;
    DWORD helpContext = 0;
    CKSError& error = Error();
    error.GetSource(&source);
    error.GetDescription(&description);
    error.GetHelpFile(&helpFile);
    error.GetHelpContext(&helpContext);
    sink->OnAsyncError(hr, source, description, helpFile, helpContext);
    SysFreeString(source);
    SysFreeString(description);
    SysFreeString(helpFile);
    sink->Release();
  }
  section->Release();
}
