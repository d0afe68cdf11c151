// Project folders: a folder becomes a project by naming a project definition ("__WORKFLOW_PROJECT" holds the
// definition's ID text), finds the projects it lies in by walking up the folder tree, and checks a workflow
// interlock of one of them (or of itself).
#include "CKSConfigurableFolder.h"
#include "CKSEDMEnvironment.h"
#include "CKSFolder.h"
#include "CKSWorkflowInterlockEvaluator.h"
#include "KsDocumentInterlockSites.h"

#include "KsEdmCodes.h"
#include "KsModelIds.h"
#include "KsPersistentObjects.h"
#include "KsTableViews.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsWorkflow.h>

#include <utility>
#include <vector>

namespace edm {

namespace {

constexpr char16_t kWorkflowProject[] = u"__WORKFLOW_PROJECT";
constexpr char16_t kProjectColumns[] = u"KSProjectWorkflowPropertySet";
constexpr char16_t kProjectStatus[] = u"KSProjectWorkflowPropertySet._STATUS";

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
  hr = CKSEDMEnvironment::QueryProjectDefinitions(*this, true, anyType != VARIANT_FALSE, types.Get(), &offered);
  return FAILED(hr) ? hr : Error().Ask(offered.Get(), IID_IDispatch, projects);
}

// In a project folder, the sub-project definitions its own definition allows; inside a project elsewhere, none;
// outside any project, the environment's query of the definitions that start one.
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

// One named interlock, looked up at the project of location around this folder (1: the folder itself); a missing
// project or interlock gives the default result, any other failure is the call's.
HRESULT CKSFolder::CheckWorkflowInterlock(BSTR name, LONG location, VARIANT_BOOL defaultResult, VARIANT_BOOL* passed) {
  return Error().Guard([&] {
    if (!passed) return Error().Raise(E_POINTER);
    *passed = VARIANT_FALSE;
    if (!Bound()) return NotBound();
    KsDocumentInterlockSites sites(*this, static_cast<IKSFolder*>(this), true);
    CKSWorkflowInterlockEvaluator evaluator(Error(), sites, nullptr);
    bool held = false;
    LONG reason = CKSWorkflowInterlockEvaluator::kEvaluated;
    HRESULT hr = evaluator.EvaluateForFolder(name, location, defaultResult != VARIANT_FALSE, &held, &reason);
    if (FAILED(hr)) return hr;
    *passed = held ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

}  // namespace edm
