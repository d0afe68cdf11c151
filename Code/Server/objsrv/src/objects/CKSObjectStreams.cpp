// CKSObject: the content streams of an object's storages, the caller's right to read or write them, and storage
// versions (a stream item copied into the object's context level while a new version of its content is made,
// then kept or dropped).
#include "CKSObject.h"

#include "CKSSecurity.h"
#include "KsFieldPathTree.h"
#include "KsModelIds.h"
#include "KsModuleServices.h"
#include "KsObjectRoutines.h"
#include "KsPrivilegedAccessKey.h"

#include <Engine/EngineCodes.h>
#include <Engine/EngineLinks.h>
#include <Engine/EngineServer.h>
#include <EventLog/EventLog.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

namespace {

constexpr LONG kModeWrite = 2;
constexpr LONG kStateFrozenLockedHistory = 0x02 | 0x04 | 0x08;
constexpr LONG kStateVersionedObject = 0x10;
constexpr LONG kFlagOfVersionItem = 0x1;
constexpr ULONG kOwningWord = 0xFFFF;
constexpr DWORD kStreamMediumFullEvent = 0xC0000100;
constexpr HRESULT kEngineMediumFull = CV_HR(0x80040608);

}  // namespace

struct CKSObject::StorageFacts {
  ComPtr<IKSStorage> storage;
  BStr name;
  LONG kind = 0;  // the effectivity of the content, 0 to 5
  LONG flags = 0;
  GUID id{};
};

// ---- The storage and where its stream lives

HRESULT CKSObject::ReadStorage(IUnknown* storage, StorageFacts& facts) {
  HRESULT hr = Error().Ask(storage, IID_IKSStorage, &facts.storage);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = facts.storage->get_Name(&facts.name))) return Error().TakeOver(hr, facts.storage.Get());
  if (FAILED(hr = facts.storage->get_Flags(&facts.flags))) return Error().TakeOver(hr, facts.storage.Get());
  ComPtr<IKSObject> persistent;
  if (FAILED(hr = KsPersistentObjectOf(Error(), storage, &persistent))) return hr;
  if (FAILED(hr = persistent->GetID(&facts.id))) return Error().TakeOver(hr, persistent.Get());
  // The storage's kind is the effectivity of its content (0 to 5).
  if (FAILED(hr = facts.storage->get_EffectivityTypes(&facts.kind))) return Error().TakeOver(hr, facts.storage.Get());
  return S_OK;
}

std::vector<GUID> CKSObject::ExtendedPath(const StorageFacts& facts, LONG levelCount) const {
  std::vector<GUID> ids(contextPath_.GetLevelIds(), contextPath_.GetLevelIds() + levelCount);
  ids.push_back(facts.id);
  return ids;
}

HRESULT CKSObject::FindStreamItem(const StorageFacts& facts, LONG levelCount, GUID* itemId) {
  *itemId = GUID{};
  std::vector<GUID> ids = ExtendedPath(facts, levelCount);
  GUID link = kKsStreamItemLink;
  VARIANT name;
  VariantInit(&name);
  name.vt = VT_BSTR;
  name.bstrVal = facts.name.Get();  // borrowed for the call
  HRESULT hr = engineItem_->FindChildByValue(&link, BStr(kKsInternalNamePath), name, 0,
                                             static_cast<LONG>(ids.size()), ids.data(), itemId);
  return FAILED(hr) ? Error().TakeOver(hr, engineItem_.Get()) : S_OK;
}

HRESULT CKSObject::CreateStreamItem(const StorageFacts& facts, LONG level, GUID* itemId) {
  std::vector<GUID> ids = ExtendedPath(facts, level);
  HRESULT hr = ExtendedSection()->NewObjectId(itemId);
  if (FAILED(hr)) return Error().TakeOver(hr, ExtendedSection());
  ComPtr<IKSCompoundItemService> service;
  if (FAILED(hr = GetItemService(GetSection(), &service))) return hr;
  ComPtr<IKSItem> item;
  hr = service->CreateItem(*itemId, kKsStreamItemLink, &item);
  if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
  VARIANT name;
  VariantInit(&name);
  name.vt = VT_BSTR;
  name.bstrVal = facts.name.Get();
  hr = item->SetAttribute(BStr(kKsInternalNamePath), 1, 1, ids.data(), name);
  if (FAILED(hr)) return Error().TakeOver(hr, item.Get());
  hr = engineItem_->AddLink(nullptr, *itemId, kKsStreamItemLink, kOwningWord, static_cast<LONG>(ids.size()),
                            ids.data(), 7);
  return FAILED(hr) ? Error().TakeOver(hr, engineItem_.Get()) : S_OK;
}

HRESULT CKSObject::LocateStream(bool skipCheck, IUnknown* storage, LONG* mode, GUID* contentId, BStr& streamName,
                                HRESULT missingCode) {
  if (!storage) return Error().Raise(E_INVALIDARG);
  if (!engineItem_ || !GetSection()) return Error().Raise(KSOM_E_OBJECTNOTLOADED);
  HRESULT hr = S_OK;
  if (!skipCheck && FAILED(hr = CheckStorageAccess(storage, *mode == kModeWrite ? 1 : 0))) return hr;
  StorageFacts facts;
  if (FAILED(hr = ReadStorage(storage, facts))) return hr;
  LONG state = 0;
  if (*mode == kModeWrite && !skipCheck) {
    if (FAILED(hr = GetStateFlags(&state))) return hr;
    if (state & kStateFrozenLockedHistory) {
      *mode = 0;
    } else if ((facts.flags & kFlagOfVersionItem) && facts.kind != 2 && (state & kStateVersionedObject)) {
      GUID id{};
      LONG level = 0;
      if (FAILED(hr = GetID(&id))) return hr;
      hr = GetContextLevel(nullptr, Internal(), nullptr, id, 0, &level, nullptr, true);
      if (FAILED(hr)) return hr;
      const LONG index = level - 1;
      const bool userLevel = index >= 0 && index < contextPath_.GetLevelCount() && contextPath_.GetLevelValue(index);
      if (!userLevel || !contextPath_.OwnUserContext()) *mode = 0;
    }
  }
  if (facts.kind > 5 || facts.kind < 0) return Error().Raise(E_INVALIDARG);
  if ((facts.flags & kFlagOfVersionItem) || facts.kind == 1) {
    IKSItem* holder = isHybridPart_ || !versionItem_ ? engineItem_.Get() : versionItem_.Get();
    hr = holder->GetID(contentId);
    if (FAILED(hr)) return Error().TakeOver(hr, holder);
  } else if (facts.kind == 0 || facts.kind == 4) {
    if (isHybridPart_) return Error().Raise(KSOM_E_NOTONSUBOBJECT);
    hr = engineItem_->GetID(contentId);
    if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  } else {
    LONG levelCount = contextPath_.GetLevelCount();
    if (*mode == kModeWrite) {
      GUID id{};
      if (FAILED(hr = GetID(&id))) return hr;
      hr = GetContextLevel(nullptr, Internal(), nullptr, id, 0, &levelCount, nullptr, true);
      if (FAILED(hr)) return hr;
    }
    if (FAILED(hr = FindStreamItem(facts, levelCount, contentId))) return hr;
    if (*contentId == GUID{}) {
      if (*mode == kModeWrite) {
        if (FAILED(hr = CreateStreamItem(facts, levelCount, contentId))) return hr;
      } else if (missingCode < 0) {
        return Error().Raise(missingCode);
      } else if (FAILED(hr = ExtendedSection()->NewObjectId(contentId))) {
        return Error().TakeOver(hr, ExtendedSection());  // no stream yet: an ID that holds none
      }
    }
  }
  streamName = std::move(facts.name);
  return S_OK;
}

HRESULT CKSObject::StreamService(ComPtr<IKSStreamService>& service) {
  HRESULT hr = ExtendedSection() ? ExtendedSection()->get_StreamService(&service) : E_UNEXPECTED;
  if (FAILED(hr) || !service) {
    if (FAILED(hr)) Error().CopyErrorInfo(hr, ExtendedSection());
    return Error().Raise(KSOM_E_NOSSSERVICE);
  }
  return S_OK;
}

// ---- Rights

HRESULT CKSObject::CheckStorageAccess(IUnknown* storage, LONG write) {
  if (!storage) return Error().Raise(E_INVALIDARG);
  if (!GetSection()) return Error().Raise(KSOM_E_OBJECTNOTLOADED);
  StorageFacts facts;
  HRESULT hr = ReadStorage(storage, facts);
  if (FAILED(hr)) return hr;
  // Every stream of the object is the object's as much as its content: reading one needs the view right on the
  // object, writing one the edit right, whatever the storage itself demands besides.
  if (!access_.Allows(kKsRightView) || (write && !access_.Allows(kKsRightEdit))) {
    return Error().Raise(E_ACCESSDENIED);
  }
  if (security_) {
    // The storage's descriptor on this object is kept under the storage's own ID.
    LONG mask = 0;
    if (FAILED(hr = DescriptorMask(nullptr, 2, facts.id, &mask))) return hr;
    if (!(mask & kKsRightView) || (write && !(mask & kKsRightEdit))) return Error().Raise(E_ACCESSDENIED);
  }
  ComPtr<IKSExtendedRoleBasedSecuredStorage> rights;
  if (FAILED(storage->QueryInterface(IID_IKSExtendedRoleBasedSecuredStorage, reinterpret_cast<void**>(&rights)))) {
    return S_OK;  // a storage without role-based rights asks for no privilege
  }
  for (int pass = 0; pass < (write ? 2 : 1); ++pass) {
    BStr privilege;
    hr = pass == 0 ? rights->get_ViewPrivilegeName(&privilege) : rights->get_EditPrivilegeName(&privilege);
    if (hr == KSOM_E_PRIVILEGENOTFOUND) {
      Error().ClearErrorInfo();  // no privilege assigned: nothing required
      continue;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, rights.Get());
    if (!privilege.Get() || !*privilege.Get()) continue;
    VARIANT_BOOL granted = VARIANT_FALSE;
    if (FAILED(hr = HasPrivilegeOnObject(privilege.Get(), &granted))) return hr;
    if (!granted) return Error().Raise(E_ACCESSDENIED);
  }
  return S_OK;
}

// ---- Opening

HRESULT CKSObject::OpenStorageStream(LONG skipCheck, IUnknown* storage, LONG mode, REFIID iid, IUnknown** stream) {
  if (!stream) return Error().Raise(E_INVALIDARG);
  *stream = nullptr;
  LONG located = mode;
  GUID contentId{};
  BStr name;
  HRESULT hr = LocateStream(skipCheck != 0, storage, &located, &contentId, name, 0);
  if (FAILED(hr)) return hr;
  ComPtr<IKSStreamService> service;
  if (FAILED(hr = StreamService(service))) return hr;
  hr = service->Open(contentId, name.Get(), located, iid, reinterpret_cast<void**>(stream));
  if (FAILED(hr)) {
    Error().TakeOver(hr, service.Get(), hr == STG_E_PATHNOTFOUND ? KsLogging::Never : KsLogging::IfListed);
    if (hr == STG_E_MEDIUMFULL || hr == kEngineMediumFull) {
      // A full disk is the one stream failure an administrator must see.
      const OLECHAR* strings[] = {Error().Description() ? Error().Description() : u""};
      KsReportEvent(1, strings, kStreamMediumFullEvent, EVENTLOG_ERROR_TYPE);
      return hr;
    }
    return Error().Raise(KSOM_E_NOSTORAGE, 1);
  }
  return located == mode ? S_OK : S_FALSE;
}

HRESULT CKSObject::OpenStream(IUnknown* storage, LONG mode, REFIID iid, IUnknown** stream) {
  if (!stream) return Error().Raise(E_INVALIDARG);
  *stream = nullptr;
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (!storage) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSStorage> typed;
  LONG flags = 0;
  if (SUCCEEDED(storage->QueryInterface(IID_IKSStorage, reinterpret_cast<void**>(&typed)))) {
    hr = typed->get_Flags(&flags);
    if (FAILED(hr)) {
      Error().TakeOver(hr, typed.Get());  // logged; the open goes on as for a storage of the object itself
      flags = 0;
    }
  }
  if (isHybridPart_ && !(flags & kFlagOfVersionItem)) {
    if (mode == 1 || mode == kModeWrite) return Error().Raise(KSOM_E_NOTONSUBOBJECT);
    return Error().TakeOverFailure(mainObject_->OpenStream(storage, mode, iid, stream), mainObject_.Get());
  }
  return OpenStorageStream(0, storage, mode, iid, stream);
}

HRESULT CKSObject::OpenStream(IUnknown* storage, LONG mode, IUnknown** stream) {
  return OpenStream(storage, mode, IID_IUnknown, stream);
}

HRESULT CKSObject::OpenStreamEx(IUnknown* storage, REFIID iid, BSTR keyText, IUnknown** stream) {
  if (!stream) return Error().Raise(E_INVALIDARG);
  *stream = nullptr;
  if (!GetSection()) return Error().Raise(KSOM_E_OBJECTNOTLOADED);
  // Only a key this process issued itself opens a stream without the access check.
  HRESULT hr = KsCheckPrivilegedAccessKey(Error(), GetSection(), keyText);
  if (FAILED(hr)) return hr;
  return OpenStorageStream(1, storage, kModeWrite, iid, stream);
}

// ---- Compression and information

HRESULT CKSObject::CompressStream(IUnknown* storage, SHORT value) {
  LONG mode = kModeWrite;
  GUID contentId{};
  BStr name;
  HRESULT hr = LocateStream(false, storage, &mode, &contentId, name, 0);
  if (FAILED(hr)) return hr;
  ComPtr<IKSStreamService> service;
  if (FAILED(hr = StreamService(service))) return hr;
  hr = service->Compress(contentId, name.Get(), value);
  return FAILED(hr) ? Error().TakeOver(hr, service.Get()) : S_OK;
}

HRESULT CKSObject::IsStreamCompressed(IUnknown* storage, VARIANT_BOOL* compressed) {
  if (!compressed) return Error().Raise(E_INVALIDARG);
  *compressed = VARIANT_FALSE;
  LONG mode = kModeWrite;
  GUID contentId{};
  BStr name;
  HRESULT hr = LocateStream(false, storage, &mode, &contentId, name, 0);
  if (FAILED(hr)) return hr;
  ComPtr<IKSStreamService> service;
  if (FAILED(hr = StreamService(service))) return hr;
  hr = service->IsCompressed(contentId, name.Get());
  if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
  *compressed = hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSObject::GetStreamInfo(IUnknown* storage, LONG kind, KSSTREAMINFO* info) {
  if (!info) return Error().Raise(E_POINTER);
  *info = KSSTREAMINFO{};
  LONG mode = 0;
  GUID contentId{};
  BStr name;
  HRESULT hr = LocateStream(true, storage, &mode, &contentId, name, KSOM_E_NOSTORAGE);
  if (hr == KSOM_E_NOSTORAGE) {
    Error().ClearErrorInfo();  // no stream item: nothing to tell
    return S_FALSE;
  }
  if (FAILED(hr)) return hr;
  ComPtr<IKSStreamService> service;
  if (FAILED(hr = StreamService(service))) return hr;
  ComPtr<IKSStreamInfo> information;
  hr = service->QueryInterface(IID_IKSStreamInfo, reinterpret_cast<void**>(&information));
  if (SUCCEEDED(hr)) hr = information->GetInfo(contentId, name.Get(), kind, info);
  if (FAILED(hr)) {
    Error().TakeOver(hr, information ? static_cast<IUnknown*>(information.Get()) : service.Get());
    return Error().Raise(KSOM_E_NOSTORAGE, 1);
  }
  return S_OK;
}

// ---- Storage versions

HRESULT CKSObject::BeginStorageVersion(IUnknown* storage) { return StorageVersion(storage, true, false); }

HRESULT CKSObject::EndStorageVersion(IUnknown* storage, LONG commit) {
  return StorageVersion(storage, false, commit != 0);
}

HRESULT CKSObject::EndStorageVersion(IUnknown* storage, VARIANT_BOOL commit) {
  return StorageVersion(storage, false, commit != VARIANT_FALSE);
}

HRESULT CKSObject::StorageVersion(IUnknown* storage, bool begin, bool commit) {
  if (!storage) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  StorageFacts facts;
  if (FAILED(hr = ReadStorage(storage, facts))) return hr;
  if (isHybridPart_ && !(facts.flags & kFlagOfVersionItem)) return Error().Raise(KSOM_E_NOTONSUBOBJECT);
  if (FAILED(hr = CheckStorageAccess(storage, 1))) return hr;
  if (FAILED(hr = engineItem_->SetItemMode(0))) return Error().TakeOver(hr, engineItem_.Get());
  LONG open = 0;
  if (FAILED(hr = KsStreamContextFlag(Error(), true, engineItem_.Get(), facts.name.Get(), &open))) return hr;
  if (begin && open) return Error().Raise(KSOM_E_STORAGEVERSIONALREADYBEGUN);
  if (!begin && !open) return Error().Raise(KSOM_E_STORAGEVERSIONALREADYENDED);
  if (facts.kind != 2 || (facts.flags & kFlagOfVersionItem)) return Error().Raise(E_INVALIDARG);
  GUID id{};
  LONG level = 0;
  if (FAILED(hr = GetID(&id))) return hr;
  if (FAILED(hr = GetContextLevel(nullptr, Internal(), nullptr, id, 0, &level, nullptr, true))) return hr;
  auto failed = [&](HRESULT result) {
    MarkTransactionFailed();
    return result;
  };
  GUID streamItem{};
  if (FAILED(hr = FindStreamItem(facts, level, &streamItem))) return failed(hr);
  std::vector<GUID> ids = ExtendedPath(facts, level);
  const LONG count = static_cast<LONG>(ids.size());
  if (begin && streamItem != GUID{}) {
    // The version is made on a copy of the stream item in this level; the former item stays below.
    GUID copyId{};
    if (FAILED(hr = ExtendedSection()->NewObjectId(&copyId))) return failed(Error().TakeOver(hr, ExtendedSection()));
    ComPtr<IKSItemCopyService> copier;
    hr = ExtendedSection()->get_ItemService(&copier);
    if (SUCCEEDED(hr) && !copier) hr = E_UNEXPECTED;
    if (FAILED(hr)) return failed(Error().TakeOver(hr, ExtendedSection()));
    DATE shown = 0, moment = 0;
    ComPtr<IKSCompoundItemService> service;
    ComPtr<IKSMomentService> moments;
    if (FAILED(hr = GetItemService(GetSection(), &service))) return failed(hr);
    if (FAILED(hr = Error().Ask(service.Get(), IID_IKSMomentService, &moments))) return failed(hr);
    LONG present = 1;
    if (FAILED(hr = moments->GetMoments(&shown, &moment)) || FAILED(hr = moments->IsPresent(&present))) {
      return failed(Error().TakeOver(hr, moments.Get()));
    }
    // A present-time copy reads the stream item as this transaction sees it, its own changes included.
    hr = copier->Copy(streamItem, copyId, present ? 0 : shown, 1, ids.data(), moment, ids[0]);
    if (FAILED(hr)) return failed(Error().TakeOver(hr, copier.Get()));
    hr = engineItem_->AddLink(nullptr, copyId, kKsStreamItemLink, kOwningWord, count, ids.data(), 7);
    if (SUCCEEDED(hr)) hr = engineItem_->DeleteLink(streamItem, nullptr, kKsStreamItemLink, count, count, ids.data(), 7);
    if (FAILED(hr)) return failed(Error().TakeOver(hr, engineItem_.Get()));
    if (FAILED(hr = KsStreamVersionOrigin(Error(), false, engineItem_.Get(), facts.name.Get(), &streamItem))) {
      return failed(hr);
    }
  } else if (begin) {
    if (FAILED(hr = CreateStreamItem(facts, level, &streamItem))) return failed(hr);
    GUID none{};
    if (FAILED(hr = KsStreamVersionOrigin(Error(), false, engineItem_.Get(), facts.name.Get(), &none))) {
      return failed(hr);
    }
  } else if (streamItem == GUID{}) {
    return failed(Error().Raise(E_UNEXPECTED));
  } else {
    ComPtr<IKSItem> item;
    if (FAILED(hr = OpenItemById(streamItem, item))) return failed(hr);
    hr = commit ? item->KeepLevel(count, ids.data(), 0, 0) : item->DropLevel(count, ids.data(), 0, 1, 1);
    if (FAILED(hr)) return failed(Error().TakeOver(hr, item.Get()));
    if (!commit && FAILED(hr = RestoreStreamItem(facts, streamItem, ids))) return failed(hr);
    if (FAILED(hr = KsStreamVersionOrigin(Error(), false, engineItem_.Get(), facts.name.Get(), nullptr))) {
      return failed(hr);
    }
  }
  LONG flag = begin ? 1 : 0;
  return KsStreamContextFlag(Error(), false, engineItem_.Get(), facts.name.Get(), &flag);
}

// Dropping the version's level clears the stream item the version wrote, but its stream stays linked in place
// of the one the version replaced: the link swap made at the beginning is undone, so the storage shows the
// stream kept before the version (or none, when the version began without one). A version begun without the
// record of what it replaced keeps the links as they are.
HRESULT CKSObject::RestoreStreamItem(const StorageFacts& facts, REFGUID versionItem, std::vector<GUID>& ids) {
  GUID origin{};
  HRESULT hr = KsStreamVersionOrigin(Error(), true, engineItem_.Get(), facts.name.Get(), &origin);
  if (hr != S_OK) return hr;
  const LONG count = static_cast<LONG>(ids.size());
  hr = engineItem_->DeleteLink(versionItem, nullptr, kKsStreamItemLink, count, count, ids.data(), 7);
  if (SUCCEEDED(hr) && origin != GUID{}) {
    hr = engineItem_->AddLink(nullptr, origin, kKsStreamItemLink, kOwningWord, count, ids.data(), 7);
  }
  return FAILED(hr) ? Error().TakeOver(hr, engineItem_.Get()) : S_OK;
}

HRESULT CKSObject::CheckStorageVersionEnded(IKSItem* item, REFGUID streamItemId) {
  ComPtr<IKSItem> streamItem;
  HRESULT hr = OpenItemById(streamItemId, streamItem);
  if (FAILED(hr)) return hr;
  VariantValue name;
  hr = streamItem->GetAttribute(BStr(kKsInternalNamePath), 1, PathIds(), name.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, streamItem.Get());
  if (name.Type() != VT_BSTR) return Error().Raise(E_UNEXPECTED);
  LONG open = 0;
  if (FAILED(hr = KsStreamContextFlag(Error(), true, item, name.Get().bstrVal, &open))) return hr;
  return open ? Error().Raise(KSOM_E_STORAGEVERSIONNOTENDED, 1, name.Get().bstrVal) : S_OK;
}
