// Hybrid parts made, attached, detached and converted. A part is an object of its own: an item with its own name,
// stamps and content, of the vault's part document type, hanging below its main document over the hybrid link and
// named in the document's folder, while the document's shared values and rights stand for it.
//
// A document attached as a part hands its content, the values describing its file and its name to a new part and
// then leaves its folder as a deleted document does (its references, selections and waiting list go); a detached
// part hands the same to a new document of the folder and is deleted from its main document. Moving the data
// keeps each object what the store made it: a document keeps the revision item that holds its content, a part its
// own item.
//
// Every change runs in the caller's transaction. Refusals come before anything is written; a failure after the
// first write marks the transaction for rollback, so that no half-made part, and no document that is both a part
// and still in its folder, can be committed.
#include "document/CKSDocument.h"

#include "folder/KsFolderMakers.h"
#include "edm/KsEdmCodes.h"
#include "document/KsFSObjectNames.h"
#include "KsModelIds.h"
#include "folder/KsRemovalCleanup.h"
#include "workpackage/KsSubWorkAreaRule.h"
#include "waitinglist/KsWaitingListRemoval.h"

#include <Com/BStr.h>
#include <Com/ErrorInfo.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>
#include <vaultsvc/KsDocumentType.h>

namespace edm {

namespace {

constexpr OLECHAR kPartTypeName[] = u"_HybridPartDocument";
// The hybrid privileges are asked of the document qualified by its document type.
constexpr LONG kByDocumentType = 2;
// The state a part starts in: it has no revision state or workflow of its own.
constexpr LONG kPartState = 512;
// The state of a new document made from a detached part.
constexpr LONG kNewDocumentState = 16;

CKSDocument* Implementation(IKSDocument* document) {
  return static_cast<CKSDocument*>(static_cast<IKSDocument17*>(document));
}

}  // namespace

// Marks the section's transaction for rollback, keeping the failure's error information for the caller.
HRESULT CKSDocument::AbortWith(HRESULT hr) {
  ComPtr<IErrorInfo> reported;
  GetErrorInfo(0, &reported);
  GetSection()->Abort();
  SetErrorInfo(0, reported.Get());
  return hr;
}

HRESULT CKSDocument::GetHybridPartDocumentType(IKSObject** type) {
  ComPtr<IUnknown> metaStore;
  HRESULT hr = GetMetaStoreObject(&metaStore);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> environment;
  if (FAILED(hr = Error().Ask(metaStore.Get(), IID_IKSObject, environment.ReleaseAndGetAddressOf()))) return hr;
  hr = environment->FindChildByInternalName(kKsDocumentTypesLink, BStr(kPartTypeName).Get(), type);
  if (hr == KSOM_E_OBJECTNOTFOUND) {
    Error().ClearErrorInfo();
    return Error().Raise(KSOM_E_KEYNOTFOUND);
  }
  if (SUCCEEDED(hr) && !*type) hr = E_POINTER;
  return FAILED(hr) ? Error().TakeOver(hr, environment.Get()) : S_OK;
}

HRESULT CKSDocument::DefaultDocumentType(IKSObject** type) {
  ComPtr<IUnknown> metaStore;
  HRESULT hr = GetMetaStoreObject(&metaStore);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> environment;
  if (FAILED(hr = Error().Ask(metaStore.Get(), IID_IKSObject, environment.ReleaseAndGetAddressOf()))) return hr;
  hr = environment->GetUniqueChild(kKsDefaultDocumentTypeLink, type);
  return FAILED(hr) ? Error().TakeOver(hr, environment.Get()) : S_OK;
}

HRESULT CKSDocument::ParentFolderObject(IKSObject** folder) {
  HRESULT hr = PersistentObject()->GetUniqueParent(kKsDocumentContainmentLink, folder);
  if (SUCCEEDED(hr) && !*folder) hr = E_UNEXPECTED;
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

// Every way to a new part passes here before anything is written, so that a refusal leaves nothing to roll back.
HRESULT CKSDocument::CheckHybridPartType(IKSObject** partType) {
  HRESULT hr = CheckSubWorkAreaRule();
  if (SUCCEEDED(hr)) hr = CheckHybridDocumentType();
  return FAILED(hr) ? hr : GetHybridPartDocumentType(partType);
}

HRESULT CKSDocument::CheckSubWorkAreaRule() {
  KsSectionWorkArea area;
  HRESULT hr = KsFindSectionWorkArea(Error(), GetSection(), &area);
  return FAILED(hr) ? hr : KsCheckSubWorkAreaRule(Error(), Module(), GetSection(), area, false, true);
}

HRESULT CKSDocument::CreateHybridPartObject(IKSObject* partType, IKSObject2** part) {
  ComPtr<IKSObject> typeClass;
  HRESULT hr = partType->GetUniqueChild(kKsDocumentClassLink, &typeClass);
  if (FAILED(hr)) return Error().TakeOver(hr, partType);
  GUID classId{};
  if (FAILED(hr = typeClass->GetID(&classId))) return Error().TakeOver(hr, typeClass.Get());
  hr = PersistentObject()->CreateHybridPart(classId, part);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

// The part is made of the part type's class, initialised as a new document of that type without revision state
// or workflow, named in this document's folder (name when given, else a free name after the type).
HRESULT CKSDocument::CreateHybridPartDocument(IKSObject* partType, BSTR name, IKSDocument** part) {
  *part = nullptr;
  ComPtr<IKSObject2> made;
  HRESULT hr = CreateHybridPartObject(partType, &made);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> folder;
  ComPtr<IDispatch> type;
  if (FAILED(hr = ParentFolderObject(&folder))) return hr;
  if (FAILED(hr = Error().Ask(partType, IID_IDispatch, type.ReleaseAndGetAddressOf()))) return hr;
  ComPtr<IKSDocument> document;
  // The new document leaves its error information on the thread.
  hr = CreateNew(Module(), made.Get(), folder.Get(), type.Get(), nullptr, kPartState, nullptr, nullptr, nullptr,
                 nullptr, &document, true);
  if (FAILED(hr)) return hr;
  if (name && FAILED(hr = document->put_DisplayName(name))) return Error().TakeOver(hr, document.Get());
  *part = document.Detach();
  return S_OK;
}

HRESULT CKSDocument::CreateHybridPart(BSTR name, IKSDocument** part) {
  return Error().Guard([&] {
    if (!part) return Error().Raise(E_POINTER);
    *part = nullptr;
    HRESULT hr = NeedBoundHybrid();
    ComPtr<IKSObject> partType;
    if (FAILED(hr) || FAILED(hr = CheckHybridPartType(&partType))) return hr;
    ComPtr<IKSDocument> made;
    hr = CreateHybridPartDocument(partType.Get(), name, &made);
    if (SUCCEEDED(hr)) hr = MarkFullText();
    if (FAILED(hr)) return AbortWith(hr);
    *part = made.Detach();
    return S_OK;
  });
}

// The document to attach must be another plain document the caller may move out of its folder, which the caller
// may change; from another folder its name must be free in this one.
HRESULT CKSDocument::CheckAttachable(IKSObject* attached, IKSObject* attachedFolder, IKSObject* folder) {
  GUID attachedId{}, ownId{};
  HRESULT hr = attached->GetID(&attachedId);
  if (FAILED(hr)) return Error().TakeOver(hr, attached);
  if (FAILED(hr = PersistentObject()->GetID(&ownId))) return Error().TakeOver(hr, PersistentObject());
  if (attachedId == ownId) return Error().Raise(E_INVALIDARG);  // a document is never a part of itself
  ComPtr<IInternalKSObject2> internal;
  if (FAILED(hr = Error().Ask(attached, IID_IInternalKSObject2, internal.ReleaseAndGetAddressOf()))) return hr;
  LONG parts = 0;
  VARIANT_BOOL isPart = VARIANT_FALSE;
  if (FAILED(hr = internal->IsHybridPart(&isPart))) return Error().TakeOver(hr, internal.Get());
  if (isPart) return Error().Raise(KSOM_E_NOTONSUBOBJECT);
  if (FAILED(hr = internal->GetHybridPartCount(&parts))) return Error().TakeOver(hr, internal.Get());
  if (parts > 0) return Error().Raise(KSOM_E_CANNOTATTACHHYBRID);
  if (FAILED(hr = CheckPrivilegeOn(attached, u"_DOCUMENT_MOVE", 0, E_ACCESSDENIED))) return hr;
  ComPtr<IKSObjectSecurity> security;
  LONG mask = 0;
  if (FAILED(hr = Error().Ask(attachedFolder, IID_IKSObjectSecurity, security.ReleaseAndGetAddressOf()))) return hr;
  if (FAILED(hr = security->GetObjectAccessMask(&mask))) return Error().TakeOver(hr, security.Get());
  if (!(mask & kKsRightEdit)) return Error().Raise(E_ACCESSDENIED);
  GUID attachedFolderId{}, folderId{};
  if (FAILED(hr = attachedFolder->GetID(&attachedFolderId))) return Error().TakeOver(hr, attachedFolder);
  if (FAILED(hr = folder->GetID(&folderId))) return Error().TakeOver(hr, folder);
  if (attachedFolderId == folderId) return S_OK;
  BStr name;
  if (FAILED(hr = attached->GetDisplayName(&name))) return Error().TakeOver(hr, attached);
  for (const GUID& link : {kKsFolderContainmentLink, kKsDocumentContainmentLink}) {
    LONG found = 0;
    if (FAILED(hr = folder->HasChildWithDisplayName(link, name.Get(), 0, nullptr, &found))) {
      return Error().TakeOver(hr, folder);
    }
    if (!found) continue;
    BStr folderName;
    if (FAILED(folder->GetDisplayName(&folderName)) || !folderName.Get()) folderName = BStr(u"???");
    Error().ClearErrorInfo();
    return Error().Raise(KSEDM_E_SUBPART_EXISTS, 0, name.Get(), folderName.Get());
  }
  return S_OK;
}

// The data of source's document goes to target: its content, the values that describe its file, and its display
// name.
HRESULT CKSDocument::HandOverDocumentData(IKSDocument* source, IKSDocument* target, const OLECHAR* name) {
  HRESULT hr = Implementation(source)->CopyContentTo(target, nullptr);
  if (FAILED(hr)) return Error().TakeOver(hr, source);
  if (FAILED(hr = HandOverFileValues(source, target))) return hr;
  BStr text(name);
  return Error().TakeOverFailure(target->put_DisplayName(text.Get()), target);
}

// The content is the same file after the move: its file type, where it was imported from and its archive flag go
// with it. Target is new, so a value source does not have is left unwritten.
HRESULT CKSDocument::HandOverFileValues(IKSDocument* source, IKSDocument* target) {
  BStr fileType, importedFrom;
  VARIANT_BOOL archive = VARIANT_FALSE;
  HRESULT hr = source->get_FileType(&fileType);
  if (SUCCEEDED(hr)) hr = source->get_ImportedFrom(&importedFrom);
  if (SUCCEEDED(hr)) hr = source->get_Archive(&archive);
  if (FAILED(hr)) return Error().TakeOver(hr, source);
  if (fileType.Get() && *fileType.Get()) hr = target->put_FileType(fileType.Get());
  if (SUCCEEDED(hr) && importedFrom.Get() && *importedFrom.Get()) hr = target->put_ImportedFrom(importedFrom.Get());
  if (SUCCEEDED(hr) && archive) hr = target->put_Archive(archive);
  return FAILED(hr) ? Error().TakeOver(hr, target) : S_OK;
}

// What a document leaves behind when it leaves the folder tree, then its link to the folder.
HRESULT CKSDocument::RemoveFromFolder(IKSObject* document, IKSObject* folder) {
  HRESULT hr = KsDeleteDocRefsOfObject(Error(), GetSection(), document);
  if (SUCCEEDED(hr)) hr = KsRecordDocRefChange(Error(), GetSection(), document);
  if (SUCCEEDED(hr)) hr = KsRemoveFromSelections(Error(), GetSection(), document);
  if (SUCCEEDED(hr)) hr = KsRemoveFromWaitingList(*this, document);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(folder->RemoveChild(document, kKsDocumentContainmentLink), folder);
  return hr;
}

HRESULT CKSDocument::AttachPart(BSTR documentId, IKSDocument** part) {
  return Error().Guard([&] {
    if (part) *part = nullptr;
    HRESULT hr = NeedBoundHybrid();
    if (FAILED(hr)) return hr;
    if (!documentId || !*documentId) return Error().Raise(E_INVALIDARG);
    if (FAILED(hr = CheckPrivilege(u"_HYBRID_ATTACH", kByDocumentType, E_ACCESSDENIED))) return hr;
    ComPtr<IKSObject> partType, attached, attachedFolder, folder;
    if (FAILED(hr = CheckHybridPartType(&partType))) return hr;
    GUID id{};
    if (FAILED(hr = GetSection()->IdFromString(documentId, &id))) return Error().TakeOver(hr, GetSection());
    if (FAILED(hr = GetSection()->OpenObject(id, &attached))) return Error().TakeOver(hr, GetSection());
    ComPtr<IKSDocument> source;
    if (FAILED(hr = CreateInstance(Module(), attached.Get(), &source))) return hr;  // its error is on the thread
    hr = attached->GetUniqueParent(kKsDocumentContainmentLink, &attachedFolder);
    if (FAILED(hr)) return Error().TakeOver(hr, attached.Get());
    if (FAILED(hr = ParentFolderObject(&folder))) return hr;
    if (FAILED(hr = CheckAttachable(attached.Get(), attachedFolder.Get(), folder.Get()))) return hr;
    BStr name;
    if (FAILED(hr = attached->GetDisplayName(&name))) return Error().TakeOver(hr, attached.Get());
    // The document leaves its folder first, so that the part can take its name there.
    ComPtr<IKSDocument> made;
    hr = RemoveFromFolder(attached.Get(), attachedFolder.Get());
    if (SUCCEEDED(hr)) hr = CreateHybridPartDocument(partType.Get(), nullptr, &made);
    if (SUCCEEDED(hr)) hr = HandOverDocumentData(source.Get(), made.Get(), name.Get());
    if (SUCCEEDED(hr)) hr = MarkFullText();
    if (FAILED(hr)) return AbortWith(hr);
    if (part) *part = made.Detach();
    return S_OK;
  });
}

HRESULT CKSDocument::OpenOwnPart(BSTR partId, IKSObject** part) {
  GUID id{};
  HRESULT hr = GetSection()->IdFromString(partId, &id);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  if (FAILED(hr = GetSection()->OpenObject(id, part))) return Error().TakeOver(hr, GetSection());
  ComPtr<IInternalKSObject2> internal;
  if (FAILED(hr = Error().Ask(*part, IID_IInternalKSObject2, internal.ReleaseAndGetAddressOf()))) return hr;
  VARIANT_BOOL isPart = VARIANT_FALSE;
  if (FAILED(hr = internal->IsHybridPart(&isPart))) return Error().TakeOver(hr, internal.Get());
  BStr mainId, ownId;
  if (isPart && FAILED(hr = internal->GetUniqueParentID(&mainId))) return Error().TakeOver(hr, internal.Get());
  if (FAILED(hr = PersistentObject()->GetIDText(&ownId))) return Error().TakeOver(hr, PersistentObject());
  if (isPart && mainId.Get() && ownId.Get() && mainId.View() == ownId.View()) return S_OK;
  (*part)->Release();
  *part = nullptr;
  return Error().Raise(KSOM_E_WASNOTMYCHILD);
}

HRESULT CKSDocument::DetachPart(BSTR partId, IDispatch* newType, IKSDocument** document) {
  return Error().Guard([&] {
    if (document) *document = nullptr;
    HRESULT hr = NeedBoundHybrid();
    if (FAILED(hr)) return hr;
    if (!partId || !*partId) return Error().Raise(E_INVALIDARG);
    if (FAILED(hr = CheckPrivilege(u"_HYBRID_DETACH", kByDocumentType, E_ACCESSDENIED))) return hr;
    ComPtr<IUnknown> type(newType);
    if (!type) {
      ComPtr<IKSObject> defaultType;
      if (FAILED(hr = DefaultDocumentType(&defaultType))) return hr;
      type = defaultType;
    }
    ComPtr<IKSObject> part, folder;
    if (FAILED(hr = OpenOwnPart(partId, &part))) return hr;
    if (FAILED(hr = ParentFolderObject(&folder))) return hr;
    ComPtr<IKSDocument> partDocument;
    if (FAILED(hr = CreateInstance(Module(), part.Get(), &partDocument))) return hr;  // its error is on the thread
    BStr partName;
    if (FAILED(hr = part->GetDisplayName(&partName))) return Error().TakeOver(hr, part.Get());
    // The part leaves its document first: while it is there its name is taken in the folder.
    if (FAILED(hr = PersistentObject()->DeleteHybridPart(partId))) {
      return AbortWith(Error().TakeOver(hr, PersistentObject()));
    }
    ComPtr<IKSObject> made;
    ComPtr<IKSDocument> detached;
    hr = KsMakeFolderDocument(Error(), GetSection(), Module(), type.Get(), nullptr, folder.Get(),
                              kNewDocumentState, nullptr, nullptr, nullptr, nullptr, &made, &detached);
    BStr name;
    bool renamed = false;
    GUID madeId{};
    if (SUCCEEDED(hr) && FAILED(hr = made->GetID(&madeId))) Error().TakeOver(hr, made.Get());
    if (SUCCEEDED(hr)) {
      hr = KsMakeUniqueCopyName(*this, partName.Get(), kKsDocumentContainmentLink, folder.Get(), true, &name, &renamed,
                                &madeId);
    }
    if (SUCCEEDED(hr)) hr = HandOverDocumentData(partDocument.Get(), detached.Get(), name.Get());
    if (SUCCEEDED(hr)) hr = MarkFullText();
    if (FAILED(hr)) return AbortWith(hr);
    if (document) *document = detached.Detach();
    return S_OK;
  });
}

// The template's content becomes this document's; a template without content leaves it as it was.
HRESULT CKSDocument::TakeTemplateContent(IDispatch* documentTemplate) {
  ComPtr<IKSDocumentTemplate3> source;
  HRESULT hr = Error().Ask(documentTemplate, IID_IKSDocumentTemplate3, source.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> stream;
  hr = source->get_ContentStream(&stream);
  if (hr == KSOM_E_NOSTORAGE) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, source.Get());
  return CopyContentTo(static_cast<IKSDocument17*>(this), stream.Get());
}

HRESULT CKSDocument::ConvertToHybrid(IDispatch* documentTemplate, IKSDocument** part) {
  return Error().Guard([&] {
    if (part) *part = nullptr;
    HRESULT hr = NeedBoundHybrid();
    if (FAILED(hr)) return hr;
    if (!documentTemplate) return Error().Raise(E_INVALIDARG);
    if (!part) return Error().Raise(E_POINTER);
    ComPtr<IKSObject> partType;
    if (FAILED(hr = CheckHybridPartType(&partType))) return hr;
    ComPtr<IKSDocument> made;
    hr = CreateHybridPartDocument(partType.Get(), nullptr, &made);
    if (SUCCEEDED(hr)) hr = CopyContentTo(made.Get(), nullptr);
    if (SUCCEEDED(hr)) hr = TakeTemplateContent(documentTemplate);
    if (SUCCEEDED(hr)) hr = MarkFullText();
    if (FAILED(hr)) return AbortWith(hr);
    *part = made.Detach();
    return S_OK;
  });
}

}  // namespace edm
