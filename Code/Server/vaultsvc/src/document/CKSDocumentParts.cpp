// The document's parts: how they are made, bound and ended, and the document's file-system methods, which pass the
// call to its file-system part.
#include "document/CKSDocument.h"

#include "workflow/CKSDocumentConfigurableWorkflow.h"
#include "workflow/CKSDocumentWorkFlow.h"
#include "document/CKSFSObject.h"
#include "CKSRetention.h"
#include "versionable/CKSVersionable.h"
#include "CKSViewerData.h"
#include "KsPropertyNames.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <vaultsvc/KsDocumentType.h>

#include <new>
#include <string>
#include <string_view>

namespace edm {

HRESULT CKSDocument::NeedFileSystem() { return fileSystem_ ? S_OK : Error().Raise(E_UNEXPECTED); }

HRESULT CKSDocument::FromPart(HRESULT hr) {
  if (FAILED(hr) && fileSystem_) {
    Error().AssignFrom(fileSystem_->Error());
    Error().Publish();
  }
  return hr;
}

// ---- The workflow parts. Each is made here, with the document as its controlling object and its module; the
// routing of its interfaces (PartFace) and its binding (BindParts) take it, and ReleaseParts is where it is ended
// (its slot holds the part's class, ended with its Destroy, as the file-system part is).

// The fixed workflow is built over the versionable part: without it the document has none.
IUnknown* CKSDocument::MakeDocumentWorkflowPart() {
  if (!versionable_) return nullptr;
  CKSDocumentWorkFlow* part = nullptr;
  CKSDocumentWorkFlow::Create(Error(), static_cast<IKSDocument17*>(this), Module(), versionable_, &part);
  // The versionable part records its revision steps in the workflow's status and log.
  versionable_->SetDocumentWorkflow(part);
  return part ? static_cast<IKSDocumentWorkFlow4*>(part) : nullptr;
}
// The configurable workflow, too, is built over the versionable part.
IUnknown* CKSDocument::MakeConfigurableWorkflowPart() {
  if (!versionable_) return nullptr;
  CKSDocumentConfigurableWorkflow* part = nullptr;
  CKSDocumentConfigurableWorkflow::Create(Error(), static_cast<IKSDocument17*>(this), Module(), versionable_, &part);
  return part ? static_cast<IKSDocumentConfigurableWorkflow2*>(part) : nullptr;
}

HRESULT CKSDocument::BuildParts() {
  fileSystem_ = new (std::nothrow) CKSFSObject(static_cast<IKSDocument17*>(this), Module(), false);
  if (!fileSystem_) return Error().Raise(E_OUTOFMEMORY);
  viewerData_ = new (std::nothrow) CKSViewerData(static_cast<IKSDocument17*>(this), Module());
  if (!viewerData_) return Error().Raise(E_OUTOFMEMORY);
  HRESULT hr = CKSVersionable::Create(Error(), static_cast<IKSDocument17*>(this), Module(), versioning_,
                                      &versionable_);
  if (FAILED(hr)) return hr;
  versionable_->SetDocument(this);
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
  if (configurableWorkflow_) {
    static_cast<CKSDocumentConfigurableWorkflow*>(
        static_cast<IKSDocumentConfigurableWorkflow2*>(std::exchange(configurableWorkflow_, nullptr)))
        ->Destroy();
  }
  if (versionable_) std::exchange(versionable_, nullptr)->Destroy();
  if (viewerData_) std::exchange(viewerData_, nullptr)->Destroy();
}

// ---- Creation steps of new documents. A template gives the new document its content and a name that ends in
// the template's extension; a document of a hybrid type starts as a main document that holds no part yet.

namespace {

constexpr OLECHAR kDocumentSet[] = u"KSDocumentPropertySet";
constexpr OLECHAR kHybridKind[] = u"_PET2_LOCAL_ISHYBRID";
constexpr LONG kMainDocument = 1;

// "<type>.<extension>": the period is added unless the extension has one already. An empty extension names no
// file type, so the type's name stays as it is (an empty result) rather than ending in a bare period.
std::u16string NameWithExtension(std::u16string_view type, std::u16string_view extension) {
  if (extension.empty()) return {};
  std::u16string name(type);
  if (extension.find(u'.') == std::u16string_view::npos) name += u'.';
  name += extension;
  return name;
}

// The persistent object behind a document type: the object itself, or the one its model object is bound to.
HRESULT TypeObjectOf(CKSError& error, IUnknown* documentType, IKSExtendedObject** out) {
  if (SUCCEEDED(documentType->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(out)))) return S_OK;
  ComPtr<IPersistKSObject> persist;
  HRESULT hr = error.Ask(documentType, IID_IPersistKSObject, persist.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> bound;
  if (FAILED(hr = persist->GetPersistentObject(&bound))) return error.TakeOver(hr, persist.Get());
  return bound ? error.Ask(bound.Get(), IID_IKSExtendedObject, out) : error.Raise(E_UNEXPECTED);
}

}  // namespace

HRESULT CKSDocument::InitializeNewDocument(IUnknown* folder, IDispatch* documentType, IDispatch* documentTemplate,
                                           LONG stateFlags, IDispatch* workflow, IDispatch* state, BSTR person,
                                           IDispatch* /*record*/, bool hybridPartMode,
                                           const KsSectionWorkArea* area) {
  if (!fileSystem_ || !versionable_ || !documentWorkflow_ || !configurableWorkflow_) {
    return Error().Raise(E_UNEXPECTED);
  }
  newDocument_ = true;
  HRESULT hr = S_OK;
  // What is handed over as a template must be one before anything of the document is written.
  ComPtr<IKSDocumentTemplate3> source;
  if (documentTemplate &&
      FAILED(hr = Error().Ask(documentTemplate, IID_IKSDocumentTemplate3, source.ReleaseAndGetAddressOf()))) {
    return hr;
  }
  BStr typeName;
  if (documentType) {
    ComPtr<IKSExtendedObject> type;
    if (FAILED(hr = TypeObjectOf(Error(), documentType, &type))) return hr;
    if (FAILED(hr = type->GetDisplayName(&typeName))) return Error().TakeOver(hr, type.Get());
    VariantValue hybrid;
    BStr path;
    if (FAILED(hr = KsPropertyPathOfText(Error(), u"KSDocumentTypePropertySet", u"_PET2_LOCAL_ISHYBRIDDOCTYPE", &path,
                                         nullptr, nullptr))) {
      return hr;
    }
    if (FAILED(hr = type->GetAttribute(path.Get(), hybrid.Ptr()))) return Error().TakeOver(hr, type.Get());
    const bool isHybrid =
        (hybrid.Type() == VT_I4 && hybrid.Get().lVal) || (hybrid.Type() == VT_BOOL && hybrid.Get().boolVal);
    // A document of a hybrid type is a main document from the start. Without the mark it would be reported made
    // but answer as a plain document: a write that fails fails the creation.
    if (isHybrid && !hybridPartMode &&
        FAILED(hr = WriteProperty(kDocumentSet, kHybridKind, VariantValue(kMainDocument).Get()))) {
      return hr;
    }
  }
  const bool hasTypeName = typeName.Get() && *typeName.Get();
  // From a template: named after the type with the template's extension.
  std::u16string builtName;
  if (source && hasTypeName) {
    BStr extension;
    if (FAILED(hr = source->get_DefaultExtension(&extension))) return Error().TakeOver(hr, source.Get());
    builtName = NameWithExtension(typeName.View(), extension.Get() ? extension.View() : std::u16string_view());
  }
  // Named after its type: "<type>" (from a template "<type>.<extension>"), or "<type> (n)" where that name is
  // taken already. A part is named in its main document's folder but hangs below the document, not in the folder.
  hr = fileSystem_->InitializeNewFSObject(folder, builtName.empty() ? nullptr : builtName.c_str(),
                                          hasTypeName ? typeName.Get() : nullptr, !hybridPartMode);
  if (FAILED(hr)) return FromPart(hr);
  // The first version state and the first workflow status; a part has neither of its own.
  const auto startFirstState = [&]() -> HRESULT {
    // The first version state, numbered from the document type.
    constexpr LONG kInitialNumber = 1;
    HRESULT started = versionable_->InitializeNewVersioning(documentType, stateFlags, kInitialNumber, area);
    if (FAILED(started)) return FromVersionable(started);
    constexpr LONG kConfigurableWorkflow = 0x1000;
    if (!(stateFlags & kConfigurableWorkflow)) {
      auto* fixed = static_cast<CKSDocumentWorkFlow*>(static_cast<IKSDocumentWorkFlow4*>(documentWorkflow_));
      started = fixed->DoSelfActionUnchecked(stateFlags, person);
      return FAILED(started) ? Error().TakeOver(started, documentWorkflow_) : started;
    }
    // The configurable workflow starts in the given state, or in the state the document type names.
    ComPtr<IDispatch> startState(state);
    if (!workflow && !state) {
      ComPtr<IKSDocumentType15> type;
      if (!documentType ||
          FAILED(documentType->QueryInterface(IID_IKSDocumentType15, reinterpret_cast<void**>(&type)))) {
        return Error().Raise(E_INVALIDARG);
      }
      if (FAILED(started = type->get_DefaultWorkflowState(&startState))) return Error().TakeOver(started, type.Get());
      if (!startState) return Error().Raise(E_INVALIDARG);
    }
    ComPtr<IKSWorkflowDef> definition;
    ComPtr<IKSWorkflowState> entry;
    if (workflow && FAILED(started = Error().Ask(workflow, IID_IKSWorkflowDef, &definition))) return started;
    if (startState && FAILED(started = Error().Ask(startState.Get(), IID_IKSWorkflowState, &entry))) {
      return started;
    }
    auto* configurable = static_cast<CKSDocumentConfigurableWorkflow*>(
        static_cast<IKSDocumentConfigurableWorkflow2*>(configurableWorkflow_));
    started = configurable->EnterWorkflow(definition.Get(), entry.Get(), person, nullptr);
    return FAILED(started) ? Error().TakeOver(started, configurableWorkflow_) : started;
  };
  if (!hybridPartMode && FAILED(hr = startFirstState())) return hr;
  // The template's content, byte for byte, once the document's state lets its content be written; a template
  // without content leaves the document empty.
  return source ? TakeTemplateContent(source.Get()) : hr;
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
