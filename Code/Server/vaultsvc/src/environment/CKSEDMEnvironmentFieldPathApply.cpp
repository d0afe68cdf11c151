// Applying the temporary field-path definition: it becomes the vault's definition and every document below the
// old root folder is filed again by the values it showed under the old definition.
//
// The apply runs under the data store's exclusive hold, with the server's preloaded database closed, and in
// privileged mode, so that no right of the caller or of another user stops a document half-way. All of it is one
// unit of work, the caller's transaction: the old tree is read whole before anything changes (the reading stands
// for a snapshot of the vault, which this engine cannot show with the caller's own unfinished work in it), and the
// first failure marks the transaction for rollback, so the vault keeps its definitions, links, folders and
// documents as they were. The hold is released, the database loaded again and privileged mode left in every case.
//
// Re-filing one document: the values it showed for the levels of the old and of the new definition (a level's
// value is the name of the folder that stands for it on the document's path, else the document's own value) are
// written back; once the old levels no longer stand for their properties, the write files the document under the
// new definition, and values of properties no longer used by a level stay the document's own. When the new
// definition keeps the old root folder, a new root folder takes its place (and, at the end, its names): documents
// the write did not move are moved into it, and the old root leaves its parent.
#include "environment/CKSEDMEnvironment.h"

#include "CDavDbLoaderClient.h"
#include "folder/KsFolderMakers.h"
#include "workpackage/KsWorkPackageMakers.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsLinkedIds.h"
#include "KsModelIds.h"
#include "edm/KsPrivilegedAccess.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <Base/Guid.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace edm {

namespace {

// The object layer's tree of a definition's mirror: definition or branch to its levels, level to its branches,
// and level to its property definition.
constexpr GUID kTreeLevelsLink = {0x0475073B, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
constexpr const GUID& kTreeBranchesLink = kKsFieldPathValueParentLink;
constexpr GUID kTreeLevelPropertyLink = {0x04750740, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// The folder of a level names its property's ID here; "*" marks a definition's root folder.
constexpr OLECHAR kValueRole[] = u"__COMPLEXLOOKUPVALUELINKROLE";
constexpr UINT kIdsFolderClass = 1601;  // "KSFolder"
// A deeper folder tree is a cycle, not a structure.
constexpr size_t kMaxDepth = 1000;

// One document of the old tree: where it was and the values it showed, one per property of the apply.
struct OldDocument {
  GUID id{};
  GUID folder{};
  std::vector<VariantValue> values;
};

// A folder of the old tree and the property its folder stands for (null when none).
struct OldFolder {
  GUID id{};
  GUID property{};
  bool standsForLevel = false;
};

// What the apply reads before it changes anything.
struct ApplyPlan {
  ComPtr<IKSObject> current, currentMirror, temporary, temporaryMirror;
  ComPtr<IKSObject> oldRoot, newRoot, base;  // base: the old root's parent folder, or the vault's root object
  bool baseIsFolder = false;
  bool makeRoot = false;  // the new definition keeps the old root: a new root folder takes its place
  std::vector<GUID> oldLevels;
  std::vector<GUID> properties;  // of the old and the new levels, each once
  std::vector<BStr> fullNames;   // the properties' own-value names
  std::vector<OldFolder> folders;
  std::vector<OldDocument> documents;
};

HRESULT Open(CKSError& error, IKSInternalSection* section, REFGUID id, IKSObject** object) {
  const HRESULT hr = section->OpenObject(id, object);
  return FAILED(hr) ? error.TakeOver(hr, section) : S_OK;
}

HRESULT IdOf(CKSError& error, IKSObject* object, GUID* id) {
  const HRESULT hr = object->GetID(id);
  return FAILED(hr) ? error.TakeOver(hr, object) : S_OK;
}

HRESULT Attribute(CKSError& error, IKSObject* object, const OLECHAR* name, VARIANT* value) {
  ComPtr<IKSExtendedObject> extended;
  HRESULT hr = error.Ask(object, IID_IKSExtendedObject, &extended);
  if (FAILED(hr)) return hr;
  hr = extended->GetAttribute(BStr(name).Get(), value);
  return FAILED(hr) ? error.TakeOver(hr, extended.Get()) : S_OK;
}

HRESULT ClearAttribute(CKSError& error, IKSObject* object, const OLECHAR* name) {
  ComPtr<IKSExtendedObject> extended;
  HRESULT hr = error.Ask(object, IID_IKSExtendedObject, &extended);
  if (FAILED(hr)) return hr;
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  hr = extended->SetAttribute(1, 2, BStr(name).Get(), none);
  return FAILED(hr) ? error.TakeOver(hr, extended.Get()) : S_OK;
}

// Removes the plain link from parent to the child with childId over role, without touching the child.
HRESULT Unlink(CKSError& error, IKSObject* parent, REFGUID childId, REFGUID role) {
  ComPtr<IInternalKSObject2> internal;
  HRESULT hr = error.Ask(parent, IID_IInternalKSObject2, &internal);
  if (FAILED(hr)) return hr;
  hr = internal->DeleteRelationByID(GUID{}, childId, role, 0);
  return FAILED(hr) ? error.TakeOver(hr, internal.Get()) : S_OK;
}

// The object layer's face of a definition's mirror.
HRESULT MirrorList(CKSError& error, IKSObject* mirror, IKSComplexLookupList** list) {
  ComPtr<IDispatch> typed;
  HRESULT hr = mirror->GetTypedObject(&typed);
  if (SUCCEEDED(hr) && !typed) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, mirror);
  return error.Ask(typed.Get(), IID_IKSComplexLookupList, list);
}

// The persistent object of a mirror's root folder; null when it has none.
HRESULT MirrorRootFolder(CKSError& error, IKSInternalSection* section, IKSObject* mirror, IKSObject** folder) {
  *folder = nullptr;
  ComPtr<IKSComplexLookupList> list;
  HRESULT hr = MirrorList(error, mirror, &list);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> root;
  if (FAILED(hr = list->get_RootFolder(&root))) return error.TakeOver(hr, list.Get());
  if (!root) return S_OK;
  ComPtr<IKSObject> object;
  if (FAILED(hr = error.Ask(root.Get(), IID_IKSObject, &object))) return hr;
  GUID id{};
  if (FAILED(hr = IdOf(error, object.Get(), &id))) return hr;
  return Open(error, section, id, folder);
}

// Every level of a mirror, through its branches.
HRESULT LevelsOf(CKSError& error, IKSInternalSection* section, IKSObject* mirror, std::vector<GUID>* levels) {
  std::vector<GUID> owners;
  GUID start{};
  HRESULT hr = IdOf(error, mirror, &start);
  if (FAILED(hr)) return hr;
  owners.push_back(start);
  std::set<GUID> seen{start};
  for (size_t i = 0; i < owners.size(); ++i) {
    ComPtr<IKSObject> owner;
    if (FAILED(hr = Open(error, section, owners[i], &owner))) return hr;
    std::vector<GUID> below;
    if (FAILED(hr = KsLinkedIds(error, owner.Get(), kTreeLevelsLink, false, &below))) return hr;
    for (const GUID& level : below) {
      if (!seen.insert(level).second) continue;
      levels->push_back(level);
      ComPtr<IKSObject> levelObject;
      std::vector<GUID> branches;
      if (FAILED(hr = Open(error, section, level, &levelObject)) ||
          FAILED(hr = KsLinkedIds(error, levelObject.Get(), kTreeBranchesLink, false, &branches))) {
        return hr;
      }
      for (const GUID& branch : branches) {
        if (seen.insert(branch).second) owners.push_back(branch);
      }
    }
  }
  return S_OK;
}

// The property definitions the levels stand for, added to the plan once each with their own-value names.
HRESULT AddProperties(CKSError& error, IKSInternalSection* section, const std::vector<GUID>& levels,
                      ApplyPlan& plan) {
  for (const GUID& id : levels) {
    ComPtr<IKSObject> level, property;
    HRESULT hr = Open(error, section, id, &level);
    if (SUCCEEDED(hr)) hr = KsUniqueLinked(error, level.Get(), kTreeLevelPropertyLink, false, &property);
    if (FAILED(hr)) return hr;
    if (!property) continue;
    GUID propertyId{};
    if (FAILED(hr = IdOf(error, property.Get(), &propertyId))) return hr;
    if (std::find(plan.properties.begin(), plan.properties.end(), propertyId) != plan.properties.end()) continue;
    ComPtr<IDispatch> typed;
    hr = property->GetTypedObject(&typed);
    if (SUCCEEDED(hr) && !typed) hr = E_UNEXPECTED;
    if (FAILED(hr)) return error.TakeOver(hr, property.Get());
    ComPtr<IInternalKSPropertyDef> definition;
    if (FAILED(hr = error.Ask(typed.Get(), IID_IInternalKSPropertyDef, &definition))) return hr;
    BStr fullName;
    if (FAILED(hr = definition->GetFullName(&fullName))) return error.TakeOver(hr, definition.Get());
    plan.properties.push_back(propertyId);
    plan.fullNames.push_back(std::move(fullName));
  }
  return S_OK;
}

// Reads the old tree below folder, depth first: its folders and the values each document shows. shown holds the
// values the folders above give, by property.
HRESULT ReadTree(CKSError& error, IKSInternalSection* section, IKSObject* folder, std::map<GUID, BStr> shown,
                 size_t depth, ApplyPlan& plan) {
  if (depth > kMaxDepth) return error.Raise(E_UNEXPECTED);
  OldFolder entry;
  HRESULT hr = IdOf(error, folder, &entry.id);
  if (FAILED(hr)) return hr;
  VariantValue role;
  if (FAILED(hr = Attribute(error, folder, kValueRole, role.Ptr()))) return hr;
  if (role.Type() == VT_BSTR && role.Get().bstrVal && role.Get().bstrVal[0] && role.Get().bstrVal[0] != u'*') {
    if (FAILED(hr = section->IdFromString(role.Get().bstrVal, &entry.property))) return error.TakeOver(hr, section);
    entry.standsForLevel = true;
    BStr name;
    if (FAILED(hr = folder->GetDisplayName(&name))) return error.TakeOver(hr, folder);
    shown[entry.property] = std::move(name);
  }
  plan.folders.push_back(entry);
  std::vector<GUID> below, documents;
  if (FAILED(hr = KsLinkedIds(error, folder, kKsFolderContainmentLink, false, &below))) return hr;
  for (const GUID& id : below) {
    ComPtr<IKSObject> child;
    if (FAILED(hr = Open(error, section, id, &child))) return hr;
    if (FAILED(hr = ReadTree(error, section, child.Get(), shown, depth + 1, plan))) return hr;
  }
  if (FAILED(hr = KsLinkedIds(error, folder, kKsDocumentContainmentLink, false, &documents))) return hr;
  for (const GUID& id : documents) {
    ComPtr<IKSObject> document;
    if (FAILED(hr = Open(error, section, id, &document))) return hr;
    OldDocument old{id, entry.id, {}};
    for (size_t i = 0; i < plan.properties.size(); ++i) {
      VariantValue value;
      const auto given = shown.find(plan.properties[i]);
      if (given != shown.end()) {
        value = VariantValue(given->second.Get() ? given->second.Get() : u"");
      } else if (FAILED(hr = Attribute(error, document.Get(), plan.fullNames[i].Get(), value.Ptr()))) {
        return hr;
      }
      old.values.push_back(std::move(value));
    }
    plan.documents.push_back(std::move(old));
  }
  return S_OK;
}

// The property IDs as the section's property list (an array of ID texts).
HRESULT PropertyList(CKSError& error, IKSInternalSection* section, const std::vector<GUID>& properties,
                     VariantValue& list) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(properties.size()));
  if (!array) return error.Raise(E_OUTOFMEMORY);
  list.Ptr()->vt = VT_ARRAY | VT_BSTR;
  list.Ptr()->parray = array;
  for (LONG i = 0; i < static_cast<LONG>(properties.size()); ++i) {
    BStr text;
    HRESULT hr = section->IdToString(properties[i], &text);
    if (FAILED(hr)) return error.TakeOver(hr, section);
    if (FAILED(hr = SafeArrayPutElement(array, &i, text.Get()))) return error.Raise(hr);
  }
  return S_OK;
}

// Writes a document's values; a property the section refused fails the write with its own result.
HRESULT WriteValues(CKSError& error, IKSInternalSection* section, IKSObject* document, const VARIANT& properties,
                    const std::vector<VariantValue>& values) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
  if (!array) return error.Raise(E_OUTOFMEMORY);
  VariantValue given;
  given.Ptr()->vt = VT_ARRAY | VT_VARIANT;
  given.Ptr()->parray = array;
  for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) {
    const HRESULT hr = SafeArrayPutElement(array, &i, const_cast<VARIANT*>(&values[i].Get()));
    if (FAILED(hr)) return error.Raise(hr);
  }
  VariantValue status;
  HRESULT hr = section->SavePropertyValues(document, properties, given.Get(), status.Ptr());
  if (FAILED(hr)) return error.TakeOver(hr, section);
  if (hr == S_OK) return S_OK;
  // Some property failed: the first refusal is the document's.
  if (status.Type() == (VT_ARRAY | VT_VARIANT) && status.Get().parray) {
    const VARIANT* results = static_cast<const VARIANT*>(status.Get().parray->pvData);
    for (ULONG i = 0; i < status.Get().parray->rgsabound[0].cElements; ++i) {
      if (results[i].vt == VT_ERROR && FAILED(results[i].scode)) return error.Raise(results[i].scode);
    }
  }
  return error.Raise(E_FAIL);
}

}  // namespace

HRESULT CKSEDMEnvironment::ApplyTemporaryFieldPathDefinition() {
  HRESULT hr = NeedFieldPathChange();
  if (FAILED(hr)) return hr;
  IInternalKSObject2* root = PersistentObject();
  IKSInternalSection* section = GetSection();
  ComPtr<IKSObject> temporary, mirror;
  if (FAILED(hr = ChildOrNone(root, kKsTemporaryFieldPathDefinitionLink, &temporary))) return hr;
  if (!temporary) return Error().Raise(KSEDM_E_NOTMPFIELDPATHDEFINITIONFOUND);
  if (FAILED(hr = ChildOrNone(temporary.Get(), kKsFieldPathListMirrorLink, &mirror))) return hr;
  ComPtr<IKSObject> newRoot;
  if (mirror && FAILED(hr = MirrorRootFolder(Error(), section, mirror.Get(), &newRoot))) return hr;
  if (!newRoot) return Error().Raise(KSEDM_E_NOFIELDPATHROOTFOLDER);
  if (FAILED(hr = NeedMainArea())) return hr;

  BStr storeName;
  if (FAILED(hr = section->get_DataStoreName(&storeName))) return Error().TakeOver(hr, section);
  KsCloseDatabaseInServer(storeName.Get());
  hr = section->EnterExclusive();
  if (FAILED(hr)) {
    // The hold is another's: it is not ours to release.
    Error().TakeOver(hr, section);
  } else {
    hr = ApplyExclusively();
    section->LeaveExclusive();
  }
  KsLoadDatabase(storeName.Get(), 0);
  if (FAILED(hr)) return hr;
  // The section's live objects still show the old links.
  section->FlushObjectCache();
  return S_OK;
}

// KSOM_E_NOTINTHISCONTEXT unless the section works in the main area (a user context counts as its parent).
HRESULT CKSEDMEnvironment::NeedMainArea() {
  IKSInternalSection* section = GetSection();
  ComPtr<IKSContext> context;
  HRESULT hr = section->get_Context(&context);
  if (SUCCEEDED(hr) && !context) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  VARIANT_BOOL user = VARIANT_FALSE;
  if (FAILED(hr = context->get_IsUserMode(&user))) return Error().TakeOver(hr, context.Get());
  if (user) {
    ComPtr<IKSContext> parent;
    hr = context->get_ParentContext(&parent);
    if (SUCCEEDED(hr) && !parent) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, context.Get());
    context = parent;
  }
  ComPtr<IKSContext> above;
  hr = context->get_ParentContext(&above);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, context.Get());
  return Error().Raise(KSOM_E_NOTINTHISCONTEXT);
}

// Under the exclusive hold: the release check, then the apply in privileged mode; a failure after the check
// marks the transaction for rollback.
HRESULT CKSEDMEnvironment::ApplyExclusively() {
  IKSInternalSection* section = GetSection();
  ComPtr<IKSContext> context;
  HRESULT hr = section->get_Context(&context);
  if (SUCCEEDED(hr) && !context) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  VARIANT_BOOL user = VARIANT_FALSE;
  if (FAILED(hr = context->get_IsUserMode(&user))) return Error().TakeOver(hr, context.Get());
  const LONG flags = KsContextPathQuery::kAllContexts | (user ? KsContextPathQuery::kParentPath : 0);
  ComPtr<IKSObjectQuery> documents;
  if (FAILED(hr = KsQueryDocumentsByContextPath(Error(), flags, section, &documents))) return hr;
  LONG count = 0;
  if (FAILED(hr = documents->get_Count(&count))) return Error().TakeOver(hr, documents.Get());
  if (count > 0) return Error().Raise(KSEDM_E_ALLDOCSMUSTBERELEASED);

  std::unique_ptr<CKSPrivilegedAccess> privileged;
  if (FAILED(hr = KsBeginPrivilegedAccess(*this, section, PersistentObject(), &privileged))) return hr;
  hr = ApplyInPrivilegedMode();
  KsEndPrivilegedAccess(&privileged);
  if (FAILED(hr)) section->Abort();
  return hr;
}

HRESULT CKSEDMEnvironment::ApplyInPrivilegedMode() {
  CKSError& error = Error();
  IKSInternalSection* section = GetSection();
  IInternalKSObject2* environment = PersistentObject();
  ApplyPlan plan;
  HRESULT hr = ChildOrNone(environment, kKsCurrentFieldPathDefinitionLink, &plan.current);
  if (SUCCEEDED(hr)) hr = ChildOrNone(environment, kKsTemporaryFieldPathDefinitionLink, &plan.temporary);
  if (FAILED(hr)) return hr;
  if (!plan.temporary) return error.Raise(KSEDM_E_NOTMPFIELDPATHDEFINITIONFOUND);
  if (FAILED(hr = ChildOrNone(plan.temporary.Get(), kKsFieldPathListMirrorLink, &plan.temporaryMirror))) return hr;
  if (!plan.temporaryMirror) return error.Raise(E_UNEXPECTED);
  if (FAILED(hr = MirrorRootFolder(error, section, plan.temporaryMirror.Get(), &plan.newRoot))) return hr;
  if (!plan.newRoot) return error.Raise(KSEDM_E_NOFIELDPATHROOTFOLDER);
  ComPtr<IKSObject> vaultRoot;
  if (FAILED(hr = section->get_RootObject(&vaultRoot))) return error.TakeOver(hr, section);
  if (plan.current) {
    if (FAILED(hr = ChildOrNone(plan.current.Get(), kKsFieldPathListMirrorLink, &plan.currentMirror))) return hr;
    if (plan.currentMirror &&
        FAILED(hr = MirrorRootFolder(error, section, plan.currentMirror.Get(), &plan.oldRoot))) {
      return hr;
    }
  } else if (FAILED(hr = KsUniqueLinked(error, vaultRoot.Get(), kKsRootFolderLink, false, &plan.oldRoot))) {
    return hr;
  }

  // What the old tree shows, read before anything changes.
  std::vector<GUID> newLevels;
  if (plan.currentMirror && FAILED(hr = LevelsOf(error, section, plan.currentMirror.Get(), &plan.oldLevels))) {
    return hr;
  }
  if (FAILED(hr = LevelsOf(error, section, plan.temporaryMirror.Get(), &newLevels))) return hr;
  if (FAILED(hr = AddProperties(error, section, plan.oldLevels, plan)) ||
      FAILED(hr = AddProperties(error, section, newLevels, plan))) {
    return hr;
  }
  if (plan.oldRoot && FAILED(hr = ReadTree(error, section, plan.oldRoot.Get(), {}, 0, plan))) return hr;
  GUID oldRootId{}, newRootId{};
  if (plan.oldRoot && FAILED(hr = IdOf(error, plan.oldRoot.Get(), &oldRootId))) return hr;
  if (FAILED(hr = IdOf(error, plan.newRoot.Get(), &newRootId))) return hr;
  plan.makeRoot = plan.oldRoot && oldRootId == newRootId;
  if (plan.makeRoot) {
    if (FAILED(hr = KsUniqueLinked(error, plan.oldRoot.Get(), kKsFolderContainmentLink, true, &plan.base))) return hr;
    plan.baseIsFolder = plan.base != nullptr;
    if (!plan.base) plan.base = vaultRoot;
  }

  if (FAILED(hr = SwapFieldPathDefinitions(plan.current.Get(), plan.currentMirror.Get(), plan.temporary.Get(),
                                           plan.temporaryMirror.Get()))) {
    return hr;
  }
  if (plan.makeRoot) {
    ComPtr<IKSObject> made;
    if (FAILED(hr = MakeNewRootFolder(plan.base.Get(), plan.baseIsFolder, plan.temporaryMirror.Get(), &made))) {
      return hr;
    }
    plan.newRoot = made;
  }
  // The old levels stop standing for their properties, and their folders become ordinary folders.
  for (const GUID& id : plan.oldLevels) {
    ComPtr<IKSObject> level, property;
    if (FAILED(hr = Open(error, section, id, &level)) ||
        FAILED(hr = KsUniqueLinked(error, level.Get(), kTreeLevelPropertyLink, false, &property))) {
      return hr;
    }
    GUID propertyId{};
    if (property && (FAILED(hr = IdOf(error, property.Get(), &propertyId)) ||
                     FAILED(hr = Unlink(error, level.Get(), propertyId, kTreeLevelPropertyLink)))) {
      return hr;
    }
  }
  for (const OldFolder& old : plan.folders) {
    if (!old.standsForLevel) continue;
    ComPtr<IKSObject> folder;
    std::vector<GUID> levels, branches;
    if (FAILED(hr = Open(error, section, old.id, &folder)) ||
        FAILED(hr = KsLinkedIds(error, folder.Get(), old.property, false, &levels)) ||
        FAILED(hr = KsLinkedIds(error, folder.Get(), kKsFieldPathBranchLink, false, &branches))) {
      return hr;
    }
    for (const GUID& level : levels) {
      if (FAILED(hr = Unlink(error, folder.Get(), level, old.property))) return hr;
    }
    for (const GUID& branch : branches) {
      if (FAILED(hr = Unlink(error, folder.Get(), branch, kKsFieldPathBranchLink))) return hr;
    }
    if (FAILED(hr = ClearAttribute(error, folder.Get(), kValueRole))) return hr;
  }
  if (FAILED(hr = MarkNewRootFolder(plan.temporaryMirror.Get()))) return hr;

  // Each document written again; with a new root, one the write left in place moves into it.
  VariantValue properties;
  if (FAILED(hr = PropertyList(error, section, plan.properties, properties))) return hr;
  for (const OldDocument& old : plan.documents) {
    ComPtr<IKSObject> document;
    if (FAILED(hr = Open(error, section, old.id, &document))) return hr;
    if (!plan.properties.empty() &&
        FAILED(hr = WriteValues(error, section, document.Get(), properties.Get(), old.values))) {
      return hr;
    }
    // Filed anew, the document leaves its old folder; left only there, it moves into a new root folder.
    std::vector<GUID> parents;
    if (FAILED(hr = KsLinkedIds(error, document.Get(), kKsDocumentContainmentLink, true, &parents))) return hr;
    const bool inOld = std::find(parents.begin(), parents.end(), old.folder) != parents.end();
    if (!inOld || (parents.size() == 1 && !plan.makeRoot)) continue;
    if (parents.size() == 1) {
      hr = plan.newRoot->AddRelation(nullptr, document.Get(), kKsDocumentContainmentLink, 1);
      if (FAILED(hr)) return error.TakeOver(hr, plan.newRoot.Get());
    }
    ComPtr<IKSObject> folder;
    if (FAILED(hr = Open(error, section, old.folder, &folder)) ||
        FAILED(hr = Unlink(error, folder.Get(), old.id, kKsDocumentContainmentLink))) {
      return hr;
    }
  }
  if (plan.makeRoot) return TakeOverRootFolder(plan.base.Get(), plan.baseIsFolder, plan.oldRoot.Get(),
                                                plan.newRoot.Get());
  return S_OK;
}

// The temporary definition becomes the current one; the environment keeps its root item as the current one's.
HRESULT CKSEDMEnvironment::SwapFieldPathDefinitions(IKSObject* current, IKSObject* currentMirror,
                                                    IKSObject* temporary, IKSObject* temporaryMirror) {
  CKSError& error = Error();
  IInternalKSObject2* environment = PersistentObject();
  HRESULT hr = S_OK;
  std::vector<GUID> items;
  if (FAILED(hr = KsLinkedIds(error, environment, kKsFieldPathRootItemLink, false, &items))) return hr;
  GUID id{};
  if (currentMirror) {
    if (FAILED(hr = IdOf(error, currentMirror, &id))) return hr;
    if (std::find(items.begin(), items.end(), id) != items.end() &&
        FAILED(hr = Unlink(error, environment, id, kKsFieldPathRootItemLink))) {
      return hr;
    }
  }
  if (current) {
    if (FAILED(hr = IdOf(error, current, &id)) ||
        FAILED(hr = Unlink(error, environment, id, kKsCurrentFieldPathDefinitionLink))) {
      return hr;
    }
  }
  if (FAILED(hr = IdOf(error, temporary, &id)) ||
      FAILED(hr = Unlink(error, environment, id, kKsTemporaryFieldPathDefinitionLink))) {
    return hr;
  }
  hr = environment->AddRelation(nullptr, temporary, kKsCurrentFieldPathDefinitionLink, 1);
  if (FAILED(hr)) return error.TakeOver(hr, environment);
  if (FAILED(hr = IdOf(error, temporaryMirror, &id))) return hr;
  if (std::find(items.begin(), items.end(), id) != items.end()) return S_OK;
  return error.TakeOverFailure(environment->AddRelation(nullptr, temporaryMirror, kKsFieldPathRootItemLink, 0),
                               environment);
}

// A new folder below base (a folder, or the vault's root object) becomes the definition's root folder.
HRESULT CKSEDMEnvironment::MakeNewRootFolder(IKSObject* base, bool baseIsFolder, IKSObject* mirror,
                                             IKSObject** made) {
  CKSError& error = Error();
  IKSInternalSection* section = GetSection();
  ComPtr<IKSClass> cls;
  HRESULT hr = GetMetaClass(kIdsFolderClass, &cls);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> created;
  hr = section->CreateObject(cls.Get(), 0, &created);
  if (SUCCEEDED(hr) && !created) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, section);
  ComPtr<IKSFolder> folder;
  if (FAILED(hr = KsMakeFolder(error, Module(), created.Get(), baseIsFolder ? base : nullptr, nullptr, &folder))) {
    return hr;
  }
  // A folder made under a parent folder is filed there already; the vault's root object takes it here.
  if (!baseIsFolder && FAILED(hr = base->AddRelation(nullptr, created.Get(), kKsRootFolderLink, 1))) {
    return error.TakeOver(hr, base);
  }
  ComPtr<IKSComplexLookupList> list;
  if (FAILED(hr = MirrorList(error, mirror, &list))) return hr;
  if (FAILED(hr = list->PutRootFolder(VARIANT_FALSE, created.Get()))) return error.TakeOver(hr, list.Get());
  *made = created.Detach();
  return S_OK;
}

// The current definition's root folder is marked as such while the definition has a level.
HRESULT CKSEDMEnvironment::MarkNewRootFolder(IKSObject* mirror) {
  LONG levels = 0;
  HRESULT hr = mirror->GetChildCount(kTreeLevelsLink, &levels);
  if (FAILED(hr)) return Error().TakeOver(hr, mirror);
  if (levels == 0) return S_OK;
  ComPtr<IKSComplexLookupList> list;
  if (FAILED(hr = MirrorList(Error(), mirror, &list))) return hr;
  return Error().TakeOverFailure(list->MarkRootFolder(), list.Get());
}

// The new root folder takes the old one's place: the old root leaves base, and its names go to the new one.
HRESULT CKSEDMEnvironment::TakeOverRootFolder(IKSObject* base, bool baseIsFolder, IKSObject* oldRoot,
                                              IKSObject* newRoot) {
  CKSError& error = Error();
  BStr name, displayName;
  HRESULT hr = oldRoot->GetInternalName(&name);
  if (SUCCEEDED(hr)) hr = oldRoot->GetDisplayName(&displayName);
  if (FAILED(hr)) return error.TakeOver(hr, oldRoot);
  GUID oldId{};
  if (FAILED(hr = IdOf(error, oldRoot, &oldId))) return hr;
  // No longer the root of the vault's definition, the old root loses its marker, which would keep it in place.
  if (FAILED(hr = ClearAttribute(error, oldRoot, kValueRole))) return hr;
  hr = base->RemoveChild(oldRoot, baseIsFolder ? kKsFolderContainmentLink : kKsRootFolderLink);
  if (FAILED(hr)) return error.TakeOver(hr, base);
  ComPtr<IInternalKSObject2> internal;
  if (FAILED(hr = error.Ask(newRoot, IID_IInternalKSObject2, &internal))) return hr;
  if (name.Get() && name.Get()[0] && FAILED(hr = internal->PutInternalName(name.Get()))) {
    return error.TakeOver(hr, internal.Get());
  }
  return error.TakeOverFailure(internal->PutDisplayName(displayName.Get()), internal.Get());
}

}  // namespace edm
