// Yes/no facts about the open vault that a client asks together: each bit is computed only when asked, and a
// fact that cannot be found out is answered "no" without an error.
#include "repository/CKSDocumentRepository.h"

#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"
#include "workpackage/KsWorkPackageMakers.h"

#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

namespace {

constexpr ULONG kNotIsolated = 0x01;
constexpr ULONG kHasBaselines = 0x02;
constexpr ULONG kContextFlag = 0x04;
constexpr ULONG kHasDocuments = 0x08;
constexpr ULONG kHasWorkAreas = 0x10;
constexpr ULONG kHasSelections = 0x20;
constexpr ULONG kHasWorkPackageTemplates = 0x40;
constexpr ULONG kPrivileged = 0x80;

bool HasChildren(IKSObject* object, const GUID& link) {
  LONG count = 0;
  return object && SUCCEEDED(object->GetChildCount(link, &count)) && count > 0;
}

}  // namespace

// The section's context, or the context it belongs to when it is a user's own.
HRESULT CKSDocumentRepository::GetEffectiveContext(IKSContext** context) {
  *context = nullptr;
  ComPtr<IKSContext> current;
  HRESULT hr = Section()->get_Context(&current);
  if (FAILED(hr)) return hr;
  VARIANT_BOOL user = VARIANT_FALSE;
  if (FAILED(hr = current->get_IsUserMode(&user))) return hr;
  if (!user) {
    *context = current.Detach();
    return S_OK;
  }
  return current->get_ParentContext(context);
}

HRESULT CKSDocumentRepository::GetInfoFlags(ULONG mask, ULONG* flags) {
  return Error().Guard([&] {
    if (!flags) return Error().Raise(E_POINTER);
    *flags = 0;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    if (!(mask & 0xFF)) return S_OK;
    ULONG found = 0;
    ComPtr<IKSContext> context;
    ComPtr<IKSObject> object;
    if (SUCCEEDED(GetEffectiveContext(&context))) {
      ComPtr<IUnknown> persistent;
      if (SUCCEEDED(edm::KsGetPersistentObjectOf(this, context.Get(), &persistent)) && persistent) {
        persistent->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object));
      }
    }
    if ((mask & kNotIsolated) && context) {
      ComPtr<IKSContext2> modes;
      VARIANT_BOOL isolated = VARIANT_TRUE;
      if (SUCCEEDED(context->QueryInterface(IID_IKSContext2, reinterpret_cast<void**>(&modes))) &&
          SUCCEEDED(modes->get_WorkIsolationMode(&isolated)) && isolated != VARIANT_TRUE) {
        found |= kNotIsolated;
      }
    }
    if ((mask & kHasBaselines) && HasChildren(object.Get(), kKsBaselineEnclosureLink)) found |= kHasBaselines;
    if ((mask & kContextFlag) && context) {
      LONG contextFlags = 0;
      if (SUCCEEDED(context->get_Flags(&contextFlags)) && (contextFlags & 1)) found |= kContextFlag;
    }
    if (mask & kHasDocuments) {
      VARIANT_BOOL user = VARIANT_FALSE;
      ComPtr<IKSContext> current;
      if (SUCCEEDED(Section()->get_Context(&current))) current->get_IsUserMode(&user);
      const LONG query = edm::KsContextPathQuery::kWithOwnPath | (user ? edm::KsContextPathQuery::kParentPath : 0);
      ComPtr<IKSObjectQuery> documents;
      LONG count = 0;
      if (SUCCEEDED(edm::KsQueryDocumentsByContextPath(Error(), query, Section(), &documents)) &&
          documents && SUCCEEDED(documents->get_Count(&count)) && count > 0) {
        found |= kHasDocuments;
      }
    }
    if ((mask & kHasWorkAreas) && HasChildren(object.Get(), kKsSubContextLink)) found |= kHasWorkAreas;
    if ((mask & kHasSelections) && HasChildren(object.Get(), kKsSelectionHolderLink)) found |= kHasSelections;
    if (mask & kHasWorkPackageTemplates) {
      ComPtr<IUnknown> metaStore;
      ComPtr<IKSObject> metaObject;
      if (SUCCEEDED(GetMetaStoreObject(&metaStore)) && metaStore &&
          SUCCEEDED(metaStore->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&metaObject))) &&
          HasChildren(metaObject.Get(), kKsWorkPackageTemplatesLink)) {
        found |= kHasWorkPackageTemplates;
      }
    }
    if (mask & kPrivileged) {
      // The section's security runs privileged: its caller is the server's manager account or the system, or a
      // privileged scope is active on it.
      ComPtr<IKSInternalSection> internal;
      VARIANT_BOOL privileged = VARIANT_FALSE;
      if (SUCCEEDED(Section()->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&internal))) &&
          SUCCEEDED(internal->get_IsPrivilegedMode(&privileged)) && privileged) {
        found |= kPrivileged;
      }
    }
    Error().Clear();
    *flags = found & mask;
    return S_OK;
  });
}
