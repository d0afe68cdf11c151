#include "reference/CKSDocumentReferences.h"

#include "CKSDocRef.h"
#include "CKSDocRefType.h"
#include "CKSPrivilegedAccess.h"
#include "document/CKSDocument.h"
#include "versionable/CKSVersionable.h"
#include "reference/KsDocRefQueries.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"
#include "reference/KsReferenceNames.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineLinks.h>
#include <Engine/EngineQuery.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

#include <string_view>

namespace edm {

namespace {

// References to or from a waiting project copy, or a project copy kept for information, never change.
constexpr HRESULT kWaitingCopyRefused = CV_HR(0x8004212D);
constexpr HRESULT kInfoCopyRefused = CV_HR(0x80042130);
// The project-copy status of a copy kept for information.
constexpr LONG kInfoCopyStatus = 3;
// The hybrid kind of a hybrid part.
constexpr LONG kHybridPart = 2;

// The schema class of reference types.
constexpr OLECHAR kDocRefTypeClassName[] = u"KSDocRefType";
// The type's kind of a reference, read from the reference object.
constexpr OLECHAR kPendingKindPath[] =
    u"*class%.*XC4900002716F11D1B47B000000000000%.KSDocRefTypePropertySet._TYPEOFDOCREFTYPE";
constexpr OLECHAR kHybridTypePath[] = u"KSDocumentTypePropertySet._ISHYBRIDDOCTYPE";
// A hybrid main document, written as the object layer's own write of a local element-2 value.
constexpr LONG kHybridMain = 1;
constexpr LONG kOwnWrite = 1;
constexpr LONG kElementWrite = 2;
constexpr OLECHAR kHybridKindPath[] = u"KSDocumentPropertySet._ISHYBRID";
constexpr OLECHAR kContextPathPath[] = u"KSVersionablePropertySet._CONTEXTPATH";
constexpr OLECHAR kWorkflowStatusPath[] = u"KSDocumentWorkFlowPropertySet._STATUS";
constexpr OLECHAR kToDoPersonPath[] = u"KSDocumentWorkFlowPropertySet._TODOPERSON";

struct SystemType {
  const char16_t* name;
  const char16_t* displayName;
  LONG kind;
};
// By KsSystemDocRefType.
constexpr SystemType kSystemTypes[] = {{u"DerivedTo", u"Derived To", kDocRefKindDerivedTo},
                                       {u"DerivedFrom", u"Derived From", kDocRefKindDerivedFrom},
                                       {u"ReplacedBy", u"Replaced By", kDocRefKindReplacedBy},
                                       {u"ReplacementFor", u"Replacement For", kDocRefKindReplacementFor},
                                       {u"MasterProjectCopy", u"Master Project Copy", kDocRefKindMasterProjectCopy}};

bool IsMissing(const VARIANT& value) {
  const VARIANT* own = (value.vt == (VT_VARIANT | VT_BYREF)) ? value.pvarVal : &value;
  return !own || own->vt == VT_EMPTY || own->vt == VT_NULL || own->vt == VT_ERROR;
}

// An attribute (a name or path) of object, read through its internal face.
HRESULT ReadAttribute(CKSError& error, IKSObject* object, const OLECHAR* path, VARIANT* value) {
  ComPtr<IInternalKSObject2> internal;
  HRESULT hr = error.Ask(object, IID_IInternalKSObject2, internal.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  hr = internal->GetAttribute(BStr(path).Get(), value);
  return error.TakeOverFailure(hr, internal.Get());
}

HRESULT MarkFullText(CKSError& error, IKSObject* object) {
  ComPtr<IInternalKSObject2> internal;
  HRESULT hr = error.Ask(object, IID_IInternalKSObject2, internal.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return error.TakeOverFailure(internal->MarkFullTextUpdated(), internal.Get());
}

// Every outgoing document reference link of document, read whole before any is removed; none is no failure.
HRESULT ReadOutgoingDocRefLinks(CKSError& error, IInternalKSObject2* document, std::vector<KSLINK>* records) {
  constexpr ULONG kRecordsPerRead = 256;
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = document->EnumChildren(kKsDocRefLink, &links);
  if (hr == KSOM_E_CANNOTENUMCHILDREN) {
    error.ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return error.TakeOver(hr, document);
  if (!links) return S_OK;
  for (;;) {
    KSLINK batch[kRecordsPerRead];
    ULONG fetched = 0;
    hr = links->Next(kRecordsPerRead, batch, &fetched);
    if (FAILED(hr)) return error.TakeOver(hr, links.Get());
    records->insert(records->end(), batch, batch + fetched);
    if (hr != S_OK || fetched < kRecordsPerRead) return S_OK;
  }
}

// *gone: the item has no version in the one context it was last in. Only that context counts, not the section's
// context path: a destination released further up is still there, one dropped from its work area or working copy
// is not. An item whose last context was never recorded is taken as there.
HRESULT HasNoVersionWhereLast(CKSError& error, IKSInternalSection* section, IKSCompoundItemService* items,
                              const GUID& id, bool* gone) {
  *gone = false;
  GUID last{};
  HRESULT hr = section->GetLastContextOfItem(id, &last);
  if (hr == KSCI_E_NOOBJECT) {
    error.ClearErrorInfo();
    *gone = true;
    return S_OK;
  }
  if (FAILED(hr)) return error.TakeOver(hr, section);
  if (last == GUID{}) return S_OK;
  ComPtr<IKSItem> item;
  if (FAILED(hr = items->OpenItem(id, &item))) return error.TakeOver(hr, items);
  GUID version{};
  hr = item->FindChildInContext(kKsVersionLink, 0, 1, 1, &last, &version, nullptr, nullptr);
  if (hr == KSCI_E_NOOBJECT) {
    error.ClearErrorInfo();
    *gone = true;
    return S_OK;
  }
  return error.TakeOverFailure(hr, item.Get());
}

std::u16string_view TextOf(const BStr& text) { return text.Get() ? std::u16string_view(text.View()) : u""; }

}  // namespace

HRESULT CKSDocumentReferences::NeedBound() {
  return document_.PersistentObject() && document_.GetSection()
             ? S_OK
             : document_.Error().Raise(KSEDM_E_DOCUMENTNOTINITIALIZED);
}

// ---- Making a reference

HRESULT CKSDocumentReferences::NewDocRef(const VARIANT& destination, IDispatch* type, IDispatch** reference) {
  CKSError& error = document_.Error();
  if (!reference) return error.Raise(E_POINTER);
  *reference = nullptr;
  if (IsMissing(destination) || !type) return error.Raise(E_INVALIDARG);
  HRESULT hr = NeedBound();
  if (FAILED(hr)) return hr;
  ComPtr<IKSDocRefType> refType;
  if (FAILED(hr = error.Ask(type, IID_IKSDocRefType, refType.ReleaseAndGetAddressOf()))) return hr;
  ComPtr<IUnknown> named;
  if (FAILED(hr = KsGetPersistentObjectOfVariant(&document_, &destination, &named))) return hr;
  // The destination is taken as this section sees it: one it does not see cannot be referenced from here.
  ComPtr<IKSObject> given, target, source;
  if (FAILED(hr = error.Ask(named.Get(), IID_IKSObject, given.ReleaseAndGetAddressOf()))) return hr;
  GUID targetId{};
  if (FAILED(hr = given->GetID(&targetId))) return error.TakeOver(hr, given.Get());
  if (FAILED(document_.GetSection()->OpenObject(targetId, &target)) || !target) {
    return error.Raise(KSOM_E_NOTINTHISCONTEXT);
  }
  if (FAILED(hr = error.Ask(document_.PersistentObject(), IID_IKSObject, source.ReleaseAndGetAddressOf()))) return hr;
  if (FAILED(hr = CheckNotWaitingOrInfoCopy(target.Get()))) return hr;
  if (FAILED(hr = ValidateNewDocRef(refType.Get(), source.Get(), target.Get()))) return hr;
  GUID classId{};
  if (FAILED(hr = KsDocRefTypeClassId(document_, refType.Get(), &classId))) return hr;
  BStr displayName;
  if (FAILED(hr = refType->get_DisplayName(&displayName))) return error.TakeOver(hr, refType.Get());
  ComPtr<IKSObject> made;
  hr = document_.GetSection()->CreateObjectEx(classId, 0, &made);
  if (FAILED(hr)) return error.TakeOver(hr, document_.GetSection());
  ComPtr<IKSDocRef> created;
  hr = CKSDocRef::CreateNew(error, document_.Module(), made.Get(), source.Get(), target.Get(), displayName.Get(),
                            &created);
  if (FAILED(hr)) return hr;
  hr = document_.PersistentObject()->MarkFullTextUpdated();
  if (FAILED(hr)) {
    document_.GetSection()->Abort();
    return error.TakeOver(hr, document_.PersistentObject());
  }
  *reference = created.Detach();
  return S_OK;
}

// This document first, then the other end.
HRESULT CKSDocumentReferences::CheckNotWaitingOrInfoCopy(IKSObject* other) {
  IKSObject* ends[] = {document_.PersistentObject(), other};
  for (IKSObject* end : ends) {
    HRESULT hr = document_.HasParentLink(end, kWaitingCopyRefused);
    if (FAILED(hr)) return hr;
  }
  for (IKSObject* end : ends) {
    LONG status = 0;
    HRESULT hr = document_.GetProjectCopyActiveStatus(end, &status);
    if (FAILED(hr)) return hr;
    if (status == kInfoCopyStatus) return document_.Error().Raise(kInfoCopyRefused);
  }
  return S_OK;
}

HRESULT CKSDocumentReferences::ValidateNewDocRef(IKSDocRefType* type, IKSObject* source, IKSObject* destination) {
  CKSError& error = document_.Error();
  BStr sourceName, destinationName;
  HRESULT hr = source->GetDisplayName(&sourceName);
  if (FAILED(hr)) return error.TakeOver(hr, source);
  if (FAILED(hr = destination->GetDisplayName(&destinationName))) return error.TakeOver(hr, destination);
  CKSVersionable* versionable = document_.VersionablePart();
  if (!versionable) return error.Raise(E_UNEXPECTED);
  VARIANT_BOOL inCurrent = VARIANT_FALSE;
  hr = versionable->get_IsInCurrentWorkArea(&inCurrent);
  if (FAILED(hr)) return error.TakeOver(hr, static_cast<IKSVersionable9*>(versionable));
  if (!inCurrent) return error.Raise(KSOM_E_NOTINTHISCONTEXT);
  if (FAILED(hr = CheckNotHybridPart(source)) || FAILED(hr = CheckNotHybridPart(destination))) return hr;
  if (FAILED(hr = CheckNoCycle(source, destination))) return hr;
  LONG kind = 0;
  BStr typeName;
  hr = type->get_TypeOfDocRefType(&kind);
  if (SUCCEEDED(hr)) hr = type->get_DisplayName(&typeName);
  if (FAILED(hr)) return error.TakeOver(hr, type);
  if (kind == kDocRefKindSingleIncoming) {
    hr = CheckDocRefCount(destination, false, true, kDocRefKindSingleIncoming, KSEDM_E_TOOMANYREFS, typeName.Get(),
                          destinationName.Get());
    if (FAILED(hr)) return hr;
  }
  if (kind == kDocRefKindBillOfMaterial) {
    hr = CheckDocRefCount(source, true, true, kDocRefKindBillOfMaterial, KSEDM_E_TOOMANYBOMREFS, typeName.Get(),
                          sourceName.Get());
    if (SUCCEEDED(hr)) {
      hr = CheckDocRefCount(destination, true, true, kDocRefKindBillOfMaterial, KSEDM_E_TOOMANYBOMREFS, typeName.Get(),
                            destinationName.Get());
    }
    if (SUCCEEDED(hr)) hr = CheckSameStateAndContext(source, destination, typeName.Get());
    if (FAILED(hr)) return hr;
  }
  ComPtr<IDispatch> allowedSource, allowedDestination;
  hr = type->get_SourceDocumentType(&allowedSource);
  if (SUCCEEDED(hr)) hr = type->get_DestinationDocumentType(&allowedDestination);
  if (FAILED(hr)) return error.TakeOver(hr, type);
  if (FAILED(hr = CheckDocumentType(allowedSource.Get(), source))) return hr;
  return CheckDocumentType(allowedDestination.Get(), destination);
}

HRESULT CKSDocumentReferences::CheckNotHybridPart(IKSObject* document) {
  CKSError& error = document_.Error();
  VariantValue kind;
  HRESULT hr = ReadAttribute(error, document, kHybridKindPath, kind.Ptr());
  if (FAILED(hr)) return hr;
  if (kind.Type() == VT_NULL || kind.Type() == VT_EMPTY) return S_OK;
  if (kind.Type() != VT_I4) return error.Raise(E_UNEXPECTED);
  if (kind.Get().lVal != kHybridPart) return S_OK;
  BStr name;
  if (FAILED(hr = document->GetDisplayName(&name))) return error.TakeOver(hr, document);
  return error.Raise(KSEDM_E_NOTON_SUBPARTS, 0, name.Get() ? name.Get() : u"");
}

// A reference may close no loop: the source must not be reached from the destination over outgoing references.
HRESULT CKSDocumentReferences::CheckNoCycle(IKSObject* source, IKSObject* destination) {
  CKSError& error = document_.Error();
  ComPtr<IKSObjectQuery> start, reached;
  HRESULT hr = KsQueryOfObject(document_, destination, &start);
  if (FAILED(hr)) return hr;
  const KsDocRefWalk walk{false, true, true};
  if (FAILED(hr = KsBuildDocRefQuery(document_, nullptr, false, walk, start.Get(), -1, &reached))) return hr;
  GUID sourceId{};
  if (FAILED(hr = source->GetID(&sourceId))) return error.TakeOver(hr, source);
  LONG member = 0;
  if (FAILED(hr = reached->ForwardA(sourceId, 0, &member))) return error.TakeOver(hr, reached.Get());
  return member ? error.Raise(KSEDM_E_CIRCULAR_REFERENCE) : S_OK;
}

HRESULT CKSDocumentReferences::CheckDocRefCount(IKSObject* document, bool outgoing, bool incoming, LONG mask,
                                                HRESULT refused, const OLECHAR* typeName, const OLECHAR* documentName) {
  CKSError& error = document_.Error();
  ComPtr<IKSObjectQuery> start;
  HRESULT hr = KsQueryOfObject(document_, document, &start);
  if (FAILED(hr)) return hr;
  LONG total = 0;
  for (LONG mode : {0L, 4L}) {
    if ((mode == 0 && !outgoing) || (mode == 4 && !incoming)) continue;
    ComPtr<IKSObjectQuery> references;
    if (FAILED(hr = KsSelectDocRefsByKind(document_, start.Get(), mode, mask, &references))) return hr;
    LONG count = 0;
    if (FAILED(hr = references->get_Count(&count))) return error.TakeOver(hr, references.Get());
    total += count;
  }
  if (total <= 0) return S_OK;
  return error.Raise(refused, 0, typeName ? typeName : u"", documentName ? documentName : u"");
}

// The context paths compare exactly, the workflow states as values, the to-do persons without case.
HRESULT CKSDocumentReferences::CheckSameStateAndContext(IKSObject* source, IKSObject* destination,
                                                        const OLECHAR* typeName) {
  CKSError& error = document_.Error();
  VariantValue values[2][3];
  IKSObject* ends[] = {source, destination};
  const OLECHAR* paths[] = {kContextPathPath, kWorkflowStatusPath, kToDoPersonPath};
  for (int end = 0; end < 2; ++end) {
    for (int i = 0; i < 3; ++i) {
      HRESULT hr = ReadAttribute(error, ends[end], paths[i], values[end][i].Ptr());
      if (FAILED(hr)) return hr;
    }
  }
  auto text = [](const VariantValue& v) {
    return v.Type() == VT_BSTR && v.Get().bstrVal ? std::u16string_view(v.Get().bstrVal) : std::u16string_view();
  };
  auto number = [](const VariantValue& v) { return v.Type() == VT_I4 ? v.Get().lVal : 0; };
  const bool same = text(values[0][0]) == text(values[1][0]) && values[0][1].Type() == values[1][1].Type() &&
                    number(values[0][1]) == number(values[1][1]) &&
                    CvICompare(text(values[0][2]), text(values[1][2])) == 0;
  return same ? S_OK : error.Raise(KSEDM_E_BOMREFDESTWRONG, 0, typeName ? typeName : u"");
}

HRESULT CKSDocumentReferences::CheckDocumentType(IDispatch* allowed, IKSObject* document) {
  if (!allowed) return S_OK;
  CKSError& error = document_.Error();
  ComPtr<IKSObject> allowedObject;
  HRESULT hr = KsGetPersistentObjectInterface(&document_, allowed, &allowedObject);
  if (FAILED(hr)) return hr;
  BStr allowedName;
  if (FAILED(hr = allowedObject->GetInternalName(&allowedName))) return error.TakeOver(hr, allowedObject.Get());
  // The document's type is the type whose class the document is an instance of; the class carries its name.
  VariantValue typeName;
  hr = ReadAttribute(error, document, u"*class%.CommonPropertySet._INTERNALNAME", typeName.Ptr());
  if (FAILED(hr)) return hr;
  const std::u16string_view own =
      typeName.Type() == VT_BSTR && typeName.Get().bstrVal ? std::u16string_view(typeName.Get().bstrVal) : u"";
  if (CvICompare(TextOf(allowedName), own) == 0) return S_OK;
  return error.Raise(KSEDM_E_REFERENCEDOCTYPENOTALLOWED);
}

// ---- Deleting a reference

HRESULT CKSDocumentReferences::DeleteOutgoingDocRefWithId(BSTR id) {
  CKSError& error = document_.Error();
  HRESULT hr = NeedBound();
  if (FAILED(hr)) return hr;
  if (!id) return error.Raise(E_INVALIDARG);
  GUID referenceId{};
  hr = document_.GetSection()->IdFromString(id, &referenceId);
  if (FAILED(hr)) return error.TakeOver(hr, document_.GetSection());
  ComPtr<IKSObject> reference;
  hr = document_.GetSection()->OpenObject(referenceId, &reference);
  if (SUCCEEDED(hr) && !reference) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, document_.GetSection());
  return DeleteDocRefObject(reference.Get());
}

HRESULT CKSDocumentReferences::DeleteDocRef(IUnknown* reference) {
  HRESULT hr = NeedBound();
  if (FAILED(hr)) return hr;
  if (!reference) return document_.Error().Raise(E_INVALIDARG);
  ComPtr<IKSObject> referenceObject;
  if (FAILED(hr = KsGetPersistentObjectInterface(&document_, reference, &referenceObject))) return hr;
  return DeleteDocRefObject(referenceObject.Get());
}

HRESULT CKSDocumentReferences::DeleteDocRefObject(IKSObject* referenceObject) {
  CKSError& error = document_.Error();
  ComPtr<IKSObject> destination;
  GUID referenceId{};
  HRESULT hr = referenceObject->GetID(&referenceId);
  if (FAILED(hr)) return error.TakeOver(hr, referenceObject);
  hr = document_.PersistentObject()->GetLinkChild(referenceId, &destination);
  if (hr == KSOM_E_CANNOTGETLINKCHILD) return error.Raise(KSEDM_E_NOREFERENCEINTHISCONTEXT);
  if (SUCCEEDED(hr) && !destination) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, document_.PersistentObject());
  if (FAILED(hr = CheckNotWaitingOrInfoCopy(destination.Get()))) return hr;
  if (FAILED(hr = DeleteDocRefLink(referenceObject, destination.Get()))) return hr;
  hr = MarkFullText(error, destination.Get());
  if (SUCCEEDED(hr)) hr = MarkFullText(error, document_.PersistentObject());
  if (FAILED(hr)) document_.GetSection()->Abort();
  return hr;
}

// Only a reference that leaves this document is removed: a reference object of another document's link is
// refused by the object layer (the link from this document does not exist). The record of the change at the vault
// root goes with it.
HRESULT CKSDocumentReferences::DeleteDocRefLink(IKSObject* reference, IKSObject* destination) {
  CKSError& error = document_.Error();
  HRESULT hr = document_.PersistentObject()->DeleteRelation(reference, destination, kKsDocRefLink);
  if (FAILED(hr)) return error.TakeOver(hr, document_.PersistentObject());
  ComPtr<IKSObject> root;
  hr = document_.GetSection()->get_RootObject(&root);
  if (SUCCEEDED(hr)) hr = root->RemoveChild(reference, kKsDocRefChangeRelation);
  if (hr == KSOM_E_CANNOTDELETERELATION) {
    error.ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) {
    document_.GetSection()->Abort();  // the reference link is gone already
    return error.TakeOver(hr, root ? static_cast<IUnknown*>(root.Get()) : document_.GetSection());
  }
  return S_OK;
}

// ---- Steps at the end of a revision step

HRESULT CKSDocumentReferences::PruneDanglingDocRefs() {
  CKSError& error = document_.Error();
  HRESULT hr = NeedBound();
  if (FAILED(hr)) return hr;
  IInternalKSObject2* document = document_.PersistentObject();
  std::vector<KSLINK> records;
  if (FAILED(hr = ReadOutgoingDocRefLinks(error, document, &records)) || records.empty()) return hr;
  ComPtr<IKSCompoundItemService> items;
  IKSInternalSection* section = document_.GetSection();
  if (FAILED(hr = section->get_CompoundItemService(&items))) return error.TakeOver(hr, section);
  for (const KSLINK& record : records) {
    bool gone = false;
    if (FAILED(hr = HasNoVersionWhereLast(error, section, items.Get(), record.childId, &gone))) return hr;
    if (!gone) continue;
    hr = document->DeleteRelationByID(record.linkObjectId, record.childId, kKsDocRefLink, 1);
    if (FAILED(hr)) return error.TakeOver(hr, document);
  }
  return S_OK;
}

HRESULT CKSDocumentReferences::ApplyHybridDocType() {
  CKSError& error = document_.Error();
  HRESULT hr = NeedBound();
  if (FAILED(hr)) return hr;
  IInternalKSObject2* document = document_.PersistentObject();
  ComPtr<IKSClass> cls;
  if (FAILED(hr = document->GetClass(&cls))) return error.TakeOver(hr, document);
  ComPtr<IKSObject> classObject, type;
  if (FAILED(hr = KsGetPersistentObjectInterface(&document_, cls.Get(), &classObject))) return hr;
  hr = classObject->GetUniqueParent(kKsDocumentClassLink, &type);
  if (SUCCEEDED(hr) && !type) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, classObject.Get());
  VariantValue hybridType;
  if (FAILED(hr = ReadAttribute(error, type.Get(), kHybridTypePath, hybridType.Ptr()))) return hr;
  if (hybridType.Type() == VT_NULL || hybridType.Type() == VT_EMPTY) return S_OK;
  if (hybridType.Type() != VT_BOOL) return error.Raise(E_UNEXPECTED);
  if (hybridType.Get().boolVal != VARIANT_TRUE) return S_OK;
  const VariantValue mainDocument(static_cast<LONG>(kHybridMain));
  hr = document->SetAttribute(kOwnWrite, kElementWrite, BStr(kHybridKindPath).Get(), mainDocument.Get());
  return error.TakeOverFailure(hr, document);
}

HRESULT CKSDocumentReferences::PromotePendingDocRef() {
  CKSError& error = document_.Error();
  HRESULT hr = NeedBound();
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> start, pending;
  if (FAILED(hr = ThisDocumentQuery(&start))) return hr;
  hr = KsSelectDocRefsByKind(document_, start.Get(), 0, kDocRefKindDerivedFrom | kDocRefKindReplacementFor, &pending);
  if (FAILED(hr)) return hr;
  LONG count = 0;
  if (FAILED(hr = pending->get_Count(&count))) return error.TakeOver(hr, pending.Get());
  if (count != 1) return S_OK;
  ComPtr<IKSEngineQuery> engine;
  if (FAILED(hr = pending->get_EngineQuery(&engine)) || !engine)
    return error.TakeOver(FAILED(hr) ? hr : E_UNEXPECTED, pending.Get());
  GUID referenceId{};
  if (FAILED(hr = engine->GetAt(0, &referenceId))) return error.TakeOver(hr, engine.Get());
  ComPtr<IKSObject> reference, predecessor, seen;
  hr = document_.GetSection()->OpenObject(referenceId, &reference);
  if (FAILED(hr)) return error.TakeOver(hr, document_.GetSection());
  VariantValue kind;
  if (FAILED(hr = ReadAttribute(error, reference.Get(), kPendingKindPath, kind.Ptr()))) return hr;
  if (kind.Type() != VT_I4) return error.Raise(E_UNEXPECTED);
  hr = document_.PersistentObject()->GetLinkChild(referenceId, &predecessor);
  if (SUCCEEDED(hr) && !predecessor) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, document_.PersistentObject());
  // A predecessor this section does not see keeps the pending reference until it does.
  GUID predecessorId{};
  if (FAILED(hr = predecessor->GetID(&predecessorId))) return error.TakeOver(hr, predecessor.Get());
  if (FAILED(document_.GetSection()->OpenObject(predecessorId, &seen)) || !seen) {
    error.ClearErrorInfo();
    return S_OK;
  }
  hr = document_.PersistentObject()->DeleteRelation(reference.Get(), predecessor.Get(), kKsDocRefLink);
  if (FAILED(hr)) return error.TakeOver(hr, document_.PersistentObject());
  // From here on the vault has changed: a failure revokes the section's work.
  ComPtr<IKSDocRefType> type;
  const KsSystemDocRefType which =
      kind.Get().lVal == kDocRefKindDerivedFrom ? KsSystemDocRefType::kDerivedTo : KsSystemDocRefType::kReplacedBy;
  hr = GetSystemDocRefType(document_, which, &type);
  ComPtr<IKSDocument> older;
  if (SUCCEEDED(hr)) hr = CKSDocument::CreateInstance(document_.Module(), seen.Get(), &older);
  if (SUCCEEDED(hr)) {
    ComPtr<IDispatch> promoted;
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_UNKNOWN;
    self.punkVal = document_.PersistentObject();
    hr = older->NewDocRef(self, type.Get(), &promoted);
    if (FAILED(hr)) error.TakeOver(hr, older.Get());
  }
  if (FAILED(hr)) document_.GetSection()->Abort();
  return hr;
}

// ---- System reference types

HRESULT CKSDocumentReferences::GetSystemDocRefType(CKSEDMBase& wrapper, KsSystemDocRefType which,
                                                   IKSDocRefType** type) {
  CKSError& error = wrapper.Error();
  if (!type) return error.Raise(E_POINTER);
  *type = nullptr;
  const SystemType& system = kSystemTypes[static_cast<int>(which)];
  ComPtr<IUnknown> store;
  HRESULT hr = wrapper.GetMetaStoreObject(&store);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> storeObject, found;
  if (FAILED(hr = error.Ask(store.Get(), IID_IKSObject, storeObject.ReleaseAndGetAddressOf()))) return hr;
  hr = storeObject->FindChildByInternalName(kKsDocRefTypesLink, BStr(system.name).Get(), &found);
  if (SUCCEEDED(hr) && found) {
    ComPtr<IDispatch> model;
    if (FAILED(hr = found->GetTypedObject(&model))) return error.TakeOver(hr, found.Get());
    return error.Ask(model.Get(), IID_IKSDocRefType, type);
  }
  if (FAILED(hr) && hr != KSOM_E_OBJECTNOTFOUND) return error.TakeOver(hr, storeObject.Get());
  error.ClearErrorInfo();
  // Made with the kind the vault's registration gives it: a system type is known by its kind.
  ComPtr<IKSMetaStore> metaStore;
  hr = wrapper.GetSection()->get_MetaStore(&metaStore);
  if (FAILED(hr)) return error.TakeOver(hr, wrapper.GetSection());
  ComPtr<IKSClass> cls;
  if (FAILED(hr = KsGetClassByName(&wrapper, metaStore.Get(), kDocRefTypeClassName, &cls))) return hr;
  ComPtr<IKSObject> classObject, made;
  if (FAILED(hr = KsGetPersistentObjectInterface(&wrapper, cls.Get(), &classObject))) return hr;
  GUID classId{};
  if (FAILED(hr = classObject->GetID(&classId))) return error.TakeOver(hr, classObject.Get());
  // A reference type is the vault's configuration, which the caller need not be one to change: a system type the
  // vault lacks (its registration makes them) is made as the registration would, in privileged mode.
  CKSPrivilegedAccess privileged(error);
  if (FAILED(hr = privileged.Enter(wrapper.GetSection()))) return hr;
  hr = wrapper.GetSection()->CreateObjectEx(classId, 0, &made);
  if (FAILED(hr)) return error.TakeOver(hr, wrapper.GetSection());
  ComPtr<IKSDocRefType> created;
  hr = CKSDocRefType::CreateNew(error, wrapper.Module(), made.Get(), storeObject.Get(), system.name, &created);
  if (FAILED(hr)) return hr;
  CKSDocRefType* typed = static_cast<CKSDocRefType*>(created.Get());
  hr = typed->put_DisplayName(BStr(system.displayName).Get());
  if (SUCCEEDED(hr)) hr = typed->SetTypeOfDocRefType(system.kind);
  if (FAILED(hr)) {
    error.AssignFrom(typed->Error());
    error.Publish();
  } else if (FAILED(hr = storeObject->AddRelation(nullptr, made.Get(), kKsDocRefTypesLink, 1))) {
    error.TakeOver(hr, storeObject.Get());
  }
  if (FAILED(hr)) {
    wrapper.GetSection()->Abort();
    return hr;
  }
  *type = created.Detach();
  return S_OK;
}

}  // namespace edm
