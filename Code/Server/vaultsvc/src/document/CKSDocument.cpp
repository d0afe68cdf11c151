// The document's creation, binding, interface routing and events.
#include "document/CKSDocument.h"

#include "document/CKSFSObject.h"
#include "CKSRetention.h"
#include "versionable/CKSVersionable.h"
#include "CKSViewerData.h"
#include "edm/KsEdmStrings.h"
#include "KsModelIds.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomSchema.h>

#include <new>

namespace edm {

namespace {

// The document table's IDs, all answered with the one table of IKSDocument17 (IKSFSObject's included).
const IID* const kDocumentChain[] = {
    &IID_IKSFSObject,   &IID_IKSDocument,   &IID_IKSDocument2,  &IID_IKSDocument3,  &IID_IKSDocument4,
    &IID_IKSDocument5,  &IID_IKSDocument6,  &IID_IKSDocument7,  &IID_IKSDocument8,  &IID_IKSDocument9,
    &IID_IKSDocument10, &IID_IKSDocument11, &IID_IKSDocument12, &IID_IKSDocument13, &IID_IKSDocument14,
    &IID_IKSDocument15, &IID_IKSDocument16, &IID_IKSDocument17};
const IID* const kHybridChain[] = {&IID_IKSHybridDocument, &IID_IKSHybridDocument2, &IID_IKSHybridDocument3};

template <size_t N>
bool InChain(const IID* const (&chain)[N], REFIID iid) {
  for (const IID* member : chain) {
    if (*member == iid) return true;
  }
  return false;
}

}  // namespace

CKSDocument::CKSDocument(IUnknown* module, LONG versioning)
    : CKSEDMBase(kIdsDocumentPropertySet, module), versioning_(versioning) {
  InitModelClass(IID_IKSDocument, static_cast<IKSDocument17*>(this));
}

CKSDocument::~CKSDocument() { ReleaseParts(); }

// ---- Creation

HRESULT CKSDocument::CreateObject(IUnknown* module, LONG versioning, IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto* document = new (std::nothrow) CKSDocument(module, versioning);
  if (!document) return E_OUTOFMEMORY;
  *out = static_cast<IKSDocument17*>(document);  // the creation reference
  return S_OK;
}

HRESULT CKSDocument::CreateUnbound(IUnknown* module, IKSDocument** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto* document = new (std::nothrow) CKSDocument(module, 1);
  if (!document) return E_OUTOFMEMORY;
  *out = static_cast<IKSDocument17*>(document);
  return S_OK;
}

HRESULT CKSDocument::CreateClassInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<IKSDocument> document;
  HRESULT hr = CreateUnbound(nullptr, &document);
  return FAILED(hr) ? hr : document->QueryInterface(iid, out);
}

HRESULT CKSDocument::CreateInstance(IUnknown* module, IUnknown* object, IKSDocument** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<IKSDocument> document;
  HRESULT hr = CreateUnbound(module, &document);
  if (FAILED(hr)) return hr;
  auto* made = static_cast<CKSDocument*>(static_cast<IKSDocument17*>(document.Get()));
  if (FAILED(hr = made->InitializeObject(nullptr, object))) return hr;  // its error stays on the thread
  *out = document.Detach();
  return S_OK;
}

HRESULT CKSDocument::CreateNew(IUnknown* module, IUnknown* newObject, IUnknown* folder, IDispatch* documentType,
                               IDispatch* documentTemplate, LONG stateFlags, IDispatch* workflow, IDispatch* state,
                               BSTR person, IDispatch* record, IKSDocument** out, bool hybridPartMode,
                               const KsSectionWorkArea* area) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<IKSDocument> document;
  HRESULT hr = CreateInstance(module, newObject, &document);
  if (FAILED(hr)) return hr;
  auto* made = static_cast<CKSDocument*>(static_cast<IKSDocument17*>(document.Get()));
  hr = made->InitializeNewDocument(folder, documentType, documentTemplate, stateFlags, workflow, state, person,
                                   record, hybridPartMode, area);
  if (FAILED(hr)) return hr;
  *out = document.Detach();
  return S_OK;
}

namespace {

HRESULT WrapperOf(IUnknown* object, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!object) return E_INVALIDARG;
  ComPtr<IKSObject> persistent;
  HRESULT hr = object->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&persistent));
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> wrapper;
  if (FAILED(hr = persistent->GetTypedObject(&wrapper))) return hr;
  return wrapper->QueryInterface(iid, out);
}

}  // namespace

HRESULT CKSDocument::GetDocumentOfObject(IUnknown* object, IKSDocument** out) {
  return WrapperOf(object, IID_IKSDocument, reinterpret_cast<void**>(out));
}

HRESULT CKSDocument::GetClassOfObject(IUnknown* object, IKSClass** out) {
  return WrapperOf(object, IID_IKSClass, reinterpret_cast<void**>(out));
}

// ---- Persistence

HRESULT CKSDocument::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(kKsDocumentClassId, buffer, 40)) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSDocument::InitializeObject(IUnknown* section, IUnknown* object) {
  return Error().Guard([&] {
    if (!object) return Error().Raise(E_INVALIDARG);
    HRESULT hr = InitPersist(section, object);
    if (FAILED(hr)) return hr;
    ReleaseParts();
    if (FAILED(hr = BuildParts())) return hr;
    return BindParts();
  });
}

// ---- Interface routing

void* CKSDocument::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || InChain(kDocumentChain, iid)) {
    return static_cast<IKSDocument17*>(this);
  }
  if (InChain(kHybridChain, iid)) return static_cast<IKSHybridDocument3*>(this);
  if (iid == IID_IKSFSExtendedObject) return static_cast<IKSFSExtendedObject*>(this);
  if (iid == IID_IKSEventSinkHost) return static_cast<IKSEventSinkHost*>(this);
  if (iid == IID_IKSPropertyEvents) return static_cast<IKSPropertyEvents*>(this);
  if (void* face = PartFace(iid)) return face;
  return CKSEDMBase::GetInterface(iid);
}

void* CKSDocument::PartFace(REFIID iid) {
  if (iid == IID_IInternalKSFSObject) return fileSystem_ ? fileSystem_->Face(iid) : nullptr;
  if (iid == IID_IKSRetentionControl) return retention_ ? retention_->Face(iid) : nullptr;
  struct Route {
    const GUID* iid;
    IUnknown* part;
  };
  IUnknown* const versionable = versionable_ ? static_cast<IKSVersionable9*>(versionable_) : nullptr;
  const Route routes[] = {
      {&kKsVersionableIid1, versionable},         {&kKsVersionableIid2, versionable},
      {&kKsVersionableIid3, versionable},         {&kKsVersionableIid4, versionable},
      {&kKsVersionableIid5, versionable},         {&kKsVersionableIid6, versionable},
      {&kKsVersionableIid7, versionable},         {&kKsVersionableIid8, versionable},
      {&kKsVersionableIid9, versionable},         {&kKsContextAwareIid1, versionable},
      {&kKsContextAwareIid2, versionable},        {&kKsDocumentWorkflowIid1, documentWorkflow_},
      {&kKsDocumentWorkflowIid2, documentWorkflow_}, {&kKsDocumentWorkflowIid3, documentWorkflow_},
      {&kKsDocumentWorkflowIid4, documentWorkflow_}, {&kKsConfigurableWorkflowIid1, configurableWorkflow_},
      {&kKsConfigurableWorkflowIid2, configurableWorkflow_},
  };
  for (const Route& route : routes) {
    if (*route.iid != iid) continue;
    if (!route.part) return nullptr;  // a part the document lacks answers nothing
    void* face = nullptr;
    // The part's face carries a reference on the document; GetInterface hands it out uncounted.
    if (FAILED(route.part->QueryInterface(iid, &face)) || !face) return nullptr;
    static_cast<IUnknown*>(face)->Release();
    return face;
  }
  return nullptr;
}

// ---- Events

HRESULT CKSDocument::DetachSink(LONG) { return S_OK; }
HRESULT CKSDocument::BeforeAdd(LONG, VARIANT*, VARIANT_BOOL* allowed) {
  if (allowed) *allowed = VARIANT_TRUE;
  return S_OK;
}
HRESULT CKSDocument::BeforeRemove(LONG, VARIANT*, VARIANT_BOOL* allowed) {
  if (allowed) *allowed = VARIANT_TRUE;
  return S_OK;
}
HRESULT CKSDocument::ItemAdded(LONG, LONG, REFIID, IUnknown*) { return S_OK; }
HRESULT CKSDocument::AfterAdd(LONG, VARIANT*, LONG) { return E_NOTIMPL; }
HRESULT CKSDocument::AfterRemove(LONG, VARIANT*) { return E_NOTIMPL; }
HRESULT CKSDocument::ItemMoved(LONG, VARIANT*, LONG, VARIANT*) { return S_OK; }
HRESULT CKSDocument::PropertyWritten(IDispatch*, VARIANT*) { return S_OK; }
HRESULT CKSDocument::CanReadProperty(IDispatch*, VARIANT_BOOL*) { return S_OK; }

HRESULT CKSDocument::PropertyChanged(BSTR /*ownerId*/, IDispatch* property) {
  return Error().Guard([&] {
    if (!property) return Error().Raise(E_INVALIDARG);
    if (!fileSystem_) return Error().Raise(E_UNEXPECTED);
    ComPtr<DKSProperty> changed;
    HRESULT hr = Error().Ask(property, IID_DKSProperty, changed.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    BStr name;
    if (FAILED(hr = changed->get_InternalName(&name))) return Error().TakeOver(hr, changed.Get());
    if (!name.Get() || CvICompare(name.Get(), u"_DISPLAYNAME") != 0) return S_OK;
    VariantValue value;
    if (FAILED(hr = changed->get_Value(value.Ptr()))) return Error().TakeOver(hr, changed.Get());
    if (value.Get().vt != VT_BSTR) return Error().Raise(E_UNEXPECTED);
    return FromPart(fileSystem_->SetUniqueName(newDocument_, value.Get().bstrVal));
  });
}

}  // namespace edm
