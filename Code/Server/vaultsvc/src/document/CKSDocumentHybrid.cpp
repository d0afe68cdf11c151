// The document's hybrid face: its hybrid kind (0 a plain document, 1 a main document that holds parts, 2 a part),
// the count of its parts, the ID of its main document, its becoming a main document, and the change of its
// document type, which the hybrid kind restricts, and the deletion of a part. Making, attaching, detaching and
// converting parts are in CKSDocumentHybridParts.cpp.
#include "document/CKSDocument.h"

#include "versionable/CKSVersionable.h"
#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <Engine/EngineLinks.h>
#include <objsrv/KsomTableView.h>

#include <string>

namespace edm {

namespace {

constexpr OLECHAR kDocumentSet[] = u"KSDocumentPropertySet";
constexpr OLECHAR kHybridKind[] = u"_PET2_LOCAL_ISHYBRID";
constexpr LONG kPlainDocument = 0;
constexpr LONG kMainDocument = 1;
constexpr LONG kHybridPartKind = 2;
// The hybrid privileges are asked of the document qualified by its document type.
constexpr LONG kByDocumentType = 2;
// The creation privilege of a document type, asked in the type's context.
constexpr LONG kTypeContextFlags = 32;

}  // namespace

HRESULT CKSDocument::HybridKind(LONG* kind) {
  *kind = kPlainDocument;
  VariantValue stored;
  HRESULT hr = ReadProperty(kDocumentSet, kHybridKind, stored.Ptr());
  if (FAILED(hr)) return hr;
  if (stored.Type() == VT_NULL || stored.Type() == VT_EMPTY) return S_OK;
  if (stored.Type() != VT_I4) return Error().Raise(E_UNEXPECTED);
  *kind = stored.Get().lVal;
  return S_OK;
}

HRESULT CKSDocument::NeedBoundHybrid() {
  return PersistentObject() && GetSection() ? S_OK : Error().Raise(E_UNEXPECTED);
}

HRESULT CKSDocument::get_IsHybrid(LONG* kind) {
  return Error().Guard([&] {
    if (!kind) return Error().Raise(E_INVALIDARG);
    *kind = kPlainDocument;
    HRESULT hr = NeedBoundHybrid();
    return FAILED(hr) ? hr : HybridKind(kind);
  });
}

HRESULT CKSDocument::GetHybridInfo(LONG* kind, LONG* partCount) {
  return Error().Guard([&] {
    if (kind) *kind = kPlainDocument;
    if (partCount) *partCount = 0;
    if (!kind || !partCount) return Error().Raise(E_POINTER);
    HRESULT hr = NeedBoundHybrid();
    if (FAILED(hr) || FAILED(hr = HybridKind(kind)) || *kind != kMainDocument) return hr;
    hr = PersistentObject()->GetHybridPartCount(partCount);
    return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : hr;
  });
}

HRESULT CKSDocument::get_MainPartID(BSTR* id) {
  return Error().Guard([&] {
    if (!id) return Error().Raise(E_INVALIDARG);
    *id = nullptr;
    HRESULT hr = NeedBoundHybrid();
    if (FAILED(hr)) return hr;
    VARIANT_BOOL part = VARIANT_FALSE;
    if (FAILED(hr = PersistentObject()->IsHybridPart(&part))) return Error().TakeOver(hr, PersistentObject());
    hr = part ? PersistentObject()->GetUniqueParentID(id) : PersistentObject()->GetIDText(id);
    return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : hr;
  });
}

// KSEDM_E_NEEDHYBRIDDOCTYPE with the type's display name unless the document's type allows hybrid parts.
HRESULT CKSDocument::CheckHybridDocumentType() {
  VariantValue allowed;
  HRESULT hr = ReadTypeValue(u"_PET2_LOCAL_ISHYBRIDDOCTYPE", allowed.Ptr());
  if (FAILED(hr)) return hr;
  const bool hybrid =
      (allowed.Type() == VT_I4 && allowed.Get().lVal) || (allowed.Type() == VT_BOOL && allowed.Get().boolVal);
  if (hybrid) return S_OK;
  BStr typeName;
  ComPtr<IUnknown> type;
  if (versionable_ && SUCCEEDED(versionable_->GetDocumentType(&type)) && type) {
    ComPtr<IKSObject> typeObject;
    if (SUCCEEDED(type->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&typeObject)))) {
      typeObject->GetDisplayName(&typeName);
    }
  }
  Error().ClearErrorInfo();
  return Error().Raise(KSEDM_E_NEEDHYBRIDDOCTYPE, 0, typeName.Get() ? typeName.Get() : u"???");
}

HRESULT CKSDocument::RaiseWithDisplayName(HRESULT code) {
  BStr name;
  if (FAILED(PersistentObject()->GetDisplayName(&name))) name = BStr();
  Error().ClearErrorInfo();
  return Error().Raise(code, 0, name.Get() ? name.Get() : u"???");
}

HRESULT CKSDocument::ConvertToMainPart() {
  return Error().Guard([&] {
    HRESULT hr = NeedBoundHybrid();
    if (FAILED(hr) || FAILED(hr = CheckHybridDocumentType())) return hr;
    LONG kind = kPlainDocument;
    if (FAILED(hr = HybridKind(&kind))) return hr;
    if (kind == kHybridPartKind) return RaiseWithDisplayName(KSEDM_E_NOTON_SUBPARTS);
    return WriteProperty(kDocumentSet, kHybridKind, VariantValue(kMainDocument).Get());
  });
}

// A type change needs the change privilege on the document and the creation privilege of the new type; a part
// keeps its type, and a main document keeps a hybrid type while it holds parts. The document takes the hybrid kind
// the new type gives and its object the type's class; a failure once the kind was written revokes the section's
// transaction, so the document is never left of one type with the other's kind.
HRESULT CKSDocument::ChangeDocumentType(IDispatch* documentType) {
  return Error().Guard([&] {
    if (!documentType) return Error().Raise(E_INVALIDARG);
    HRESULT hr = NeedBound();
    if (FAILED(hr) || FAILED(hr = CheckPrivilege(u"_DOCUMENT_CHANGETYPE", kByDocumentType, E_ACCESSDENIED))) {
      return hr;
    }
    ComPtr<IKSObject> type;
    if (FAILED(hr = ObjectOfModel(documentType, &type))) return hr;
    hr = CheckPrivilegeOnSectionObject(PersistentObject(), u"_DOCUMENT_TYPE_CREATE", kTypeContextFlags, type.Get(),
                                       E_ACCESSDENIED);
    if (FAILED(hr)) return hr;
    LONG kind = kPlainDocument;
    if (FAILED(hr = HybridKind(&kind))) return hr;
    if (kind == kHybridPartKind) return RaiseWithDisplayName(KSEDM_E_NOTON_SUBPARTS);
    ComPtr<IKSExtendedObject> typeValues;
    if (FAILED(hr = Error().Ask(type.Get(), IID_IKSExtendedObject, &typeValues))) return hr;
    VariantValue hybridType;
    hr = typeValues->GetAttribute(BStr(u"KSDocumentTypePropertySet._ISHYBRIDDOCTYPE"), hybridType.Ptr());
    if (FAILED(hr)) return Error().TakeOver(hr, typeValues.Get());
    const bool toHybrid = (hybridType.Type() == VT_I4 && hybridType.Get().lVal) ||
                          (hybridType.Type() == VT_BOOL && hybridType.Get().boolVal);
    if (kind == kMainDocument && !toHybrid) {
      LONG parts = 0;
      if (FAILED(hr = PersistentObject()->GetHybridPartCount(&parts))) {
        return Error().TakeOver(hr, PersistentObject());
      }
      if (parts > 0) {
        BStr name;
        if (FAILED(PersistentObject()->GetDisplayName(&name))) name = BStr();
        Error().ClearErrorInfo();
        const std::string digits = std::to_string(parts);
        const std::u16string count(digits.begin(), digits.end());
        return Error().Raise(KSEDM_E_ONEORMORE_SUBPARTS, 0, name.Get() ? name.Get() : u"???", count.c_str());
      }
    }
    ComPtr<IKSObject> typeClass;
    if (FAILED(hr = type->GetUniqueChild(kKsDocumentClassLink, &typeClass))) return Error().TakeOver(hr, type.Get());
    hr = WriteProperty(kDocumentSet, kHybridKind, VariantValue(toHybrid ? kMainDocument : kPlainDocument).Get());
    if (SUCCEEDED(hr)) hr = TakeClass(typeClass.Get());
    if (FAILED(hr)) GetSection()->Abort();
    return hr;
  });
}

HRESULT CKSDocument::TakeClass(IKSObject* typeClass) {
  ComPtr<IKSObject2> object;
  HRESULT hr = Error().Ask(PersistentObject(), IID_IKSObject2, &object);
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(object->ChangeClass(typeClass), object.Get());
}

HRESULT CKSDocument::get_HybridParts(IDispatch* columns, LONG flags, IDispatch** parts) {
  return Error().Guard([&] {
    if (!parts) return Error().Raise(E_POINTER);
    *parts = nullptr;
    HRESULT hr = NeedBoundHybrid();
    if (FAILED(hr)) return hr;
    // A part answers its main document's count; it has no parts of its own to list.
    LONG kind = kPlainDocument, count = 0;
    if (FAILED(hr = HybridKind(&kind)) || kind == kHybridPartKind) return hr;
    if (FAILED(hr = PersistentObject()->GetHybridPartCount(&count))) return Error().TakeOver(hr, PersistentObject());
    if (count == 0) return S_OK;
    ComPtr<IUnknown> view;
    hr = PersistentObject()->GetChildrenTable(kKsRelatedItemLink, GUID_NULL, IID_IKSDocument, 0, columns, flags,
                                              &view);
    if (SUCCEEDED(hr) && !view) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
    return Error().Ask(view.Get(), IID_IKSTableViewROCollection, reinterpret_cast<IUnknown**>(parts));
  });
}

HRESULT CKSDocument::DeletePart(BSTR partId) {
  return Error().Guard([&] {
    HRESULT hr = NeedBoundHybrid();
    if (FAILED(hr)) return hr;
    if (!partId || !*partId) return Error().Raise(E_INVALIDARG);
    if (FAILED(hr = CheckPrivilege(u"_HYBRID_DELETE", kByDocumentType, E_ACCESSDENIED))) return hr;
    LONG count = 0;
    if (FAILED(hr = PersistentObject()->GetHybridPartCount(&count))) return Error().TakeOver(hr, PersistentObject());
    if (count == 0) return RaiseWithDisplayName(KSEDM_E_NO_SUBPARTS);
    if (FAILED(hr = PersistentObject()->DeleteHybridPart(partId))) return Error().TakeOver(hr, PersistentObject());
    // The part is gone from the document: its index entry must follow, or the change is not kept.
    if (FAILED(hr = PersistentObject()->MarkFullTextUpdated())) {
      Error().TakeOver(hr, PersistentObject());
      GetSection()->Abort();
    }
    return hr;
  });
}

}  // namespace edm
