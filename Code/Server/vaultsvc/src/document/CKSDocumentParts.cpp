// The document's parts: how they are made, bound and ended, and the document's file-system methods, which pass the
// call to its file-system part.
#include "CKSDocument.h"

#include "CKSDocumentWorkFlow.h"
#include "CKSFSObject.h"
#include "CKSRetention.h"
#include "CKSVersionable.h"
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

// The fixed workflow is built over the versionable part: without it the document has none.
IUnknown* CKSDocument::MakeDocumentWorkflowPart() {
  if (!versionable_) return nullptr;
  CKSDocumentWorkFlow* part = nullptr;
  CKSDocumentWorkFlow::Create(Error(), static_cast<IKSDocument17*>(this), Module(), versionable_, &part);
  return part ? static_cast<IKSDocumentWorkFlow4*>(part) : nullptr;
}
IUnknown* CKSDocument::MakeConfigurableWorkflowPart() { return nullptr; }  // configurable workflow

HRESULT CKSDocument::BuildParts() {
  fileSystem_ = new (std::nothrow) CKSFSObject(static_cast<IKSDocument17*>(this), Module(), false);
  if (!fileSystem_) return Error().Raise(E_OUTOFMEMORY);
  viewerData_ = new (std::nothrow) CKSViewerData(static_cast<IKSDocument17*>(this), Module());
  if (!viewerData_) return Error().Raise(E_OUTOFMEMORY);
  HRESULT hr = CKSVersionable::Create(Error(), static_cast<IKSDocument17*>(this), Module(), versioning_,
                                      &versionable_);
  if (FAILED(hr)) return hr;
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
  if (FAILED(hr = versionable_->InitializeObject(GetSection(), PersistentObject()))) return FromVersionable(hr);
  if (FAILED(hr = BindPart(documentWorkflow_))) return hr;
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
  configurableWorkflow_ = nullptr;
  if (versionable_) std::exchange(versionable_, nullptr)->Destroy();
  if (viewerData_) std::exchange(viewerData_, nullptr)->Destroy();
}

// ---- Creation steps of new documents. Both need the two workflow parts, which this server does not have yet, so
// they fail before they change anything; the steps that follow are those that do not depend on document types,
// templates or workflows, and each step that does answers E_NOTIMPL where it comes.

HRESULT CKSDocument::InitializeNewDocument(IUnknown* folder, IDispatch* documentType, IDispatch* documentTemplate,
                                           LONG stateFlags, IDispatch* /*workflow*/, IDispatch* /*state*/,
                                           BSTR /*person*/, IDispatch* /*record*/, bool hybridPartMode) {
  if (!fileSystem_ || !versionable_ || !documentWorkflow_ || !configurableWorkflow_) {
    return Error().Raise(E_UNEXPECTED);
  }
  newDocument_ = true;
  // The hybrid marker and the name built from the type's display name and the template's extension.
  if (documentType || documentTemplate) return Pending();
  HRESULT hr = fileSystem_->InitializeNewFSObject(folder, nullptr, nullptr);
  if (FAILED(hr)) return FromPart(hr);
  if (hybridPartMode) return S_OK;
  // The first version state, numbered from the document type.
  constexpr LONG kInitialNumber = 1;
  if (FAILED(hr = versionable_->InitializeNewVersioning(documentType, stateFlags, kInitialNumber))) {
    return FromVersionable(hr);
  }
  return Pending();  // entering the fixed or the configurable workflow
}

HRESULT CKSDocument::FromVersionable(HRESULT hr) {
  Error().AssignFrom(versionable_->Error());
  Error().Publish();
  return hr;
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
