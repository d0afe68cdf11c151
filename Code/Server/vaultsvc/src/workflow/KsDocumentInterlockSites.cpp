#include "workflow/KsDocumentInterlockSites.h"

#include "edm/CKSEDMBase.h"
#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"
#include "edm/KsQuerySets.h"
#include "workflow/KsRepositoryOfDocument.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsDocument.h>
#include <vaultsvc/KsFolder.h>
#include <vaultsvc/KsWorkflow.h>
#include <vaultsvc/KsedmRepository.h>

#include <vector>

namespace edm {

namespace {

constexpr LONG kNearestProject = 0, kOwnFolder = 1, kTopmostProject = 2;
constexpr LONG kScopeFolder = 0, kSubProjects = 1, kProjectDocuments = 2;
constexpr OLECHAR kWorkflowProject[] = u"__WORKFLOW_PROJECT";
constexpr ULONG kHasValue = 10;  // against a null value: the item has a value

// The object an item of a live collection holds; E_POINTER for anything else.
IUnknown* ObjectOf(const VARIANT& item) {
  if (item.vt == VT_DISPATCH || item.vt == VT_UNKNOWN) return item.punkVal;
  if (item.vt == (VT_DISPATCH | VT_BYREF) || item.vt == (VT_UNKNOWN | VT_BYREF)) {
    return item.ppunkVal ? *item.ppunkVal : nullptr;
  }
  return nullptr;
}

}  // namespace

HRESULT KsDocumentInterlockSites::ResolveScope(LONG location, ComPtr<IUnknown>& scope) {
  scope.Reset();
  return ownFolder_ ? FolderScope(location, scope) : DocumentScope(location, scope);
}

// A folder checking its own interlocks names itself by location 1; 0 and 2 are always the projects above it, also
// for a project folder, so a project's own interlocks are never mistaken for its parent project's. Where no
// project lies above, that is said (KSEDM_E_FOLDERNOTINPROJECT) and the condition's default result counts; the
// folder is not taken in the missing project's place.
HRESULT KsDocumentInterlockSites::FolderScope(LONG location, ComPtr<IUnknown>& scope) {
  CKSError& error = part_.Error();
  if (location != kNearestProject && location != kOwnFolder && location != kTopmostProject) {
    return error.Raise(E_INVALIDARG);
  }
  ComPtr<IKSFolder> folder;
  HRESULT hr = error.Ask(document_, IID_IKSFolder, folder.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  if (location == kOwnFolder) {
    // The folder itself, project or not: a folder that is none has no interlocks to look up, and says so.
    scope = folder;
    return S_OK;
  }
  ComPtr<IKSFolder> project;
  hr = location == kNearestProject ? folder->GetParentProject(&project) : folder->GetTopmostProject(&project);
  if (FAILED(hr)) return error.TakeOver(hr, folder.Get());
  if (!project) return error.Raise(E_UNEXPECTED);
  scope = project;
  return S_OK;
}

// A document's interlocks are those of the project its folder is or lies in: the folder itself when it is a
// project (also as the topmost one when none lies above it), else the nearest or topmost project above it.
HRESULT KsDocumentInterlockSites::DocumentScope(LONG location, ComPtr<IUnknown>& scope) {
  CKSError& error = part_.Error();
  // A document is no folder to look interlocks up at: location 1 is a folder's own.
  if (location != kNearestProject && location != kTopmostProject) return error.Raise(E_INVALIDARG);
  ComPtr<IKSFSObject> fileObject;
  HRESULT hr = error.Ask(document_, IID_IKSFSObject, fileObject.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> parent;
  if (FAILED(hr = fileObject->get_ParentFolder(&parent))) return error.TakeOver(hr, fileObject.Get());
  // A document filed in no folder lies in no project.
  if (!parent) return error.Raise(KSEDM_E_FOLDERNOTINPROJECT);
  ComPtr<IKSFolder> folder;
  if (FAILED(hr = error.Ask(parent.Get(), IID_IKSFolder, folder.ReleaseAndGetAddressOf()))) return hr;
  VARIANT_BOOL isProject = VARIANT_FALSE;
  if (FAILED(hr = folder->get_IsProject(&isProject))) return error.TakeOver(hr, folder.Get());
  if (isProject && location == kNearestProject) {
    scope = folder;
    return S_OK;
  }
  ComPtr<IKSFolder> project;
  hr = location == kNearestProject ? folder->GetParentProject(&project) : folder->GetTopmostProject(&project);
  if (hr == KSEDM_E_FOLDERNOTINPROJECT && isProject) {
    error.ClearErrorInfo();  // a project with none above is its own topmost one
    scope = folder;
    return S_OK;
  }
  if (FAILED(hr)) return error.TakeOver(hr, folder.Get());
  if (!project) return error.Raise(E_UNEXPECTED);
  scope = project;
  return S_OK;
}

HRESULT KsDocumentInterlockSites::FindInterlock(IUnknown* scope, const OLECHAR* name,
                                                ComPtr<IKSWorkflowInterlock>& interlock) {
  CKSError& error = part_.Error();
  interlock.Reset();
  ComPtr<IKSFolder> folder;
  HRESULT hr = error.Ask(scope, IID_IKSFolder, folder.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> definition;
  if (FAILED(hr = folder->get_ProjectDefinition(&definition))) return error.TakeOver(hr, folder.Get());
  ComPtr<IICProjectDefinition> project;
  if (FAILED(hr = error.Ask(definition.Get(), IID_IICProjectDefinition, project.ReleaseAndGetAddressOf()))) return hr;
  ComPtr<IKSTableViewCollection> interlocks;
  if (FAILED(hr = project->get_WorkflowInterlocks(&interlocks))) return error.TakeOver(hr, project.Get());
  VariantValue key(name), item;
  if (FAILED(interlocks->Item(key.Get(), item.Ptr()))) {
    error.ClearErrorInfo();
    return S_FALSE;
  }
  IUnknown* object = ObjectOf(item.Get());
  if (!object) return error.Raise(E_POINTER);
  return error.Ask(object, IID_IKSWorkflowInterlock, interlock.ReleaseAndGetAddressOf());
}

HRESULT KsDocumentInterlockSites::QueryOfModel(IUnknown* model, ComPtr<IKSObjectQuery>& query) {
  CKSError& error = part_.Error();
  ComPtr<IUnknown> persistent;
  HRESULT hr = KsGetPersistentObjectOf(error, model, &persistent);
  ComPtr<IKSObject> object;
  if (SUCCEEDED(hr)) hr = error.Ask(persistent.Get(), IID_IKSObject, object.ReleaseAndGetAddressOf());
  GUID id{};
  if (SUCCEEDED(hr) && FAILED(hr = object->GetID(&id))) error.TakeOver(hr, object.Get());
  ComPtr<IKSSection> section;
  if (SUCCEEDED(hr)) hr = error.Ask(part_.GetSection(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  ComPtr<IKSObjectQuery> all;
  if (SUCCEEDED(hr) && (FAILED(hr = section->CreateQuery(0, 1, &all)) || !all)) {
    hr = FAILED(hr) ? error.TakeOver(hr, section.Get()) : error.Raise(E_UNEXPECTED);
  }
  if (FAILED(hr)) return hr;
  return KsQueryOfIds(error, section.Get(), all.Get(), {id}, query.ReleaseAndGetAddressOf());
}

HRESULT KsDocumentInterlockSites::Count(IKSObjectQuery* query, LONG& count) {
  count = 0;
  HRESULT hr = query->get_Count(&count);
  return FAILED(hr) ? part_.Error().TakeOver(hr, query) : S_OK;
}

HRESULT KsDocumentInterlockSites::ProjectFoldersAmong(IKSObjectQuery* folders, ComPtr<IKSObjectQuery>& projects) {
  CKSError& error = part_.Error();
  BStr path(kWorkflowProject);
  BSTR paths[] = {path.Get()};
  ULONG operators[] = {kHasValue};
  VariantValue none;
  none.Ptr()->vt = VT_NULL;
  projects.Reset();
  HRESULT hr = folders->SelectByPaths(0, 1, paths, operators, none.Ptr(), 0, 1, &projects);
  if (FAILED(hr)) return error.TakeOver(hr, folders);
  return projects ? S_OK : KsEmptyQueryLike(error, folders, &projects);
}

HRESULT KsDocumentInterlockSites::ProjectDocuments(IKSObjectQuery* project, ComPtr<IKSObjectQuery>& documents) {
  CKSError& error = part_.Error();
  // The project's own folders: the project folder and the folders below it, level by level, without going into
  // a project folder below it (that project's folders and documents are its own). A folder met again ends the
  // walk there, so a cycle of links cannot keep it going.
  ComPtr<IKSObjectQuery> kept(project), level(project);
  for (;;) {
    ComPtr<IKSObjectQuery> below, fresh, projects, plain, grown;
    HRESULT hr = KsStepLink(error, level.Get(), kKsFolderContainmentLink, true, false, &below);
    if (SUCCEEDED(hr)) hr = KsCombineQueries(error, below.Get(), kept.Get(), KsSetOperation::Subtract, &fresh);
    if (SUCCEEDED(hr)) hr = ProjectFoldersAmong(fresh.Get(), projects);
    if (SUCCEEDED(hr)) hr = KsCombineQueries(error, fresh.Get(), projects.Get(), KsSetOperation::Subtract, &plain);
    LONG count = 0;
    if (SUCCEEDED(hr)) hr = Count(plain.Get(), count);
    if (FAILED(hr)) return hr;
    if (count == 0) break;
    if (FAILED(hr = KsCombineQueries(error, kept.Get(), plain.Get(), KsSetOperation::Unite, &grown))) return hr;
    kept = grown;
    level = plain;
  }
  documents.Reset();
  return KsStepLink(error, kept.Get(), kKsDocumentContainmentLink, true, false, documents.ReleaseAndGetAddressOf());
}

HRESULT KsDocumentInterlockSites::SourceObjects(IUnknown* scope, LONG code, ComPtr<IUnknown>& objects, LONG& count) {
  CKSError& error = part_.Error();
  objects.Reset();
  count = 0;
  // A stored code outside these (written by other means than the interlock) selects nothing it could pass on.
  if (code != kScopeFolder && code != kSubProjects && code != kProjectDocuments) {
    return error.Raise(KSEDM_E_FUNCTIONNOTSUPPORTED);
  }
  ComPtr<IKSObjectQuery> folder;
  HRESULT hr = QueryOfModel(scope, folder);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> found = folder;
  if (code == kSubProjects) {
    // The folders right below the scope folder that are projects themselves.
    ComPtr<IKSObjectQuery> below;
    if (FAILED(hr = KsStepLink(error, folder.Get(), kKsFolderContainmentLink, true, false, &below))) return hr;
    if (FAILED(hr = ProjectFoldersAmong(below.Get(), found))) return hr;
  } else if (code == kProjectDocuments && FAILED(hr = ProjectDocuments(folder.Get(), found))) {
    return hr;
  }
  if (FAILED(hr = Count(found.Get(), count))) return hr;
  objects = found;
  return S_OK;
}

HRESULT KsDocumentInterlockSites::RestrictToTypes(IKSWorkflowInterlock* interlock, bool documentInterlock,
                                                  ComPtr<IUnknown>& objects, LONG& count) {
  CKSError& error = part_.Error();
  ComPtr<IUnknown> persistent;
  HRESULT hr = KsGetPersistentObjectOf(error, interlock, &persistent);
  ComPtr<IKSObject> object;
  if (SUCCEEDED(hr)) hr = error.Ask(persistent.Get(), IID_IKSObject, object.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  const GUID& typeLink = documentInterlock ? kKsFilterDocumentTypeLink : kKsInterlockFolderTypeLink;
  const GUID& classLink = documentInterlock ? kKsDocumentClassLink : kKsTypeClassLink;
  LONG types = 0;
  if (FAILED(hr = object->GetChildCount(typeLink, &types))) return error.TakeOver(hr, object.Get());
  if (types == 0) return S_OK;  // no types selected: every object stays
  ComPtr<IKSObjectQuery> self, typeQuery, all, restricted;
  if (FAILED(hr = QueryOfModel(interlock, self))) return hr;
  if (FAILED(hr = KsStepLink(error, self.Get(), typeLink, true, true, &typeQuery))) return hr;
  if (FAILED(hr = error.Ask(objects.Get(), IID_IKSObjectQuery, all.ReleaseAndGetAddressOf()))) return hr;
  hr = KsInstancesOfTypes(error, part_.GetSection(), typeQuery.Get(), classLink, all.Get(), &restricted);
  if (FAILED(hr) || FAILED(hr = Count(restricted.Get(), count))) return hr;
  objects = restricted;
  return S_OK;
}

HRESULT KsDocumentInterlockSites::ApplyQuery(IKSWorkflowInterlock* interlock, bool documentInterlock,
                                             IUnknown* before, ComPtr<IUnknown>& after, LONG& count) {
  CKSError& error = part_.Error();
  after.Reset();
  count = 0;
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = KsRepositoryOfDocument(error, document_, repository.ReleaseAndGetAddressOf());
  // The interlock's query is its stored object as its class hands it out (the interlock face given here is a part
  // of that object and answers only the interlock's own interfaces).
  ComPtr<IUnknown> persistent;
  if (SUCCEEDED(hr)) hr = KsGetPersistentObjectOf(error, interlock, &persistent);
  ComPtr<IKSObject> object;
  if (SUCCEEDED(hr)) hr = error.Ask(persistent.Get(), IID_IKSObject, object.ReleaseAndGetAddressOf());
  ComPtr<IDispatch> query;
  if (SUCCEEDED(hr) && (FAILED(hr = object->GetTypedObject(&query)) || !query)) {
    hr = FAILED(hr) ? error.TakeOver(hr, object.Get()) : error.Raise(E_UNEXPECTED);
  }
  ComPtr<IDispatch> candidates;
  if (SUCCEEDED(hr)) hr = error.Ask(before, IID_IDispatch, candidates.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  // The repository replaces the candidates by the narrowed set; before stays as it was.
  IDispatch* narrowed = candidates.Detach();
  hr = repository->EvaluateWorkflowInterlockQuery(documentInterlock ? 1 : 0, query.Get(), &narrowed);
  candidates.Attach(narrowed);
  if (FAILED(hr)) return error.TakeOver(hr, repository.Get());
  ComPtr<IKSObjectQuery> result;
  if (FAILED(hr = error.Ask(narrowed, IID_IKSObjectQuery, result.ReleaseAndGetAddressOf()))) return hr;
  if (FAILED(hr = Count(result.Get(), count))) return hr;
  after = result;
  return S_OK;
}

HRESULT KsDocumentInterlockSites::Subtract(IUnknown* before, IUnknown* after, ComPtr<IUnknown>& rest) {
  CKSError& error = part_.Error();
  rest.Reset();
  ComPtr<IKSObjectQuery> left, right, difference;
  HRESULT hr = error.Ask(before, IID_IKSObjectQuery, left.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = error.Ask(after, IID_IKSObjectQuery, right.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = KsCombineQueries(error, left.Get(), right.Get(), KsSetOperation::Subtract, &difference);
  if (SUCCEEDED(hr)) rest = difference;
  return hr;
}

}  // namespace edm
