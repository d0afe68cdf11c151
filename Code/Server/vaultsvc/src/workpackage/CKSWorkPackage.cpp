#include "CKSWorkPackage.h"

#include "worktemplate/KsWorkTemplateMakers.h"
#include "KsModelIds.h"
#include "edm/KsModelCreation.h"
#include "edm/KsPersistentObjects.h"
#include "KsWorkContexts.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomErrors.h>

#include <new>

namespace edm {

namespace {

constexpr UINT kIdsWorkPackagePropertySet = 2800;  // "KSWorkPackagePropertySet"
constexpr UINT kIdsRetainHistory = 2807;           // "_PET2_LOCAL_RETAINHISTORY"
constexpr LONG kMaintainHistoryFlag = 0x1;
constexpr OLECHAR kGuiDataAttribute[] = u"_GUIDATA";
constexpr OLECHAR kDisplayNamePath[] = u"CommonPropertySet._DISPLAYNAME";

}  // namespace

CKSWorkPackage::CKSWorkPackage(IUnknown* module) : CKSContextWrapper(static_cast<LONG>(kIdsWorkPackagePropertySet), module,
                                                                  kKsWorkPackageClassId, KSEDM_E_WORKPACKAGENOTINITIALIZED) {
  InitModelClass(IID_IKSWorkPackage4, static_cast<IKSWorkPackage4*>(this));
}

void* CKSWorkPackage::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSWorkPackage || iid == IID_IKSWorkPackage2 ||
      iid == IID_IKSWorkPackage3 || iid == IID_IKSWorkPackage4 || iid == IID_IPersist) {
    return static_cast<IKSWorkPackage4*>(this);
  }
  if (iid == IID_IKSWorkIsolationMode || iid == IID_IKSWorkIsolationMode2) {
    return static_cast<IKSWorkIsolationMode2*>(this);
  }
  if (iid == IID_IPersistKSContext) return static_cast<IPersistKSContext*>(this);
  return CKSEDMBase::GetInterface(iid);
}

IKSObject* CKSWorkPackage::Object() const { return PersistentObject(); }

HRESULT CKSWorkPackage::CreateInstanceDirect(IUnknown* module, IKSWorkPackage4** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CKSWorkPackage(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSWorkPackage::CreateClassInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<IKSWorkPackage4> made;
  HRESULT hr = CreateInstanceDirect(nullptr, &made);
  return FAILED(hr) ? hr : made->QueryInterface(iid, out);
}

HRESULT CKSWorkPackage::CreateAndInitializeObject(IUnknown* module, IKSContext* context, CKSWorkPackage** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<CKSWorkPackage> made;
  made.Attach(new (std::nothrow) CKSWorkPackage(module));
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = made->InitializeContext(context);
  if (FAILED(hr)) return hr;
  *out = made.Detach();
  return S_OK;
}

HRESULT CKSWorkPackage::CreateAndInitialize(IUnknown* module, IKSContext* context, IKSWorkPackage4** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CKSWorkPackage* made = nullptr;
  HRESULT hr = CreateAndInitializeObject(module, context, &made);
  if (SUCCEEDED(hr)) *out = static_cast<IKSWorkPackage4*>(made);
  return hr;
}

// ---- Binding

HRESULT CKSWorkPackage::HostOf(IKSContext* context, REFIID iid, void** out) {
  ComPtr<IDispatch> host;
  HRESULT hr = context->get_ContextHost(&host);
  if (SUCCEEDED(hr) && !host) hr = E_NOINTERFACE;
  if (FAILED(hr)) return Error().TakeOver(hr, context);
  return Error().Ask(host.Get(), iid, reinterpret_cast<IUnknown**>(out));
}

// ---- Names and the context's own values

HRESULT CKSWorkPackage::get_Name(BSTR* name) {
  if (!context_) return NotBound();
  if (!name) return Error().Raise(E_INVALIDARG);
  return Error().TakeOverFailure(context_->get_Name(name), context_.Get());
}

HRESULT CKSWorkPackage::get_DisplayName(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  if (!context_) return NotBound();
  return Error().TakeOverFailure(context_->get_DisplayName(name), context_.Get());
}

HRESULT CKSWorkPackage::put_DisplayName(BSTR name) {
  return Error().Guard([&] {
    if (!context_) return NotBound();
    const OLECHAR* text = name ? name : u"";
    HRESULT hr = Rename(1, &kKsSubContextLink, text, KSEDM_E_WORKPACKAGEALREADYEXISTS, FALSE);
    return hr == KSEDM_E_WORKPACKAGEALREADYEXISTS ? Error().Raise(hr, 0, text) : hr;
  });
}

HRESULT CKSWorkPackage::get_ID(BSTR* id) {
  if (!id) return Error().Raise(E_INVALIDARG);
  if (!context_) return NotBound();
  return Error().TakeOverFailure(context_->get_ID(id), context_.Get());
}

HRESULT CKSWorkPackage::get_Context(IDispatch** context) {
  if (!context) return Error().Raise(E_INVALIDARG);
  *context = nullptr;
  if (!context_) return NotBound();
  return Error().Ask(context_.Get(), IID_IDispatch, context);
}

HRESULT CKSWorkPackage::get_SecurityData(VARIANT* data) {
  if (!data) return Error().Raise(E_INVALIDARG);
  VariantInit(data);
  if (!context_) return NotBound();
  return Error().TakeOverFailure(context_->get_Security(data), context_.Get());
}

HRESULT CKSWorkPackage::put_SecurityData(VARIANT data) {
  if (!context_) return NotBound();
  return Error().TakeOverFailure(context_->put_Security(data), context_.Get());
}

HRESULT CKSWorkPackage::get_AccessRights(LONG* rights) {
  if (!rights) return Error().Raise(E_INVALIDARG);
  *rights = 0;
  if (!context_) return NotBound();
  return Error().TakeOverFailure(context_->CheckAccess(rights), context_.Get());
}

HRESULT CKSWorkPackage::get_CreationDate(DATE* created) {
  if (!created) return Error().Raise(E_INVALIDARG);
  *created = 0;
  if (!context_) return NotBound();
  return Error().TakeOverFailure(context_->get_CreationDate(created), context_.Get());
}

HRESULT CKSWorkPackage::get_ParentWorkPackage(IDispatch** parent) {
  if (!parent) return Error().Raise(E_INVALIDARG);
  *parent = nullptr;
  if (!context_) return NotBound();
  ComPtr<IKSContext> above;
  HRESULT hr = context_->get_ParentContext(&above);
  if (FAILED(hr)) return Error().TakeOver(hr, context_.Get());
  return HostOf(above.Get(), IID_IKSWorkPackage, reinterpret_cast<void**>(parent));
}

// ---- History

HRESULT CKSWorkPackage::get_MaintainHistory(VARIANT_BOOL* maintain) {
  if (!maintain) return Error().Raise(E_INVALIDARG);
  *maintain = VARIANT_FALSE;
  if (!context_) return NotBound();
  LONG flags = 0;
  HRESULT hr = context_->get_Flags(&flags);
  if (FAILED(hr)) return Error().TakeOver(hr, context_.Get());
  *maintain = (flags & kMaintainHistoryFlag) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSWorkPackage::put_MaintainHistory(VARIANT_BOOL maintain) {
  if (!context_) return NotBound();
  LONG flags = 0;
  HRESULT hr = context_->get_Flags(&flags);
  if (FAILED(hr)) return Error().TakeOver(hr, context_.Get());
  flags = maintain ? (flags | kMaintainHistoryFlag) : (flags & ~kMaintainHistoryFlag);
  return Error().TakeOverFailure(context_->put_Flags(flags), context_.Get());
}

HRESULT CKSWorkPackage::get_RetainHistory(VARIANT_BOOL* retain) {
  if (!retain) return Error().Raise(E_INVALIDARG);
  *retain = VARIANT_FALSE;
  if (!context_) return NotBound();
  return GetPropertyBool(kIdsRetainHistory, retain);
}

HRESULT CKSWorkPackage::GetHistoryObjects(DATE before, IDispatch** objects) {
  if (!objects) return Error().Raise(E_INVALIDARG);
  *objects = nullptr;
  if (!context_) return NotBound();
  ComPtr<IKSSection> section;
  bool opened = false;
  HRESULT hr = KsSectionForContext(Error(), GetSection(), context_.Get(), &section, &opened);
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> history;
  if (FAILED(hr = section->GetHistoryObjects(before, &history))) return Error().TakeOver(hr, section.Get());
  if (!history) return Error().Raise(E_UNEXPECTED);
  return Error().Ask(history.Get(), IID_IDispatch, objects);
}

// ---- The user interface's data

HRESULT CKSWorkPackage::get_GUIData(VARIANT* data) {
  if (!data) return Error().Raise(E_INVALIDARG);
  VariantClear(data);
  if (!ObjectBound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetAttribute(BStr(kGuiDataAttribute).Get(), data),
                                 PersistentObject());
}

HRESULT CKSWorkPackage::put_GUIData(VARIANT data) {
  if (!ObjectBound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->SetAttribute(1, 2, BStr(kGuiDataAttribute).Get(), data),
                                 PersistentObject());
}

HRESULT CKSWorkPackage::get_Path(BSTR* path) {
  if (!path) return Error().Raise(E_INVALIDARG);
  *path = nullptr;
  if (!ObjectBound()) return NotBound();
  return Error().TakeOverFailure(
      PersistentObject()->GetObjectPath(BStr(kDisplayNamePath).Get(), kKsSubContextLink, kKsSubContextLink, path),
      PersistentObject());
}

HRESULT CKSWorkPackage::get_Repository(IDispatch** repository) {
  if (!repository) return Error().Raise(E_INVALIDARG);
  *repository = nullptr;
  if (!ObjectBound()) return NotBound();
  return KsRepositoryForSection(Error(), GetSection(), repository);
}

// ---- State and template: the classes of the state machine are made by the model's creator.

HRESULT CKSWorkPackage::get_State(IDispatch** state) {
  if (!state) return Error().Raise(E_INVALIDARG);
  *state = nullptr;
  if (!context_) return NotBound();
  ComPtr<IKSObject> current;
  HRESULT hr = Object()->GetUniqueChild(kKsLinkWorkPackageCurrentState, &current);
  if (FAILED(hr)) return Error().TakeOver(hr, Object());
  ComPtr<IDispatch> wrapper;
  if (FAILED(hr = current->GetTypedObject(&wrapper))) return Error().TakeOver(hr, current.Get());
  if (!wrapper) return Error().Raise(E_NOINTERFACE);
  return Error().Ask(wrapper.Get(), kKsWorkPackageStateIid, state);
}

HRESULT CKSWorkPackage::get_Template(IDispatch** workPackageTemplate) {
  if (!workPackageTemplate) return Error().Raise(E_POINTER);
  *workPackageTemplate = nullptr;
  if (!ObjectBound()) return NotBound();
  ComPtr<IUnknown> classObject;
  HRESULT hr = KsGetRelatedWrapperObject(this, Object(), &classObject);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> cls, owner;
  if (FAILED(hr = Error().Ask(classObject.Get(), IID_IKSObject, cls.ReleaseAndGetAddressOf()))) return hr;
  if (FAILED(hr = cls->GetUniqueParent(kKsLinkTemplateClass, &owner))) return Error().TakeOver(hr, cls.Get());
  ComPtr<IPersistKSObject> made;
  hr = CoCreateInstance(kKsWorkPackageTemplateClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistKSObject,
                        reinterpret_cast<void**>(&made));
  if (FAILED(hr)) return Error().Raise(hr);
  if (FAILED(hr = made->InitializeObject(nullptr, owner.Get()))) return Error().TakeOver(hr, made.Get());
  return Error().Ask(made.Get(), kKsWorkPackageTemplateIid, workPackageTemplate);
}

// The template settings are this work package's own settings seen through the template interface (the template
// class's work-area view over this package's object).
HRESULT CKSWorkPackage::get_TemplateSettings(IDispatch** settings) {
  return Error().Guard([&] {
    if (!settings) return Error().Raise(E_INVALIDARG);
    *settings = nullptr;
    if (!ObjectBound()) return NotBound();
    ComPtr<IKSWorkPackageTemplate> view;
    HRESULT hr = KsBindWorkPackageTemplate(Error(), Module(), PersistentObject(), true, &view);
    if (FAILED(hr)) return hr;
    *settings = view.Detach();
    return S_OK;
  });
}

// The package's own column definitions, else its template's (read, not linked: a reader writes nothing).
HRESULT CKSWorkPackage::get_ColumnPropertyDefCollection(IDispatch** collection) {
  return Error().Guard([&] {
    if (!collection) return Error().Raise(E_POINTER);
    *collection = nullptr;
    if (!ObjectBound()) return NotBound();
    ComPtr<IKSObject> columns;
    HRESULT hr = Object()->GetUniqueChild(kKsInternalPropertyDefCollectionLinkB, &columns);
    if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
      Error().ClearErrorInfo();
      ComPtr<IUnknown> classObject;
      if (FAILED(hr = KsGetRelatedWrapperObject(this, Object(), &classObject))) return hr;
      ComPtr<IKSObject> cls, owner;
      if (FAILED(hr = Error().Ask(classObject.Get(), IID_IKSObject, cls.ReleaseAndGetAddressOf()))) return hr;
      if (FAILED(hr = cls->GetUniqueParent(kKsLinkTemplateClass, &owner))) return Error().TakeOver(hr, cls.Get());
      hr = owner->GetUniqueChild(kKsInternalPropertyDefCollectionLinkB, &columns);
      if (FAILED(hr)) return Error().TakeOver(hr, owner.Get());
    } else if (FAILED(hr)) {
      return Error().TakeOver(hr, Object());
    }
    ComPtr<IDispatch> wrapper;
    if (FAILED(hr = columns->GetTypedObject(&wrapper))) return Error().TakeOver(hr, columns.Get());
    if (!wrapper) return Error().Raise(E_NOINTERFACE);
    return Error().Ask(wrapper.Get(), kKsStoredPropertyDefCollectionIid, collection);
  });
}

}  // namespace edm
