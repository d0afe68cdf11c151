// CKSObject: whether a link whose removal may leave an object without parent can go.
#include "CKSObject.h"

#include "KsDocumentRules.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

namespace {

constexpr GUID kHybridPartLink = {0x14DD99E3, 0x5203, 0x11D1, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr OLECHAR kIsHybridName[] = u"KSDocumentPropertySet._ISHYBRID";
constexpr LONG kRightRemove = 0x10000;

}  // namespace

HRESULT CKSObject::CheckLastLinkRemoval(REFGUID linkKind, REFGUID otherId, REFGUID childId, bool checkHybrid) {
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSObject> opened;
  HRESULT hr = GetSection()->OpenObject(childId == GUID{} ? otherId : childId, &opened);
  if (SUCCEEDED(hr) && !opened) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IInternalKSObject2> object;
  hr = Error().Ask(opened.Get(), IID_IInternalKSObject2, &object);
  if (FAILED(hr)) return hr;
  if (linkKind == kKsDocumentContainmentKind || linkKind == kHybridPartLink) {
    hr = CheckDocumentLock(object.Get());
  } else if (linkKind == kKsFolderContainmentKind) {
    hr = CheckFolderHasNoLockedDocuments(kKsFolderContainmentKind, kKsDocumentContainmentKind, object.Get());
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
  if (!(mask & kRightRemove)) return Error().Raise(E_ACCESSDENIED);
  // The class's removal privilege is named by its role-based class interface, which is not part of this
  // library yet: without it the removal cannot be judged.
  return Error().Raise(E_NOTIMPL);
}
