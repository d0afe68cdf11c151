// Creating documents and folders through the repository: the arguments and the open vault are checked here, the
// defaults filled in (the first log entry's comment, the initial state), and the folder model does the work. A
// document that cannot be built leaves no object behind (the folder model removes it again).
#include "repository/CKSDocumentRepository.h"

#include "folder/KsFolderMakers.h"
#include "edm/KsEdmTexts.h"
#include "edm/KsPersistentObjects.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <vaultsvc/KsDocument.h>
#include <vaultsvc/KsFolder.h>

namespace {

// Initial states of a new document.
constexpr LONG kStateNew = 16;
constexpr LONG kStateInWorkArea = 512;
constexpr LONG kStateReleased = 1024;
constexpr LONG kStateFromWorkflow = 4096;

// Comments of a new document's first log entry.
constexpr UINT kIdsDocumentCopied = 6200;         // "Existing document copied"
constexpr UINT kIdsDocumentCreated = 6201;        // "New document created"
constexpr UINT kIdsDocumentImported = 6219;       // "Imported document"
constexpr UINT kIdsWaitingProjectCopy = 8174;     // "Created waiting project copy"

// The comment kinds of an import.
constexpr LONG kCommentCreated = 1;
constexpr LONG kCommentCopied = 2;
constexpr LONG kCommentWaitingProjectCopy = 3;

bool IsImportState(LONG state) {
  return state == kStateNew || state == kStateInWorkArea || state == kStateReleased;
}

UINT ImportComment(LONG kind) {
  switch (kind) {
    case kCommentCreated: return kIdsDocumentCreated;
    case kCommentCopied: return kIdsDocumentCopied;
    case kCommentWaitingProjectCopy: return kIdsWaitingProjectCopy;
    default: return kIdsDocumentImported;
  }
}

}  // namespace

HRESULT CKSDocumentRepository::CreateDocument(IDispatch* folder, IDispatch* documentType,
                                              IDispatch* documentTemplate, LONG initialState, IDispatch* workflow,
                                              IDispatch* state, BSTR comment, IDispatch* values,
                                              IDispatch** document) {
  ComPtr<IUnknown> folderObject;
  HRESULT hr = S_OK;
  if (folder && FAILED(hr = edm::KsGetPersistentObjectOf(this, folder, folderObject.ReleaseAndGetAddressOf()))) {
    return hr;
  }
  ComPtr<IKSDocument> made;
  hr = edm::KsMakeFolderDocument(Error(), GetSection(), Module(), documentType, documentTemplate,
                                 folderObject.Get(), initialState, workflow, state, comment, values, nullptr,
                                 &made);
  if (FAILED(hr)) return hr;
  *document = made.Detach();
  return S_OK;
}

HRESULT CKSDocumentRepository::NewDocument(IDispatch* folder, IDispatch* documentType, IDispatch* documentTemplate,
                                           IDispatch** document) {
  return Error().Guard([&] {
    if (!document) return Error().Raise(E_INVALIDARG);
    *document = nullptr;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    HRESULT hr = S_OK;
    if (folder) {
      ComPtr<IKSFolder> target;
      if (FAILED(hr = Error().Ask(folder, IID_IKSFolder, target.ReleaseAndGetAddressOf()))) return hr;
      ComPtr<IKSDocument> made;
      if (FAILED(hr = target->NewDocument(documentType, documentTemplate, &made))) {
        return Error().TakeOver(hr, target.Get());
      }
      *document = made.Detach();
      return S_OK;
    }
    if (!documentType) return Error().Raise(E_INVALIDARG);
    BStr comment;
    if (FAILED(hr = edm::KsLoadEdmString(Error(), kIdsDocumentCreated, &comment))) return hr;
    return CreateDocument(nullptr, documentType, documentTemplate, kStateNew, nullptr, nullptr, comment.Get(),
                          nullptr, document);
  });
}

HRESULT CKSDocumentRepository::AddNewDocumentEx(IDispatch* folder, IDispatch* documentType, IDispatch* workflow,
                                                IDispatch* state, BSTR comment, VARIANT values,
                                                IDispatch* documentTemplate, IDispatch** document) {
  return Error().Guard([&] {
    if (!document) return Error().Raise(E_POINTER);
    *document = nullptr;
    if (!documentType) return Error().Raise(E_INVALIDARG);
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    // The values travel as an object the document reads them from; none given (missing, empty, null) is none.
    IDispatch* valueObject = nullptr;
    if (values.vt == VT_DISPATCH) {
      valueObject = values.pdispVal;
    } else if (values.vt != VT_EMPTY && values.vt != VT_NULL && values.vt != VT_ERROR) {
      return Error().Raise(E_INVALIDARG);
    }
    BStr text;
    HRESULT hr = S_OK;
    if (comment) {
      text = BStr(comment);
      if (!text.Get()) return Error().Raise(E_OUTOFMEMORY);
    } else if (FAILED(hr = edm::KsLoadEdmString(Error(), kIdsDocumentCreated, &text))) {
      return hr;
    }
    return CreateDocument(folder, documentType, documentTemplate, kStateFromWorkflow, workflow, state, text.Get(),
                          valueObject, document);
  });
}

HRESULT CKSDocumentRepository::ImportDocument(IDispatch* folder, IDispatch* documentType, LONG initialState,
                                              IDispatch* documentTemplate, IDispatch** document) {
  return Error().Guard([&] {
    if (!document) return Error().Raise(E_INVALIDARG);
    *document = nullptr;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    if (!IsImportState(initialState)) return Error().Raise(E_INVALIDARG);
    BStr comment;
    if (HRESULT hr = edm::KsLoadEdmString(Error(), kIdsDocumentImported, &comment); FAILED(hr)) return hr;
    return CreateDocument(folder, documentType, documentTemplate, initialState, nullptr, nullptr, comment.Get(),
                          nullptr, document);
  });
}

HRESULT CKSDocumentRepository::ImportDocumentEx(IDispatch* folder, IDispatch* documentType, LONG initialState,
                                                BSTR comment, LONG commentKind, IDispatch* documentTemplate,
                                                IDispatch** document) {
  return Error().Guard([&] {
    if (!document) return Error().Raise(E_POINTER);
    *document = nullptr;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    if (!IsImportState(initialState)) return Error().Raise(E_INVALIDARG);
    BStr text;
    if (comment) {
      text = BStr(comment);
      if (!text.Get()) return Error().Raise(E_OUTOFMEMORY);
    } else if (HRESULT hr = edm::KsLoadEdmString(Error(), ImportComment(commentKind), &text); FAILED(hr)) {
      return hr;
    }
    return CreateDocument(folder, documentType, documentTemplate, initialState, nullptr, nullptr, text.Get(),
                          nullptr, document);
  });
}

// ---- Folders that a folder makes: the repository passes the call to the parent.

HRESULT CKSDocumentRepository::NewConfigurableFolder(IDispatch* parent, IDispatch* folderType, BSTR name,
                                                     IDispatch** folder) {
  return Error().Guard([&] {
    if (!folder) return Error().Raise(E_POINTER);
    *folder = nullptr;
    if (!parent) return Error().Raise(E_INVALIDARG);
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    ComPtr<IKSFolder5> target;
    HRESULT hr = Error().Ask(parent, IID_IKSFolder5, target.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    return Error().TakeOverFailure(target->NewConfigurableFolder(folderType, name, folder), target.Get());
  });
}

HRESULT CKSDocumentRepository::NewProjectFolder(IDispatch* parent, IDispatch* project, BSTR name,
                                                IDispatch** folder) {
  return Error().Guard([&] {
    if (!folder) return Error().Raise(E_POINTER);
    *folder = nullptr;
    if (!parent) return Error().Raise(E_INVALIDARG);
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    ComPtr<IKSFolder6> target;
    HRESULT hr = Error().Ask(parent, IID_IKSFolder6, target.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    ComPtr<IKSFolder> made;
    if (FAILED(hr = target->NewProjectFolder(project, name, &made))) return Error().TakeOver(hr, target.Get());
    *folder = made.Detach();
    return S_OK;
  });
}

HRESULT CKSDocumentRepository::GetCreatableFolderTypes(IDispatch* folder, VARIANT_BOOL* basicAllowed,
                                                       IDispatch** types) {
  return Error().Guard([&] {
    if (basicAllowed) *basicAllowed = VARIANT_FALSE;
    if (types) *types = nullptr;
    if (!basicAllowed || !types) return Error().Raise(E_POINTER);
    if (!folder) return Error().Raise(E_INVALIDARG);
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    ComPtr<IKSFolder5> target;
    HRESULT hr = Error().Ask(folder, IID_IKSFolder5, target.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    return Error().TakeOverFailure(target->GetCreatableFolderTypes(basicAllowed, types), target.Get());
  });
}

HRESULT CKSDocumentRepository::GetCreatableProjects(IDispatch* folder, IDispatch** projects) {
  return Error().Guard([&] {
    if (!projects) return Error().Raise(E_POINTER);
    *projects = nullptr;
    if (!folder) return Error().Raise(E_INVALIDARG);
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    ComPtr<IKSFolder6> target;
    HRESULT hr = Error().Ask(folder, IID_IKSFolder6, target.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    return Error().TakeOverFailure(target->GetCreatableProjects(projects), target.Get());
  });
}
