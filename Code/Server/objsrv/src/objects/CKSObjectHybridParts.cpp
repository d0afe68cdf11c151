// CKSObject: the parts of a hybrid document. A part is an object of its own item that stands for its main
// document: it shows the main document's values and rights (its privilege list restricts nothing of its own),
// and is found from the main document over the hybrid-part link in the main document's context level. A new part
// is made for the document, or an existing document of the store is attached as one; either way the part is marked
// as a part and the document as a main document.
#include "CKSObject.h"
#include "KsModelIds.h"

#include <Engine/EngineCodes.h>
#include <Engine/EngineLinks.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSection.h>

namespace {

constexpr OLECHAR kIsHybridName[] = u"KSDocumentPropertySet._ISHYBRID";
constexpr LONG kStateVersioned = 0x10;
constexpr ULONG kAllWords = 0xFFFF;
constexpr LONG kLinkKind = 7;
constexpr LONG kMarkMain = 1;
constexpr LONG kMarkPart = 2;
constexpr LONG kContextFreeEffectivity = 0;

}  // namespace

HRESULT CKSObject::CreateHybridPart(REFGUID partClassId, IKSObject2** part) {
  if (!part) return Error().Raise(E_INVALIDARG);
  *part = nullptr;
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (isHybridPart_) return Error().Raise(KSOM_E_NOTONSUBOBJECT);
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  // A part changes its document: whoever may not change the document may not give it parts.
  hr = CheckWritable();
  if (FAILED(hr)) return hr;
  ComPtr<CKSObject> made;
  made.Attach(new CKSObject(Library(), cacheCollections_, security_.Get()));
  hr = made->BindHybridPart(&contextPath_, GetSection(), static_cast<IInternalKSObject2*>(this), engineItem_.Get(),
                            partClassId);
  if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSObject*>(made.Get()));
  if (FAILED(hr = MarkHybridPair(made.Get()))) return hr;
  return made->QueryInterface(IID_IKSObject2, reinterpret_cast<void**>(part));
}

// A part and its document carry their hybrid kinds from the moment the part is theirs: the document counts as a
// main document, whose parts may then be deleted, and the part answers as one to the document model.
HRESULT CKSObject::MarkHybridPair(CKSObject* part) {
  VariantValue partMark(kMarkPart), mainMark(kMarkMain);
  BStr name(kIsHybridName);
  HRESULT hr = part->SetAttribute(1, kContextFreeEffectivity, name.Get(), partMark.Get());
  if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSObject*>(part));
  return SetAttribute(1, kContextFreeEffectivity, name.Get(), mainMark.Get());
}

// The part's link ends where it was made, in the document's context level; the part keeps its item, as a deleted
// document does.
HRESULT CKSObject::DeleteHybridPart(BSTR partId) {
  if (!partId || !*partId) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (isHybridPart_) return Error().Raise(KSOM_E_NOTONSUBOBJECT);
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  if (FAILED(hr = CheckWritable())) return hr;
  LONG mark = 0;
  if (FAILED(hr = ReadHybridMark(this, &mark))) return hr;
  if (mark != kMarkMain) return Error().Raise(E_UNEXPECTED);
  GUID id{};
  if (FAILED(hr = GetSection()->IdFromString(partId, &id))) return Error().TakeOver(hr, GetSection());
  GUID role = kKsRelatedItemLink;
  const LONG levels = contextPath_.GetLevelCount();
  LONG present = 0;
  hr = engineItem_->HasLink(nullptr, id, role, 1, 1, levels, PathIds(), &present);
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  if (!present) return Error().Raise(KSOM_E_WASNOTMYCHILD);
  hr = engineItem_->DeleteLink(id, nullptr, role, levels, levels, PathIds(), kLinkKind);
  return FAILED(hr) ? Error().TakeOver(hr, engineItem_.Get()) : S_OK;
}

HRESULT CKSObject::ReadHybridMark(IInternalKSObject2* object, LONG* mark) {
  *mark = 0;
  BStr name(kIsHybridName);
  VariantValue value;
  const HRESULT hr = object->GetAttributeEx(1, name.Get(), value.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, object);
  if (value.Type() == VT_EMPTY || value.Type() == VT_NULL) return S_OK;
  if (value.Type() != VT_I4) return Error().Raise(E_UNEXPECTED);
  *mark = value.Get().lVal;
  return S_OK;
}

HRESULT CKSObject::CheckVersionedClass(IInternalKSObject2* object, HRESULT refusal) {
  LONG flags = 0;
  const HRESULT hr = object->GetStateFlags(&flags);
  if (FAILED(hr)) return Error().TakeOver(hr, object);
  return (flags & kStateVersioned) ? S_OK : Error().Raise(refusal);
}

HRESULT CKSObject::HybridContextOperation(IKSObject* part, IKSObject2** attached) {
  if (!part || !attached) return Error().Raise(E_INVALIDARG);
  *attached = nullptr;
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (isHybridPart_) return Error().Raise(KSOM_E_NOTONSUBOBJECT);
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  if (FAILED(hr = CheckVersionedClass(this, E_NOTIMPL)) || FAILED(hr = CheckWritable())) return hr;
  // A part lives in the document's context level: the root context has none.
  if (contextPath_.GetLevelCount() < 2) return Error().Raise(KSOM_E_NOTINTHISCONTEXT);
  ComPtr<IInternalKSObject2> target;
  if (FAILED(hr = InternalOf(part, target))) return hr;
  GUID partId{}, ownId{};
  if (FAILED(hr = target->GetID(&partId))) return Error().TakeOver(hr, target.Get());
  if (FAILED(hr = GetID(&ownId))) return hr;
  if (partId == ownId) return Error().Raise(E_INVALIDARG);  // a document is never a part of itself
  ComPtr<IKSObjectSecurity> security;
  LONG access = 0;
  if (FAILED(hr = Error().Ask(target.Get(), IID_IKSObjectSecurity, &security))) return hr;
  if (FAILED(hr = security->GetObjectAccessMask(&access))) return Error().TakeOver(hr, security.Get());
  if (!(access & kKsRightCreate)) return Error().Raise(E_ACCESSDENIED);
  VARIANT_BOOL targetIsPart = VARIANT_FALSE;
  if (FAILED(hr = target->IsHybridPart(&targetIsPart))) return Error().TakeOver(hr, target.Get());
  LONG mark = 0;
  if (FAILED(hr = ReadHybridMark(target.Get(), &mark))) return hr;
  if (targetIsPart != VARIANT_FALSE || mark == kMarkPart) return Error().Raise(KSOM_E_NOTONSUBOBJECT);
  if (mark == kMarkMain) return Error().Raise(KSOM_E_CANNOTATTACHHYBRID);
  ComPtr<IKSItem> partItem;
  if (FAILED(hr = target->GetOwnItem(&partItem))) return Error().TakeOver(hr, target.Get());
  // The link is what makes the attachment last: opening the document's parts later walks it.
  hr = engineItem_->AddLink(nullptr, partId, kKsRelatedItemLink, kAllWords, contextPath_.GetLevelCount(), PathIds(),
                            kLinkKind);
  if (hr == KSCI_E_LINKALREADYEXISTS) return Error().Raise(KSOM_E_CANNOTATTACHHYBRID);
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  ComPtr<CKSObject> made;
  made.Attach(new CKSObject(Library(), cacheCollections_, security_.Get()));
  hr = made->BindAttachedPart(&contextPath_, GetSection(), static_cast<IInternalKSObject2*>(this),
                              engineItem_.Get(), partItem.Get());
  if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSObject*>(made.Get()));
  if (FAILED(hr = MarkHybridPair(made.Get()))) return hr;
  return made->QueryInterface(IID_IKSObject2, reinterpret_cast<void**>(attached));
}

HRESULT CKSObject::BindAttachedPart(const CKSSimpleContext* contextPath, IKSInternalSection* section,
                                    IInternalKSObject2* mainObject, IKSItem* mainItem, IKSItem* partItem) {
  if (engineItem_) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = CopyContextPath(contextPath);
  if (FAILED(hr)) return hr;
  isContextRoot_ = 0;
  // The part answers with its document's rights: its own list restricts nothing.
  access_.GrantAll();
  privilegeList_.Clear();
  privilegeList_.Ptr()->vt = VT_NULL;
  privilegeIndex_.reset();
  hr = section->get_MomentDate(&contextMoment_);
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  mainItem_ = mainItem;
  mainObject_ = mainObject;
  isHybridPart_ = 1;
  return FinishBinding(section, ComPtr<IKSItem>(partItem));
}
