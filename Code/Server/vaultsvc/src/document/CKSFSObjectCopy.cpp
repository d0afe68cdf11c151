// The file-system part's copy of a document or a folder: the checks of the section's context and of the target
// folder, the name the copy gets there, the object layer's copy (of a document with the references whose type says
// so, of a folder with the tree below it), the copy's first state as a new object, and its filing in the target
// folder.
//
// CopyTo, in order:
//   1. the section works in a user context (KSOM_E_NOTINTHISCONTEXT);
//   2. an initial state 16 becomes 512 when the vault works in isolation;
//   3. for a document the section's area must be active and may not require changes through sub-work areas
//      (KSEDM_E_WORKPACKAGENOTACTIVE, KSEDM_E_USESUBWORKPACKAGE), and creating needs "_DOCUMENT_TYPE_CREATE" in
//      the document's context on the work package or, in the main area, on the target folder; the target folder
//      may not be the object itself or below it (KSEDM_E_CANNOTCOPYTOSELFCHILD); a copy into the object's own
//      folder is named "Copy of ..." / "Copy (n) of ...", one into another folder keeps its name unless it is
//      taken there (KSEDM_E_FSOBJECTALREADYEXISTS, or, for a document, a free name with rename-on-conflict); so are
//      the names of a hybrid document's parts, which are copied along below the copy (a new name is given to the
//      copied part, never to the source's), and none of them takes a name the copy or another part takes;
//   4. the object layer copies the document and those of its references whose type has "_COPYWITHPARENT" set, or
//      the folder with the folders and documents filed below it;
//   5. a copied document is initialised as a new document (stamps, first version and workflow state, retention);
//      a copied folder is stamped as made now and so is every folder below it, each document below it initialised
//      as a new one with the same state; the copy is renamed when its name changed and filed in the target folder;
//      a document copy is, unless asked to keep them, cleared of its project-copy values. From step 4 on a failure
//      marks the section's transaction for rollback.
#include "document/CKSDocument.h"
#include "document/CKSFSObject.h"
#include "folder/CKSFolder.h"

#include "edm/KsChildLinks.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsEdmTexts.h"
#include "document/KsFSObjectNames.h"
#include "KsHybridPartNames.h"
#include "KsModelIds.h"
#include "KsObjectId.h"
#include "KsPropertyNames.h"
#include "workpackage/KsSubWorkAreaRule.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>

#include <string>
#include <vector>

namespace edm {

namespace {

constexpr UINT kIdsCopyLogText = 6200;  // "Existing document copied"
constexpr LONG kUnderChange = 16;
constexpr LONG kQuickChange = 512;
// The privilege flags of the work-area check of a copy (a placed object of the document's context).
constexpr LONG kPlacedObjectFlags = 4;

// The persistent object of target: the object itself, or the one its model object is bound to.
HRESULT PersistentOf(CKSError& error, IUnknown* target, IKSObject** out) {
  *out = nullptr;
  if (SUCCEEDED(target->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(out)))) return S_OK;
  ComPtr<IPersistKSObject> persist;
  HRESULT hr = error.Ask(target, IID_IPersistKSObject, persist.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> bound;
  if (FAILED(hr = persist->GetPersistentObject(&bound))) return error.TakeOver(hr, persist.Get());
  return bound ? error.Ask(bound.Get(), IID_IKSObject, out) : error.Raise(E_INVALIDARG);
}

// A copied document made a new one: its model object bound to the copy and started with the copy's first state.
HRESULT StartCopiedDocument(CKSError& error, IUnknown* module, IKSObject* copy,
                            const CKSFSObject::CopyRequest& request, IKSDocument** out) {
  ComPtr<IKSDocument> document;
  HRESULT hr = CKSDocument::CreateInstance(module, copy, &document);
  if (FAILED(hr)) return error.Raise(hr);
  auto* made = static_cast<CKSDocument*>(static_cast<IKSDocument17*>(document.Get()));
  hr = made->InitializeNewFacets(request.initialState, request.logText, request.postProcess);
  if (FAILED(hr)) return error.TakeOver(hr, document.Get());
  if (out) *out = document.Detach();
  return S_OK;
}

// The copy takes its changed name and is filed in the target folder (none: left unfiled) over link.
HRESULT NameAndFileCopy(CKSError& error, IKSObject* copy, IKSObject* target, REFGUID link, const OLECHAR* name,
                        bool changed) {
  HRESULT hr = S_OK;
  if (changed && FAILED(hr = copy->PutDisplayName(BStr(name)))) return error.TakeOver(hr, copy);
  if (target && FAILED(hr = target->AddRelation(nullptr, copy, link, 1))) return error.TakeOver(hr, target);
  return S_OK;
}

}  // namespace

HRESULT CKSFSObject::Copy(IDispatch* target, IKSFSObject** copy) {
  return Error().Guard([&] {
    if (!copy) return Error().Raise(E_INVALIDARG);
    *copy = nullptr;
    HRESULT hr = Enter();
    if (FAILED(hr)) return hr;
    // Only a document asks for the copy privilege; a folder's copy has no privilege of its own to ask.
    if (!isFolder_ && FAILED(hr = CheckPrivilege(u"_DOCUMENT_COPY", 0, E_ACCESSDENIED))) return hr;
    BStr logText;
    if (FAILED(hr = KsLoadEdmString(Error(), kIdsCopyLogText, &logText))) return hr;
    CopyRequest request;
    request.target = target;
    request.logText = logText.Get();
    return CopyTo(request, copy);
  });
}

HRESULT CKSFSObject::CheckCopyContext() {
  ComPtr<IKSContext> current;
  HRESULT hr = GetSection()->get_Context(&current);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  VARIANT_BOOL user = VARIANT_FALSE;
  if (FAILED(hr = current->get_IsUserMode(&user))) return Error().TakeOver(hr, current.Get());
  return user ? S_OK : Error().Raise(KSOM_E_NOTINTHISCONTEXT);
}

// The mode is the current context's, as the repository reports it.
HRESULT CKSFSObject::AdjustInitialState(CKSError& error, IKSInternalSection* section, LONG* state) {
  if (!state) return error.Raise(E_POINTER);
  if (*state != kUnderChange) return S_OK;
  if (!section) return error.Raise(E_UNEXPECTED);
  ComPtr<IKSContext> context;
  HRESULT hr = section->get_Context(&context);
  if (SUCCEEDED(hr) && !context) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, section);
  ComPtr<IKSContext2> modes;
  if (FAILED(hr = error.Ask(context.Get(), IID_IKSContext2, &modes))) return hr;
  VARIANT_BOOL isolated = VARIANT_FALSE;
  if (FAILED(hr = modes->get_WorkIsolationMode(&isolated))) return error.TakeOver(hr, modes.Get());
  if (isolated) *state = kQuickChange;
  return S_OK;
}

HRESULT CKSFSObject::CheckCopyTarget(IKSObject* target, bool* sameFolder) {
  *sameFolder = false;
  // A copied document is new work: the area the section works in must be active and allow changes made in it
  // directly.
  HRESULT hr = isFolder_ ? S_OK
                         : KsCheckWorkAreaAllowsCreate(*this, target, PersistentObject(), kPlacedObjectFlags, true);
  if (FAILED(hr) || !target) return hr;
  hr = KsCheckTargetFolder(*this, PersistentObject(), OwnLinkClass(), isFolder_, target, sameFolder);
  if (hr != E_FAIL) return hr;
  if (*sameFolder && isFolder_) {
    // The check takes a folder as its own folder too; a copy of a folder filed inside that folder is a copy into
    // itself, refused as one into a folder below it.
    GUID own{}, into{};
    if (FAILED(hr = PersistentObject()->GetID(&own))) return Error().TakeOver(hr, PersistentObject());
    if (FAILED(hr = target->GetID(&into))) return Error().TakeOver(hr, target);
    if (own == into) *sameFolder = false;
  }
  if (!*sameFolder) return Error().Raise(KSEDM_E_CANNOTCOPYTOSELFCHILD);
  Error().ClearErrorInfo();  // a copy into its own folder is named as a copy there
  return S_OK;
}

// The references a copy takes along: those whose type (reached from the reference over its class) says
// "_COPYWITHPARENT".
HRESULT CKSFSObject::ReferenceSelection(bool withoutReferences, BSTR* selection) {
  *selection = nullptr;
  if (withoutReferences) return S_OK;
  BStr property;
  HRESULT hr = KsPropertyPathOfText(Error(), u"KSDocRefTypePropertySet", u"_PET2_LOCAL_COPYWITHPARENT", &property,
                                    nullptr, nullptr);
  if (FAILED(hr)) return hr;
  OLECHAR classText[KS_OBJECT_ID_TEXT_LENGTH + 1];
  KsFormatObjectIdText(kKsDocRefTypeClassLink, classText);
  const std::u16string path =
      std::u16string(u"*class%.*") + classText + u"%." + std::u16string(property.View());
  *selection = SysAllocString(path.c_str());
  return *selection ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSFSObject::CopyTo(const CopyRequest& request, IKSDocument** copy) {
  if (copy) *copy = nullptr;
  if (isFolder_) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSFSObject> made;
  HRESULT hr = CopyTo(request, copy ? &made : nullptr);
  if (FAILED(hr) || !copy) return hr;
  if (FAILED(hr = Error().Ask(made.Get(), IID_IKSDocument, copy))) GetSection()->Abort();
  return hr;
}

HRESULT CKSFSObject::CopyTo(const CopyRequest& request, IKSFSObject** copy) {
  if (copy) *copy = nullptr;
  HRESULT hr = Enter();
  if (FAILED(hr)) return hr;
  if (FAILED(hr = CheckCopyContext())) return hr;
  CopyRequest adjusted = request;
  if (FAILED(hr = AdjustInitialState(&adjusted.initialState))) return hr;
  // A folder's copy takes no other name than its own: its tree would be filed under a name nobody asked for.
  if (isFolder_) adjusted.renameOnConflict = false;
  ComPtr<IKSObject> target;
  if (request.target && FAILED(hr = PersistentOf(Error(), request.target, &target))) return hr;
  bool sameFolder = false;
  if (FAILED(hr = CheckCopyTarget(target.Get(), &sameFolder))) return hr;
  // The names are settled before anything is made. A folder has no parts; a copy in the object's own folder is
  // named as a copy there, its parts as well.
  KsNamesInTarget names;
  hr = KsNameWithPartsIn(*this, PersistentObject(), OwnLinkClass(), !isFolder_, target.Get(), sameFolder,
                         adjusted.renameOnConflict, &names);
  if (FAILED(hr)) return hr;
  BStr selection;
  if (FAILED(hr = ReferenceSelection(request.withoutReferences || isFolder_, &selection))) return hr;
  ComPtr<IKSObject> made;
  if (FAILED(hr = PersistentObject()->CopyInContext(selection.Get(), &made))) {
    return Error().TakeOver(hr, PersistentObject());
  }
  if (isFolder_) {
    hr = FinishFolderCopy(made.Get(), target.Get(), adjusted, names.name.Get(), names.changed, copy);
  } else {
    // The names go to the copied parts, never to the source's.
    hr = KsRenamesOfCopy(*this, made.Get(), &names.parts);
    if (SUCCEEDED(hr)) hr = KsStorePartNames(*this, names.parts);
    ComPtr<IKSDocument> document;
    if (SUCCEEDED(hr)) hr = FinishCopy(made.Get(), target.Get(), adjusted, names.name.Get(), names.changed, &document);
    if (SUCCEEDED(hr) && copy) hr = Error().Ask(document.Get(), IID_IKSFSObject, copy);
  }
  if (FAILED(hr)) GetSection()->Abort();  // the copy exists already: none of it may be kept
  return hr;
}

HRESULT CKSFSObject::FinishFolderCopy(IKSObject* copy, IKSObject* target, const CopyRequest& request,
                                      const OLECHAR* name, bool changed, IKSFSObject** out) {
  HRESULT hr = InitializeCopiedTree(copy, request);
  if (FAILED(hr) || FAILED(hr = NameAndFileCopy(Error(), copy, target, OwnLinkClass(), name, changed))) return hr;
  if (!out) return S_OK;
  ComPtr<IKSFolder> folder;
  if (FAILED(hr = CKSFolder::WrapObject(Module(), copy, &folder))) return hr;  // the binding's error is on the thread
  return Error().Ask(folder.Get(), IID_IKSFSObject, out);
}

// The children are listed whole before any of them changes, and the sub-folders come before the documents.
HRESULT CKSFSObject::InitializeCopiedTree(IKSObject* folder, const CopyRequest& request) {
  ComPtr<IKSFolder> wrapped;
  HRESULT hr = CKSFolder::WrapObject(Module(), folder, &wrapped);
  if (FAILED(hr)) return hr;  // the binding's error is on the thread
  CKSFSObject* part = static_cast<CKSFolder*>(static_cast<IKSFolder9*>(wrapped.Get()))->FileSystemPart();
  if (!part) return Error().Raise(E_UNEXPECTED);
  if (FAILED(hr = part->InitializeCreationStamp())) {
    Error().AssignFrom(part->Error());
    Error().Publish();
    return hr;
  }
  std::vector<GUID> folders, documents;
  for (auto [link, ids] : {std::pair{&kKsFolderContainmentLink, &folders},
                           std::pair{&kKsDocumentContainmentLink, &documents}}) {
    hr = KsForEachChildLink(Error(), folder, *link, KsLinkView::Live, [ids](const KSLINK& record) {
      ids->push_back(record.childId);
      return S_OK;
    });
    if (FAILED(hr)) return hr;
  }
  for (const GUID& id : folders) {
    ComPtr<IKSObject> child;
    if (FAILED(hr = GetSection()->OpenObject(id, &child))) return Error().TakeOver(hr, GetSection());
    if (FAILED(hr = InitializeCopiedTree(child.Get(), request))) return hr;
  }
  for (const GUID& id : documents) {
    ComPtr<IKSObject> child;
    if (FAILED(hr = GetSection()->OpenObject(id, &child))) return Error().TakeOver(hr, GetSection());
    if (FAILED(hr = StartCopiedDocument(Error(), Module(), child.Get(), request, nullptr))) return hr;
  }
  return S_OK;
}

HRESULT CKSFSObject::FinishCopy(IKSObject* copy, IKSObject* target, const CopyRequest& request, const OLECHAR* name,
                                bool changed, IKSDocument** out) {
  ComPtr<IKSDocument> document;
  HRESULT hr = StartCopiedDocument(Error(), Module(), copy, request, &document);
  if (FAILED(hr) || FAILED(hr = NameAndFileCopy(Error(), copy, target, OwnLinkClass(), name, changed))) return hr;
  ComPtr<IKSExtendedObject> values;
  if (FAILED(hr = Error().Ask(copy, IID_IKSExtendedObject, values.ReleaseAndGetAddressOf()))) return hr;
  BStr path;
  if (request.clearProjectValues) {
    hr = KsPropertyPathOfText(Error(), u"ICProjectCopyPropertySet", u"_PET2_LOCAL_ACTIVESTATUS", &path, nullptr,
                              nullptr);
    if (SUCCEEDED(hr)) hr = values->DeleteAttribute(1, 2, path.Get());
    if (FAILED(hr)) return Error().TakeOver(hr, values.Get());
  }
  hr = KsPropertyPathOfText(Error(), u"KSDocumentPropertySet", u"_PET0_LOCAL_NUMOFWAITINGPCS", &path, nullptr,
                            nullptr);
  if (SUCCEEDED(hr)) hr = values->DeleteAttribute(1, 0, path.Get());
  if (FAILED(hr)) return Error().TakeOver(hr, values.Get());
  if (out) *out = document.Detach();
  return S_OK;
}

}  // namespace edm
