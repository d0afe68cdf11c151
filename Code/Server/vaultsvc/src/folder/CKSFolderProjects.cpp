// Project folders: a folder becomes a project by naming a project definition ("__WORKFLOW_PROJECT" holds the
// definition's ID text), and finds the projects it lies in by walking up the folder tree. A project also checks
// the interlocks of its definition, answers the project of the masters its document copies were made from, and
// deletes such a copy together with the lock the copy holds on its master.
#include "CKSConfigurableFolder.h"
#include "document/CKSDocument.h"
#include "reference/KsReferenceMakers.h"
#include "workflow/KsProjectDefinitionQueries.h"
#include "folder/CKSFolder.h"
#include "workflow/CKSWorkflowInterlockEvaluator.h"

#include "reference/KsDocRefQueries.h"
#include "workflow/KsDocumentInterlockSites.h"
#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"
#include "edm/KsQuerySets.h"
#include "edm/KsTableViews.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsDocument.h>
#include <vaultsvc/KsWorkflow.h>

#include <string_view>
#include <utility>
#include <vector>

namespace edm {

namespace {

constexpr char16_t kWorkflowProject[] = u"__WORKFLOW_PROJECT";
constexpr char16_t kProjectColumns[] = u"KSProjectWorkflowPropertySet";
constexpr char16_t kProjectStatus[] = u"KSProjectWorkflowPropertySet._STATUS";
constexpr LONG kProjectDocuments = 2;  // the interlock sites' source objects: the documents of a project
constexpr std::u16string_view kProjectLockPrefix = u"$PRJ\\";  // a master's lock ID held by a project copy
constexpr size_t kIdTextLength = 38;                             // "{...}" of a 128-bit ID

BStr NameOf(IKSObject* object) {
  BStr name;
  if (FAILED(object->GetDisplayName(&name)) || !name.Get()) return BStr(u"???");
  return name;
}

}  // namespace

HRESULT CKSFolder::IsProjectFolder(IKSObject* folder, bool* project) {
  *project = false;
  ComPtr<IKSExtendedObject2> attributes;
  HRESULT hr = Error().Ask(folder, IID_IKSExtendedObject2, attributes.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  VariantValue value;
  hr = attributes->GetAttributeEx(1, BStr(kWorkflowProject).Get(), value.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, attributes.Get());
  switch (value.Get().vt) {
    case VT_BSTR: *project = true; return S_OK;
    case VT_NULL:
    case VT_EMPTY: return S_OK;
    default: return Error().Raise(E_UNEXPECTED);
  }
}

HRESULT CKSFolder::get_IsProject(VARIANT_BOOL* isProject) {
  return Error().Guard([&] {
    if (!isProject) return Error().Raise(E_POINTER);
    *isProject = VARIANT_FALSE;
    if (!Bound()) return NotBound();
    bool project = false;
    HRESULT hr = IsProjectFolder(PersistentObject(), &project);
    if (SUCCEEDED(hr) && project) *isProject = VARIANT_TRUE;
    return hr;
  });
}

// The folder type of this folder and of the definition must be the same one, or both none.
HRESULT CKSFolder::ConvertToProjectFolder(IDispatch* projectDefinition, IKSFolder** folder) {
  return Error().Guard([&] {
    if (!folder) return Error().Raise(E_POINTER);
    *folder = nullptr;
    if (!Bound() || !fileSystem_) return NotBound();
    if (!projectDefinition) return Error().Raise(E_INVALIDARG);
    bool project = false;
    HRESULT hr = IsProjectFolder(PersistentObject(), &project);
    if (FAILED(hr)) return hr;
    if (project) return Error().Raise(KSEDM_E_ALREADYAPROJECTFOLDER, 0, NameOf(PersistentObject()).Get());
    GUID definitionId{};
    if (FAILED(hr = ProjectTypeMatches(projectDefinition, &definitionId))) return hr;
    if (FAILED(hr = SetWorkflowProject(PersistentObject(), GetSection(), definitionId))) return hr;
    *folder = static_cast<IKSFolder9*>(this);
    AddRef();
    return S_OK;
  });
}

// *definitionId: the definition's ID, once its folder type is found to be this folder's.
HRESULT CKSFolder::ProjectTypeMatches(IDispatch* projectDefinition, GUID* definitionId) {
  ComPtr<IICProjectDefinition> definition;
  HRESULT hr = Error().Ask(projectDefinition, IID_IICProjectDefinition, definition.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> definitionObject;
  if (FAILED(hr = KsGetPersistentObjectInterface(this, definition.Get(), &definitionObject))) return hr;
  if (FAILED(hr = definitionObject->GetID(definitionId))) return Error().TakeOver(hr, definitionObject.Get());
  ComPtr<IDispatch> wantedType;
  if (FAILED(hr = definition->get_FolderType(&wantedType))) return Error().TakeOver(hr, definition.Get());
  ComPtr<IKSFolderType> ownType;
  hr = CKSConfigurableFolder::FolderTypeOf(*this, PersistentObject(), &ownType);
  if (hr == KSEDM_E_FOLDERNOTCONFIGURABLE) {
    Error().ClearErrorInfo();
    hr = S_OK;
  }
  if (FAILED(hr)) return hr;
  if (!wantedType && !ownType) return S_OK;
  if (wantedType && ownType) {
    ComPtr<IKSObject> wanted, own;
    if (FAILED(hr = KsGetPersistentObjectInterface(this, wantedType.Get(), &wanted))) return hr;
    if (FAILED(hr = KsGetPersistentObjectInterface(this, ownType.Get(), &own))) return hr;
    GUID wantedId{}, ownId{};
    if (FAILED(hr = wanted->GetID(&wantedId))) return Error().TakeOver(hr, wanted.Get());
    if (FAILED(hr = own->GetID(&ownId))) return Error().TakeOver(hr, own.Get());
    if (wantedId == ownId) return S_OK;
  }
  return Error().Raise(KSEDM_E_FOLDERTYPEDOESNTMATCHPROJECT);
}

// A sub-folder of the definition's folder type (or a plain one) that runs the project. A failure once the folder
// exists revokes the section's transaction: no folder meant as a project is kept as a plain one.
HRESULT CKSFolder::NewProjectFolder(IDispatch* projectDefinition, BSTR name, IKSFolder** folder) {
  return Error().Guard([&] {
    if (!folder) return Error().Raise(E_POINTER);
    *folder = nullptr;
    if (!Bound() || !fileSystem_) return NotBound();
    if (!projectDefinition) return Error().Raise(E_INVALIDARG);
    ComPtr<IICProjectDefinition> definition;
    HRESULT hr = Error().Ask(projectDefinition, IID_IICProjectDefinition, definition.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    ComPtr<IKSObject> definitionObject;
    if (FAILED(hr = KsGetPersistentObjectInterface(this, definition.Get(), &definitionObject))) return hr;
    GUID definitionId{};
    if (FAILED(hr = definitionObject->GetID(&definitionId))) return Error().TakeOver(hr, definitionObject.Get());
    ComPtr<IDispatch> type;
    if (FAILED(hr = definition->get_FolderType(&type))) return Error().TakeOver(hr, definition.Get());
    BSTR given = name && *name ? name : nullptr;
    ComPtr<IKSFolder> made;
    if (type) {
      ComPtr<IDispatch> configurable, part;
      if (FAILED(hr = NewConfigurableFolder(type.Get(), given, &configurable))) return hr;
      ComPtr<IKSConfigurableFolder> typed;
      hr = Error().Ask(configurable.Get(), IID_IKSConfigurableFolder, typed.ReleaseAndGetAddressOf());
      if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(typed->get_Folder(&part), typed.Get());
      if (SUCCEEDED(hr)) hr = Error().Ask(part.Get(), IID_IKSFolder, made.ReleaseAndGetAddressOf());
    } else if (FAILED(hr = NewFolderWithName(given, &made))) {
      return hr;
    }
    ComPtr<IKSObject> madeObject;
    if (SUCCEEDED(hr)) hr = KsGetPersistentObjectInterface(this, made.Get(), &madeObject);
    if (SUCCEEDED(hr)) hr = SetWorkflowProject(madeObject.Get(), GetSection(), definitionId);
    if (FAILED(hr)) {
      GetSection()->Abort();
      return hr;
    }
    *folder = made.Detach();
    return S_OK;
  });
}

// The nearest project folder above this one, and (topmost) the last of the unbroken run of project folders from
// there upwards; a run that reaches the top of the tree ends at its last project folder.
HRESULT CKSFolder::FindProjectAbove(bool topmost, IKSFolder** project) {
  *project = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSObject> current(PersistentObject()), found;
  for (;;) {
    ComPtr<IKSObject> parent;
    HRESULT hr = current->GetUniqueParent(kKsFolderContainmentLink, &parent);
    if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
      Error().ClearErrorInfo();
      break;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, current.Get());
    bool isProject = false;
    if (FAILED(hr = IsProjectFolder(parent.Get(), &isProject))) return hr;
    if (isProject) {
      found = parent;
      if (!topmost) break;
    } else if (found) {
      break;  // the run of projects ended
    }
    current = parent;
  }
  if (!found) return Error().Raise(KSEDM_E_FOLDERNOTINPROJECT, 0, NameOf(PersistentObject()).Get());
  return WrapObject(Module(), found.Get(), project);
}

HRESULT CKSFolder::get_ProjectDefinition(IDispatch** definition) {
  return Error().Guard([&] {
    if (!definition) return Error().Raise(E_POINTER);
    *definition = nullptr;
    if (!Bound()) return NotBound();
    BStr idText;
    HRESULT hr = GetNamedStringProperty(kWorkflowProject, &idText);
    if (FAILED(hr)) return hr;
    if (!idText.Get() || !*idText.Get())
      return Error().Raise(KSEDM_E_NOTAPROJECTFOLDER, 0, NameOf(PersistentObject()).Get());
    GUID id{};
    if (FAILED(hr = GetSection()->IdFromString(idText.Get(), &id))) return Error().TakeOver(hr, GetSection());
    ComPtr<IKSObject> object;
    if (FAILED(hr = GetSection()->OpenObject(id, &object))) return Error().TakeOver(hr, GetSection());
    ComPtr<IDispatch> typed;
    if (FAILED(hr = object->GetTypedObject(&typed))) return Error().TakeOver(hr, object.Get());
    return Error().Ask(typed.Get(), IID_IICProjectDefinition, reinterpret_cast<IICProjectDefinition**>(definition));
  });
}

// Outside any project: S_FALSE and no ID, with the reason left recorded.
HRESULT CKSFolder::get_ParentProjectID(BSTR* id) {
  return Error().Guard([&] {
    if (!id) return Error().Raise(E_POINTER);
    *id = nullptr;
    ComPtr<IKSFolder> project;
    HRESULT hr = FindProjectAbove(false, &project);
    if (hr == KSEDM_E_FOLDERNOTINPROJECT) return S_FALSE;
    if (FAILED(hr)) return hr;
    return Error().TakeOverFailure(project->get_ID(id), project.Get());
  });
}

// Level by level from this folder's children: a project folder is taken (and not looked into), any other folder's
// children make the next level.
HRESULT CKSFolder::GetDepthFirstProjects(VARIANT_BOOL includeStatusOne, IDispatch** projects) {
  return Error().Guard([&] {
    if (!projects) return Error().Raise(E_POINTER);
    *projects = nullptr;
    if (!Bound()) return NotBound();
    std::vector<ComPtr<IKSObject>> level{ComPtr<IKSObject>(PersistentObject())};
    ComPtr<IKSObjectQuery> found;
    HRESULT hr = S_OK;
    while (!level.empty()) {
      std::vector<ComPtr<IKSObject>> next;
      for (const ComPtr<IKSObject>& parent : level) {
        ComPtr<IEnumKSLINK> links;
        if (FAILED(hr = parent->EnumChildren(kKsFolderContainmentLink, &links))) return Error().TakeOver(hr, parent.Get());
        for (; links;) {
          KSLINK batch[64];
          ULONG fetched = 0;
          if (FAILED(hr = links->Next(64, batch, &fetched))) return Error().TakeOver(hr, links.Get());
          for (ULONG i = 0; i < fetched; ++i) {
            ComPtr<IKSObject> child;
            if (FAILED(hr = GetSection()->OpenObject(batch[i].childId, &child))) return Error().TakeOver(hr, GetSection());
            bool isProject = false;
            if (FAILED(hr = IsProjectFolder(child.Get(), &isProject))) return hr;
            if (!isProject) {
              next.push_back(child);
              continue;
            }
            if (includeStatusOne != VARIANT_TRUE) {
              ComPtr<IKSExtendedObject2> attributes;
              if (FAILED(hr = Error().Ask(child.Get(), IID_IKSExtendedObject2, attributes.ReleaseAndGetAddressOf())))
                return hr;
              VariantValue status;
              hr = attributes->GetAttributeEx(1, BStr(kProjectStatus).Get(), status.Ptr());
              if (FAILED(hr)) return Error().TakeOver(hr, attributes.Get());
              if (status.Get().vt == VT_I4 && status.Get().lVal == 1) continue;
            }
            ComPtr<IKSObjectQuery> alone;
            if (FAILED(hr = child->GetParentsQuery(&alone))) return Error().TakeOver(hr, child.Get());
            if (!found) {
              found = alone;
              continue;
            }
            ComPtr<IKSInternalObjectQuery> other;
            if (FAILED(hr = Error().Ask(alone.Get(), IID_IKSInternalObjectQuery, other.ReleaseAndGetAddressOf())))
              return hr;
            ComPtr<IKSObjectQuery> united;
            if (FAILED(hr = found->Union(other.Get(), &united))) return Error().TakeOver(hr, found.Get());
            found = united;
          }
          if (hr != S_OK || fetched < 64) break;
        }
      }
      level = std::move(next);
    }
    ComPtr<IKSTableViewROCollection> view;
    if (FAILED(hr = KsGetTableViewCollection(this, GetSection(), &view))) return hr;
    if (found) {
      ComPtr<IKSMetaStore> metaStore;
      hr = GetSection()->get_MetaStore(&metaStore);
      if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
      if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
      ComPtr<IKSPropertySet> columns;
      if (FAILED(hr = metaStore->GetPropertySet(BStr(kProjectColumns).Get(), &columns)))
        return Error().TakeOver(hr, metaStore.Get());
      ComPtr<IKSTableViewCollectionWrite> filling;
      if (FAILED(hr = Error().Ask(view.Get(), IID_IKSTableViewCollectionWrite, filling.ReleaseAndGetAddressOf())))
        return hr;
      if (FAILED(hr = filling->Fill(found.Get(), columns.Get(), -1))) return Error().TakeOver(hr, filling.Get());
    }
    return Error().Ask(view.Get(), IID_IDispatch, projects);
  });
}

// Outside any project: the vault's definitions that start one, of the folder types that may be created here. A
// folder no field path governs allows every type.
HRESULT CKSFolder::TopLevelProjects(IDispatch** projects) {
  bool governed = false;
  HRESULT hr = IsGovernedByFieldPath(&governed);
  if (FAILED(hr)) return hr;
  VARIANT_BOOL anyType = VARIANT_TRUE;
  ComPtr<IDispatch> types;
  if (governed && FAILED(hr = GetCreatableFolderTypes(&anyType, &types))) return hr;
  ComPtr<IKSTableViewROCollection> offered;
  hr = KsQueryProjectDefinitions(*this, true, anyType != VARIANT_FALSE, types.Get(), &offered);
  return FAILED(hr) ? hr : Error().Ask(offered.Get(), IID_IDispatch, projects);
}

// In a project folder, the sub-project definitions its own definition allows; inside a project elsewhere, none;
// outside any project, the vault's definitions that start one.
HRESULT CKSFolder::GetCreatableProjects(IDispatch** projects) {
  return Error().Guard([&] {
    if (!projects) return Error().Raise(E_POINTER);
    *projects = nullptr;
    if (!Bound() || !fileSystem_) return NotBound();
    bool isProject = false;
    HRESULT hr = IsProjectFolder(PersistentObject(), &isProject);
    if (FAILED(hr)) return hr;
    if (isProject) {
      ComPtr<IDispatch> named;
      if (FAILED(hr = get_ProjectDefinition(&named))) return hr;
      ComPtr<IICProjectDefinition> definition;
      if (FAILED(hr = Error().Ask(named.Get(), IID_IICProjectDefinition, definition.ReleaseAndGetAddressOf())))
        return hr;
      ComPtr<IKSTableViewROCollection> available;
      hr = definition->GetAvailableSubProjectDefinitions(&available);
      if (FAILED(hr)) return Error().TakeOver(hr, definition.Get());
      return Error().Ask(available.Get(), IID_IDispatch, projects);
    }
    ComPtr<IKSFolder> above;
    hr = FindProjectAbove(false, &above);
    if (hr == KSEDM_E_FOLDERNOTINPROJECT) {
      Error().ClearErrorInfo();
      return TopLevelProjects(projects);
    }
    if (FAILED(hr)) return hr;
    ComPtr<IKSTableViewROCollection> empty;
    if (FAILED(hr = KsGetTableViewCollection(this, GetSection(), &empty))) return hr;
    return Error().Ask(empty.Get(), IID_IDispatch, projects);
  });
}

HRESULT CKSFolder::GetParentProject(IKSFolder** project) {
  return Error().Guard([&] {
    if (!project) return Error().Raise(E_POINTER);
    return FindProjectAbove(false, project);
  });
}

HRESULT CKSFolder::GetTopmostProject(IKSFolder** project) {
  return Error().Guard([&] {
    if (!project) return Error().Raise(E_POINTER);
    return FindProjectAbove(true, project);
  });
}

// One named interlock, looked up as this folder's own project workflow looks it up: at the folder itself (location
// 1), or at the nearest (0) or topmost (2) project above it; defaultResult counts where that project or that
// interlock does not exist.
HRESULT CKSFolder::CheckWorkflowInterlock(BSTR name, LONG location, VARIANT_BOOL defaultResult,
                                          VARIANT_BOOL* passed) {
  return Error().Guard([&] {
    if (!passed) return Error().Raise(E_POINTER);
    *passed = VARIANT_FALSE;
    if (!Bound() || !fileSystem_) return NotBound();
    KsDocumentInterlockSites sites(*this, static_cast<IKSFolder9*>(this), true);
    CKSWorkflowInterlockEvaluator evaluator(Error(), sites, nullptr);
    bool ok = false;
    LONG reason = 0;
    HRESULT hr = evaluator.EvaluateForFolder(name, location, defaultResult != VARIANT_FALSE, &ok, &reason);
    if (SUCCEEDED(hr) && ok) *passed = VARIANT_TRUE;
    return hr;
  });
}

// The project's copies are its own documents (those of its sub-projects are theirs); each refers to its master
// by a "MasterProjectCopy" reference, and the first master found answers the scope of the project it lies in.
HRESULT CKSFolder::GetMasterProjectScope(BSTR* scope) {
  return Error().Guard([&] {
    if (!scope) return Error().Raise(E_POINTER);
    *scope = nullptr;
    if (!Bound() || !fileSystem_) return NotBound();
    bool project = false;
    HRESULT hr = IsProjectFolder(PersistentObject(), &project);
    if (FAILED(hr)) return hr;
    if (!project) return Error().Raise(KSEDM_E_NOTAPROJECTFOLDER, 0, NameOf(PersistentObject()).Get());
    IUnknown* self = static_cast<IKSFolder9*>(this);
    KsDocumentInterlockSites sites(*this, self, true);
    ComPtr<IUnknown> found;
    LONG count = 0;
    if (FAILED(hr = sites.SourceObjects(self, kProjectDocuments, found, count))) return hr;
    ComPtr<IKSObjectQuery> documents;
    if (FAILED(hr = Error().Ask(found.Get(), IID_IKSObjectQuery, documents.ReleaseAndGetAddressOf()))) return hr;
    ComPtr<IKSDocRefType> type;
    if (FAILED(hr = KsGetSystemDocRefType(*this, KsSystemDocRefType::kMasterProjectCopy, &type)))
      return hr;
    KsDocRefWalk walk;
    walk.documents = true;  // the copies refer to their masters
    ComPtr<IKSObjectQuery> masters;
    if (FAILED(hr = KsBuildDocRefQuery(*this, type.Get(), false, walk, documents.Get(), -1, &masters))) return hr;
    std::vector<GUID> ids;
    if (FAILED(hr = KsIdsOfQuery(Error(), masters.Get(), &ids))) return hr;
    if (ids.empty()) return Error().Raise(KSEDM_E_DOCISNOTPROJECTCOPY);
    ComPtr<IKSObject> object;
    if (FAILED(hr = GetSection()->OpenObject(ids.front(), &object))) return Error().TakeOver(hr, GetSection());
    ComPtr<IKSDocument> master;
    if (FAILED(hr = CKSDocument::GetDocumentOfObject(object.Get(), &master))) return hr;
    return Error().TakeOverFailure(master->get_ProjectScopeID(scope), master.Get());
  });
}

// The copy is opened as DeleteFSObjectWithID opens a child (its class's wrapper), goes as it deletes one, and the
// master's lock goes with it when this copy holds it. The lock is compared with the copy's own ID text, its
// letters in any case, whatever form of the ID the caller gave. A lock that cannot be cleared revokes the
// section's transaction: no master stays locked by a copy that is gone.
HRESULT CKSFolder::DeleteProjectCopyDocumentWithID(BSTR id) {
  return Error().Guard([&] {
    ComPtr<IKSObject> stored;
    ComPtr<IKSFSObject> object;
    HRESULT hr = OpenChild(id, &stored, &object);
    if (FAILED(hr)) return hr;
    VARIANT_BOOL isFolder = VARIANT_FALSE;
    if (FAILED(hr = object->get_IsFolder(&isFolder))) return Error().TakeOver(hr, object.Get());
    if (isFolder) return Error().Raise(E_INVALIDARG);
    ComPtr<IKSDocument> copy;
    if (FAILED(hr = Error().Ask(object.Get(), IID_IKSDocument, copy.ReleaseAndGetAddressOf()))) return hr;
    ComPtr<IDispatch> masterFace;
    ComPtr<IKSDocument> master;
    BStr lock, copyId;
    hr = copy->get_MasterCopy(&masterFace);
    if (hr == KSEDM_E_DOCISNOTPROJECTCOPY) {
      Error().ClearErrorInfo();
    } else if (FAILED(hr)) {
      return Error().TakeOver(hr, copy.Get());
    } else {
      if (FAILED(hr = Error().Ask(masterFace.Get(), IID_IKSDocument, master.ReleaseAndGetAddressOf()))) return hr;
      if (FAILED(hr = master->get_LockID(&lock))) return Error().TakeOver(hr, master.Get());
      if (FAILED(hr = copy->get_ID(&copyId))) return Error().TakeOver(hr, copy.Get());
    }
    if (FAILED(hr = DeleteFSObjectWithID(id))) return hr;
    if (!master) return S_OK;
    const std::u16string_view held = lock.View(), own = copyId.View();
    const bool heldByCopy = held.size() >= kProjectLockPrefix.size() + kIdTextLength &&
                            held.substr(0, kProjectLockPrefix.size()) == kProjectLockPrefix &&
                            own.size() == kIdTextLength &&
                            CvICompare(held.substr(kProjectLockPrefix.size(), kIdTextLength), own) == 0;
    if (!heldByCopy) return S_OK;
    if (FAILED(hr = master->put_LockID(nullptr))) {
      GetSection()->Abort();
      return Error().TakeOver(hr, master.Get());
    }
    return S_OK;
  });
}

}  // namespace edm
