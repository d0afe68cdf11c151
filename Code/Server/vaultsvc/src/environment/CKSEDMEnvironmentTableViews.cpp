// The environment's read-only table views: over property definitions (those of the document types' classes, those
// of the folder classes, the folder types' classes and the basic folder class, those of every property set, and the
// typed ones of the vault's own sets, one row per definition with the columns of "PropertyDefPropertySet"), over
// the environment's privileges, over the navigation views the caller
// may use, over document templates and over the field-path levels an object is mapped to.
#include "environment/CKSEDMEnvironment.h"

#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"
#include "search/KsNavigationViewUse.h"
#include "edm/KsPersistentObjects.h"
#include "KsPropertyNames.h"
#include "edm/KsQuerySets.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Engine/EngineQuery.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomTableView.h>

#include <vector>

namespace edm {

namespace {

constexpr OLECHAR kPropertyDefColumns[] = u"PropertyDefPropertySet";
constexpr ULONG kEqual = 1;
constexpr ULONG kHasValueAndDiffers = 6;

// The property sets every vault has from its schema: their definitions are the system's, not the vault's own.
constexpr const OLECHAR* kBuiltInSets[] = {
    u"CommonPropertySet",           u"KSFSObjectPropertySet",         u"KSVersionablePropertySet",
    u"KSDocumentWorkFlowPropertySet", u"KSDocumentPropertySet",      u"KSViewerPropertySet",
    u"KSRetentionControlPropertySet", u"ICProjectCopyPropertySet",   u"TWRenditionPropertySet"};

// The typed definitions a client offers for values of its own: texts (type 1) of effectivity 2.
constexpr LONG kTextType = 1;
constexpr LONG kTypedEffectivity = 2;

}  // namespace

// The objects reached from query over links[0..count) in turn, in the query's context path.
HRESULT CKSEDMEnvironment::FollowLinks(IKSObjectQuery* query, const GUID* const* links, size_t count,
                                       IKSObjectQuery** out) {
  *out = nullptr;
  ComPtr<IKSObjectQuery> current(query);
  for (size_t i = 0; i < count; ++i) {
    ComPtr<IKSObjectQuery> next;
    HRESULT hr = KsStepLink(Error(), current.Get(), *links[i], true, false, &next);
    if (FAILED(hr)) return hr;
    current = std::move(next);
  }
  *out = current.Detach();
  return S_OK;
}

// The query that holds the environment's object alone, the start of every step.
HRESULT CKSEDMEnvironment::OwnQuery(IKSObjectQuery** query) {
  *query = nullptr;
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  IInternalKSObject2* own = PersistentObject();
  if (!own || !GetSection()) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  hr = own->GetParentsQuery(query);
  if (SUCCEEDED(hr) && !*query) hr = E_UNEXPECTED;
  return FAILED(hr) ? Error().TakeOver(hr, own) : S_OK;
}

// The definitions of the property sets of the classes in classes, as a read-only view with their columns.
HRESULT CKSEDMEnvironment::PropertyDefsView(IKSObjectQuery* classes, IDispatch** view) {
  static const GUID* const kToDefinitions[] = {&kKsClassPropertySetLink, &kKsPropertySetDefinitionLink};
  ComPtr<IKSObjectQuery> definitions;
  HRESULT hr = FollowLinks(classes, kToDefinitions, 2, &definitions);
  if (FAILED(hr)) return hr;
  ComPtr<IKSPropertySet> columns;
  hr = metaStore_->GetPropertySet(BStr(kPropertyDefColumns).Get(), &columns);
  if (FAILED(hr)) return Error().TakeOver(hr, metaStore_.Get());
  ComPtr<IKSTableViewROCollection> rows;
  hr = QueryTableView(definitions.Get(), columns.Get(), -1, 0, &rows);
  if (FAILED(hr)) return hr;
  return Error().Ask(rows.Get(), IID_IDispatch, view);
}

HRESULT CKSEDMEnvironment::get_DocumentTypePropertyDefsTableView(IDispatch** view) {
  if (!view) return Error().Raise(E_POINTER);
  *view = nullptr;
  ComPtr<IKSObjectQuery> own, classes;
  HRESULT hr = OwnQuery(&own);
  static const GUID* const kToClasses[] = {&kKsDocumentTypesLink, &kKsDocumentClassLink};
  if (SUCCEEDED(hr)) hr = FollowLinks(own.Get(), kToClasses, 2, &classes);
  return FAILED(hr) ? hr : PropertyDefsView(classes.Get(), view);
}

HRESULT CKSEDMEnvironment::get_FolderTypePropertyDefsTableView(IDispatch** view) {
  if (!view) return Error().Raise(E_POINTER);
  *view = nullptr;
  ComPtr<IKSObjectQuery> own, typeClasses;
  HRESULT hr = OwnQuery(&own);
  static const GUID* const kToClasses[] = {&kKsFolderTypesLink, &kKsTypeClassLink};
  if (SUCCEEDED(hr)) hr = FollowLinks(own.Get(), kToClasses, 2, &typeClasses);
  if (FAILED(hr)) return hr;
  // The basic folder class joins the folder types' classes.
  ComPtr<IKSClass> folderClass;
  if (FAILED(hr = KsGetFolderClass(this, metaStore_.Get(), &folderClass))) return hr;
  ComPtr<IKSObject> folderObject;
  hr = KsGetPersistentObjectInterface(this, folderClass.Get(), &folderObject);
  ComPtr<IKSObjectQuery> folderQuery, classes;
  if (SUCCEEDED(hr)) {
    hr = folderObject->GetParentsQuery(&folderQuery);
    if (SUCCEEDED(hr) && !folderQuery) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, folderObject.Get());
    hr = KsCombineQueries(Error(), typeClasses.Get(), folderQuery.Get(), KsSetOperation::Unite, &classes);
  }
  return FAILED(hr) ? hr : PropertyDefsView(classes.Get(), view);
}

// Every property set holds its definitions over one link class, so the definitions of all sets are the objects
// reached over it from anywhere in the section; the sets are the objects that hold some.
HRESULT CKSEDMEnvironment::AllPropertySets(IKSObjectQuery** sets) {
  *sets = nullptr;
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  if (!GetSection()) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  ComPtr<IKSObjectQuery> everything;
  hr = GetSection()->CreateQuery(0, 1, &everything);
  if (SUCCEEDED(hr) && !everything) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  return KsStepLink(Error(), everything.Get(), kKsPropertySetDefinitionLink, false, false, sets);
}

HRESULT CKSEDMEnvironment::get_PropertySetPropertyDefsTableView(IDispatch** view) {
  if (!view) return Error().Raise(E_POINTER);
  *view = nullptr;
  ComPtr<IKSObjectQuery> sets, definitions;
  HRESULT hr = AllPropertySets(&sets);
  if (SUCCEEDED(hr)) hr = KsStepLink(Error(), sets.Get(), kKsPropertySetDefinitionLink, true, false, &definitions);
  return FAILED(hr) ? hr : ColumnsView(definitions.Get(), kPropertyDefColumns, -3, view);
}

// The text definitions of effectivity 2 in the vault's own property sets.
HRESULT CKSEDMEnvironment::get_TypedPropertyDefsTableView(IDispatch** view) {
  if (!view) return Error().Raise(E_POINTER);
  *view = nullptr;
  ComPtr<IKSObjectQuery> sets, ownSets, definitions, typed;
  HRESULT hr = AllPropertySets(&sets);
  if (FAILED(hr)) return hr;
  constexpr ULONG kBuiltIn = sizeof(kBuiltInSets) / sizeof(kBuiltInSets[0]);
  std::vector<BSTR> namePaths(kBuiltIn);
  std::vector<ULONG> differs(kBuiltIn, kHasValueAndDiffers);
  std::vector<VariantValue> builtIn;
  BStr namePath(u"CommonPropertySet._INTERNALNAME");
  for (const OLECHAR* name : kBuiltInSets) builtIn.emplace_back(name);
  std::vector<VARIANT> values;
  for (ULONG i = 0; i < kBuiltIn; ++i) {
    namePaths[i] = namePath.Get();
    values.push_back(builtIn[i].Get());
  }
  hr = sets->SelectByPaths(0, kBuiltIn, namePaths.data(), differs.data(), values.data(), 0, 0, &ownSets);
  if (SUCCEEDED(hr) && !ownSets) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, sets.Get());
  hr = KsStepLink(Error(), ownSets.Get(), kKsPropertySetDefinitionLink, true, false, &definitions);
  BStr typePath, effectivityPath;
  if (SUCCEEDED(hr)) {
    hr = KsPropertyPathOfText(Error(), kPropertyDefColumns, u"_PET2_LOCAL_TYPE", &typePath, nullptr, nullptr);
  }
  if (SUCCEEDED(hr)) {
    hr = KsPropertyPathOfText(Error(), kPropertyDefColumns, u"_PET2_LOCAL_KSPROPERTYEFFECTIVITYTYPES",
                              &effectivityPath, nullptr, nullptr);
  }
  if (FAILED(hr)) return hr;
  BSTR paths[] = {typePath.Get(), effectivityPath.Get()};
  ULONG equal[] = {kEqual, kEqual};
  VARIANT wanted[2];
  for (VARIANT& value : wanted) {
    VariantInit(&value);
    value.vt = VT_I4;
  }
  wanted[0].lVal = kTextType;
  wanted[1].lVal = kTypedEffectivity;
  hr = definitions->SelectByPaths(0, 2, paths, equal, wanted, 0, 0, &typed);
  if (SUCCEEDED(hr) && !typed) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, definitions.Get());
  return ColumnsView(typed.Get(), kPropertyDefColumns, -3, view);
}

// The objects of query as a read-only view with the columns of the property set named columnsName.
HRESULT CKSEDMEnvironment::ColumnsView(IKSObjectQuery* query, const OLECHAR* columnsName, LONG sort,
                                       IDispatch** view) {
  ComPtr<IKSPropertySet> columns;
  HRESULT hr = metaStore_->GetPropertySet(BStr(columnsName).Get(), &columns);
  if (FAILED(hr)) return Error().TakeOver(hr, metaStore_.Get());
  ComPtr<IKSTableViewROCollection> rows;
  hr = QueryTableView(query, columns.Get(), sort, 0, &rows);
  if (FAILED(hr)) return hr;
  return Error().Ask(rows.Get(), IID_IDispatch, view);
}

// The navigation views the caller may use, by the rule the repository applies before it lists a view's items: a
// view is left out unless the caller may use it.
HRESULT CKSEDMEnvironment::get_UsableNavigationViewsTableView(IDispatch** view) {
  if (!view) return Error().Raise(E_POINTER);
  *view = nullptr;
  ComPtr<IKSObjectQuery> own, views;
  HRESULT hr = OwnQuery(&own);
  if (SUCCEEDED(hr)) hr = KsStepLink(Error(), own.Get(), kKsNavigationViewsLink, true, false, &views);
  ComPtr<IKSEngineQuery> set;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(views->get_EngineQuery(&set), views.Get());
  ULONG count = 0;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(set->Count(&count), set.Get());
  std::vector<GUID> refused;
  for (ULONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    bool allowed = false;
    hr = MayUseView(set.Get(), i, &allowed, &refused);
  }
  // The refused ones leave the set only now: positions close up after a removal.
  for (size_t i = 0; SUCCEEDED(hr) && i < refused.size(); ++i) {
    hr = Error().TakeOverFailure(set->RemoveId(&refused[i]), set.Get());
  }
  return FAILED(hr) ? hr : ColumnsView(views.Get(), u"KSNavigationViewPropertySet", -1, view);
}

// Whether the caller may use the view at index of set; a refused view's ID joins *refused.
HRESULT CKSEDMEnvironment::MayUseView(IKSEngineQuery* set, ULONG index, bool* allowed, std::vector<GUID>* refused) {
  GUID id{};
  HRESULT hr = set->GetAt(index, &id);
  if (FAILED(hr)) return Error().TakeOver(hr, set);
  ComPtr<IKSSection> section;
  if (FAILED(hr = Error().Ask(GetSection(), IID_IKSSection, section.ReleaseAndGetAddressOf()))) return hr;
  ComPtr<IKSObject> object;
  if (FAILED(hr = section->OpenObject(id, &object))) return Error().TakeOver(hr, section.Get());
  if (FAILED(hr = KsMayUseNavigationView(*this, GetSection(), object.Get(), allowed))) return hr;
  if (!*allowed) refused->push_back(id);
  return S_OK;
}

// The privileges document types can grant and those the environment holds itself.
HRESULT CKSEDMEnvironment::get_PrivilegesTableView(IDispatch** view) {
  if (!view) return Error().Raise(E_POINTER);
  *view = nullptr;
  ComPtr<IKSObjectQuery> own, grantable, held, both;
  HRESULT hr = OwnQuery(&own);
  if (SUCCEEDED(hr)) hr = KsStepLink(Error(), own.Get(), kKsDocumentTypePrivilegesLink, true, false, &grantable);
  if (SUCCEEDED(hr)) hr = KsStepLink(Error(), own.Get(), kKsEnvironmentPrivilegesLink, true, false, &held);
  if (SUCCEEDED(hr)) hr = KsCombineQueries(Error(), grantable.Get(), held.Get(), KsSetOperation::Unite, &both);
  return FAILED(hr) ? hr : ColumnsView(both.Get(), u"PrivilegePropertySet", -1, view);
}

// The templates of the listed document types (reference texts), or of every document type without a list.
HRESULT CKSEDMEnvironment::get_DocumentTemplatesTableView(VARIANT documentTypes, IDispatch** view) {
  if (!view) return Error().Raise(E_POINTER);
  *view = nullptr;
  const bool missing = documentTypes.vt == VT_ERROR && documentTypes.scode == DISP_E_PARAMNOTFOUND;
  SAFEARRAY* list = nullptr;
  if (!missing) {
    if ((documentTypes.vt & ~VT_BYREF) != (VT_ARRAY | VT_BSTR)) return Error().Raise(E_INVALIDARG);
    list = (documentTypes.vt & VT_BYREF) ? (documentTypes.pparray ? *documentTypes.pparray : nullptr)
                                         : documentTypes.parray;
    LONG lower = 0, upper = -1;
    if (!list || SafeArrayGetDim(list) != 1 || FAILED(SafeArrayGetLBound(list, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(list, 1, &upper)) || upper < lower) {
      return Error().Raise(E_INVALIDARG);
    }
  }
  ComPtr<IKSObjectQuery> own, types, templates;
  HRESULT hr = OwnQuery(&own);
  if (FAILED(hr)) return hr;
  if (missing) {
    hr = KsStepLink(Error(), own.Get(), kKsDocumentTypesLink, true, false, &types);
  } else {
    std::vector<GUID> ids;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(list, 1, &lower);
    SafeArrayGetUBound(list, 1, &upper);
    for (LONG i = lower; SUCCEEDED(hr) && i <= upper; ++i) {
      BStr text;
      hr = SafeArrayGetElement(list, &i, &text);
      if (FAILED(hr)) return Error().Raise(hr);
      GUID id{};
      hr = text.Get() ? GetSection()->IdFromString(text.Get(), &id) : E_INVALIDARG;
      if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
      ids.push_back(id);
    }
    hr = KsQueryOfIds(Error(), GetSection(), own.Get(), ids, &types);
  }
  if (SUCCEEDED(hr)) hr = KsStepLink(Error(), types.Get(), kKsDocumentTemplatesLink, true, false, &templates);
  return FAILED(hr) ? hr : ColumnsView(templates.Get(), u"KSDocumentTemplatePropertySet", -3, view);
}

// The field-path levels object (a model or persistent object) is mapped to: those whose mirror it is.
HRESULT CKSEDMEnvironment::get_FieldPathLevelTableView(IDispatch* object, IDispatch** view) {
  if (!view) return Error().Raise(E_POINTER);
  *view = nullptr;
  if (!object) return Error().Raise(E_INVALIDARG);
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> persistent;
  if (FAILED(hr = KsGetPersistentObjectInterface(this, object, &persistent))) return hr;
  ComPtr<IKSObjectQuery> mapped, levels;
  hr = persistent->GetParentsQuery(&mapped);
  if (SUCCEEDED(hr) && !mapped) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, persistent.Get());
  hr = KsStepLink(Error(), mapped.Get(), kKsFieldPathLevelMirrorLink, false, false, &levels);
  return FAILED(hr) ? hr : ColumnsView(levels.Get(), u"KSFieldPathLevelPropertySet", -1, view);
}

}  // namespace edm
