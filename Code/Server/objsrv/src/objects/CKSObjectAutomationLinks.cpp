// CKSObject: the automation face of the link, navigation and revision operations. Each one converts its
// arguments (role and ID texts through the section, objects to their internal face), calls the internal
// operation of the same name on this object and hands the result out in automation form. The behaviour is the
// internal operation's; only the conversions live here.
#include "CKSObject.h"

#include "CKSEnumerator.h"
#include "KsSectionLinkSite.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSection.h>

namespace {

// Enumerator kinds and ends of CKSEnumerator.
constexpr LONG kLinkInfos = 1;
constexpr LONG kObjects = 2;
constexpr LONG kChildEnd = 0;
constexpr LONG kParentEnd = 1;

}  // namespace

HRESULT CKSObject::InternalOf(IUnknown* object, ComPtr<IKSObject>& internal) {
  return Error().Ask(object, IID_IKSObject, &internal);
}

HRESULT CKSObject::LinksAsEnumerator(HRESULT hr, ComPtr<IEnumKSLINK>& links, LONG kind, LONG end,
                                     IDispatch** enumerator) {
  if (FAILED(hr)) return hr;
  ComPtr<IKSLinkSectionSite> site;
  hr = KsGetLinkSectionSite(Error(), GetSection(), &site);
  if (FAILED(hr)) return hr;
  ComPtr<DKSEnumerator> made;
  hr = CKSEnumerator::CreateInstance(Error(), kind, static_cast<IInternalKSObject2*>(this), site.Get(), links.Get(), end,
                                     &made);
  if (FAILED(hr)) return hr;
  *enumerator = made.Detach();
  return S_OK;
}

HRESULT CKSObject::AddRelation(IUnknown* linkObject, IUnknown* child, BSTR role, VARIANT_BOOL flag) {
  if (!child || !role) return Error().Raise(E_INVALIDARG);
  GUID id{};
  HRESULT hr = RoleFromText(role, &id);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> link, target;
  if (linkObject && FAILED(hr = InternalOf(linkObject, link))) return hr;
  if (FAILED(hr = InternalOf(child, target))) return hr;
  return Internal()->AddRelation(link.Get(), target.Get(), id, static_cast<short>(flag));
}

HRESULT CKSObject::RemoveChild(IUnknown* child, BSTR role) {
  if (!child || !role) return Error().Raise(E_INVALIDARG);
  GUID id{};
  HRESULT hr = RoleFromText(role, &id);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> target;
  if (FAILED(hr = InternalOf(child, target))) return hr;
  return Internal()->RemoveChild(target.Get(), id);
}

HRESULT CKSObject::DeleteRelation(IUnknown* linkObject, IUnknown* child, BSTR role) {
  if (!linkObject || !child || !role) return Error().Raise(E_INVALIDARG);
  GUID id{};
  HRESULT hr = RoleFromText(role, &id);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> link, target;
  if (FAILED(hr = InternalOf(linkObject, link)) || FAILED(hr = InternalOf(child, target))) return hr;
  return Internal()->DeleteRelation(link.Get(), target.Get(), id);
}

HRESULT CKSObject::EnumChildren(BSTR role, IDispatch** enumerator) {
  if (!role || !enumerator) return Error().Raise(E_INVALIDARG);
  *enumerator = nullptr;
  GUID id{};
  HRESULT hr = RoleFromText(role, &id);
  if (FAILED(hr)) return hr;
  ComPtr<IEnumKSLINK> links;
  return LinksAsEnumerator(Internal()->EnumChildren(id, &links), links, kObjects, kChildEnd, enumerator);
}

HRESULT CKSObject::EnumParents(BSTR role, IDispatch** enumerator) {
  if (!role || !enumerator) return Error().Raise(E_INVALIDARG);
  *enumerator = nullptr;
  GUID id{};
  HRESULT hr = RoleFromText(role, &id);
  if (FAILED(hr)) return hr;
  ComPtr<IEnumKSLINK> links;
  return LinksAsEnumerator(Internal()->EnumParents(id, &links), links, kObjects, kParentEnd, enumerator);
}

HRESULT CKSObject::EnumChildLinks(BSTR role, IDispatch** enumerator) {
  if (!role || !enumerator) return Error().Raise(E_INVALIDARG);
  *enumerator = nullptr;
  GUID id{};
  HRESULT hr = RoleFromText(role, &id);
  if (FAILED(hr)) return hr;
  ComPtr<IEnumKSLINK> links;
  return LinksAsEnumerator(Internal()->EnumChildren(id, &links), links, kLinkInfos, kChildEnd, enumerator);
}

HRESULT CKSObject::EnumParentLinks(BSTR role, IDispatch** enumerator) {
  if (!role || !enumerator) return Error().Raise(E_INVALIDARG);
  *enumerator = nullptr;
  GUID id{};
  HRESULT hr = RoleFromText(role, &id);
  if (FAILED(hr)) return hr;
  ComPtr<IEnumKSLINK> links;
  return LinksAsEnumerator(Internal()->EnumParents(id, &links), links, kLinkInfos, kParentEnd, enumerator);
}

HRESULT CKSObject::EnumChildrenEx(BSTR role, IDispatch** enumerator) {
  if (!role || !enumerator) return Error().Raise(E_INVALIDARG);
  *enumerator = nullptr;
  GUID id{};
  HRESULT hr = RoleFromText(role, &id);
  if (FAILED(hr)) return hr;
  ComPtr<IEnumKSLINK> links;
  return LinksAsEnumerator(Internal()->EnumChildrenEx(id, &links), links, kLinkInfos, kChildEnd, enumerator);
}

HRESULT CKSObject::GetParentsQuery(IDispatch** query) {
  if (!query) return Error().Raise(E_INVALIDARG);
  *query = nullptr;
  ComPtr<IKSObjectQuery> internal;
  HRESULT hr = Internal()->GetParentsQuery(&internal);
  if (FAILED(hr)) return hr;
  hr = internal->QueryInterface(IID_DKSObjectQuery, reinterpret_cast<void**>(query));
  return FAILED(hr) ? Error().TakeOver(hr, internal.Get()) : S_OK;
}

// The role-keyed lookups that give one object.
#define KS_ROLE_TO_OBJECT_TWIN(Name)                                  \
  HRESULT CKSObject::Name(BSTR role, IDispatch** out) {               \
    if (!role || !out) return Error().Raise(E_INVALIDARG);            \
    *out = nullptr;                                                   \
    GUID id{};                                                        \
    HRESULT hr = RoleFromText(role, &id);                             \
    if (FAILED(hr)) return hr;                                        \
    ComPtr<IKSObject> found;                                          \
    return AsDispatch(Internal()->Name(id, &found), found, out);                  \
  }

KS_ROLE_TO_OBJECT_TWIN(GetUniqueParent)
KS_ROLE_TO_OBJECT_TWIN(GetUniqueChild)
KS_ROLE_TO_OBJECT_TWIN(GetUniqueParentLink)
KS_ROLE_TO_OBJECT_TWIN(GetUniqueChildLink)
KS_ROLE_TO_OBJECT_TWIN(GetLinkParent)
KS_ROLE_TO_OBJECT_TWIN(GetLinkChild)
#undef KS_ROLE_TO_OBJECT_TWIN

HRESULT CKSObject::GetParentCount(BSTR role, LONG* count) {
  if (!role || !count) return Error().Raise(E_INVALIDARG);
  *count = 0;
  GUID id{};
  HRESULT hr = RoleFromText(role, &id);
  return FAILED(hr) ? hr : Internal()->GetParentCount(id, count);
}

HRESULT CKSObject::GetChildCount(BSTR role, LONG* count) {
  if (!role || !count) return Error().Raise(E_INVALIDARG);
  *count = 0;
  GUID id{};
  HRESULT hr = RoleFromText(role, &id);
  return FAILED(hr) ? hr : Internal()->GetChildCount(id, count);
}

HRESULT CKSObject::IsLinkObject(BSTR idText, VARIANT_BOOL* isLink) {
  if (!idText || !isLink) return Error().Raise(E_INVALIDARG);
  *isLink = VARIANT_FALSE;
  GUID id{};
  HRESULT hr = RoleFromText(idText, &id);
  if (FAILED(hr)) return hr;
  LONG answer = 0;
  hr = Internal()->IsLinkObject(id, &answer);
  if (SUCCEEDED(hr)) *isLink = AsBool(answer);
  return hr;
}

HRESULT CKSObject::RemoveUniqueChild(BSTR role) {
  if (!role) return Error().Raise(E_INVALIDARG);
  GUID id{};
  HRESULT hr = RoleFromText(role, &id);
  return FAILED(hr) ? hr : Internal()->RemoveUniqueChild(id);
}

HRESULT CKSObject::RemoveUniqueParent(BSTR role) {
  if (!role) return Error().Raise(E_INVALIDARG);
  GUID id{};
  HRESULT hr = RoleFromText(role, &id);
  return FAILED(hr) ? hr : Internal()->RemoveUniqueParent(id);
}

HRESULT CKSObject::RestoreChild(BSTR role, IUnknown* formerChild) {
  if (!role || !formerChild) return Error().Raise(E_INVALIDARG);
  GUID id{};
  HRESULT hr = RoleFromText(role, &id);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> former;
  if (FAILED(hr = InternalOf(formerChild, former))) return hr;
  return Internal()->RestoreChild(id, former.Get());
}

HRESULT CKSObject::GetFormerChild(IUnknown* linkInfo, IDispatch** child) {
  if (!linkInfo || !child) return Error().Raise(E_INVALIDARG);
  *child = nullptr;
  ComPtr<IKSLinkInfo> info;
  HRESULT hr = Error().Ask(linkInfo, IID_IKSLinkInfo, &info);
  if (FAILED(hr)) return hr;
  KSLINK record{};
  hr = info->GetLink(&record);
  if (FAILED(hr)) return Error().TakeOver(hr, info.Get());
  ComPtr<IKSObject> found;
  return AsDispatch(Internal()->GetFormerChild(&record, &found), found, child);
}

