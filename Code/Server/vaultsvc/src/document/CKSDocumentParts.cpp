// The document's parts: how they are made, bound and ended, and the document's file-system methods, which pass the
// call to its file-system part.
#include "CKSDocument.h"

#include "CKSDocumentWorkFlow.h"
#include "CKSVersionable.h"
#include "CKSFSObject.h"
#include "CKSRetention.h"
#include "CKSViewerData.h"

#include <new>

namespace edm {

HRESULT CKSDocument::Pending() { return Error().Raise(E_NOTIMPL); }

HRESULT CKSDocument::NeedFileSystem() { return fileSystem_ ? S_OK : Error().Raise(E_UNEXPECTED); }

HRESULT CKSDocument::FromPart(HRESULT hr) {
  if (FAILED(hr) && fileSystem_) {
    Error().AssignFrom(fileSystem_->Error());
    Error().Publish();
  }
  return hr;
}

// ---- Parts this server does not have yet. Each is made here, with the document as its controlling object and
// its module, once its class is merged in; the routing of its interfaces (PartFace) and its binding (BindParts)
// already take it, and ReleaseParts is where it is ended (its slot then holds the part's class, ended with its
// Destroy, as the file-system part is).

IUnknown* CKSDocument::MakeVersionablePart() { return nullptr; }          // versionable part (with versioning_)
// The fixed workflow is built over the versionable part: without it the document has none.
IUnknown* CKSDocument::MakeDocumentWorkflowPart() {
  ComPtr<IKSVersionable9> versionable;
  if (!versionable_ ||
      FAILED(versionable_->QueryInterface(IID_IKSVersionable9, reinterpret_cast<void**>(&versionable)))) {
    return nullptr;
  }
  CKSDocumentWorkFlow* part = nullptr;
  CKSDocumentWorkFlow::Create(Error(), static_cast<IKSDocument17*>(this), Module(),
                              static_cast<CKSVersionable*>(versionable.Get()), &part);
  return part ? static_cast<IKSDocumentWorkFlow4*>(part) : nullptr;
}
IUnknown* CKSDocument::MakeConfigurableWorkflowPart() { return nullptr; }  // configurable workflow

HRESULT CKSDocument::BuildParts() {
  fileSystem_ = new (std::nothrow) CKSFSObject(static_cast<IKSDocument17*>(this), Module(), false);
  if (!fileSystem_) return Error().Raise(E_OUTOFMEMORY);
  viewerData_ = new (std::nothrow) CKSViewerData(static_cast<IKSDocument17*>(this), Module());
  if (!viewerData_) return Error().Raise(E_OUTOFMEMORY);
  versionable_ = MakeVersionablePart();
  documentWorkflow_ = MakeDocumentWorkflowPart();
  retention_ = new (std::nothrow) CKSRetention(static_cast<IKSDocument17*>(this), Module());
  if (!retention_) return Error().Raise(E_OUTOFMEMORY);
  configurableWorkflow_ = MakeConfigurableWorkflowPart();
  return S_OK;
}

HRESULT CKSDocument::BindParts() {
  HRESULT hr = viewerData_->InitPersist(GetSection(), PersistentObject());
  if (FAILED(hr)) {
    Error().AssignFrom(viewerData_->Error());
    Error().Publish();
    return hr;
  }
  if (FAILED(hr = fileSystem_->InitializeObject(GetSection(), PersistentObject()))) return FromPart(hr);
  if (FAILED(hr = BindPart(versionable_)) || FAILED(hr = BindPart(documentWorkflow_))) return hr;
  if (FAILED(hr = retention_->InitializeObject(GetSection(), PersistentObject()))) {
    Error().AssignFrom(retention_->Error());
    Error().Publish();
    return hr;
  }
  return BindPart(configurableWorkflow_);
}

// A part made by a Make... function answers its own IPersistKSObject.
HRESULT CKSDocument::BindPart(IUnknown* part) {
  if (!part) return S_OK;
  ComPtr<IPersistKSObject> persist;
  HRESULT hr = Error().Ask(part, IID_IPersistKSObject, persist.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  hr = persist->InitializeObject(GetSection(), PersistentObject());
  return FAILED(hr) ? Error().TakeOver(hr, persist.Get()) : hr;
}

// In the order the parts depend on each other: the workflows are built over the versionable part.
void CKSDocument::ReleaseParts() {
  if (fileSystem_) std::exchange(fileSystem_, nullptr)->Destroy();
  if (documentWorkflow_) {
    static_cast<CKSDocumentWorkFlow*>(static_cast<IKSDocumentWorkFlow4*>(std::exchange(documentWorkflow_, nullptr)))
        ->Destroy();
  }
  if (retention_) std::exchange(retention_, nullptr)->Destroy();
  configurableWorkflow_ = versionable_ = nullptr;
  if (viewerData_) std::exchange(viewerData_, nullptr)->Destroy();
}

// ---- Creation steps that need the parts this server does not have yet

HRESULT CKSDocument::InitializeNewDocument(IUnknown* /*folder*/, IDispatch* /*documentType*/,
                                           IDispatch* /*documentTemplate*/, LONG /*stateFlags*/,
                                           IDispatch* /*workflow*/, IDispatch* /*state*/, BSTR /*person*/,
                                           IDispatch* /*record*/, bool /*hybridPartMode*/) {
  if (!fileSystem_ || !versionable_ || !documentWorkflow_ || !configurableWorkflow_) {
    return Error().Raise(E_UNEXPECTED);
  }
  return Pending();
}

HRESULT CKSDocument::InitializeNewFacets(LONG /*stateFlags*/, BSTR /*person*/, LONG /*numbering*/) {
  if (!fileSystem_ || !versionable_ || !documentWorkflow_ || !retention_ || !configurableWorkflow_) {
    return Error().Raise(E_UNEXPECTED);
  }
  return Pending();
}

// ---- File-system methods

#define KS_TO_FS(Method, Params, Args)               \
  HRESULT CKSDocument::Method Params {               \
    HRESULT hr = NeedFileSystem();                   \
    return FAILED(hr) ? hr : FromPart(fileSystem_->Method Args); \
  }
KS_TO_FS(get_Name, (BSTR* name), (name))
KS_TO_FS(get_DisplayName, (BSTR* name), (name))
KS_TO_FS(put_DisplayName, (BSTR name), (name))
KS_TO_FS(get_IsFolder, (VARIANT_BOOL* isFolder), (isFolder))
KS_TO_FS(get_Created, (DATE* created), (created))
KS_TO_FS(get_CreatedBy, (BSTR* user), (user))
KS_TO_FS(get_Modified, (DATE* modified), (modified))
KS_TO_FS(get_ModifiedBy, (BSTR* user), (user))
KS_TO_FS(put_ModifiedBy, (BSTR user), (user))
KS_TO_FS(get_Size, (LONG* size), (size))
KS_TO_FS(put_Size, (LONG size), (size))
KS_TO_FS(get_ID, (BSTR* id), (id))
KS_TO_FS(get_ParentFolder, (IDispatch** folder), (folder))
KS_TO_FS(get_Repository, (IDispatch** repository), (repository))
KS_TO_FS(Copy, (IDispatch* target, IKSFSObject** copy), (target, copy))
KS_TO_FS(Move, (IDispatch* target), (target))
KS_TO_FS(get_Path, (BSTR* path), (path))
KS_TO_FS(get_FileType, (BSTR* fileType), (fileType))
KS_TO_FS(put_FileType, (BSTR fileType), (fileType))
KS_TO_FS(get_ImportedFrom, (BSTR* path), (path))
KS_TO_FS(put_ImportedFrom, (BSTR path), (path))
KS_TO_FS(get_CanDelete, (VARIANT_BOOL* canDelete), (canDelete))
KS_TO_FS(get_Archive, (VARIANT_BOOL* archive), (archive))
KS_TO_FS(put_Archive, (VARIANT_BOOL archive), (archive))
KS_TO_FS(Move2, (IDispatch* target, VARIANT_BOOL allowScriptCreate), (target, allowScriptCreate))
#undef KS_TO_FS

HRESULT CKSDocument::get_Modified2(DATE* modified) {
  HRESULT hr = NeedFileSystem();
  return FAILED(hr) ? hr : FromPart(fileSystem_->get_Modified(modified));
}

}  // namespace edm
