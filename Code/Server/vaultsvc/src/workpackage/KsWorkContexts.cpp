#include "KsWorkContexts.h"

#include "edm/KsModelCreation.h"
#include "edm/CKSEDMBase.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsTableViews.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsDocument.h>
#include <vaultsvc/KsedmRepository.h>
#include <vaultsvc/KsVersionable.h>

namespace edm {

namespace {

std::u16string_view View(const BStr& text) { return text.Get() ? std::u16string_view(text.View()) : u""; }

// Why a document cannot be opened in a context: another user's working copy holds it there, or it is not there.
HRESULT ExplainMissing(CKSError& error, IKSSection* section, IDispatch* document) {
  ComPtr<IKSVersionable> own;
  HRESULT hr = error.Ask(document, IID_IKSVersionable, own.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  VARIANT_BOOL under = VARIANT_FALSE;
  if (FAILED(hr = own->get_IsUnderRevision(&under))) return error.TakeOver(hr, own.Get());
  if (!under) return error.Raise(KSOM_E_NOTINTHISCONTEXT);
  BStr holder, fullName, name;
  if (FAILED(hr = own->get_UnderRevisionBy(&holder))) return error.TakeOver(hr, own.Get());
  ComPtr<IDispatch> repository;
  if (FAILED(hr = KsRepositoryForSection(error, section, &repository))) return hr;
  ComPtr<IKSDocumentRepository31> names;
  if (FAILED(hr = error.Ask(repository.Get(), IID_IKSDocumentRepository31, names.ReleaseAndGetAddressOf()))) return hr;
  if (FAILED(hr = names->GetFullUserName(holder.Get(), VARIANT_TRUE, &fullName))) return error.TakeOver(hr, names.Get());
  ComPtr<IKSFSObject> object;
  if (FAILED(hr = error.Ask(document, IID_IKSFSObject, object.ReleaseAndGetAddressOf()))) return hr;
  if (FAILED(hr = object->get_DisplayName(&name))) return error.TakeOver(hr, object.Get());
  return error.Raise(KSEDM_E_UNDERREVISION, 0, name.Get() ? name.Get() : u"", fullName.Get() ? fullName.Get() : u"");
}

}  // namespace

HRESULT KsTableViewInSection(CKSEDMBase& wrapper, IKSSection* section, IUnknown* query, IUnknown* columns,
                             IDispatch** view) {
  *view = nullptr;
  CKSError& error = wrapper.Error();
  ComPtr<IKSTableViewROCollection> created;
  HRESULT hr = KsGetTableViewCollection(&wrapper, section, &created);
  if (FAILED(hr)) return hr;
  ComPtr<IKSTableViewCollectionWrite> filling;
  if (FAILED(hr = error.Ask(created.Get(), IID_IKSTableViewCollectionWrite, filling.ReleaseAndGetAddressOf()))) {
    return hr;
  }
  if (FAILED(hr = filling->Fill(query, columns, -1))) return error.TakeOver(hr, filling.Get());
  return error.Ask(created.Get(), IID_IDispatch, view);
}

HRESULT KsIsCurrentContext(CKSError& error, IKSSection* section, IKSContext* context, bool* same) {
  *same = false;
  ComPtr<IKSContext> current;
  HRESULT hr = section->get_Context(&current);
  if (SUCCEEDED(hr) && !current) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, section);
  BStr currentId, id;
  if (FAILED(hr = current->get_ID(&currentId))) return error.TakeOver(hr, current.Get());
  if (FAILED(hr = context->get_ID(&id))) return error.TakeOver(hr, context);
  *same = CvICompare(View(currentId), View(id)) == 0;
  return S_OK;
}

HRESULT KsSectionForContext(CKSError& error, IKSSection* own, IKSContext* context, IKSSection** section,
                            bool* opened) {
  *opened = false;
  *section = nullptr;
  bool same = false;
  HRESULT hr = KsIsCurrentContext(error, own, context, &same);
  if (FAILED(hr)) return hr;
  if (same) {
    own->AddRef();
    *section = own;
    return S_OK;
  }
  hr = own->CloneSection(context, section);
  if (SUCCEEDED(hr) && !*section) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, own);
  *opened = true;
  return S_OK;
}

HRESULT KsContextOfObject(CKSError& error, IUnknown* section, IUnknown* object, IKSContext** context) {
  *context = nullptr;
  ComPtr<IKSObject> face;
  HRESULT hr = error.Ask(object, IID_IKSObject, face.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSSection> own;
  if (section) {
    hr = error.Ask(section, IID_IKSSection, own.ReleaseAndGetAddressOf());
  } else if (FAILED(hr = face->GetSectionInterface(IID_IKSSection, &own))) {
    error.TakeOver(hr, face.Get());
  }
  if (FAILED(hr)) return hr;
  BStr idText;
  if (FAILED(hr = face->GetIDText(&idText))) return error.TakeOver(hr, face.Get());
  ComPtr<IKSContext> current;
  hr = own->get_Context(&current);
  if (SUCCEEDED(hr) && !current) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, own.Get());
  for (int step = 0; step < 2; ++step) {
    BStr currentId;
    if (FAILED(hr = current->get_ID(&currentId))) return error.TakeOver(hr, current.Get());
    if (CvICompare(View(currentId), View(idText)) == 0) {
      *context = current.Detach();
      return S_OK;
    }
    VARIANT_BOOL user = VARIANT_FALSE;
    if (FAILED(hr = current->get_IsUserMode(&user))) return error.TakeOver(hr, current.Get());
    if (!user) break;
    ComPtr<IKSContext> parent;
    if (FAILED(hr = current->get_ParentContext(&parent))) return error.TakeOver(hr, current.Get());
    current = parent;
  }
  return error.TakeOverFailure(current->GetContextByID(idText.Get(), context), current.Get());
}

HRESULT KsVersionableInContext(CKSError& error, IKSSection* section, IKSContext* context, IDispatch* document,
                               bool explainMissing, IKSSection** holder, IKSVersionable** versionable) {
  *versionable = nullptr;
  bool opened = false;
  HRESULT hr = KsSectionForContext(error, section, context, holder, &opened);
  if (FAILED(hr)) return hr;
  if (!opened) return error.Ask(document, IID_IKSVersionable, reinterpret_cast<void**>(versionable));
  ComPtr<IKSFSObject> object;
  if (FAILED(hr = error.Ask(document, IID_IKSFSObject, object.ReleaseAndGetAddressOf()))) return hr;
  BStr idText;
  if (FAILED(hr = object->get_ID(&idText))) return error.TakeOver(hr, object.Get());
  GUID id{};
  IKSSection* there = *holder;
  if (FAILED(hr = there->IdFromString(idText.Get(), &id))) return error.TakeOver(hr, there);
  ComPtr<IKSObject> opened_;
  hr = there->OpenObject(id, &opened_);
  if (SUCCEEDED(hr) && !opened_) hr = KSOM_E_CANNOTGETOBJECT;
  if (FAILED(hr)) {
    if (hr == KSOM_E_CANNOTGETOBJECT && explainMissing) {
      error.ClearErrorInfo();
      return ExplainMissing(error, section, document);
    }
    return error.TakeOver(hr, there);
  }
  ComPtr<IDispatch> wrapper;
  if (FAILED(hr = opened_->GetTypedObject(&wrapper))) return error.TakeOver(hr, opened_.Get());
  if (!wrapper) return error.Raise(E_UNEXPECTED);
  return error.Ask(wrapper.Get(), IID_IKSVersionable, reinterpret_cast<void**>(versionable));
}

}  // namespace edm
