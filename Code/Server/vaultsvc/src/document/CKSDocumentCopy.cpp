// The document's copies: CopyEx, Derive and Replace around the file-system part's copy (privileges, state checks,
// the new document's first state, its history comment and the system reference between the two documents), the
// retirement of a replaced document, the content copy into another document, and the first state of a copy.
//
// Every step that follows the copy runs in the caller's transaction; when one fails, the transaction is marked for
// rollback so that neither the copy nor a half-made reference is kept.
#include "document/CKSDocument.h"

#include "workflow/CKSDocumentConfigurableWorkflow.h"
#include "workflow/CKSDocumentWorkFlow.h"
#include "document/CKSFSObject.h"
#include "CKSRetention.h"
#include "versionable/CKSVersionable.h"
#include "document/KsDocumentStorages.h"
#include "workflow/KsDocumentWorkFlowNames.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsEdmTexts.h"
#include "KsModelIds.h"
#include "edm/KsPrivilegedAccess.h"
#include "KsPropertyNames.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <vaultsvc/KsDocumentType.h>
#include <vaultsvc/KsWorkflow.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace edm {

namespace {

constexpr UINT kIdsCopyLogText = 6200;     // "Existing document copied"
constexpr UINT kIdsDeriveLogText = 6205;   // "Deriving from document %s"
constexpr UINT kIdsReplaceLogText = 6206;  // "Replacing document %s"

// Option bits of CopyEx, DeriveEx and ReplaceEx.
constexpr LONG kWithoutReferences = 0x1;
constexpr LONG kProjectCopy = 0x2;
constexpr LONG kCreatedState = 0x4;
constexpr LONG kRenameOnConflict = 0x8;

// First states handed to the copy.
constexpr LONG kFromTypesWorkflow = 0x1010;  // the type's configurable workflow when it has one, else 16

// Reference kinds of the system reference types.
constexpr LONG kKindReplacedBy = 8;
constexpr LONG kKindDerivedTo = 16;
constexpr LONG kKindDerivedFrom = 32;
constexpr LONG kKindReplacementFor = 64;
constexpr LONG kKindMasterProjectCopy = 128;

constexpr LONG kConfigurableWorkflowKind = 1;
constexpr ULONG kContentChunk = 64 * 1024;

}  // namespace

// The persistent object of model (a model object or a persistent object itself).
HRESULT CKSDocument::ObjectOfModel(IUnknown* model, IKSObject** object) {
  *object = nullptr;
  if (SUCCEEDED(model->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(object)))) return S_OK;
  ComPtr<IPersistKSObject> persist;
  HRESULT hr = Error().Ask(model, IID_IPersistKSObject, &persist);
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> bound;
  if (FAILED(hr = persist->GetPersistentObject(&bound))) return Error().TakeOver(hr, persist.Get());
  return bound ? Error().Ask(bound.Get(), IID_IKSObject, object) : Error().Raise(E_INVALIDARG);
}

namespace {

HRESULT AsDocument5(CKSError& error, IKSDocument* document, IDispatch** out) {
  ComPtr<IKSDocument5> typed;
  HRESULT hr = error.Ask(document, IID_IKSDocument5, &typed);
  if (FAILED(hr)) return hr;
  *out = typed.Detach();
  return S_OK;
}

}  // namespace

// ---- The first state of a copy

HRESULT CKSDocument::InitializeNewFacets(LONG stateFlags, BSTR person, LONG numbering) {
  if (!fileSystem_ || !versionable_ || !documentWorkflow_ || !retention_) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = fileSystem_->InitializeCreationStamp();
  if (FAILED(hr) && stateFlags != kFromTypesWorkflow) return FromPart(hr);
  ComPtr<IDispatch> startState;
  if (stateFlags == kFromTypesWorkflow) {
    // The type's configurable workflow starts the copy where it has a start state; else the copy is changed.
    if (FAILED(hr = TypesStartState(&startState))) return hr;
    stateFlags = startState ? kWfConfigurable : kWfUnderChange;
    if (FAILED(hr = fileSystem_->AdjustInitialState(&stateFlags))) return FromPart(hr);
  }
  if (FAILED(hr = versionable_->InitializeNewDocument(stateFlags, numbering))) return FromVersionable(hr);
  auto* fixed = static_cast<CKSDocumentWorkFlow*>(static_cast<IKSDocumentWorkFlow4*>(documentWorkflow_));
  if (startState) {
    // A copy whose status says it runs the configurable workflow is entered into it, or the copy fails: a status
    // without a workflow state would leave a document no transition can move. Its log starts with its own entry,
    // as a copy's log in the fixed workflow does: the source's steps are not the copy's.
    if (!configurableWorkflow_) return Error().Raise(E_UNEXPECTED);
    ComPtr<IKSWorkflowState> entry;
    if (FAILED(hr = Error().Ask(startState.Get(), IID_IKSWorkflowState, &entry))) return hr;
    if (FAILED(hr = fixed->ClearLog())) return Error().TakeOver(hr, documentWorkflow_);
    auto* configurable = static_cast<CKSDocumentConfigurableWorkflow*>(
        static_cast<IKSDocumentConfigurableWorkflow2*>(configurableWorkflow_));
    if (FAILED(hr = configurable->EnterWorkflow(nullptr, entry.Get(), person, nullptr))) {
      return Error().TakeOver(hr, configurableWorkflow_);
    }
  } else {
    if (FAILED(hr = fixed->DoSelfAction(stateFlags, person))) return Error().TakeOver(hr, documentWorkflow_);
  }
  if (FAILED(hr = retention_->Initialize())) {
    Error().AssignFrom(retention_->Error());
    Error().Publish();
  }
  return hr;
}

// ---- CopyEx

HRESULT CKSDocument::CopyEx(IDispatch* folder, LONG options, IDispatch** document) {
  return Error().Guard([&] {
    if (!document) return Error().Raise(E_POINTER);
    *document = nullptr;
    if (!fileSystem_) return Error().Raise(KSEDM_E_DOCUMENTNOTINITIALIZED);
    HRESULT hr = CheckPrivilege(u"_DOCUMENT_COPY", 0, E_ACCESSDENIED);
    if (FAILED(hr)) return hr;
    const bool projectCopy = (options & kProjectCopy) != 0;
    if (projectCopy) {
      ComPtr<IKSObject> parent, target;
      hr = PersistentObject()->GetUniqueParent(kKsDocumentContainmentLink, &parent);
      if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
        Error().ClearErrorInfo();  // a document outside the folder tree: no folder to ask
        hr = S_OK;
      }
      if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
      if (parent && FAILED(hr = CheckPrivilegeOn(parent.Get(), u"_FOLDER_CREATE_PROJECT_COPY_FROM", 0,
                                                 E_ACCESSDENIED))) {
        return hr;
      }
      if (folder && FAILED(hr = ObjectOfModel(folder, &target))) return hr;
      if (target && FAILED(hr = CheckPrivilegeOn(target.Get(), u"_FOLDER_CREATE_PROJECT_COPY_IN", 0,
                                                 E_ACCESSDENIED))) {
        return hr;
      }
      LONG status = 0;
      if (FAILED(hr = GetProjectCopyActiveStatus(PersistentObject(), &status))) return hr;
      if (status != 0) return Error().Raise(KSEDM_E_CANNOT_COPY_FROM_RELEASED_PROJECT_COPY);
    }
    BStr comment;
    if (FAILED(hr = KsLoadEdmString(Error(), kIdsCopyLogText, &comment))) return hr;
    CKSFSObject::CopyRequest request;
    request.target = folder;
    request.initialState = (options & kCreatedState) ? kWfUnchanged : kFromTypesWorkflow;
    request.logText = comment.Get();
    request.clearProjectValues = !projectCopy;
    request.postProcess = projectCopy ? 0 : 1;
    request.withoutReferences = (options & kWithoutReferences) != 0;
    request.renameOnConflict = (options & kRenameOnConflict) != 0;
    ComPtr<IKSDocument> copy;
    if (FAILED(hr = FromPart(fileSystem_->CopyTo(request, &copy)))) return hr;
    if (projectCopy) {
      // The project copy refers to its master and shows the master's modifier.
      BStr modifier;
      hr = LinkSystemReference(kKindMasterProjectCopy, copy.Get(), static_cast<IKSDocument17*>(this));
      if (SUCCEEDED(hr)) hr = FromPart(fileSystem_->get_ModifiedBy(&modifier));
      if (SUCCEEDED(hr)) hr = CopyModifiedByFrom(copy.Get(), modifier.Get());
      if (FAILED(hr)) {
        GetSection()->Abort();  // the copy is made already
        return hr;
      }
    }
    return AsDocument5(Error(), copy.Get(), document);
  });
}

HRESULT CKSDocument::CopyModifiedByFrom(IKSDocument* copy, BSTR user) {
  auto* made = static_cast<CKSDocument*>(static_cast<IKSDocument17*>(copy));
  CKSFSObject* part = made->FileSystemPart();
  if (!part) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = part->put_ModifiedBy(user);
  if (FAILED(hr)) {
    Error().AssignFrom(part->Error());
    Error().Publish();
  }
  return hr;
}

// ---- Move with options

HRESULT CKSDocument::MoveEx(IDispatch* folder, LONG options) {
  if (!fileSystem_) return Error().Raise(KSEDM_E_DOCUMENTNOTINITIALIZED);
  return FromPart(fileSystem_->MoveWithFlags(folder, options));
}

// ---- Derive and replace

HRESULT CKSDocument::Derive(IDispatch* folder, IDispatch** document) {
  return Error().Guard([&] {
    if (!document) return Error().Raise(E_POINTER);
    *document = nullptr;
    ComPtr<IKSDocument> made;
    HRESULT hr = DeriveDocument(folder, 0, &made);
    return FAILED(hr) ? hr : Error().Ask(made.Get(), IID_IKSDocument2, reinterpret_cast<IKSDocument2**>(document));
  });
}

HRESULT CKSDocument::DeriveEx(IDispatch* folder, LONG options, IDispatch** document) {
  return Error().Guard([&] {
    if (!document) return Error().Raise(E_POINTER);
    *document = nullptr;
    ComPtr<IKSDocument> made;
    HRESULT hr = DeriveDocument(folder, options, &made);
    return FAILED(hr) ? hr : AsDocument5(Error(), made.Get(), document);
  });
}

HRESULT CKSDocument::Replace(IDispatch* folder, IDispatch** document) {
  return Error().Guard([&] {
    if (!document) return Error().Raise(E_POINTER);
    *document = nullptr;
    ComPtr<IKSDocument> made;
    HRESULT hr = ReplaceDocument(folder, 0, &made);
    return FAILED(hr) ? hr : Error().Ask(made.Get(), IID_IKSDocument2, reinterpret_cast<IKSDocument2**>(document));
  });
}

HRESULT CKSDocument::ReplaceEx(IDispatch* folder, LONG options, IDispatch** document) {
  return Error().Guard([&] {
    if (!document) return Error().Raise(E_POINTER);
    *document = nullptr;
    ComPtr<IKSDocument> made;
    HRESULT hr = ReplaceDocument(folder, options, &made);
    return FAILED(hr) ? hr : AsDocument5(Error(), made.Get(), document);
  });
}

HRESULT CKSDocument::DeriveDocument(IDispatch* folder, LONG options, IKSDocument** out) {
  if (!out) return Error().Raise(E_POINTER);
  *out = nullptr;
  if (!fileSystem_) return Error().Raise(KSEDM_E_DOCUMENTNOTINITIALIZED);
  HRESULT hr = CheckPrivilege(u"_DOCUMENT_DERIVE", 0, E_ACCESSDENIED);
  if (FAILED(hr) || FAILED(hr = CheckInCurrentWorkArea())) return hr;
  if (FAILED(hr = CheckWorkflowStatus(kWfReleased, KSEDM_E_DERIVENOTRELEASED))) return hr;
  BStr comment;
  ComPtr<IUnknown> target;
  LONG state = 0;
  if (FAILED(hr = PathComment(kIdsDeriveLogText, &comment)) || FAILED(hr = TargetFolder(folder, &target)) ||
      FAILED(hr = DerivativeState(&state))) {
    return hr;
  }
  ComPtr<IKSDocument> made;
  if (FAILED(hr = CopyAs(target.Get(), state, comment.Get(), 1, options, &made))) return hr;
  // A released derivative is linked at once; a changed one points back until its revision is submitted.
  hr = state == kWfUnchanged ? LinkSystemReference(kKindDerivedTo, static_cast<IKSDocument17*>(this), made.Get())
                             : LinkSystemReference(kKindDerivedFrom, made.Get(), static_cast<IKSDocument17*>(this));
  if (FAILED(hr)) {
    GetSection()->Abort();  // the new document is made already
    return hr;
  }
  *out = made.Detach();
  return S_OK;
}

HRESULT CKSDocument::ReplaceDocument(IDispatch* folder, LONG options, IKSDocument** out) {
  if (!out) return Error().Raise(E_POINTER);
  *out = nullptr;
  if (!fileSystem_ || !documentWorkflow_ || !versionable_) return Error().Raise(KSEDM_E_DOCUMENTNOTINITIALIZED);
  HRESULT hr = CheckPrivilege(u"_DOCUMENT_REPLACE", 0, E_ACCESSDENIED);
  if (FAILED(hr) || FAILED(hr = CheckInCurrentWorkArea())) return hr;
  LONG postProcess = 0;
  if (FAILED(hr = ReadTypeLong(u"_PET2_LOCAL_REVBEHONREPLACEMENT", &postProcess))) return hr;
  BStr comment;
  ComPtr<IUnknown> target;
  if (FAILED(hr = PathComment(kIdsReplaceLogText, &comment)) || FAILED(hr = TargetFolder(folder, &target))) return hr;
  if (FAILED(hr = CheckWorkflowStatus(kWfReleased, KSEDM_E_REPLACENOTRELEASED))) return hr;
  LONG state = 0;
  if (FAILED(hr = DerivativeState(&state))) return hr;
  ComPtr<IKSDocument> made;
  if (FAILED(hr = CopyAs(target.Get(), state, comment.Get(), postProcess, options, &made))) return hr;
  hr = state == kWfUnchanged
           ? LinkSystemReference(kKindReplacedBy, static_cast<IKSDocument17*>(this), made.Get())
           : LinkSystemReference(kKindReplacementFor, made.Get(), static_cast<IKSDocument17*>(this));
  if (SUCCEEDED(hr)) hr = RetireInPrivilegedMode(kWfRetired);
  if (FAILED(hr)) {
    GetSection()->Abort();  // the successor is made already
    return hr;
  }
  *out = made.Detach();
  return S_OK;
}

HRESULT CKSDocument::CopyAs(IUnknown* folder, LONG state, BSTR comment, LONG postProcess, LONG options,
                            IKSDocument** out) {
  CKSFSObject::CopyRequest request;
  request.target = folder;
  request.initialState = state;
  request.logText = comment;
  request.clearProjectValues = false;
  request.postProcess = postProcess;
  request.withoutReferences = (options & kWithoutReferences) != 0;
  return FromPart(fileSystem_->CopyTo(request, out));
}

HRESULT CKSDocument::CheckInCurrentWorkArea() {
  if (!versionable_) return Error().Raise(KSEDM_E_DOCUMENTNOTINITIALIZED);
  VARIANT_BOOL inCurrent = VARIANT_FALSE;
  HRESULT hr = versionable_->get_IsInCurrentWorkArea(&inCurrent);
  if (FAILED(hr)) return FromVersionable(hr);
  return inCurrent ? S_OK : Error().Raise(KSOM_E_NOTINTHISCONTEXT);
}

HRESULT CKSDocument::CheckWorkflowStatus(LONG expected, HRESULT refused) {
  if (!documentWorkflow_) return Error().Raise(KSEDM_E_DOCUMENTNOTINITIALIZED);
  auto* workflow = static_cast<CKSDocumentWorkFlow*>(static_cast<IKSDocumentWorkFlow4*>(documentWorkflow_));
  LONG status = 0;
  HRESULT hr = workflow->get_Status(&status);
  if (FAILED(hr)) return Error().TakeOver(hr, documentWorkflow_);
  return status == expected ? S_OK : Error().Raise(refused);
}

// The status is set in the section's privileged mode, left again on every path when the record goes.
HRESULT CKSDocument::RetireInPrivilegedMode(LONG status) {
  std::unique_ptr<CKSPrivilegedAccess> privileged;
  HRESULT hr = KsBeginPrivilegedAccess(*this, GetSection(), PersistentObject(), &privileged);
  if (FAILED(hr)) return hr;
  auto* workflow = static_cast<CKSDocumentWorkFlow*>(static_cast<IKSDocumentWorkFlow4*>(documentWorkflow_));
  hr = workflow->SetWorkflowStatus(status, nullptr, nullptr, nullptr, nullptr, false);
  if (FAILED(hr)) Error().TakeOver(hr, documentWorkflow_);
  KsEndPrivilegedAccess(&privileged);
  return hr;
}

HRESULT CKSDocument::TypesStartState(IDispatch** state) {
  *state = nullptr;
  LONG kind = 0;
  HRESULT hr = ReadTypeLong(u"_PET2_LOCAL_WORKFLOWTYPE", &kind);
  if (FAILED(hr) || kind != kConfigurableWorkflowKind) return hr;
  ComPtr<IUnknown> type;
  if (FAILED(hr = versionable_->GetDocumentType(&type))) return FromVersionable(hr);
  ComPtr<IKSObject> typeObject;
  if (FAILED(hr = Error().Ask(type.Get(), IID_IKSObject, &typeObject))) return hr;
  LONG states = 0;
  if (FAILED(hr = typeObject->GetChildCount(kKsDocumentTypeStateLink, &states))) {
    return Error().TakeOver(hr, typeObject.Get());
  }
  if (states == 0) return S_OK;
  ComPtr<IDispatch> typed;
  if (FAILED(hr = typeObject->GetTypedObject(&typed))) return Error().TakeOver(hr, typeObject.Get());
  ComPtr<IKSDocumentType15> documentType;
  if (FAILED(hr = Error().Ask(typed.Get(), IID_IKSDocumentType15, &documentType))) return hr;
  hr = documentType->get_DefaultWorkflowState(state);
  return FAILED(hr) ? Error().TakeOver(hr, documentType.Get()) : hr;
}

HRESULT CKSDocument::ReadTypeValue(const OLECHAR* name, VARIANT* value) {
  VariantInit(value);
  value->vt = VT_NULL;
  if (!versionable_) return Error().Raise(KSEDM_E_DOCUMENTNOTINITIALIZED);
  ComPtr<IUnknown> type;
  HRESULT hr = versionable_->GetDocumentType(&type);
  if (FAILED(hr)) return FromVersionable(hr);
  if (!type) return S_OK;  // a class without document type: every setting unset
  ComPtr<IKSExtendedObject> typeObject;
  if (FAILED(hr = Error().Ask(type.Get(), IID_IKSExtendedObject, &typeObject))) return hr;
  BStr path;
  if (FAILED(hr = KsPropertyPathOfText(Error(), u"KSDocumentTypePropertySet", name, &path, nullptr, nullptr))) {
    return hr;
  }
  hr = typeObject->GetAttribute(path.Get(), value);
  return FAILED(hr) ? Error().TakeOver(hr, typeObject.Get()) : hr;
}

HRESULT CKSDocument::ReadTypeLong(const OLECHAR* name, LONG* value) {
  *value = 0;
  VariantValue read;
  HRESULT hr = ReadTypeValue(name, read.Ptr());
  if (SUCCEEDED(hr) && read.Type() == VT_I4) *value = read.Get().lVal;
  return hr;
}

// Unset reads as created (1024); created and quick change stay, 16 stays, every other value reads as created.
HRESULT CKSDocument::DerivativeState(LONG* state) {
  LONG stored = 0;
  HRESULT hr = ReadTypeLong(u"_PET2_LOCAL_DERIVATIVE_STATE", &stored);
  if (FAILED(hr)) return hr;
  *state = stored == kWfQuickChange || stored == kWfUnderChange ? stored : kWfUnchanged;
  return S_OK;
}

HRESULT CKSDocument::PathComment(UINT formatId, BSTR* comment) {
  BStr format, path;
  HRESULT hr = KsLoadEdmString(Error(), formatId, &format);
  if (FAILED(hr) || FAILED(hr = FromPart(fileSystem_->get_Path(&path)))) return hr;
  std::u16string text(format.View());
  const size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, path.View());
  *comment = SysAllocString(text.c_str());
  return *comment ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSDocument::TargetFolder(IDispatch* folder, IUnknown** target) {
  if (folder) {
    *target = folder;
    folder->AddRef();
    return S_OK;
  }
  ComPtr<IDispatch> parent;
  HRESULT hr = FromPart(fileSystem_->get_ParentFolder(&parent));
  if (FAILED(hr)) return hr;
  *target = parent.Detach();
  return S_OK;
}

// ---- Content copy

HRESULT CKSDocument::CopyContentTo(IKSDocument* target, IUnknown* source) {
  if (!target) return Error().Raise(E_INVALIDARG);
  HRESULT hr = S_OK;
  ComPtr<IUnknown> from(source);
  if (!from) {
    ComPtr<IUnknown> storage;
    if (FAILED(hr = get_ContentStorage(&storage))) return hr;
    hr = GetStream(storage.Get(), 0, &from);
    if (hr == KSOM_E_NOSTORAGE) {
      Error().ClearErrorInfo();  // no content: nothing to copy
      return S_OK;
    }
    if (FAILED(hr)) return hr;
  }
  ComPtr<IStream> in;
  if (FAILED(hr = Error().Ask(from.Get(), IID_IStream, &in))) return hr;
  ComPtr<IUnknown> targetStorage, targetStream;
  if (FAILED(hr = target->get_ContentStorage(&targetStorage))) return Error().TakeOver(hr, target);
  if (FAILED(hr = target->GetStream(targetStorage.Get(), 2, &targetStream))) return Error().TakeOver(hr, target);
  ComPtr<IStream> out;
  if (FAILED(hr = Error().Ask(targetStream.Get(), IID_IStream, &out))) return hr;
  STATSTG stat{};
  if (FAILED(hr = in->Stat(&stat, STATFLAG_NONAME))) return Error().TakeOver(hr, in.Get());
  const LARGE_INTEGER origin{};
  if (FAILED(hr = in->Seek(origin, STREAM_SEEK_SET, nullptr))) return Error().TakeOver(hr, in.Get());
  if (FAILED(hr = out->Seek(origin, STREAM_SEEK_SET, nullptr))) return Error().TakeOver(hr, out.Get());
  // The content goes over in chunks: a large file is never held whole.
  std::vector<unsigned char> chunk(kContentChunk);
  ULONGLONG copied = 0;
  while (copied < stat.cbSize.QuadPart) {
    const ULONG wanted = static_cast<ULONG>(std::min<ULONGLONG>(kContentChunk, stat.cbSize.QuadPart - copied));
    ULONG read = 0;
    if (FAILED(hr = in->Read(chunk.data(), wanted, &read))) return Error().TakeOver(hr, in.Get());
    if (read == 0) break;
    ULONG written = 0;
    if (FAILED(hr = out->Write(chunk.data(), read, &written))) return Error().TakeOver(hr, out.Get());
    if (written != read) return Error().Raise(STG_E_MEDIUMFULL);
    copied += read;
  }
  // Whatever the target held beyond the copied content goes.
  ULARGE_INTEGER size{};
  size.QuadPart = copied;
  if (FAILED(hr = out->SetSize(size))) return Error().TakeOver(hr, out.Get());
  if (FAILED(hr = out->Commit(STGC_DEFAULT))) return Error().TakeOver(hr, out.Get());
  // The size property is a long: content of 2 GB and more reads as the largest size it can hold.
  const LONG stored = copied > static_cast<ULONGLONG>(LONG_MAX) ? LONG_MAX : static_cast<LONG>(copied);
  hr = target->put_Size(stored);
  return FAILED(hr) ? Error().TakeOver(hr, target) : hr;
}

}  // namespace edm
