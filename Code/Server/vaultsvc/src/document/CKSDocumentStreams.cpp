// The document's storages and streams: the storages of the document class, opening their streams, stream
// information and compression, new storage versions, and the stream access check.
//
// Every storage a caller opens for a change passes the whole access check, whatever its name: the storage's own
// security, the waiting list, the project copy and, for the storages the workflow governs, the workflow's rules.
// A stream is opened by its storage alone; a client never names the stream file.
#include "document/CKSDocument.h"

#include "workflow/CKSDocumentConfigurableWorkflow.h"
#include "versionable/CKSVersionable.h"

#include "document/KsDocumentStorages.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsEdmStrings.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/StdStream.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <vaultsvc/KsVersionable.h>

namespace edm {

namespace {

constexpr LONG kReadMode = 0;
constexpr LONG kWriteMode = 2;
constexpr LONG kStateDerivedRendition = 0x8;  // the object's rendition may be kept in the second storage
constexpr LONG kConfigurableWorkflow = 0x1000;
constexpr LONG kProjectCopyInactive = 3;

// Workflow states of the document workflow's status word.
constexpr LONG kReleased = 1;
constexpr LONG kUnderChange = 16;
constexpr LONG kInReview = 64;
constexpr LONG kQuickChange = 512;
constexpr LONG kCreated = 1024;
constexpr LONG kRetired = 2048;

constexpr const OLECHAR* kWorkflowSet = u"KSDocumentWorkFlowPropertySet";

// The storages the document knows by name, in the order a storage's name is matched.
constexpr UINT kKnownStorages[] = {kIdsContentStorage,           kIdsRedlineStorage,  kIdsRenditionStorage,
                                   kIdsRenditionRedlinesStorage, kIdsThumbnailStorage, kIdsLogStorage,
                                   kIdsSecondRenditionStorage};

bool OutsideWorkflow(LONG status) { return status == kReleased || status == kCreated || status == kRetired; }

}  // namespace

HRESULT CKSDocument::NeedBound() {
  return PersistentObject() && GetSection() ? S_OK : Error().Raise(KSEDM_E_DOCUMENTNOTINITIALIZED);
}

HRESULT CKSDocument::MarkFullText() {
  HRESULT hr = PersistentObject()->MarkFullTextUpdated();
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : hr;
}

// ---- Storages

HRESULT CKSDocument::GetStorage(UINT storageId, IKSStorage** storage, bool fromPresent) {
  if (!storage) return Error().Raise(E_POINTER);
  *storage = nullptr;
  HRESULT hr = NeedBound();
  if (FAILED(hr)) return hr;
  const OLECHAR* name = KsLoadStringCached(storageId);
  if (!name) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSClass> cls;
  if (!fromPresent) {
    if (FAILED(hr = GetMetaClass(kIdsDocumentClass, &cls))) return hr;
  } else {
    // The class as it is now, whatever moment the document's section shows.
    ComPtr<IKSSection> present;
    hr = GetSection()->OpenSectionAtMoment(0, &present);
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    ComPtr<IKSMetaStore> metaStore;
    hr = present->get_MetaStore(&metaStore);
    if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, present.Get());
    hr = metaStore->GetClass(BStr(KsLoadStringCached(kIdsDocumentClass)), &cls);
    if (FAILED(hr)) return Error().TakeOver(hr, metaStore.Get());
  }
  ComPtr<IDispatch> found;
  hr = cls->GetStorage(BStr(name), &found);
  if (FAILED(hr)) return Error().TakeOver(hr, cls.Get());
  return Error().Ask(found.Get(), IID_IKSStorage, storage);
}

HRESULT CKSDocument::StorageOut(UINT storageId, IUnknown** storage) {
  return Error().Guard([&] {
    if (!storage) return Error().Raise(E_POINTER);
    *storage = nullptr;
    ComPtr<IKSStorage> found;
    HRESULT hr = GetStorage(storageId, &found, false);
    if (FAILED(hr)) return hr;
    *storage = found.Detach();
    return S_OK;
  });
}

HRESULT CKSDocument::get_ContentStorage(IUnknown** storage) { return StorageOut(kIdsContentStorage, storage); }
HRESULT CKSDocument::get_RedlineStorage(IUnknown** storage) { return StorageOut(kIdsRedlineStorage, storage); }
HRESULT CKSDocument::get_ThumbnailStorage(IUnknown** storage) { return StorageOut(kIdsThumbnailStorage, storage); }
HRESULT CKSDocument::get_RenditionRedlinesStorage(IUnknown** storage) {
  return StorageOut(kIdsRenditionRedlinesStorage, storage);
}

HRESULT CKSDocument::get_RenditionStorage(IUnknown** storage) {
  return Error().Guard([&] {
    if (!storage) return Error().Raise(E_POINTER);
    *storage = nullptr;
    HRESULT hr = NeedBound();
    if (FAILED(hr)) return hr;
    LONG state = 0;
    if (FAILED(hr = PersistentObject()->GetStateFlags(&state))) return Error().TakeOver(hr, PersistentObject());
    const bool derived = (state & kStateDerivedRendition) != 0;
    ComPtr<IKSStorage> rendition;
    hr = GetStorage(kIdsRenditionStorage, &rendition, false);
    bool useSecond = false;
    if (hr == KSOM_E_KSSTORAGENOTFOUND && derived) {
      Error().ClearErrorInfo();
      useSecond = true;
    } else if (FAILED(hr)) {
      return hr;
    } else if (derived) {
      // The first rendition counts only while it holds data and is not older than the document's last change.
      KSSTREAMINFO info{};
      hr = PersistentObject()->GetStreamInfo(rendition.Get(), 0, &info);
      SysFreeString(info.path);
      if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
      if (hr == S_FALSE) {
        useSecond = true;
      } else {
        DATE updated = 0, modified = 0;
        if (FAILED(hr = ReadDate(u"_PET2_LOCAL_RENDITION_UPDATED", &updated))) return hr;
        if (FAILED(hr = get_Modified(&modified))) return hr;
        useSecond = updated <= 0 || updated < modified;
      }
    }
    if (useSecond) {
      rendition.Reset();
      if (FAILED(hr = GetStorage(kIdsSecondRenditionStorage, &rendition, true))) return hr;
    }
    *storage = rendition.Detach();
    return S_OK;
  });
}

HRESULT CKSDocument::StorageIdOf(IKSStorage* storage, UINT* storageId) {
  *storageId = 0;
  BStr name;
  HRESULT hr = storage->get_Name(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, storage);
  for (UINT id : kKnownStorages) {
    const OLECHAR* known = KsLoadStringCached(id);
    if (known && name.Get() && CvICompare(name.Get(), known) == 0) {
      *storageId = id;
      break;
    }
  }
  return S_OK;
}

// ---- The access check

HRESULT CKSDocument::EditRuleOfWorkflow(UINT storageId, VARIANT_BOOL* granted) {
  *granted = VARIANT_TRUE;
  VariantValue statusWord;
  HRESULT hr = ReadProperty(kWorkflowSet, u"_PET2_REMOTE_STATUS", statusWord.Ptr());
  if (FAILED(hr)) return hr;
  LONG status = 0;
  if (statusWord.Type() == VT_I4) {
    status = statusWord.Get().lVal;
  } else if (statusWord.Type() != VT_NULL && statusWord.Type() != VT_EMPTY) {
    return Error().Raise(E_UNEXPECTED);
  }
  if (status == 0) status = kReleased;
  const bool governed = storageId == kIdsContentStorage || storageId == kIdsRedlineStorage ||
                        storageId == kIdsRenditionRedlinesStorage;
  if (!governed) return S_OK;
  if (status & kConfigurableWorkflow) {
    // The configurable workflow decides its own streams (its current state's access type, the to-do persons and
    // their editing privileges); without its part nothing is granted by guess.
    if (storageId == kIdsRenditionRedlinesStorage) return S_OK;
    if (!configurableWorkflow_) return Error().Raise(E_UNEXPECTED);
    auto* part = static_cast<CKSDocumentConfigurableWorkflow*>(
        static_cast<IKSDocumentConfigurableWorkflow2*>(configurableWorkflow_));
    bool mayEdit = false;
    if (FAILED(hr = part->CanEditStream(static_cast<LONG>(storageId), &mayEdit))) {
      Error().AssignFrom(part->Error());
      Error().Publish();
      return hr;
    }
    *granted = mayEdit ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  if (storageId == kIdsContentStorage) {
    if (status != kUnderChange && status != kInReview && status != kQuickChange) {
      *granted = VARIANT_FALSE;
      return S_OK;
    }
    VariantValue person;
    BStr user;
    if (FAILED(hr = ReadProperty(kWorkflowSet, u"_PET2_REMOTE_TODOPERSON", person.Ptr()))) return hr;
    if (FAILED(hr = GetSection()->get_User(&user))) return Error().TakeOver(hr, GetSection());
    const bool same = person.Type() == VT_BSTR && person.Get().bstrVal && user.Get() &&
                      CvICompare(person.Get().bstrVal, user.Get()) == 0;
    *granted = same ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  const bool outside = OutsideWorkflow(status);
  const OLECHAR* privilege =
      storageId == kIdsRedlineStorage
          ? (outside ? u"_DOCUMENT_EDITREDLINESOUTSIDEWF" : u"_DOCUMENT_EDITREDLINES")
          : (outside ? u"_DOCUMENT_EDIT_RENDITION_REDLINES_OUTSIDEWF" : u"_DOCUMENT_EDITRENDITION_REDLINES");
  int has = 0;
  if (FAILED(hr = IsPrivilegeGranted(privilege, outside ? 2 : 0, &has))) return hr;
  *granted = has ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSDocument::CheckStreamRight(UINT storageId, IKSStorage* storage, bool edit, VARIANT_BOOL* granted) {
  if (granted) *granted = VARIANT_FALSE;
  HRESULT hr = NeedBound();
  if (FAILED(hr)) return hr;
  ComPtr<IKSStorage> found(storage);
  if (!found && FAILED(hr = GetStorage(storageId, &found, false))) return hr;
  ComPtr<IKSObject2> second;
  if (FAILED(hr = Error().Ask(PersistentObject(), IID_IKSObject2, &second))) return hr;
  VARIANT_BOOL answer = VARIANT_TRUE;
  hr = second->CheckStorageAccess(found.Get(), edit ? 1 : 0);
  if (hr == E_ACCESSDENIED) {
    Error().ClearErrorInfo();
    answer = VARIANT_FALSE;
  } else if (FAILED(hr)) {
    return Error().TakeOver(hr, second.Get());
  }
  if (edit && answer) {
    LONG held = 0;
    if (FAILED(hr = HasParentLink(PersistentObject(), S_FALSE, &held))) return hr;
    if (held) answer = VARIANT_FALSE;
  }
  if (edit && answer) {
    LONG active = 0;
    if (FAILED(hr = GetProjectCopyActiveStatus(PersistentObject(), &active))) return hr;
    if (active == kProjectCopyInactive) answer = VARIANT_FALSE;
  }
  if (edit && answer && FAILED(hr = EditRuleOfWorkflow(storageId, &answer))) return hr;
  if (granted) {
    *granted = answer;
    return S_OK;
  }
  return answer ? S_OK : Error().Raise(E_ACCESSDENIED);
}

// ---- Opening streams

HRESULT CKSDocument::GetStream(IUnknown* storage, LONG mode, IUnknown** stream) {
  return Error().Guard([&] {
    if (!storage || !stream) return Error().Raise(E_INVALIDARG);
    *stream = nullptr;
    HRESULT hr = NeedBound();
    if (FAILED(hr)) return hr;
    ComPtr<IKSStorage> typed;
    if (FAILED(hr = Error().Ask(storage, IID_IKSStorage, &typed))) return hr;
    UINT id = 0;
    if (FAILED(hr = StorageIdOf(typed.Get(), &id))) return hr;
    // Any mode but reading may change the stream.
    const bool edit = mode != kReadMode;
    if (FAILED(hr = CheckStreamRight(id, typed.Get(), edit, nullptr))) return hr;
    hr = PersistentObject()->OpenStorageStream(0, typed.Get(), mode, IID_IUnknown, stream);
    if (FAILED(hr)) {
      return Error().TakeOver(hr, PersistentObject(), hr == KSOM_E_NOSTORAGE ? KsLogging::Never : KsLogging::IfListed);
    }
    // A content opened for a change is indexed again.
    if (hr == S_OK && edit && id == kIdsContentStorage) {
      HRESULT marked = MarkFullText();
      if (FAILED(marked)) {
        (*stream)->Release();
        *stream = nullptr;
        return marked;
      }
    }
    return hr;
  });
}

HRESULT CKSDocument::GetWritableStream(IUnknown* storage, BSTR streamName, IUnknown** stream) {
  return Error().Guard([&] {
    if (!storage || !stream) return Error().Raise(E_INVALIDARG);
    *stream = nullptr;
    HRESULT hr = NeedBound();
    if (FAILED(hr)) return hr;
    ComPtr<IKSStorage> typed;
    if (FAILED(hr = Error().Ask(storage, IID_IKSStorage, &typed))) return hr;
    // A storage keeps one stream per document, named after the storage: no other name is opened.
    if (streamName && *streamName) {
      BStr name;
      if (FAILED(hr = typed->get_Name(&name))) return Error().TakeOver(hr, typed.Get());
      if (!name.Get() || CvICompare(name.Get(), streamName) != 0) return Error().Raise(E_INVALIDARG);
    }
    return GetStream(typed.Get(), kWriteMode, stream);
  });
}

// ---- Stream information and compression

HRESULT CKSDocument::GetStreamInfo(IUnknown* storage, SHORT selector, SHORT wantCompression, SHORT* compressed,
                                   SHORT wantValues, LONG* firstValue, LONG* secondValue, BSTR* path) {
  return Error().Guard([&] {
    if (compressed) *compressed = 0;
    if (firstValue) *firstValue = 0;
    if (secondValue) *secondValue = 0;
    if (path) *path = nullptr;
    if (!path) return Error().Raise(E_POINTER);
    HRESULT hr = NeedBound();
    if (FAILED(hr)) return hr;
    if ((wantCompression && !compressed) || (wantValues && (!firstValue || !secondValue))) {
      return Error().Raise(E_INVALIDARG);
    }
    ComPtr<IKSStorage> typed;
    if (storage) {
      hr = Error().Ask(storage, IID_IKSStorage, &typed);
    } else {
      hr = GetStorage(kIdsContentStorage, &typed, false);
    }
    if (FAILED(hr)) return hr;
    // Reading the information is reading the storage.
    if (FAILED(hr = CheckStreamRight(0, typed.Get(), false, nullptr))) return hr;
    LONG kind = 0;
    if (selector == VARIANT_FALSE) kind |= 0x1;
    if (wantCompression) kind |= 0x2;
    if (wantValues) kind |= 0x4;
    KSSTREAMINFO info{};
    hr = PersistentObject()->GetStreamInfo(typed.Get(), kind, &info);
    if (hr == KSOM_E_NOSTORAGE) {
      Error().ClearErrorInfo();  // no stream written yet: nothing to tell
      hr = S_FALSE;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
    if (hr == S_FALSE) {
      SysFreeString(info.path);
      return S_FALSE;
    }
    *path = info.path;
    if ((info.flags & 0x2) && compressed) *compressed = info.compressed;
    if (info.flags & 0x4) {
      if (firstValue) *firstValue = info.value1;
      if (secondValue) *secondValue = info.value2;
    }
    return S_OK;
  });
}

HRESULT CKSDocument::GetStreamPath(IUnknown* storage, SHORT selector, BSTR* path) {
  return GetStreamInfo(storage, selector, 0, nullptr, 0, nullptr, nullptr, path);
}

HRESULT CKSDocument::CompressStream(IUnknown* storage, VARIANT_BOOL compress) {
  return Error().Guard([&] {
    HRESULT hr = NeedBound();
    if (FAILED(hr)) return hr;
    hr = PersistentObject()->CompressStream(storage, compress ? 1 : 0);
    return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : hr;
  });
}

HRESULT CKSDocument::IsStreamCompressed(IUnknown* storage, VARIANT_BOOL* compressed) {
  return Error().Guard([&] {
    HRESULT hr = NeedBound();
    if (FAILED(hr)) return hr;
    hr = PersistentObject()->IsStreamCompressed(storage, compressed);
    return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : hr;
  });
}

HRESULT CKSDocument::GetStorageStreamSize(IKSStorage* storage, ULONGLONG* size) {
  if (!size) return Error().Raise(E_POINTER);
  *size = 0;
  HRESULT hr = NeedBound();
  if (FAILED(hr)) return hr;
  ComPtr<IKSStorage> found(storage);
  if (!found && FAILED(hr = GetStorage(kIdsRedlineStorage, &found, false))) return hr;
  ComPtr<IStream> stream;
  hr = PersistentObject()->OpenStorageStream(1, found.Get(), kReadMode, IID_IStream,
                                             reinterpret_cast<IUnknown**>(stream.ReleaseAndGetAddressOf()));
  if (hr == KSOM_E_NOSTORAGE) {
    Error().ClearErrorInfo();  // no stream: nothing in it
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  STATSTG stat{};
  if (FAILED(hr = stream->Stat(&stat, STATFLAG_NONAME))) return Error().TakeOver(hr, stream.Get());
  *size = stat.cbSize.QuadPart;
  return S_OK;
}

// ---- Storage versions

HRESULT CKSDocument::BeginVersion(UINT storageId, HRESULT begunHr, bool checkRevision) {
  return Error().Guard([&] {
    HRESULT hr = NeedBound();
    if (FAILED(hr)) return hr;
    if (checkRevision) {
      // In work isolation a version of the redlines belongs to whoever has the document under revision. The
      // mode is the current context's, as the repository reports it.
      ComPtr<IKSContext> context;
      hr = GetSection()->get_Context(&context);
      if (SUCCEEDED(hr) && !context) hr = E_UNEXPECTED;
      if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
      ComPtr<IKSContext2> modes;
      if (FAILED(hr = Error().Ask(context.Get(), IID_IKSContext2, &modes))) return hr;
      VARIANT_BOOL isolated = VARIANT_FALSE;
      if (FAILED(hr = modes->get_WorkIsolationMode(&isolated))) return Error().TakeOver(hr, modes.Get());
      if (isolated) {
        if (!versionable_) return Error().Raise(E_UNEXPECTED);
        IKSVersionable9* versionable = versionable_;
        VARIANT_BOOL under = VARIANT_FALSE, mine = VARIANT_FALSE;
        if (FAILED(hr = versionable->get_IsUnderRevision(&under)) ||
            FAILED(hr = versionable->get_IsUnderRevisionByMe(&mine))) {
          return Error().TakeOver(hr, versionable);
        }
        if (under && !mine) return Error().Raise(KSOM_E_NOTINTHISCONTEXT);
      }
    }
    ComPtr<IKSStorage> storage;
    if (FAILED(hr = GetStorage(storageId, &storage, false))) return hr;
    hr = PersistentObject()->BeginStorageVersion(storage.Get());
    if (hr == KSOM_E_STORAGEVERSIONALREADYBEGUN) return Error().Raise(begunHr);
    return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : hr;
  });
}

HRESULT CKSDocument::EndVersion(UINT storageId, VARIANT_BOOL abort, HRESULT endedHr,
                                const OLECHAR* hasDataProperty) {
  return Error().Guard([&] {
    HRESULT hr = NeedBound();
    if (FAILED(hr)) return hr;
    ComPtr<IKSStorage> storage;
    if (FAILED(hr = GetStorage(storageId, &storage, false))) return hr;
    hr = PersistentObject()->EndStorageVersion(storage.Get(), abort ? 0 : 1);
    if (hr == KSOM_E_STORAGEVERSIONALREADYENDED) return Error().Raise(endedHr);
    if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
    if (!hasDataProperty) return hr;
    // The cached "has data" mark follows the storage; failing to keep it never fails the version.
    ULONGLONG size = 0;
    HRESULT marked = GetStorageStreamSize(storage.Get(), &size);
    if (SUCCEEDED(marked)) {
      VARIANT value;
      VariantInit(&value);
      value.vt = VT_BOOL;
      value.boolVal = size != 0 ? VARIANT_TRUE : VARIANT_FALSE;
      marked = WriteProperty(KsLoadStringCached(kIdsDocumentPropertySet), hasDataProperty, value);
    }
    if (FAILED(marked)) Error().ClearErrorInfo();
    return abort ? S_OK : MarkFullText();
  });
}

HRESULT CKSDocument::BeginNewRedlineVersion() {
  return BeginVersion(kIdsRedlineStorage, KSEDM_E_REDLINEVERSIONALREADYBEGUN, true);
}
HRESULT CKSDocument::BeginNewRenditionRedlinesVersion() {
  return BeginVersion(kIdsRenditionRedlinesStorage, KSEDM_E_RENDITIONREDLINESVERSIONALREADYBEGUN, true);
}
HRESULT CKSDocument::BeginNewRenditionVersion() {
  return BeginVersion(kIdsRenditionStorage, KSEDM_E_RENDITIONVERSIONALREADYBEGUN, false);
}
HRESULT CKSDocument::BeginNewThumbnailVersion() {
  return BeginVersion(kIdsThumbnailStorage, KSEDM_E_THUMBNAILVERSIONALREADYBEGUN, false);
}
HRESULT CKSDocument::EndNewRedlineVersion(VARIANT_BOOL abort) {
  return EndVersion(kIdsRedlineStorage, abort, KSEDM_E_REDLINEVERSIONALREADYENDED, u"_PET2_LOCAL_HAS_REDLINES");
}
HRESULT CKSDocument::EndNewRenditionRedlinesVersion(VARIANT_BOOL abort) {
  return EndVersion(kIdsRenditionRedlinesStorage, abort, KSEDM_E_RENDITIONREDLINESVERSIONALREADYENDED,
                    u"_PET2_LOCAL_HAS_RENDITION_REDLINES");
}
HRESULT CKSDocument::EndNewRenditionVersion(VARIANT_BOOL abort) {
  return EndVersion(kIdsRenditionStorage, abort, KSEDM_E_RENDITIONVERSIONALREADYENDED, nullptr);
}
HRESULT CKSDocument::EndNewThumbnailVersion(VARIANT_BOOL abort) {
  return EndVersion(kIdsThumbnailStorage, abort, KSEDM_E_THUMBNAILVERSIONALREADYENDED, nullptr);
}

// ---- What a client needs to know before it opens the content

HRESULT CKSDocument::GetDocumentInfo(LONG wanted, LONG* flags, DATE* modified, BSTR* lockId, BSTR* path) {
  return Error().Guard([&] {
    if (flags) *flags = 0;
    if (modified) *modified = 0;
    if (lockId) *lockId = nullptr;
    if (path) *path = nullptr;
    if (!flags || !modified || !lockId || !path) return Error().Raise(E_POINTER);
    if (!PersistentObject() || !GetSection() || !fileSystem_ || !versionable_) return Error().Raise(E_UNEXPECTED);
    DATE date = 0;
    HRESULT hr = get_Modified(&date);
    if (FAILED(hr)) return hr;
    LONG result = 0;
    if (wanted & 0x3) {
      ComPtr<IKSStorage> content;
      if (FAILED(hr = GetStorage(kIdsContentStorage, &content, false))) return hr;
      VARIANT_BOOL granted = VARIANT_FALSE;
      if ((wanted & 0x1) && FAILED(hr = CheckStreamRight(kIdsContentStorage, content.Get(), true, &granted))) return hr;
      if (granted) result |= 0x1;
      granted = VARIANT_FALSE;
      if ((wanted & 0x2) && FAILED(hr = CheckStreamRight(kIdsContentStorage, content.Get(), false, &granted))) {
        return hr;
      }
      if (granted) result |= 0x2;
    }
    if (wanted & 0xC) {
      if (!versionable_) return Error().Raise(E_UNEXPECTED);
      IKSVersionable9* versionable = versionable_;
      VARIANT_BOOL under = VARIANT_FALSE, mine = VARIANT_FALSE;
      if (FAILED(hr = versionable->get_IsUnderRevision(&under)) ||
          FAILED(hr = versionable->get_IsUnderRevisionByMe(&mine))) {
        return Error().TakeOver(hr, versionable);
      }
      if ((wanted & 0x4) && under) {
        ComPtr<IKSContext> context;
        hr = GetSection()->get_Context(&context);
        if (SUCCEEDED(hr) && !context) hr = E_UNEXPECTED;
        if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
        VARIANT_BOOL user = VARIANT_FALSE;
        if (FAILED(hr = context->get_IsUserMode(&user))) return Error().TakeOver(hr, context.Get());
        if (user) result |= 0x4;
      }
      if ((wanted & 0x8) && mine) result |= 0x8;
    }
    BStr lock, where;
    if (FAILED(hr = get_LockID(&lock)) || FAILED(hr = get_Path(&where))) return hr;
    *flags = result;
    *modified = date;
    *lockId = lock.Detach();
    *path = where.Detach();
    return S_OK;
  });
}

}  // namespace edm
