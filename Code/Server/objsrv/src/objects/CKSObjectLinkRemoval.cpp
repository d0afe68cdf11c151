// CKSObject: whether a link whose removal may leave an object without parent can go.
#include "CKSObject.h"

#include "KsDocumentRules.h"
#include "KsModelIds.h"

#include <Engine/EngineLinks.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

namespace {

constexpr OLECHAR kIsHybridName[] = u"KSDocumentPropertySet._ISHYBRID";
constexpr OLECHAR kDeleteRight[] = u"_CAN_DELETE";
constexpr OLECHAR kEnclosureRole[] = u"_ENCLOSURELINKROLE";

}  // namespace

// The class of object keeps its rights as attributes of its item: "_CAN_DELETE" names the removal privilege,
// "_ENCLOSURELINKROLE" the link kind over which its objects find their enclosure. The privilege is demanded only
// when the link to go is the object's last one of that kind.
HRESULT CKSObject::CheckRemovalPrivilege(REFGUID linkKind, IUnknown* object) {
  CKSObject* target = KsObjectOf(object);
  if (!target || !target->IsBound()) return Error().Raise(E_UNEXPECTED);
  GUID classId{};
  HRESULT hr = target->EngineItem()->GetClassID(&classId, 0, 0);
  if (FAILED(hr)) return Error().TakeOver(hr, target->EngineItem());
  ComPtr<IKSCompoundItemService> service;
  hr = GetItemService(GetSection(), &service);
  if (FAILED(hr)) return hr;
  ComPtr<IKSItem> classItem;
  hr = service->OpenItem(classId, &classItem);
  if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
  VariantValue privilege;
  hr = classItem->GetAttribute(BStr(kDeleteRight), 0, nullptr, &privilege);
  if (FAILED(hr)) return Error().TakeOver(hr, classItem.Get());
  if (privilege.Type() == VT_NULL || privilege.Type() == VT_EMPTY) return S_OK;  // no removal privilege
  if (privilege.Type() != VT_BSTR) return Error().Raise(E_UNEXPECTED);
  VariantValue roleText;
  hr = classItem->GetAttribute(BStr(kEnclosureRole), 0, nullptr, &roleText);
  if (FAILED(hr)) return Error().TakeOver(hr, classItem.Get());
  if (roleText.Type() != VT_BSTR || SysStringLen(roleText.Get().bstrVal) == 0) return S_OK;
  GUID role{};
  hr = GetSection()->IdFromString(roleText.Get().bstrVal, &role);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  if (role != linkKind) return S_OK;
  LONG parents = 0;
  const CKSSimpleContext& path = target->ContextPath();
  hr = target->EngineItem()->CountParentLinks(&role, 0, 1, path.GetLevelCount(),
                                              const_cast<GUID*>(path.GetLevelIds()), &parents);
  if (FAILED(hr)) return Error().TakeOver(hr, target->EngineItem());
  if (parents != 1) return S_OK;
  VARIANT_BOOL granted = VARIANT_FALSE;
  hr = HasPrivilegeOnObject(privilege.Get().bstrVal, &granted);
  if (FAILED(hr)) return hr;
  if (granted != VARIANT_FALSE) return S_OK;
  Error().Raise(E_ACCESSDENIED);
  Error().AppendDescription(privilege.Get().bstrVal);
  Error().Publish();
  return E_ACCESSDENIED;
}

HRESULT CKSObject::CheckLastLinkRemoval(REFGUID linkKind, REFGUID otherId, REFGUID childId, bool checkHybrid) {
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSObject> opened;
  HRESULT hr = GetSection()->OpenObject(childId == GUID{} ? otherId : childId, &opened);
  if (SUCCEEDED(hr) && !opened) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IInternalKSObject2> object;
  hr = Error().Ask(opened.Get(), IID_IInternalKSObject2, &object);
  if (FAILED(hr)) return hr;
  if (linkKind == kKsDocumentContainmentLink || linkKind == kKsRelatedItemLink) {
    hr = CheckDocumentLock(object.Get());
  } else if (linkKind == kKsFolderContainmentLink) {
    hr = CheckFolderHasNoLockedDocuments(kKsFolderContainmentLink, kKsDocumentContainmentLink, object.Get());
  }
  if (FAILED(hr) || !checkHybrid) return FAILED(hr) ? hr : S_OK;
  BStr hybridName(kIsHybridName);
  VariantValue hybrid;
  hr = object->GetAttribute(hybridName, &hybrid);
  if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
  if (hybrid.Type() == VT_I4 && hybrid.Get().lVal == 2) return S_OK;
  if (hybrid.Type() != VT_I4 && hybrid.Type() != VT_NULL && hybrid.Type() != VT_EMPTY) {
    return Error().Raise(E_UNEXPECTED);
  }
  LONG revisionState = 0;
  hr = object->GetRevisionState(&revisionState);
  if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
  if (revisionState < 2) {
    DATE objectMoment = 0;
    hr = object->GetContextMoment(&objectMoment);
    if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
    ComPtr<IKSSection> section;
    hr = object->GetSectionInterface(IID_IKSSection, &section);
    if (SUCCEEDED(hr) && !section) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
    DATE sectionMoment = 0;
    hr = section->get_MomentDate(&sectionMoment);
    if (FAILED(hr)) return Error().TakeOver(hr, section.Get());
    if (objectMoment == sectionMoment) return S_OK;  // made in this transaction: nobody else has seen it
  }
  ComPtr<IKSObjectSecurity> security;
  hr = Error().Ask(object.Get(), IID_IKSObjectSecurity, &security);
  if (FAILED(hr)) return hr;
  LONG mask = 0;
  hr = security->GetObjectAccessMask(&mask);
  if (FAILED(hr)) return Error().TakeOver(hr, security.Get());
  if (!(mask & kKsRightRemove)) return Error().Raise(E_ACCESSDENIED);
  return CheckRemovalPrivilege(linkKind, opened.Get());
}
