// The document's typed properties, the caller's rights and security data, its global and Anvil identifiers,
// whole property sets, and the full-text request.
#include "document/CKSDocument.h"
#include "edm/KsObjectSecurityFaces.h"

#include "document/CKSFSObject.h"
#include "CKSViewerData.h"
#include "KsAnvilIdSplit.h"
#include "document/KsDocumentStorages.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsEdmStrings.h"
#include "KsPropertyNames.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <string>

namespace edm {

namespace {

constexpr const OLECHAR* kDocumentSet = u"KSDocumentPropertySet";
constexpr const OLECHAR* kViewerSet = u"KSViewerPropertySet";
constexpr LONG kHybridPart = 2;
constexpr size_t kAnvilUrlLimit = 510;  // both parts of the URL together

size_t Length(const OLECHAR* text) { return text ? std::u16string_view(text).size() : 0; }

}  // namespace

// ---- Properties by name

HRESULT CKSDocument::ReadProperty(const OLECHAR* setName, const OLECHAR* name, VARIANT* value) {
  HRESULT hr = NeedBound();
  if (FAILED(hr)) return hr;
  BStr path;
  BOOL local = FALSE;
  if (FAILED(hr = KsPropertyPathOfText(Error(), setName, name, &path, nullptr, &local))) return hr;
  // A hybrid part reads what it writes: its local values are its own, the others (its workflow state among them)
  // its main document's. Any other document reads its own either way.
  hr = PersistentObject()->GetAttributeEx(local, path.Get(), value);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : hr;
}

HRESULT CKSDocument::WriteProperty(const OLECHAR* setName, const OLECHAR* name, const VARIANT& value) {
  HRESULT hr = NeedBound();
  if (FAILED(hr)) return hr;
  BStr path;
  LONG elementType = 0;
  BOOL local = FALSE;
  if (FAILED(hr = KsPropertyPathOfText(Error(), setName, name, &path, &elementType, &local))) return hr;
  hr = PersistentObject()->SetAttribute(local, elementType, path.Get(), value);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : hr;
}

HRESULT CKSDocument::ReadDate(const OLECHAR* name, DATE* value) {
  if (!value) return Error().Raise(E_POINTER);
  *value = 0;
  VariantValue read;
  HRESULT hr = ReadProperty(kDocumentSet, name, read.Ptr());
  if (FAILED(hr)) return hr;
  if (read.Type() == VT_DATE) *value = read.Get().date;
  else if (read.Type() != VT_NULL && read.Type() != VT_EMPTY) return Error().Raise(E_UNEXPECTED);
  return S_OK;
}

HRESULT CKSDocument::WriteDate(const OLECHAR* name, DATE value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DATE;
  v.date = value;
  return WriteProperty(kDocumentSet, name, v);
}

// A text of the document's set; VT_NULL reads as an empty text.
HRESULT CKSDocument::ReadText(const OLECHAR* name, BSTR* value) {
  if (!value) return Error().Raise(E_POINTER);
  *value = nullptr;
  VariantValue read;
  HRESULT hr = ReadProperty(kDocumentSet, name, read.Ptr());
  if (FAILED(hr)) return hr;
  if (read.Type() == VT_BSTR) {
    VARIANT text;
    read.Detach(&text);
    *value = text.bstrVal;
    return S_OK;
  }
  if (read.Type() != VT_NULL && read.Type() != VT_EMPTY) return Error().Raise(E_UNEXPECTED);
  *value = SysAllocString(u"");
  return *value ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSDocument::WriteText(const OLECHAR* name, const OLECHAR* value) {
  BStr text(value ? value : u"");
  if (!text.Get()) return Error().Raise(E_OUTOFMEMORY);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = text.Get();  // borrowed for the call
  return WriteProperty(kDocumentSet, name, v);
}

HRESULT CKSDocument::ReadFlag(const OLECHAR* name, VARIANT_BOOL* value) {
  if (!value) return Error().Raise(E_POINTER);
  *value = VARIANT_FALSE;
  VariantValue read;
  HRESULT hr = ReadProperty(kDocumentSet, name, read.Ptr());
  if (FAILED(hr)) return hr;
  if (read.Type() == VT_BOOL) *value = read.Get().boolVal ? VARIANT_TRUE : VARIANT_FALSE;
  else if (read.Type() != VT_NULL && read.Type() != VT_EMPTY) return Error().Raise(E_UNEXPECTED);
  return S_OK;
}

// ---- Plain properties

HRESULT CKSDocument::get_LockID(BSTR* lockId) {
  return Error().Guard([&] { return ReadText(u"_PET0_REMOTE_DOCLOCKID", lockId); });
}
HRESULT CKSDocument::put_LockID(BSTR lockId) {
  return Error().Guard([&] { return WriteText(u"_PET0_REMOTE_DOCLOCKID", lockId); });
}
HRESULT CKSDocument::get_HasRedlines(VARIANT_BOOL* has) {
  return Error().Guard([&] { return ReadFlag(u"_PET2_LOCAL_HAS_REDLINES", has); });
}
HRESULT CKSDocument::get_HasRenditionRedlines(VARIANT_BOOL* has) {
  return Error().Guard([&] { return ReadFlag(u"_PET2_LOCAL_HAS_RENDITION_REDLINES", has); });
}
HRESULT CKSDocument::get_RenditionUpdated(DATE* updated) {
  return Error().Guard([&] { return ReadDate(u"_PET2_LOCAL_RENDITION_UPDATED", updated); });
}
HRESULT CKSDocument::put_RenditionUpdated(DATE updated) {
  return Error().Guard([&] { return WriteDate(u"_PET2_LOCAL_RENDITION_UPDATED", updated); });
}
HRESULT CKSDocument::get_RenditionRedlinesUpdated(DATE* updated) {
  return Error().Guard([&] { return ReadDate(u"_PET2_LOCAL_RENDITIONREDLINES_UPDATED", updated); });
}
HRESULT CKSDocument::put_RenditionRedlinesUpdated(DATE updated) {
  return Error().Guard([&] { return WriteDate(u"_PET2_LOCAL_RENDITIONREDLINES_UPDATED", updated); });
}
HRESULT CKSDocument::get_ThumbnailUpdated(DATE* updated) {
  return Error().Guard([&] {
    if (!updated) return Error().Raise(E_INVALIDARG);
    return ReadDate(u"_PET2_LOCAL_THUMBNAIL_UPDATED", updated);
  });
}
HRESULT CKSDocument::put_ThumbnailUpdated(DATE updated) {
  return Error().Guard([&] {
    if (updated == 0.0) return Error().Raise(E_INVALIDARG);
    return WriteDate(u"_PET2_LOCAL_THUMBNAIL_UPDATED", updated);
  });
}

HRESULT CKSDocument::get_ViewerData(BSTR* data) {
  return Error().Guard([&] {
    if (!data) return Error().Raise(E_INVALIDARG);
    *data = nullptr;
    HRESULT hr = NeedBound();
    if (FAILED(hr)) return hr;
    if (!viewerData_) return Error().Raise(E_UNEXPECTED);
    VariantValue read;
    hr = ReadProperty(kViewerSet, u"_PET0_LOCAL_VIEWERDATA", read.Ptr());
    if (FAILED(hr)) return hr;
    if (read.Type() == VT_BSTR) {
      VARIANT text;
      read.Detach(&text);
      *data = text.bstrVal;
      return S_OK;
    }
    if (read.Type() != VT_NULL && read.Type() != VT_EMPTY) return Error().Raise(E_UNEXPECTED);
    *data = SysAllocString(u"");
    return *data ? S_OK : Error().Raise(E_OUTOFMEMORY);
  });
}

HRESULT CKSDocument::put_ViewerData(BSTR data) {
  return Error().Guard([&] {
    if (!data) return Error().Raise(E_INVALIDARG);
    HRESULT hr = NeedBound();
    if (FAILED(hr)) return hr;
    if (!viewerData_) return Error().Raise(E_UNEXPECTED);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = data;
    return WriteProperty(kViewerSet, u"_PET0_LOCAL_VIEWERDATA", v);
  });
}

namespace {

HRESULT TypeNameOf(CKSError& error, IInternalKSObject2* object, const OLECHAR* path,
                   BSTR* name) {
  if (!name) return error.Raise(E_INVALIDARG);
  *name = nullptr;
  if (!object) return error.Raise(KSEDM_E_DOCUMENTNOTINITIALIZED);
  VariantValue read;
  HRESULT hr = object->GetAttributeEx(1, BStr(path).Get(), read.Ptr());
  if (FAILED(hr)) return error.TakeOver(hr, object);
  if (read.Type() == VT_BSTR) {
    VARIANT text;
    read.Detach(&text);
    *name = text.bstrVal;
    return S_OK;
  }
  if (read.Type() != VT_NULL && read.Type() != VT_EMPTY) return error.Raise(E_UNEXPECTED);
  *name = SysAllocString(u"");
  return *name ? S_OK : error.Raise(E_OUTOFMEMORY);
}

}  // namespace

HRESULT CKSDocument::get_DocumentTypeName(BSTR* name) {
  return Error().Guard([&] {
    return TypeNameOf(Error(), PersistentObject(), u"*class%.CommonPropertySet._INTERNALNAME", name);
  });
}
HRESULT CKSDocument::get_DocumentTypeDisplayName(BSTR* name) {
  return Error().Guard([&] {
    return TypeNameOf(Error(), PersistentObject(), u"*class%.CommonPropertySet._DISPLAYNAME", name);
  });
}

// ---- Modification dates

HRESULT CKSDocument::put_Modified(DATE modified) {
  HRESULT hr = NeedFileSystem();
  if (FAILED(hr)) return hr;
  if (FAILED(hr = FromPart(fileSystem_->put_Modified(modified)))) return hr;
  return Error().Guard([&] { return MarkFullText(); });
}

HRESULT CKSDocument::put_Modified2(DATE modified) {
  HRESULT hr = NeedFileSystem();
  return FAILED(hr) ? hr : FromPart(fileSystem_->put_Modified(modified));
}

// Marking a document for the index writes it: a reader may not.
HRESULT CKSDocument::SetFullTextReindex() {
  return Error().Guard([&] {
    HRESULT hr = NeedBound();
    if (SUCCEEDED(hr)) hr = KsCheckEditRight(Error(), PersistentObject());
    return FAILED(hr) ? hr : MarkFullText();
  });
}

// ---- Rights and security data

HRESULT CKSDocument::get_AccessRights(LONG* rights) {
  return Error().Guard([&] {
    if (!rights) return Error().Raise(E_POINTER);
    *rights = 0;
    HRESULT hr = NeedBound();
    if (FAILED(hr)) return hr;
    return KsReadAccessRights(Error(), PersistentObject(), rights);
  });
}

HRESULT CKSDocument::get_SecurityData(VARIANT* data) {
  return Error().Guard([&] {
    if (!data) return Error().Raise(E_POINTER);
    VariantInit(data);
    HRESULT hr = NeedBound();
    if (FAILED(hr)) return hr;
    return KsReadSecurityData(Error(), PersistentObject(), data);
  });
}

HRESULT CKSDocument::put_SecurityData(VARIANT data) {
  return Error().Guard([&] {
    HRESULT hr = NeedBound();
    if (FAILED(hr)) return hr;
    return KsWriteSecurityData(Error(), PersistentObject(), &data);
  });
}

HRESULT CKSDocument::StorageSecurity(UINT storageId, DKSObjectSecurity** security, BSTR* key) {
  HRESULT hr = NeedBound();
  if (FAILED(hr)) return hr;
  ComPtr<IKSStorage> storage;
  if (FAILED(hr = GetStorage(storageId, &storage, false))) return hr;
  if (FAILED(hr = storage->get_ID(key))) return Error().TakeOver(hr, storage.Get());
  return Error().Ask(PersistentObject(), IID_DKSObjectSecurity, security);
}

HRESULT CKSDocument::get_RedlineAccessRights(LONG* rights) {
  return Error().Guard([&] {
    if (!rights) return Error().Raise(E_POINTER);
    *rights = 0;
    ComPtr<DKSObjectSecurity> security;
    BStr key;
    HRESULT hr = StorageSecurity(kIdsRedlineStorage, &security, &key);
    if (FAILED(hr)) return hr;
    hr = security->GetAccessMask(key.Get(), rights);
    return FAILED(hr) ? Error().TakeOver(hr, security.Get()) : hr;
  });
}

HRESULT CKSDocument::get_RedlineSecurityData(VARIANT* data) {
  return Error().Guard([&] {
    if (!data) return Error().Raise(E_POINTER);
    VariantInit(data);
    ComPtr<DKSObjectSecurity> security;
    BStr key;
    HRESULT hr = StorageSecurity(kIdsRedlineStorage, &security, &key);
    if (FAILED(hr)) return hr;
    hr = security->GetSecurityDescriptor(key.Get(), data);
    return FAILED(hr) ? Error().TakeOver(hr, security.Get()) : hr;
  });
}

HRESULT CKSDocument::put_RedlineSecurityData(VARIANT data) {
  return Error().Guard([&] {
    ComPtr<DKSObjectSecurity> security;
    BStr key;
    HRESULT hr = StorageSecurity(kIdsRedlineStorage, &security, &key);
    if (FAILED(hr)) return hr;
    hr = security->PutSecurityDescriptor(key.Get(), &data);
    return FAILED(hr) ? Error().TakeOver(hr, security.Get()) : hr;
  });
}

// ---- What the caller may do with the streams

HRESULT CKSDocument::IsHybridPart(bool* part) {
  *part = false;
  VariantValue kind;
  HRESULT hr = ReadProperty(kDocumentSet, u"_PET2_LOCAL_ISHYBRID", kind.Ptr());
  if (FAILED(hr)) return hr;
  *part = kind.Type() == VT_I4 && kind.Get().lVal == kHybridPart;
  return S_OK;
}

HRESULT CKSDocument::CanUse(UINT storageId, bool edit, bool notOnParts, VARIANT_BOOL* can) {
  return Error().Guard([&] {
    if (!can) return Error().Raise(E_POINTER);
    *can = VARIANT_FALSE;
    HRESULT hr = NeedBound();
    if (FAILED(hr)) return hr;
    if (notOnParts) {
      bool part = false;
      if (FAILED(hr = IsHybridPart(&part))) return hr;
      if (part) return S_OK;
    }
    return CheckStreamRight(storageId, nullptr, edit, can);
  });
}

HRESULT CKSDocument::get_CanViewContent(VARIANT_BOOL* can) { return CanUse(kIdsContentStorage, false, false, can); }
HRESULT CKSDocument::get_CanEditContent(VARIANT_BOOL* can) { return CanUse(kIdsContentStorage, true, false, can); }
HRESULT CKSDocument::get_CanViewRedlines(VARIANT_BOOL* can) { return CanUse(kIdsRedlineStorage, false, true, can); }
HRESULT CKSDocument::get_CanEditRedlines(VARIANT_BOOL* can) { return CanUse(kIdsRedlineStorage, true, true, can); }
HRESULT CKSDocument::get_CanViewRenditionRedlines(VARIANT_BOOL* can) {
  return CanUse(kIdsRenditionRedlinesStorage, false, true, can);
}
HRESULT CKSDocument::get_CanEditRenditionRedlines(VARIANT_BOOL* can) {
  return CanUse(kIdsRenditionRedlinesStorage, true, true, can);
}

HRESULT CKSDocument::get_HasRedlineData(VARIANT_BOOL measure, VARIANT_BOOL* has) {
  return Error().Guard([&] {
    if (!has) return Error().Raise(E_POINTER);
    *has = VARIANT_FALSE;
    HRESULT hr = NeedBound();
    if (FAILED(hr)) return hr;
    if (!measure) {
      VariantValue cached;
      if (FAILED(hr = ReadProperty(kDocumentSet, u"_PET2_LOCAL_HAS_REDLINES", cached.Ptr()))) return hr;
      if (cached.Type() == VT_BOOL) {
        *has = cached.Get().boolVal ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
      }
    }
    ULONGLONG size = 0;
    if (FAILED(hr = GetStorageStreamSize(nullptr, &size))) return hr;
    *has = size != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    if (!measure) return S_OK;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = *has;
    return WriteProperty(kDocumentSet, u"_PET2_LOCAL_HAS_REDLINES", v);
  });
}

// ---- Global ID: once set, never changed by the document

HRESULT CKSDocument::ReadGlobalId(VARIANT* value) {
  HRESULT hr = ReadProperty(kDocumentSet, u"_PET0_LOCAL_GLOBALID", value);
  if (FAILED(hr)) return hr;
  if (value->vt != VT_NULL && value->vt != VT_EMPTY && value->vt != VT_BSTR) return Error().Raise(E_UNEXPECTED);
  return S_OK;
}

HRESULT CKSDocument::get_GlobalID(BSTR* id) {
  return Error().Guard([&] {
    if (!id) return Error().Raise(E_POINTER);
    *id = nullptr;
    VariantValue stored;
    HRESULT hr = ReadGlobalId(stored.Ptr());
    if (FAILED(hr)) return hr;
    if (stored.Type() != VT_BSTR) return get_ID(id);
    VARIANT text;
    stored.Detach(&text);
    *id = text.bstrVal;
    return S_OK;
  });
}

HRESULT CKSDocument::put_GlobalID(BSTR id) {
  return Error().Guard([&] {
    VariantValue stored;
    HRESULT hr = ReadGlobalId(stored.Ptr());
    if (FAILED(hr)) return hr;
    if (stored.Type() == VT_BSTR) return Error().Raise(KSEDM_E_GLOBALIDALREADYCREATED);
    return WriteText(u"_PET0_LOCAL_GLOBALID", id);
  });
}

HRESULT CKSDocument::CreateGlobalID(BSTR* id) {
  return Error().Guard([&] {
    if (!id) return Error().Raise(E_POINTER);
    *id = nullptr;
    VariantValue stored;
    HRESULT hr = ReadGlobalId(stored.Ptr());
    if (FAILED(hr)) return hr;
    if (stored.Type() == VT_BSTR) return Error().Raise(KSEDM_E_GLOBALIDALREADYCREATED);
    BStr own;
    if (FAILED(hr = get_ID(&own))) return hr;
    if (FAILED(hr = WriteText(u"_PET0_LOCAL_GLOBALID", own.Get()))) return hr;
    *id = own.Detach();
    return S_OK;
  });
}

// ---- Anvil ID and URL, each kept in two parts

HRESULT CKSDocument::put_AnvilID(BSTR id) {
  return Error().Guard([&] {
    const size_t length = Length(id);
    if (length >= kAnvilIdPartLimit) return Error().Raise(E_INVALIDARG);
    HRESULT hr = NeedBound();
    if (FAILED(hr)) return hr;
    // An ID shorter than the split position is kept whole in the first part.
    const size_t split = std::min<size_t>(length, KsGetAnvilIdSplitPosition());
    const std::u16string_view text = length ? std::u16string_view(id, length) : std::u16string_view();
    const std::u16string first(text.substr(0, split)), second(text.substr(split));
    if (FAILED(hr = WriteText(u"_PET2_LOCAL_ANVIL_ID1", first.c_str()))) return hr;
    return WriteText(u"_PET2_LOCAL_ANVIL_ID2", second.c_str());
  });
}

HRESULT CKSDocument::get_AnvilID(BSTR* id) {
  return Error().Guard([&] {
    if (!id) return Error().Raise(E_POINTER);
    *id = nullptr;
    BStr first, second;
    HRESULT hr = ReadText(u"_PET2_LOCAL_ANVIL_ID1", &first);
    if (SUCCEEDED(hr)) hr = ReadText(u"_PET2_LOCAL_ANVIL_ID2", &second);
    if (FAILED(hr)) return hr;
    if (Length(first.Get()) + Length(second.Get()) >= kAnvilIdPartLimit) return Error().Raise(E_UNEXPECTED);
    std::u16string whole(first.Get() ? first.Get() : u"");
    whole += second.Get() ? second.Get() : u"";
    *id = SysAllocString(whole.c_str());
    return *id ? S_OK : Error().Raise(E_OUTOFMEMORY);
  });
}

HRESULT CKSDocument::ChangeAnvilURL(BSTR first, BSTR second) {
  return Error().Guard([&] {
    const size_t a = Length(first), b = Length(second);
    if ((a == 0 && b != 0) || a >= kAnvilIdPartLimit || b >= kAnvilIdPartLimit || a + b > kAnvilUrlLimit) {
      return Error().Raise(E_INVALIDARG);
    }
    HRESULT hr = NeedBound();
    if (FAILED(hr)) return hr;
    if (FAILED(hr = WriteText(u"_PET2_LOCAL_ANVIL_URL1", first))) return hr;
    return WriteText(u"_PET2_LOCAL_ANVIL_URL2", second);
  });
}

HRESULT CKSDocument::get_AnvilURL(BSTR* url) {
  return Error().Guard([&] {
    if (!url) return Error().Raise(E_POINTER);
    *url = nullptr;
    BStr first, second;
    HRESULT hr = ReadText(u"_PET2_LOCAL_ANVIL_URL1", &first);
    if (SUCCEEDED(hr)) hr = ReadText(u"_PET2_LOCAL_ANVIL_URL2", &second);
    if (FAILED(hr)) return hr;
    if (Length(first.Get()) + Length(second.Get()) > kAnvilUrlLimit) return Error().Raise(E_UNEXPECTED);
    std::u16string whole(first.Get() ? first.Get() : u"");
    whole += second.Get() ? second.Get() : u"";
    *url = SysAllocString(whole.c_str());
    return *url ? S_OK : Error().Raise(E_OUTOFMEMORY);
  });
}

// ---- Whole property sets

HRESULT CKSDocument::LoadProperties(BSTR propertySet, IDispatch** collection) {
  return Error().Guard([&] {
    if (!propertySet || !collection) return Error().Raise(E_INVALIDARG);
    *collection = nullptr;
    HRESULT hr = NeedBound();
    if (FAILED(hr)) return hr;
    ComPtr<IKSMetaStore> metaStore;
    hr = GetSection()->get_MetaStore(&metaStore);
    if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    ComPtr<IKSPropertySet> set;
    if (FAILED(hr = metaStore->GetPropertySet(propertySet, &set))) return Error().TakeOver(hr, metaStore.Get());
    ComPtr<IDispatch> loaded;
    hr = PersistentObject()->GetPropertyCollection(set.Get(), &loaded);
    if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
    *collection = loaded.Detach();
    return S_OK;
  });
}

HRESULT CKSDocument::SaveProperties(IDispatch* collection) {
  return Error().Guard([&] {
    if (!collection) return Error().Raise(E_INVALIDARG);
    HRESULT hr = NeedBound();
    if (FAILED(hr)) return hr;
    ComPtr<DKSPropertyCollection> values;
    if (FAILED(hr = Error().Ask(collection, IID_DKSPropertyCollection, &values))) return hr;
    BStr setName;
    LONG count = 0;
    if (FAILED(hr = values->get_Name(&setName)) || FAILED(hr = values->get_Count(&count))) {
      return Error().TakeOver(hr, values.Get());
    }
    bool written = false;
    // Once a value is written, a later failure revokes the transaction: nothing half-saved survives.
    auto failed = [&](HRESULT result) {
      if (written) GetSection()->Abort();
      return result;
    };
    for (LONG index = 0; index < count; ++index) {
      ComPtr<DKSProperty> property;
      VARIANT_BOOL modified = VARIANT_FALSE;
      hr = values->get_ItemByIndex(index, &property);
      if (FAILED(hr)) return failed(Error().TakeOver(hr, values.Get()));
      if (FAILED(hr = property->get_IsModified(&modified))) return failed(Error().TakeOver(hr, property.Get()));
      if (!modified) continue;
      BStr name;
      LONG effectivity = 0;
      VariantValue value;
      if (FAILED(hr = property->get_InternalName(&name)) || FAILED(hr = property->get_EffectivityTypes(&effectivity)) ||
          FAILED(hr = property->get_Value(value.Ptr()))) {
        return failed(Error().TakeOver(hr, property.Get()));
      }
      BStr path;
      if (FAILED(hr = KsBuildPropertyPath(Error(), setName.Get(), name.Get(), &path))) return failed(hr);
      // A new display name passes the same checks as a rename.
      if (CvICompare(path.Get(), u"CommonPropertySet._DISPLAYNAME") == 0) {
        if (!fileSystem_) return failed(Error().Raise(E_UNEXPECTED));
        if (value.Type() != VT_BSTR) return failed(Error().Raise(E_INVALIDARG));
        if (FAILED(hr = FromPart(fileSystem_->SetUniqueName(IsNewDocument(), value.Get().bstrVal)))) {
          return failed(hr);
        }
      }
      hr = PersistentObject()->SetAttribute(1, effectivity, path.Get(), value.Get());
      if (FAILED(hr)) return failed(Error().TakeOver(hr, PersistentObject()));
      written = true;
    }
    return S_OK;
  });
}

// ---- Objects the document reaches

HRESULT CKSDocument::get_LaunchedLogicExtensions(IDispatch** extensions) {
  return Error().Guard([&] {
    if (!extensions) return Error().Raise(E_INVALIDARG);
    *extensions = nullptr;
    HRESULT hr = NeedBound();
    if (FAILED(hr)) return hr;
    hr = PersistentObject()->GetActiveObject(extensions);
    return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : hr;
  });
}

}  // namespace edm
