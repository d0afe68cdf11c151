#include "CKSDocumentTemplate.h"

#include "doctype/KsDocTypeIds.h"
#include "edm/KsEdmStrings.h"
#include "KsModelIds.h"
#include "edm/KsNowAsDate.h"
#include "privileges/KsConfigurationChange.h"
#include "workflow/KsPartProperties.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>

#include <new>

namespace edm {

namespace {

// The template's siblings: the templates of a document type and those of the other owners.
constexpr GUID kSiblingLinks[] = {kKsDocumentTemplatesLink, kKsOwnedTemplatesLink};

}  // namespace

CKSDocumentTemplate::CKSDocumentTemplate(IUnknown* module)
    : CKSEDMBase(static_cast<LONG>(kIdsTemplatePropertySet), module) {
  InitModelClass(IID_IKSDocumentTemplate, static_cast<IKSDocumentTemplate*>(this));
}

void* CKSDocumentTemplate::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSDocumentTemplate ||
      iid == IID_IKSDocumentTemplate2 || iid == IID_IKSDocumentTemplate3) {
    return static_cast<IKSDocumentTemplate*>(this);
  }
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSDocumentTemplate::CreateInstanceDirect(IUnknown* module, IKSDocumentTemplate** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CKSDocumentTemplate(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSDocumentTemplate::CreateClassInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<IKSDocumentTemplate> made;
  HRESULT hr = CreateInstanceDirect(nullptr, &made);
  return FAILED(hr) ? hr : made->QueryInterface(iid, out);
}

HRESULT CKSDocumentTemplate::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* parent,
                                       const OLECHAR* name, IKSDocumentTemplate** out) {
  return CreateNew(creator, module, newObject, parent, name, out, kKsDocumentTemplatesLink);
}

HRESULT CKSDocumentTemplate::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* parent,
                                       const OLECHAR* name, IKSDocumentTemplate** out, REFGUID linkClass) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSDocumentTemplate> made;
  made.Attach(new (std::nothrow) CKSDocumentTemplate(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  if (SUCCEEDED(hr)) {
    hr = made->AssignName(name, KSEDM_E_DOCUMENTTEMPLATEALREADYEXISTS, kIdsTemplateBaseName,
                          kIdsTemplateDisplayBaseName, linkClass, parent);
  }
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSDocumentTemplate*>(made.Detach());
  return S_OK;
}

HRESULT CKSDocumentTemplate::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(kKsDocumentTemplateClassId, buffer, 40)) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSDocumentTemplate::CheckWrite() {
  if (!Bound()) return NotBound();
  LONG types = 0;
  const HRESULT hr = PersistentObject()->GetParentCount(kKsDocumentTemplatesLink, &types);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  return types > 0 ? KsCheckConfigurationChange(*this) : S_OK;
}

// ---- Names

HRESULT CKSDocumentTemplate::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
}

HRESULT CKSDocumentTemplate::get_DisplayName(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
}

HRESULT CKSDocumentTemplate::put_DisplayName(BSTR name) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  const OLECHAR* text = name ? name : u"";
  HRESULT hr = Rename(2, kSiblingLinks, text, KSEDM_E_DOCUMENTTEMPLATEALREADYEXISTS, FALSE);
  // The clash is raised with the owner's name first; the message names only the clashing name.
  return hr == KSEDM_E_DOCUMENTTEMPLATEALREADYEXISTS ? Error().Raise(hr, 0, text) : hr;
}

HRESULT CKSDocumentTemplate::get_ID(BSTR* id) {
  if (!id) return Error().Raise(E_INVALIDARG);
  *id = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject());
}

// ---- Settings

HRESULT CKSDocumentTemplate::get_DefaultExtension(BSTR* extension) {
  return KsGetPartString(*this, KSEDM_E_DOCTEMPLATENOTINITIALIZED, kIdsDefaultExtension, extension);
}

HRESULT CKSDocumentTemplate::put_DefaultExtension(BSTR extension) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  return KsPutPartString(*this, KSEDM_E_DOCTEMPLATENOTINITIALIZED, kIdsDefaultExtension, extension);
}

HRESULT CKSDocumentTemplate::get_Size(LONG* size) {
  return KsGetPartLong(*this, KSEDM_E_DOCTEMPLATENOTINITIALIZED, kIdsTemplateSize, size);
}

HRESULT CKSDocumentTemplate::put_Size(LONG size) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  return KsPutPartLong(*this, KSEDM_E_DOCTEMPLATENOTINITIALIZED, kIdsTemplateSize, size);
}

HRESULT CKSDocumentTemplate::get_Modified(DATE* modified) {
  if (!modified) return Error().Raise(E_INVALIDARG);
  *modified = 0;
  if (!Bound()) return NotBound();
  return GetPropertyDate(kIdsTemplateModified, modified);
}

HRESULT CKSDocumentTemplate::put_Modified(DATE modified) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  // 0 stands for now.
  return PutPropertyDate(kIdsTemplateModified, modified == 0.0 ? KsNowAsDate() : modified);
}

HRESULT CKSDocumentTemplate::get_Description(BSTR* text) {
  return KsGetPartString(*this, KSEDM_E_DOCTEMPLATENOTINITIALIZED, kIdsTemplateDescription, text);
}

HRESULT CKSDocumentTemplate::put_Description(BSTR text) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  return KsPutPartString(*this, KSEDM_E_DOCTEMPLATENOTINITIALIZED, kIdsTemplateDescription, text);
}

// ---- Content

HRESULT CKSDocumentTemplate::get_ContentStream(IUnknown** stream) { return OpenContent(0, stream); }

HRESULT CKSDocumentTemplate::get_WritableContentStream(IUnknown** stream) {
  if (!stream) return Error().Raise(E_POINTER);
  *stream = nullptr;
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  return OpenContent(2, stream);
}

HRESULT CKSDocumentTemplate::OpenContent(LONG mode, IUnknown** stream) {
  if (!stream) return Error().Raise(E_POINTER);
  *stream = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSClass> cls;
  HRESULT hr = PersistentObject()->GetClass(&cls);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IDispatch> storage;
  hr = cls->GetStorage(KsLoadStringCached(kIdsTemplateStorage), &storage);
  if (FAILED(hr)) return Error().TakeOver(hr, cls.Get());
  hr = PersistentObject()->OpenStorageStream(0, storage.Get(), mode, IID_IUnknown, stream);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  return hr;
}

}  // namespace edm
