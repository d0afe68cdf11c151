// The default navigation views every vault offers, and what every navigation view and shared search query of the
// vault needs: the standard columns in its column set, and for a view its place under the root context (which
// secures it) and its use privilege. A view is found by its internal name first; one whose display name another
// view carries already is not made at all. Only a view made now gets its filters and levels, so a view a user
// changed keeps what the user gave it. A column set the object layer cannot read in order is unlinked from its
// owner, which makes a fresh one when next asked.
#include "registration/CKSEDMRegister.h"

#include "environment/CKSEDMEnvironment.h"
#include "search/KsSearchMakers.h"
#include "edm/KsConfigurationPrivileges.h"
#include "edm/KsLinkedIds.h"
#include "KsModelIds.h"

#include <Com/BStr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>
#include <vaultsvc/KsDocumentType.h>
#include <vaultsvc/KsSearch.h>
#include <vaultsvc/KsWorkflow.h>

#include <vector>

namespace edm {

namespace {

constexpr char16_t kWorkflowSet[] = u"KSDocumentWorkFlowPropertySet";
constexpr char16_t kToDoPerson[] = u"_PET2_REMOTE_TODOPERSON";
constexpr char16_t kToDoAction[] = u"_PET2_REMOTE_TODOACTION";
constexpr char16_t kToDoPersonFilter[] = u"S_NAVVIEW_3_FILTER_1_NAME";

constexpr KsNavigationLevelSpec kTypeAndFileLevels[] = {
    {u"S_NAVVIEW_1_LEVEL_1_NAME", u"Document Type",
     {u"KSDocumentPropertySet", u"*class%.CommonPropertySet._DISPLAYNAME"}, 36},
    {u"S_NAVVIEW_1_LEVEL_2_NAME", u"File Type", {u"KSFSObjectPropertySet", u"_PET1_LOCAL_FILETYPE"}, 7}};
constexpr KsNavigationLevelSpec kRevisionLevels[] = {
    {u"S_NAVVIEW_2_LEVEL_1_NAME", u"Under Revision By",
     {u"KSVersionablePropertySet", u"_PET3_REMOTE_UNDERREVISIONBY"}, 11}};
constexpr KsNavigationLevelSpec kMyToDoLevels[] = {
    {u"S_NAVVIEW_3_LEVEL_1_NAME", u"Action", {kWorkflowSet, kToDoAction}, 30}};
constexpr KsNavigationFilterSpec kMyToDoFilters[] = {
    {kToDoPersonFilter, u"To-Do Person Filter", {kWorkflowSet, kToDoPerson}, 1, u"%CURRENTUSER%"}};
constexpr KsNavigationLevelSpec kAllToDoLevels[] = {
    {u"S_NAVVIEW_4_LEVEL_1_NAME", u"To-Do Person", {kWorkflowSet, kToDoPerson}, 19},
    {u"S_NAVVIEW_4_LEVEL_2_NAME", u"Action", {kWorkflowSet, kToDoAction}, 30}};
constexpr KsNavigationLevelSpec kStatusLevels[] = {
    {u"S_NAVVIEW_5_LEVEL_1_NAME", u"Status", {kWorkflowSet, u"_PET2_REMOTE_STATUSTEXT"}, 31},
    {u"S_NAVVIEW_5_LEVEL_2_NAME", u"To-Do Person", {kWorkflowSet, kToDoPerson}, 19}};
constexpr KsNavigationFilterSpec kStatusFilters[] = {
    {kToDoPersonFilter, u"To-Do Person Filter", {kWorkflowSet, kToDoPerson}, 10, u""}};

// A to-do list names its persons one by one: the view of one's own list also shows the documents whose list
// holds the user among others, either filter sufficing.
constexpr KsNavigationFilterSpec kMultiplePersonsFilter{
    u"S_NAVVIEW_3_FILTER_2_NAME", u"Multiple To-Do Persons Filter", {kWorkflowSet, kToDoPerson}, 11,
    u"*%CURRENTUSER%*"};
constexpr char16_t kMyToDoList[] = u"MyToDoList";

}  // namespace

const KsNavigationViewSpec kKsDefaultNavigationViews[] = {
    {u"S_NAVVIEW_1_NAME", u"Document Type - File Type", true, nullptr, 0, kTypeAndFileLevels, 2},
    {u"S_NAVVIEW_2_NAME", u"Under Revision By", false, nullptr, 0, kRevisionLevels, 1},
    {kMyToDoList, u"My To-Do List", false, kMyToDoFilters, 1, kMyToDoLevels, 1},
    {u"AllToDoLists", u"All To-Do Lists", false, nullptr, 0, kAllToDoLevels, 2},
    {u"StatusPerson", u"Status - Person", false, kStatusFilters, 1, kStatusLevels, 2}};
const size_t kKsDefaultNavigationViewCount = sizeof(kKsDefaultNavigationViews) / sizeof(kKsDefaultNavigationViews[0]);

HRESULT CKSEDMRegister::InstallNavigationViews(CKSEDMEnvironment* environment) {
  HRESULT hr = S_OK;
  for (size_t i = 0; SUCCEEDED(hr) && i < kKsDefaultNavigationViewCount; ++i) {
    hr = EnsureNavigationView(environment, kKsDefaultNavigationViews[i]);
  }
  if (SUCCEEDED(hr)) hr = SecureNavigationViews(environment);
  if (SUCCEEDED(hr)) hr = CompleteGlobalSearchQueries(environment);
  return hr;
}

HRESULT CKSEDMRegister::EnsureNavigationView(CKSEDMEnvironment* environment, const KsNavigationViewSpec& spec) {
  IInternalKSObject2* root = environment->PersistentObject();
  ComPtr<IKSObject> found;
  HRESULT hr = root->FindChildByInternalName(kKsNavigationViewsLink, BStr(spec.name).Get(), &found);
  if (hr != KSOM_E_OBJECTNOTFOUND && FAILED(hr)) return Error().TakeOver(hr, root);
  Error().ClearErrorInfo();
  const bool exists = SUCCEEDED(hr) && found;
  if (!exists) {
    LONG taken = 0;
    hr = root->HasChildWithDisplayName(kKsNavigationViewsLink, BStr(spec.displayName).Get(), 0, nullptr, &taken);
    if (FAILED(hr)) return Error().TakeOver(hr, root);
    if (taken) return S_OK;  // a view of the user's carries the name: the default would only duplicate it
  }
  ComPtr<IKSNavigationView> view;
  hr = exists ? BindNavigationView(found.Get(), &view) : MakeNavigationView(environment, spec, &view);
  if (FAILED(hr)) return hr;
  if (std::u16string_view(spec.name) == kMyToDoList) hr = EnsureMultiplePersonsFilter(view.Get());
  return hr;
}

HRESULT CKSEDMRegister::BindNavigationView(IKSObject* object, IKSNavigationView** view) {
  ComPtr<IUnknown> made;
  HRESULT hr = KsCreateNavigationView(nullptr, &made);
  if (FAILED(hr)) return Error().Raise(hr);
  ComPtr<IPersistKSObject> persist;
  hr = Error().Ask(made.Get(), IID_IPersistKSObject, persist.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(persist->InitializeObject(section_.Get(), object), persist.Get());
  if (FAILED(hr)) return hr;
  return Error().Ask(made.Get(), IID_IKSNavigationView, view);
}

HRESULT CKSEDMRegister::MakeNavigationView(CKSEDMEnvironment* environment, const KsNavigationViewSpec& spec,
                                           IKSNavigationView** view) {
  ComPtr<IDispatch> made;
  HRESULT hr = environment->NewSystemNavigationView(spec.name, &made);
  if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSEDMEnvironment16*>(environment));
  ComPtr<IKSNavigationView> typed;
  hr = Error().Ask(made.Get(), IID_IKSNavigationView, typed.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(typed->put_DisplayName(BStr(spec.displayName).Get()), typed.Get());
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(typed->put_AllowHistoryMode(spec.allowHistory ? VARIANT_TRUE : VARIANT_FALSE),
                                 typed.Get());
  }
  for (size_t i = 0; SUCCEEDED(hr) && i < spec.filterCount; ++i) hr = MakePropertyFilter(typed.Get(), spec.filters[i]);
  for (size_t i = 0; SUCCEEDED(hr) && i < spec.levelCount; ++i) hr = MakeNavigationLevel(typed.Get(), spec.levels[i]);
  if (FAILED(hr)) return hr;
  *view = typed.Detach();
  return S_OK;
}

HRESULT CKSEDMRegister::MakeNavigationLevel(IKSNavigationView* view, const KsNavigationLevelSpec& spec) {
  ComPtr<IKSNavigationLevel> level;
  HRESULT hr = Error().TakeOverFailure(view->NewLevel(BStr(spec.name).Get(), &level), view);
  if (SUCCEEDED(hr) && !level) hr = Error().Raise(E_UNEXPECTED);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(level->put_DisplayName(BStr(spec.displayName).Get()), level.Get());
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(level->put_IconIndex(spec.icon), level.Get());
  ComPtr<DKSPropertyDef2> definition;
  if (SUCCEEDED(hr)) hr = FindDefinition(spec.property, &definition);
  ComPtr<IKSTableViewCollection> properties;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(level->get_PropertyDefs(&properties), level.Get());
  if (FAILED(hr)) return hr;
  VARIANT added;
  added.vt = VT_DISPATCH;
  added.pdispVal = definition.Get();  // borrowed
  VARIANT none;
  none.vt = VT_ERROR;
  none.scode = DISP_E_PARAMNOTFOUND;
  return Error().TakeOverFailure(properties->Add(added, none, none, none), properties.Get());
}

HRESULT CKSEDMRegister::MakePropertyFilter(IKSNavigationView* view, const KsNavigationFilterSpec& spec) {
  ComPtr<IDispatch> made;
  HRESULT hr = Error().TakeOverFailure(view->NewPropertyFilter(BStr(spec.name).Get(), &made), view);
  ComPtr<IKSPropertyFilter> filter;
  if (SUCCEEDED(hr)) hr = Error().Ask(made.Get(), IID_IKSPropertyFilter, filter.ReleaseAndGetAddressOf());
  ComPtr<DKSPropertyDef2> definition;
  if (SUCCEEDED(hr)) hr = FindDefinition(spec.property, &definition);
  if (FAILED(hr)) return hr;
  IKSPropertyFilter* f = filter.Get();
  hr = f->put_DisplayName(BStr(spec.displayName).Get());
  if (SUCCEEDED(hr)) hr = f->putref_PropertyDef(definition.Get());
  if (SUCCEEDED(hr)) hr = f->put_Operator(spec.op);
  if (SUCCEEDED(hr)) {
    BStr text(spec.value);
    VARIANT value;
    value.vt = VT_BSTR;
    value.bstrVal = text.Get();  // borrowed
    hr = f->put_Value(value);
  }
  return Error().TakeOverFailure(hr, f);
}

// Added to a view that lacks it, the view then combining its filters with OR; a view that has it keeps the
// combination its owner chose.
HRESULT CKSEDMRegister::EnsureMultiplePersonsFilter(IKSNavigationView* view) {
  ComPtr<IKSObject> object;
  HRESULT hr = PersistentOf(view, object.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> found;
  hr = object->FindChildByInternalName(kKsPropertyFilterOwnerLink, BStr(kMultiplePersonsFilter.name).Get(), &found);
  if (SUCCEEDED(hr) && found) return S_OK;
  if (hr != KSOM_E_OBJECTNOTFOUND && FAILED(hr)) return Error().TakeOver(hr, object.Get());
  Error().ClearErrorInfo();
  hr = MakePropertyFilter(view, kMultiplePersonsFilter);
  if (FAILED(hr)) return hr;
  ComPtr<IKSDocumentFilterEx> combining;
  hr = Error().Ask(view, IID_IKSDocumentFilterEx, combining.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(combining->put_LogicalOr(VARIANT_TRUE), combining.Get());
}

HRESULT CKSEDMRegister::SecureNavigationViews(CKSEDMEnvironment* environment) {
  std::vector<GUID> views;
  HRESULT hr = KsLinkedIds(Error(), environment->PersistentObject(), kKsNavigationViewsLink, false, &views);
  ComPtr<IKSSection> section;
  if (SUCCEEDED(hr)) hr = Error().Ask(section_.Get(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  ComPtr<IKSObject> context;
  if (SUCCEEDED(hr)) {
    hr = section->get_RootObject(&context);
    if (SUCCEEDED(hr) && !context) hr = E_UNEXPECTED;
    if (FAILED(hr)) hr = Error().TakeOver(hr, section.Get());
  }
  for (size_t i = 0; SUCCEEDED(hr) && i < views.size(); ++i) {
    ComPtr<IKSObject> view;
    hr = Error().TakeOverFailure(section->OpenObject(views[i], &view), section.Get());
    if (SUCCEEDED(hr)) hr = EnsureOwnedColumns(environment, view.Get(), kKsNavigationViewColumnsLink, false);
    if (SUCCEEDED(hr)) hr = EncloseNavigationView(context.Get(), view.Get());
    if (SUCCEEDED(hr)) {
      hr = environment->EnsureObjectPrivileges(view.Get(), kKsNavigationViewPrivilegeList);
      if (FAILED(hr)) hr = Error().TakeOver(hr, static_cast<IKSEDMEnvironment16*>(environment));
    }
  }
  return hr;
}

// A view no context secures is secured by the vault's root context, as a view made by a client is.
HRESULT CKSEDMRegister::EncloseNavigationView(IKSObject* context, IKSObject* view) {
  LONG parents = 0;
  HRESULT hr = view->GetParentCount(kKsNavigationViewEnclosureLink, &parents);
  if (FAILED(hr)) return Error().TakeOver(hr, view);
  if (parents) return S_OK;
  return Error().TakeOverFailure(context->AddRelation(nullptr, view, kKsNavigationViewEnclosureLink, 0), context);
}

HRESULT CKSEDMRegister::CompleteGlobalSearchQueries(CKSEDMEnvironment* environment) {
  std::vector<GUID> queries;
  HRESULT hr = KsLinkedIds(Error(), environment->PersistentObject(), kKsGlobalSearchQueriesLink, false, &queries);
  ComPtr<IKSSection> section;
  if (SUCCEEDED(hr)) hr = Error().Ask(section_.Get(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  for (size_t i = 0; SUCCEEDED(hr) && i < queries.size(); ++i) {
    ComPtr<IKSObject> query;
    hr = Error().TakeOverFailure(section->OpenObject(queries[i], &query), section.Get());
    if (SUCCEEDED(hr)) hr = EnsureOwnedColumns(environment, query.Get(), kKsSearchQueryColumnsLink, false);
  }
  return hr;
}

// The owner's column set (an owner without one makes it when first asked) completed with the standard columns. A
// set that cannot take them (it cannot be sorted) is unlinked from the owner, or from every owner that shares it.
HRESULT CKSEDMRegister::EnsureOwnedColumns(CKSEDMEnvironment* environment, IKSObject* owner, REFGUID link,
                                           bool everyOwner) {
  ComPtr<IKSObject> columns;
  HRESULT hr = owner->GetUniqueChild(link, &columns);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (SUCCEEDED(hr) && !columns) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, owner);
  ComPtr<IDispatch> collection;
  hr = environment->BindStoredPropertyDefCollection(columns.Get(), &collection);
  if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSEDMEnvironment16*>(environment));
  hr = AddColumns(collection.Get(), kKsStandardColumns);
  if (hr != KSOM_E_CANNOTSORT) return hr;
  Error().ClearErrorInfo();
  if (everyOwner) return DetachFromAllOwners(columns.Get(), link);
  return Error().TakeOverFailure(owner->RemoveChild(columns.Get(), link), owner);
}

}  // namespace edm
