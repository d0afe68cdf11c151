// The file-system part's naming: renames (with the rules of hybrid documents and of the root and field-path
// folders) and the names and stamps a new object or a copy gets.
//
// Rename (put_DisplayName):
//   1. unbound: not initialised; a null or empty name: E_INVALIDARG;
//   2. an object that is not new needs "_FOLDER_RENAME" / "_DOCUMENT_RENAME" when the server enforces it;
//   3. the name is trimmed (KsTrimName); nothing left: E_INVALIDARG;
//   4. SetUniqueName's checks; any result but S_OK (S_FALSE: the present name of a new object) ends here;
//   5. a document follows the hybrid rules, a folder the root and field-path rules; what they leave to the
//      caller is stored as display name.
#include "document/CKSDocument.h"
#include "document/CKSFSObject.h"

#include "edm/KsEdmCodes.h"
#include "edm/KsEdmTexts.h"
#include "document/KsFSObjectNames.h"
#include "KsFSObjectStrings.h"
#include "KsFSObjectSwitches.h"
#include "KsFilingRights.h"
#include "KsModelIds.h"
#include "edm/KsObjectSecurityFaces.h"
#include "edm/KsNowAsDate.h"

#include <Base/WideString.h>
#include <Com/ErrorInfo.h>
#include <Engine/EngineLinks.h>
#include <objsrv/KsomErrors.h>
#include <vaultsvc/KsedmRepository.h>

#include <string>
#include <string_view>
#include <utility>

namespace edm {

namespace {

// Internal flag of a hybrid part renamed along with its main document: it takes the name as it comes.
constexpr LONG kRenamedWithMain = 0x100;
// The access rights a rename needs on the folder that holds the object: view, edit and remove.
constexpr LONG kRenameFolderRights = 0x16000;

struct SplitName {
  std::u16string base;
  std::u16string extension;
};

bool Split(const std::u16string& name, SplitName* parts) {
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos) return false;
  parts->base = name.substr(0, dot);
  parts->extension = name.substr(dot + 1);
  return true;
}

bool SameText(const std::u16string& a, const char16_t* b) { return CvICompare(a.c_str(), b) == 0; }
bool SameText(const std::u16string& a, const std::u16string& b) { return CvICompare(a.c_str(), b.c_str()) == 0; }

}  // namespace

HRESULT CKSFSObject::StoreDisplayName(const OLECHAR* name) {
  BStr text(name);
  if (!text.Get()) return Error().Raise(E_OUTOFMEMORY);
  return Error().TakeOverFailure(PersistentObject()->PutDisplayName(text.Get()), PersistentObject());
}

HRESULT CKSFSObject::put_DisplayName(BSTR name) {
  return Error().Guard([&] {
    HRESULT hr = Enter();
    if (FAILED(hr)) return hr;
    if (!name || !*name) return Error().Raise(E_INVALIDARG);
    if (!newObject_ && KsIsRenamePrivilegeEnforced()) {
      hr = CheckPrivilege(isFolder_ ? u"_FOLDER_RENAME" : u"_DOCUMENT_RENAME", isFolder_ ? 0 : 2, E_ACCESSDENIED);
      if (FAILED(hr)) return hr;
    }
    const std::u16string trimmed = KsTrimName(name);
    if (trimmed.empty()) return Error().Raise(E_INVALIDARG);
    hr = SetUniqueName(newObject_, trimmed.c_str());
    if (hr != S_OK) return hr;
    bool handled = false;
    hr = isFolder_ ? RenameFolderBranch(trimmed.c_str(), &handled) : RenameHybridDocument(trimmed.c_str(), &handled);
    if (FAILED(hr) || handled) return hr;
    return StoreDisplayName(trimmed.c_str());
  });
}

// The rights the folder object reports as its access rights (the caller's mask on the folder's object) let the
// caller rename in it; in a folder the caller may add to, its edit right on the object does too (KsFilingRights.h).
HRESULT CKSFSObject::CheckParentRights(IKSObject* parent) {
  LONG rights = 0, own = 0;
  HRESULT hr = KsReadAccessRights(Error(), parent, &rights);
  if (FAILED(hr)) return hr;
  if ((rights & kRenameFolderRights) == kRenameFolderRights) return S_OK;
  if (FAILED(hr = KsReadAccessRights(Error(), PersistentObject(), &own))) return hr;
  return KsMayTakeOutOwn(static_cast<DWORD>(rights), static_cast<DWORD>(own)) ? S_OK : Error().Raise(E_ACCESSDENIED);
}

HRESULT CKSFSObject::SetUniqueName(bool isNew, const OLECHAR* name) {
  HRESULT hr = Enter();
  if (FAILED(hr)) return hr;
  BStr current;
  if (FAILED(hr = PersistentObject()->GetDisplayName(&current))) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IKSObject> parent;
  if (FAILED(hr = ParentObject(&parent))) return hr;
  HRESULT result = S_OK;
  if (current.Get() && name && std::u16string_view(current.Get()) == std::u16string_view(name)) {
    result = S_FALSE;
  } else {
    hr = ValidateName(name);
    if (hr == KSOM_E_INVALIDNAME) {
      return Error().Raise(isFolder_ ? KSEDM_E_INVALIDFOLDERNAME : KSEDM_E_INVALIDDOCNAME);
    }
    if (FAILED(hr)) return hr;
    if (parent && FAILED(hr = KsCheckNameFree(*this, name, parent.Get(), &ObjectId()))) return hr;
  }
  if (isNew || !parent) return result;
  return CheckParentRights(parent.Get());
}

// ---- Hybrid documents: a part's name follows its main document's ("<base>.IDV" with "<base>.IAM").

HRESULT CKSFSObject::RenameHybridDocument(const OLECHAR* name, bool* handled) {
  *handled = false;
  ComPtr<IKSInternalInfo> info;
  LONG flags = 0;
  if (SUCCEEDED(owner_->QueryInterface(IID_IKSInternalInfo, reinterpret_cast<void**>(&info)))) {
    info->GetInternalFlags(&flags);
  }
  if (flags & kRenamedWithMain) return S_OK;
  VARIANT kind;
  VariantInit(&kind);
  BStr property(u"KSDocumentPropertySet._ISHYBRID");
  HRESULT hr = PersistentObject()->GetAttribute(property.Get(), &kind);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  if (kind.vt == VT_NULL || kind.vt == VT_EMPTY) return S_OK;
  if (kind.vt != VT_I4) {
    VariantClear(&kind);
    return Error().Raise(E_UNEXPECTED);
  }
  BStr current;
  if (FAILED(hr = PersistentObject()->GetDisplayName(&current))) return Error().TakeOver(hr, PersistentObject());
  SplitName present, wanted;
  if (!Split(std::u16string(current.Get() ? current.Get() : u""), &present)) return S_OK;
  const bool splits = Split(name, &wanted);
  if (kind.lVal == 2 && SameText(present.extension, u"IDV")) {
    // A part named after its main document keeps that form; the main document's rename renames it.
    if (!splits || !SameText(wanted.extension, u"IDV") || !SameText(wanted.base, present.base)) {
      return Error().Raise(KSEDM_E_INVALIDDOCNAME);
    }
    *handled = true;
    return S_OK;
  }
  if (kind.lVal != 1) {
    *handled = true;
    return StoreDisplayName(name);
  }
  if (!splits || !SameText(present.extension, u"IAM") || !SameText(wanted.extension, u"IAM")) return S_OK;
  ComPtr<IKSObject> part;
  BStr partName((present.base + u".IDV").c_str());
  hr = PersistentObject()->FindChildByDisplayName(kKsRelatedItemLink, partName.Get(), &part);
  if (FAILED(hr)) {
    Error().ClearErrorInfo();  // no part named after the main document: an ordinary rename
    return S_OK;
  }
  ComPtr<IKSDocument> partDocument;
  if (FAILED(hr = CKSDocument::CreateInstance(Module(), part.Get(), &partDocument))) return Error().Raise(hr);
  ComPtr<IKSInternalInfo> partInfo;
  if (FAILED(hr = Error().Ask(partDocument.Get(), IID_IKSInternalInfo, partInfo.ReleaseAndGetAddressOf()))) return hr;
  BStr newPartName((wanted.base + u".IDV").c_str());
  partInfo->SetInternalFlags(kRenamedWithMain);
  hr = partDocument->put_DisplayName(newPartName.Get());
  partInfo->ClearInternalFlags(kRenamedWithMain);
  if (FAILED(hr)) return Error().TakeOver(hr, partDocument.Get());
  *handled = true;
  if (FAILED(hr = StoreDisplayName(name))) GetSection()->Abort();  // the part has its new name already
  return hr;
}

// ---- Folders: the root folder names the vault; a field-path folder is filed under the value of its name.

HRESULT CKSFSObject::RenameFolderBranch(const OLECHAR* name, bool* handled) {
  *handled = true;
  ComPtr<IKSObject> root;
  HRESULT hr = GetSection()->get_RootObject(&root);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  LONG isRoot = 0;
  if (FAILED(hr = root->HasChild(PersistentObject(), kKsRootFolderLink, &isRoot)))
    return Error().TakeOver(hr, root.Get());
  if (isRoot) {
    ComPtr<IDispatch> repository;
    if (FAILED(hr = get_Repository(&repository))) return hr;
    ComPtr<IKSDocumentRepository> vault;
    if (FAILED(hr = Error().Ask(repository.Get(), IID_IKSDocumentRepository, vault.ReleaseAndGetAddressOf())))
      return hr;
    BStr text(name);
    hr = vault->put_DisplayName(text.Get());
    return FAILED(hr) ? Error().TakeOver(hr, vault.Get()) : hr;
  }
  ComPtr<IKSObject> value;
  hr = PersistentObject()->GetUniqueChild(kKsFieldPathBranchLink, &value);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    Error().ClearErrorInfo();
    return StoreDisplayName(name);
  }
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  return RenameFieldPathValue(value.Get(), name, handled);
}

HRESULT CKSFSObject::RenameFieldPathValue(IKSObject* value, const OLECHAR* name, bool* handled) {
  *handled = true;
  BStr valueName;
  HRESULT hr = value->GetDisplayName(&valueName);
  if (FAILED(hr)) return Error().TakeOver(hr, value);
  if (valueName.Get() && CvICompare(valueName.Get(), name) == 0) return StoreDisplayName(name);
  ComPtr<IKSObject> above, next;
  if (FAILED(hr = value->GetUniqueParent(kKsFieldPathValueParentLink, &above))) return Error().TakeOver(hr, value);
  BStr text(name);
  hr = above->FindChildByDisplayName(kKsFieldPathValueParentLink, text.Get(), &next);
  if (hr == KSOM_E_OBJECTNOTFOUND) {
    Error().ClearErrorInfo();
    return Error().Raise(KSEDM_E_CANNOTCREATENEWBRANCH);
  }
  if (FAILED(hr)) return Error().TakeOver(hr, above.Get());
  if (FAILED(hr = PersistentObject()->RemoveChild(value, kKsFieldPathBranchLink))) {
    return Error().TakeOver(hr, PersistentObject());
  }
  hr = PersistentObject()->AddRelation(nullptr, next.Get(), kKsFieldPathBranchLink, 0);
  if (FAILED(hr)) Error().TakeOver(hr, PersistentObject());
  if (SUCCEEDED(hr)) hr = StoreDisplayName(name);
  if (FAILED(hr)) GetSection()->Abort();  // the folder was unlinked from its old value already
  return hr;
}

// ---- New objects and copies

HRESULT CKSFSObject::NewInternalName(IKSObject* parent) {
  BStr base, internalName;
  HRESULT hr = KsLoadEdmString(Error(), isFolder_ ? kIdsFolderBase : kIdsDocumentBase, &base);
  if (FAILED(hr)) return hr;
  IKSObject* naming = parent ? parent : PersistentObject();
  if (FAILED(hr = naming->MakeUniqueName(OwnLinkClass(), base.Get(), &internalName))) {
    return Error().TakeOver(hr, naming);
  }
  return Error().TakeOverFailure(PersistentObject()->PutInternalName(internalName.Get()), PersistentObject());
}

// The folder's own proposal sees its children only, but the parts of its documents take names there too: the
// candidates "<base>", "<base> (1)", "<base> (2)" ... are tried against both until one is free.
HRESULT CKSFSObject::FreePartName(IKSObject* folder, const OLECHAR* base, BSTR* name) {
  constexpr int kMaxCandidates = 10000;
  for (int n = 0; n < kMaxCandidates; ++n) {
    std::u16string candidate(base);
    if (n > 0) {
      candidate += u" (";
      for (char c : std::to_string(n)) candidate += static_cast<char16_t>(c);
      candidate += u")";
    }
    HRESULT hr = KsCheckNameFree(*this, candidate.c_str(), folder, &ObjectId());
    if (SUCCEEDED(hr)) {
      *name = SysAllocString(candidate.c_str());
      return *name ? S_OK : Error().Raise(E_OUTOFMEMORY);
    }
    if (hr != KSEDM_E_FSOBJECTALREADYEXISTS) return hr;
    Error().ClearErrorInfo();
  }
  return Error().Raise(KSEDM_E_FSOBJECTALREADYEXISTS);
}

HRESULT CKSFSObject::InitializeNewFSObject(IUnknown* parentFolder, const OLECHAR* name, const OLECHAR* baseName,
                                           bool fileInFolder) {
  HRESULT hr = Enter();
  if (FAILED(hr)) return hr;
  newObject_ = true;
  ComPtr<IKSObject> parent;
  if (parentFolder && FAILED(hr = Error().Ask(parentFolder, IID_IKSObject, parent.ReleaseAndGetAddressOf()))) return hr;
  if (FAILED(hr = PutPropertyBool(kIdsIsFolder, isFolder_ ? VARIANT_TRUE : VARIANT_FALSE))) return hr;
  if (FAILED(hr = NewInternalName(parent.Get()))) return hr;
  // Without a folder there is nothing to clash with: the base is the name as it is.
  const bool named = name && *name;
  bool freeOverOwnLink = false;
  BStr displayName(named ? name : !parent && baseName ? baseName : u"");
  // In a folder a name with a base is a proposal: taken, a free name is made from the base.
  if (parent && (!named || (fileInFolder && baseName && *baseName))) {
    BStr base(baseName && *baseName ? baseName : u"");
    if (!base.Get()) return Error().Raise(E_OUTOFMEMORY);
    if (!*base.Get() &&
        FAILED(hr = KsLoadEdmString(Error(), isFolder_ ? kIdsNewFolderName : kIdsNewDocumentName, &base))) {
      return hr;
    }
    if (fileInFolder) {
      BStr proposed(named ? name : base.Get());
      if (!proposed.Get()) return Error().Raise(E_OUTOFMEMORY);
      // The lookup the folder's proposal starts with, made here: a proposal free over the object's own link is
      // the name the folder gives, and that answer is the same half of the check of both links below.
      LONG taken = 1;
      if (*proposed.Get() &&
          SUCCEEDED(parent->HasChildWithDisplayName(OwnLinkClass(), proposed.Get(), 0, nullptr, &taken)) && !taken) {
        displayName = std::move(proposed);
        freeOverOwnLink = true;
      } else {
        SetErrorInfo(0, nullptr);  // a lookup that cannot answer leaves it to the folder's proposal, as before
        hr = parent->MakeUniqueDisplayName(OwnLinkClass(), proposed.Get(), named ? base.Get() : nullptr,
                                           &displayName);
        if (FAILED(hr)) return Error().TakeOver(hr, parent.Get());
      }
    } else if (FAILED(hr = FreePartName(parent.Get(), base.Get(), &displayName))) {
      return hr;
    }
  }
  if (parent) {
    if (FAILED(hr = ValidateName(displayName.Get()))) {
      return hr == KSOM_E_INVALIDNAME ? Error().Raise(isFolder_ ? KSEDM_E_INVALIDFOLDERNAME : KSEDM_E_INVALIDDOCNAME)
                                      : hr;
    }
    const GUID ownLink = OwnLinkClass();
    hr = KsCheckNameFree(*this, displayName.Get(), parent.Get(), &ObjectId(), freeOverOwnLink ? &ownLink : nullptr);
    if (FAILED(hr)) return hr;
  }
  if (FAILED(hr = StoreDisplayName(displayName.Get()))) return hr;
  if (parent && fileInFolder && FAILED(hr = parent->AddRelation(nullptr, PersistentObject(), OwnLinkClass(), 1))) {
    return Error().TakeOver(hr, parent.Get());
  }
  const DATE now = KsNowAsDate();
  if (FAILED(hr = PutPropertyDate(kIdsCreated, now)) || FAILED(hr = PutPropertyDate(kIdsModified, now))) return hr;
  if (FAILED(hr = StampUser(kIdsCreatedBy)) || FAILED(hr = StampUser(kIdsModifiedBy))) return hr;
  if (FAILED(hr = PutPropertyLong(kIdsSize, 0))) return hr;
  if (!isFolder_) return S_OK;
  BStr fileType;
  if (FAILED(hr = KsLoadEdmString(Error(), kIdsFolderFileType, &fileType))) return hr;
  return PutPropertyString(kIdsFileType, fileType.Get());
}

HRESULT CKSFSObject::InitializeCreationStamp() {
  HRESULT hr = Enter();
  if (FAILED(hr)) return hr;
  if (FAILED(hr = PutPropertyDate(kIdsCreated, KsNowAsDate()))) return hr;
  if (FAILED(hr = StampUser(kIdsCreatedBy)) || FAILED(hr = StampUser(kIdsModifiedBy))) return hr;
  ComPtr<IKSObject> parent;
  if (FAILED(hr = ParentObject(&parent))) return hr;
  return NewInternalName(parent.Get());
}

}  // namespace edm
