// CKSObject: copies of an object into its own section and context, or into another section. The engine's item
// copy service duplicates an item with its attributes and content streams; this file decides which links the
// copy gets and which of the linked items are copied along, keeping a map so that an item reached twice over
// owned links is copied once and every link of the copy points inside the copy.
#include "CKSObject.h"

#include "CKSSecurity.h"
#include "KsModelIds.h"
#include "KsObjectRoutines.h"

#include <Engine/EngineCodes.h>
#include <Engine/EngineLinks.h>
#include <Engine/EngineServer.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <algorithm>
#include <vector>

namespace {

constexpr USHORT kStateVersioned = 0x10;
constexpr ULONG kOwningWord = 0xFFFF;
constexpr LONG kLinkKindPlain = 7;
constexpr const GUID& kContextRootStateLink = kKsDocRefChangeRelation;
constexpr OLECHAR kLookupValueRole[] = u"__COMPLEXLOOKUPVALUELINKROLE";
// Attributes that belong to the original alone.
constexpr const OLECHAR* kNotCopied[] = {u"__ACTIVE_ENCLOSURE", u"KSDocumentPropertySet._DOCLOCKID",
                                         u"KSDocumentPropertySet._GLOBALID",
                                         u"KSDocumentPropertySet._LOCKPACKNAME"};

}  // namespace

struct CKSObject::CopyJob {
  struct Copied {
    GUID source;
    GUID copy;
    LONG level;
  };
  bool carryForeignLinks = false;
  IKSInternalSection* target = nullptr;  // not counted: the caller holds it for the copy's duration
  const CKSSimpleContext* path = nullptr;
  ComPtr<IKSCompoundItemService> items;
  ComPtr<IKSItemCopyService> copier;
  DATE shown = 0;
  DATE moment = 0;
  std::vector<Copied> map;
  // Links the object does not own, made once the whole copy exists, so that one to an item copied along
  // points to that item's copy.
  struct Foreign {
    ComPtr<IKSItem> from;
    KSLINK link;
  };
  std::vector<Foreign> foreign;

  const Copied* Find(REFGUID source) const {
    for (const Copied& c : map) {
      if (c.source == source) return &c;
    }
    return nullptr;
  }
};

// ---- Public forms

HRESULT CKSObject::CopyInContext(BSTR linkSelection, IKSObject** copy) {
  if (!copy) return Error().Raise(E_INVALIDARG);
  *copy = nullptr;
  return Copy(false, linkSelection, GetSection(), copy);
}

HRESULT CKSObject::CopyInContextEx(IKSObject** copy) {
  if (!copy) return Error().Raise(E_INVALIDARG);
  *copy = nullptr;
  return Copy(true, nullptr, GetSection(), copy);
}

HRESULT CKSObject::CopyToSection(IUnknown* targetSection, IKSObject** copy) {
  if (!targetSection || !copy) return Error().Raise(E_INVALIDARG);
  *copy = nullptr;
  ComPtr<IKSInternalSection> target;
  HRESULT hr = Error().Ask(targetSection, IID_IKSInternalSection, &target);
  return FAILED(hr) ? hr : Copy(false, nullptr, target.Get(), copy);
}

HRESULT CKSObject::CopyInContext(BSTR linkSelection, IDispatch** copy) {
  if (!copy) return Error().Raise(E_INVALIDARG);
  *copy = nullptr;
  ComPtr<IKSObject> made;
  return AsDispatch(CopyInContext(linkSelection, &made), made, copy);
}

HRESULT CKSObject::CopyToSection(IUnknown* targetSection, IDispatch** copy) {
  if (!copy) return Error().Raise(E_INVALIDARG);
  *copy = nullptr;
  ComPtr<IKSObject> made;
  return AsDispatch(CopyToSection(targetSection, &made), made, copy);
}

// ---- The copy

HRESULT CKSObject::Copy(bool carryForeignLinks, BSTR linkSelection, IKSInternalSection* target, IKSObject** copy) {
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (isHybridPart_) return Error().Raise(KSOM_E_NOTONSUBOBJECT);
  if (!target) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSClass> cls;
  if (FAILED(hr = GetClass(&cls))) return hr;
  LONG mask = 0;
  if (FAILED(hr = cls->get_AccessMask(&mask))) return Error().TakeOver(hr, cls.Get());
  if (!(mask & kKsRightCreate)) return Error().Raise(E_ACCESSDENIED);
  CopyJob job;
  job.carryForeignLinks = carryForeignLinks;
  job.target = target;
  job.path = &contextPath_;
  ComPtr<IKSObject> targetRoot;
  if (target != GetSection()) {
    // Another section: the copy lives in that section's current context, the path its root object was bound in.
    if (FAILED(hr = target->get_RootObject(&targetRoot))) return Error().TakeOver(hr, target);
    CKSObject* root = KsObjectOf(targetRoot.Get());
    if (!root) return Error().Raise(E_UNEXPECTED);
    job.path = &root->ContextPath();
  }
  if (FAILED(hr = GetItemService(target, &job.items))) return hr;
  hr = target->get_ItemService(&job.copier);
  if (SUCCEEDED(hr) && !job.copier) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, target);
  ComPtr<IKSMomentService> moments;
  if (FAILED(hr = Error().Ask(job.items.Get(), IID_IKSMomentService, &moments))) return hr;
  LONG present = 1;
  if (FAILED(hr = moments->GetMoments(&job.shown, &job.moment)) || FAILED(hr = moments->IsPresent(&present))) {
    return Error().TakeOver(hr, moments.Get());
  }
  // A present-time copy reads the items as this transaction sees them, its own changes included.
  if (present) job.shown = 0;
  GUID sourceId{}, newId{};
  USHORT state = 0;
  if (FAILED(hr = engineItem_->GetID(&sourceId)) || FAILED(hr = engineItem_->GetState(&state))) {
    return Error().TakeOver(hr, engineItem_.Get());
  }
  LONG level = 0;
  if (FAILED(hr = CopyItem(job, linkSelection, sourceId, state, false, &newId, &level))) return hr;
  GUID* targetIds = const_cast<GUID*>(job.path->GetLevelIds());
  for (CopyJob::Foreign& foreign : job.foreign) {
    KSLINK& link = foreign.link;
    if (const CopyJob::Copied* child = job.Find(link.childId)) link.childId = child->copy;
    if (const CopyJob::Copied* linkItem = job.Find(link.linkObjectId)) link.linkObjectId = linkItem->copy;
    GUID* linkObject = link.linkObjectId == GUID{} ? nullptr : &link.linkObjectId;
    hr = foreign.from->AddLink(linkObject, link.childId, link.linkKind, link.word, 1, targetIds, kLinkKindPlain);
    if (FAILED(hr)) {
      Error().TakeOver(hr, foreign.from.Get());
      HRESULT ignored = target->Abort();
      (void)ignored;  // the failure reported is the copy's
      return hr;
    }
  }
  ComPtr<IKSObject> made;
  hr = target->OpenObject(newId, &made);
  if (SUCCEEDED(hr) && !made) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, target);
  // The copy stands outside every field-path structure until it is filed again.
  ComPtr<IKSExtendedObject> extended;
  if (FAILED(hr = Error().Ask(made.Get(), IID_IKSExtendedObject, &extended))) return hr;
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  hr = extended->SetAttribute(1, 2, BStr(kLookupValueRole), none);
  if (FAILED(hr)) return Error().TakeOver(hr, extended.Get());
  *copy = made.Detach();
  return S_OK;
}

HRESULT CKSObject::CopyItem(CopyJob& job, BSTR linkSelection, REFGUID sourceId, USHORT sourceState,
                            bool viaRelated, GUID* newId, LONG* newLevel) {
  if (const CopyJob::Copied* done = job.Find(sourceId)) {
    *newId = done->copy;
    *newLevel = done->level;
    return S_OK;
  }
  // Not carried yet: the field-path values that a versioned copy (not reached over the related-item link) would
  // take from the folder of its source.
  (void)viaRelated;
  auto failed = [&](HRESULT result) {
    HRESULT ignored = job.target->Abort();
    (void)ignored;  // the failure reported is the copy's
    return result;
  };
  HRESULT hr = job.target->NewObjectId(newId);
  if (FAILED(hr)) return failed(Error().TakeOver(hr, job.target));
  LONG level = 1, levelCount = job.path->GetLevelCount();
  if (sourceState & kStateVersioned) {
    hr = GetContextLevel(job.path, nullptr, job.target, sourceId, 0, &level, &levelCount, true);
    if (FAILED(hr)) return failed(hr);
  }
  const GUID* ids = job.path->GetLevelIds();
  const LONG index = level - 1;
  const GUID levelId = index >= 0 && index < job.path->GetLevelCount() ? ids[index] : GUID{};
  const LONG levelFlags = index >= 0 && index < job.path->GetLevelCount() ? job.path->GetLevelFlags(index) : 0;
  hr = job.copier->Copy(sourceId, *newId, job.shown, levelCount, const_cast<GUID*>(ids), job.moment, levelId);
  if (FAILED(hr)) return failed(Error().TakeOver(hr, job.copier.Get()));
  ComPtr<IKSItem> copy;
  if (FAILED(hr = job.items->OpenItem(*newId, &copy))) return failed(Error().TakeOver(hr, job.items.Get()));
  USHORT copyState = 0;
  if (FAILED(hr = copy->GetState(&copyState))) return failed(Error().TakeOver(hr, copy.Get()));
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  for (const OLECHAR* name : kNotCopied) {
    hr = copy->SetAttribute(BStr(name), 1, level, const_cast<GUID*>(ids), none);
    if (hr == KSCI_E_NOATTRIBUTE) {
      Error().ClearErrorInfo();
    } else if (FAILED(hr)) {
      return failed(Error().TakeOver(hr, copy.Get()));
    }
  }
  if (FAILED(hr = copy->AfterCopy())) return failed(Error().TakeOver(hr, copy.Get()));
  if (security_) {
    hr = security_->WriteSecurityProperty(0, kKsOwnDescriptorKey, job.target, copy.Get(), none, false);
    if (FAILED(hr)) return failed(Error().TakeOver(hr, static_cast<IDispatch*>(security_.Get())));
  }
  GUID last = levelId;
  if (FAILED(hr = KsLastContextId(Error(), false, copy.Get(), ids, levelFlags, &last))) return failed(hr);
  if (job.target == GetSection() && FAILED(hr = FilterNewObject(job.target, copy.Get(), levelId))) {
    return failed(hr);
  }
  if (FAILED(hr = CopyChildLinks(job, linkSelection, sourceId, copy.Get(), copyState, level))) return failed(hr);
  job.map.push_back({sourceId, *newId, level});
  *newLevel = level;
  return S_OK;
}

// The stream items of source live in the context path extended by their storage's ID: each storage of the
// source's class is looked at, and each stream item found is copied and linked to the copy in the same place.
HRESULT CKSObject::CopyStreamItems(CopyJob& job, IKSItem* source, IKSItem* copy, LONG level) {
  GUID classId{};
  HRESULT hr = source->GetClassID(&classId, 0, 0);
  if (FAILED(hr)) return Error().TakeOver(hr, source);
  ComPtr<IKSItem> classItem;
  hr = OpenItemById(classId, classItem);
  if (hr == KSCI_E_NOOBJECT) {
    Error().ClearErrorInfo();  // a class that is not stored has no storages
    return S_OK;
  }
  if (FAILED(hr)) return hr;
  GUID storageKind = kKsClassesLink;
  ComPtr<IEnumKSLINK> storages;
  hr = classItem->EnumChildren(&storageKind, 1, 1, 0, nullptr, &storages);
  if (FAILED(hr)) return Error().TakeOver(hr, classItem.Get());
  std::vector<GUID> storageIds;
  KSLINK link{};
  ULONG got = 0;
  while ((hr = storages->Next(1, &link, &got)) == S_OK && got == 1) storageIds.push_back(link.childId);
  if (FAILED(hr)) return Error().TakeOver(hr, storages.Get());
  const LONG pathCount = contextPath_.GetLevelCount();
  for (const GUID& storageId : storageIds) {
    std::vector<GUID> sourcePath(PathIds(), PathIds() + pathCount);
    sourcePath.push_back(storageId);
    const LONG targetCount = std::min<LONG>(level, job.path->GetLevelCount());
    std::vector<GUID> targetPath(job.path->GetLevelIds(), job.path->GetLevelIds() + targetCount);
    targetPath.push_back(storageId);
    GUID streamKind = kKsStreamItemLink;
    ComPtr<IEnumKSLINK> streamLinks;
    hr = source->EnumChildren(&streamKind, 1, 1, pathCount + 1, sourcePath.data(), &streamLinks);
    if (FAILED(hr)) return Error().TakeOver(hr, source);
    std::vector<KSLINK> records;
    while ((hr = streamLinks->Next(1, &link, &got)) == S_OK && got == 1) records.push_back(link);
    if (FAILED(hr)) return Error().TakeOver(hr, streamLinks.Get());
    for (const KSLINK& record : records) {
      if (record.word != kOwningWord) continue;
      ComPtr<IKSItem> streamItem;
      if (FAILED(hr = OpenItemById(record.childId, streamItem))) return hr;
      VariantValue name;
      hr = streamItem->GetAttribute(BStr(kKsInternalNamePath), pathCount + 1, sourcePath.data(), name.Ptr());
      if (FAILED(hr)) return Error().TakeOver(hr, streamItem.Get());
      if (name.Type() != VT_BSTR) return Error().Raise(E_UNEXPECTED);
      // The copy's stream starts without an open storage version.
      LONG closed = 0;
      if (FAILED(hr = KsStreamContextFlag(Error(), false, copy, name.Get().bstrVal, &closed))) return hr;
      GUID copied{};
      if (FAILED(hr = job.target->NewObjectId(&copied))) return Error().TakeOver(hr, job.target);
      hr = job.copier->Copy(record.childId, copied, job.shown, pathCount + 1, sourcePath.data(), job.moment,
                            targetPath[0]);
      if (FAILED(hr)) return Error().TakeOver(hr, job.copier.Get());
      hr = copy->AddLink(nullptr, copied, kKsStreamItemLink, kOwningWord, static_cast<LONG>(targetPath.size()),
                         targetPath.data(), kLinkKindPlain);
      if (FAILED(hr)) return Error().TakeOver(hr, copy);
    }
  }
  return S_OK;
}

HRESULT CKSObject::CopyChildLinks(CopyJob& job, BSTR linkSelection, REFGUID sourceId, IKSItem* copy,
                                  USHORT copyState, LONG level) {
  ComPtr<IKSItem> source;
  HRESULT hr = OpenItemById(sourceId, source);
  if (FAILED(hr)) return hr;
  const LONG pathCount = contextPath_.GetLevelCount();
  ComPtr<IEnumKSLINK> links;
  hr = source->EnumChildren(nullptr, 1, 1, pathCount, PathIds(), &links);
  if (FAILED(hr)) return Error().TakeOver(hr, source.Get());
  std::vector<KSLINK> records;
  KSLINK link{};
  ULONG got = 0;
  while ((hr = links->Next(1, &link, &got)) == S_OK && got == 1) records.push_back(link);
  if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
  GUID* targetIds = const_cast<GUID*>(job.path->GetLevelIds());
  if (FAILED(hr = CopyStreamItems(job, source.Get(), copy, level))) return hr;
  for (KSLINK record : records) {
    if (record.linkKind == kKsRootFolderDefinitionLink || record.linkKind == kKsFieldPathParentLink) continue;
    GUID* linkObject = record.linkObjectId == GUID{} ? nullptr : &record.linkObjectId;
    if (record.word != kOwningWord) {
      if (job.carryForeignLinks) job.foreign.push_back({ComPtr<IKSItem>(copy), record});
      continue;
    }
    LONG childLevel = level;
    if (record.linkKind == kKsVersionLink || record.linkKind == kKsStreamItemLink) {
      if (record.linkKind == kKsStreamItemLink) {
        // The copy's stream starts without an open storage version.
        ComPtr<IKSItem> streamItem;
        if (FAILED(hr = OpenItemById(record.childId, streamItem))) return hr;
        VariantValue name;
        hr = streamItem->GetAttribute(BStr(kKsInternalNamePath), pathCount, PathIds(), name.Ptr());
        if (FAILED(hr)) return Error().TakeOver(hr, streamItem.Get());
        if (name.Type() != VT_BSTR) return Error().Raise(E_UNEXPECTED);
        LONG closed = 0;
        if (FAILED(hr = KsStreamContextFlag(Error(), false, copy, name.Get().bstrVal, &closed))) return hr;
      }
      GUID copiedChild{};
      if (FAILED(hr = job.target->NewObjectId(&copiedChild))) return Error().TakeOver(hr, job.target);
      hr = job.copier->Copy(record.childId, copiedChild, job.shown, job.path->GetLevelCount(), targetIds,
                            job.moment, targetIds[level - 1 < job.path->GetLevelCount() ? level - 1 : 0]);
      if (FAILED(hr)) return Error().TakeOver(hr, job.copier.Get());
      record.childId = copiedChild;
    } else if (linkObject) {
      // A link with a link object comes along only when the caller's attribute says so on that link object.
      if (!linkSelection || !*linkSelection) continue;
      ComPtr<IKSItem> linkItem;
      if (FAILED(hr = OpenItemById(record.linkObjectId, linkItem))) return hr;
      VariantValue selected;
      hr = linkItem->GetAttribute(linkSelection, pathCount, PathIds(), selected.Ptr());
      if (FAILED(hr)) return Error().TakeOver(hr, linkItem.Get());
      if (selected.Type() != VT_BOOL || selected.Get().boolVal == VARIANT_FALSE) continue;
      USHORT linkState = 0;
      if (FAILED(hr = linkItem->GetState(&linkState))) return Error().TakeOver(hr, linkItem.Get());
      GUID copiedLink{};
      LONG linkLevel = 0;
      if (FAILED(hr = CopyItem(job, nullptr, record.linkObjectId, linkState, false, &copiedLink, &linkLevel))) {
        return hr;
      }
      record.linkObjectId = copiedLink;
      if (record.linkKind == kKsWorkflowStateLink) {
        ComPtr<IKSItem> rootItem;
        if (FAILED(hr = OpenItemById(contextRootId_, rootItem))) return hr;
        hr = rootItem->AddLink(nullptr, copiedLink, kContextRootStateLink, 0, 1, targetIds, 2);
        if (FAILED(hr)) return Error().TakeOver(hr, rootItem.Get());
      }
    } else {
      ComPtr<IKSItem> child;
      if (FAILED(hr = OpenItemById(record.childId, child))) return hr;
      USHORT childState = 0;
      if (FAILED(hr = child->GetState(&childState))) return Error().TakeOver(hr, child.Get());
      GUID copiedChild{};
      hr = CopyItem(job, linkSelection, record.childId, childState, record.linkKind == kKsRelatedItemLink,
                    &copiedChild, &childLevel);
      if (FAILED(hr)) return hr;
      record.childId = copiedChild;
    }
    const LONG at = (copyState & kStateVersioned) ? level : childLevel;
    linkObject = record.linkObjectId == GUID{} ? nullptr : &record.linkObjectId;
    hr = copy->AddLink(linkObject, record.childId, record.linkKind, record.word, at, targetIds, kLinkKindPlain);
    if (FAILED(hr)) return Error().TakeOver(hr, copy);
  }
  return S_OK;
}
