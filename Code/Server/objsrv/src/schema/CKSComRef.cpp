#include "CKSComRef.h"

#include "CKSError.h"
#include "KsPropertyNameIds.h"
#include "KsModelIds.h"

#include <Base/Errors.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

#include <new>

const GUID KsComRefMetaClassId = {0x67CB6C14, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

namespace {

constexpr GUID LinkClass(DWORD first) { return {first, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}}; }

constexpr GUID kPropertySetsLink = LinkClass(0x04750719);
constexpr GUID kNoOwner = {};
constexpr LONG kLogicExtensionFlag = 8;
constexpr LONG kFlagLimit = 32;
constexpr LONG kPropertySetsView = 0;

const KsChildViewEntry kViews[] = {{1, &kPropertySetsLink, &kNoOwner, &IID_IKSPropertySet, 0}};

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

}  // namespace

CKSComRef::CKSComRef(CLibrary* library) : CKSMetaObject(IDS_PN_COMREFPROPERTYSET, library, KsComRefMetaClassId) {
  Error().SetInterfaceId(IID_IKSComRef);
  InitTypeInfo(IID_IKSComRef, static_cast<IKSComRef*>(this));
}

CKSComRef::~CKSComRef() = default;

void* CKSComRef::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSComRef || iid == IID_IDispatch) return static_cast<IKSComRef*>(this);
  if (iid == IID_IKSEventSinkHost) return static_cast<IKSEventSinkHost*>(this);
  return CKSMetaObject::GetInterface(iid);
}

HRESULT CKSComRef::CreateInstance(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                  IKSComRef** out) {
  if (!out) return errorOwner.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<CKSComRef> made;
  made.Attach(new (std::nothrow) CKSComRef(library));
  if (!made) return errorOwner.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitializeObject(section, object);
  if (FAILED(hr)) {
    errorOwner.AssignFrom(made->Error());
    return hr;
  }
  *out = static_cast<IKSComRef*>(made.Detach());
  return S_OK;
}

HRESULT CKSComRef::CreateDispatch(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                  IDispatch** out) {
  if (!out) return errorOwner.Raise(E_INVALIDARG);
  IKSComRef* made = nullptr;
  HRESULT hr = CreateInstance(errorOwner, library, section, object, &made);
  *out = made;  // IKSComRef is the dispatch part
  return hr;
}

HRESULT CKSComRef::InitializeObject(IUnknown* section, IUnknown* object) {
  HRESULT hr = SetExtensionTable(1, kViews);
  return FAILED(hr) ? hr : InitPersist(section, object);
}

HRESULT CKSComRef::CheckBoundObject() { return PersistentObject() ? S_OK : Error().Raise(E_UNEXPECTED); }

HRESULT CKSComRef::NormalizeCodeBase(std::u16string_view codeBase, std::u16string* normalized) {
  normalized->clear();
  if (codeBase.empty()) return S_OK;
  // A root, a drive or a share would place the code anywhere on the client's machine.
  if (IsSeparator(codeBase.front())) return E_INVALIDARG;
  size_t start = 0;
  while (start <= codeBase.size()) {
    size_t end = start;
    while (end < codeBase.size() && !IsSeparator(codeBase[end])) ++end;
    std::u16string_view part = codeBase.substr(start, end - start);
    for (char16_t c : part) {
      if (c < 0x20 || c == u':') return E_INVALIDARG;
    }
    if (part == u"..") return E_INVALIDARG;
    if (!part.empty() && part != u".") {
      if (!normalized->empty()) normalized->push_back(u'/');
      normalized->append(part);
    }
    start = end + 1;
  }
  return normalized->size() > kMaxCodeBase ? E_INVALIDARG : S_OK;
}

HRESULT CKSComRef::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  HRESULT hr = CheckBoundObject();
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
  return hr;
}

HRESULT CKSComRef::get_DisplayName(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  HRESULT hr = CheckBoundObject();
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
  return hr;
}

HRESULT CKSComRef::put_DisplayName(BSTR name) {
  HRESULT hr = CheckBoundObject();
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(PersistentObject()->PutDisplayName(name), PersistentObject());
  return hr;
}

HRESULT CKSComRef::ResolveClassText(const OLECHAR* text, BSTR* clsid) {
  CLSID id{};
  if (FAILED(CLSIDFromString(text, &id))) {
    HRESULT hr = CLSIDFromProgID(text, &id);
    if (FAILED(hr)) return Error().Raise(hr);
  }
  OLECHAR buffer[40];
  if (!StringFromGUID2(id, buffer, 40)) return Error().Raise(E_UNEXPECTED);
  *clsid = SysAllocString(buffer);
  return *clsid ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSComRef::get_CLSID(BSTR* clsid) {
  if (!clsid) return Error().Raise(E_INVALIDARG);
  *clsid = nullptr;
  HRESULT hr = CheckBoundObject();
  BStr stored;
  if (SUCCEEDED(hr)) hr = GetPropertyString(IDS_PN_CR_CLSID, &stored);
  if (FAILED(hr)) return hr;
  if (stored.View().empty()) {
    *clsid = stored.Detach();
    return S_OK;
  }
  return ResolveClassText(stored, clsid);
}

HRESULT CKSComRef::put_CLSID(BSTR clsid) {
  if (!clsid) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckBoundObject();
  // The class named here is created inside the server and on clients: choosing it changes the configuration.
  if (SUCCEEDED(hr)) hr = CheckConfigurationChange();
  BStr text;
  if (SUCCEEDED(hr)) hr = ResolveClassText(clsid, &text);
  return FAILED(hr) ? hr : PutPropertyString(IDS_PN_CR_CLSID, text);
}

HRESULT CKSComRef::PutText(UINT nameId, BSTR text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckBoundObject();
  return FAILED(hr) ? hr : PutPropertyString(nameId, text);
}

HRESULT CKSComRef::get_CodeBase(BSTR* codeBase) {
  if (!codeBase) return Error().Raise(E_INVALIDARG);
  *codeBase = nullptr;
  HRESULT hr = CheckBoundObject();
  return FAILED(hr) ? hr : GetPropertyString(IDS_PN_CR_CODEBASE, codeBase);
}

HRESULT CKSComRef::put_CodeBase(BSTR codeBase) {
  if (!codeBase) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckBoundObject();
  // Clients fetch and run the code found there: where it lives is part of the configuration.
  if (SUCCEEDED(hr)) hr = CheckConfigurationChange();
  if (FAILED(hr)) return hr;
  std::u16string normalized;
  if (FAILED(NormalizeCodeBase(std::u16string_view(codeBase, SysStringLen(codeBase)), &normalized))) {
    return Error().Raise(E_INVALIDARG);
  }
  return PutPropertyString(IDS_PN_CR_CODEBASE, normalized.c_str());
}

HRESULT CKSComRef::get_FileVersion(BSTR* version) {
  if (!version) return Error().Raise(E_INVALIDARG);
  *version = nullptr;
  HRESULT hr = CheckBoundObject();
  return FAILED(hr) ? hr : GetPropertyString(IDS_PN_CR_FILEVERSION, version);
}

HRESULT CKSComRef::put_FileVersion(BSTR version) { return PutText(IDS_PN_CR_FILEVERSION, version); }

HRESULT CKSComRef::get_TypeID(BSTR* typeId) {
  if (!typeId) return Error().Raise(E_INVALIDARG);
  *typeId = nullptr;
  HRESULT hr = CheckBoundObject();
  return FAILED(hr) ? hr : GetPropertyString(IDS_PN_CR_TYPEID, typeId);
}

HRESULT CKSComRef::put_TypeID(BSTR typeId) {
  HRESULT hr = CheckBoundObject();
  return FAILED(hr) ? hr : PutPropertyString(IDS_PN_CR_TYPEID, typeId ? typeId : u"");
}

HRESULT CKSComRef::get_Flags(LONG* flags) {
  if (!flags) return Error().Raise(E_INVALIDARG);
  *flags = 0;
  HRESULT hr = CheckBoundObject();
  return FAILED(hr) ? hr : GetPropertyLong(IDS_PN_CR_FLAGS, flags);
}

HRESULT CKSComRef::put_Flags(LONG flags) {
  if (static_cast<ULONG>(flags) >= static_cast<ULONG>(kFlagLimit)) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckBoundObject();
  return FAILED(hr) ? hr : PutPropertyLong(IDS_PN_CR_FLAGS, flags);
}

HRESULT CKSComRef::ReadBaseFolder(BSTR* folder) {
  if (!ExtendedSection()) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSExtendedDataStore2> dataStore;
  HRESULT hr = ExtendedSection()->get_DataStore(&dataStore);
  if (SUCCEEDED(hr) && !dataStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, ExtendedSection());
  ComPtr<IKSDataServer> dataServer;
  hr = dataStore->get_DataServer(&dataServer);
  if (SUCCEEDED(hr) && !dataServer) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, dataStore.Get());
  return Error().TakeOverFailure(dataServer->GetEngineInfo(folder), dataServer.Get());
}

// The base folder and the code base joined with this platform's separator. The stored code base is checked again:
// it may have been written as a plain attribute, past put_CodeBase.
HRESULT CKSComRef::ComposeInstallPath(const OLECHAR* codeBase, BSTR* path) {
  std::u16string relative;
  if (FAILED(NormalizeCodeBase(codeBase ? codeBase : u"", &relative))) return Error().Raise(E_INVALIDARG);
  if (relative.empty()) {
    *path = SysAllocString(u"");
    return *path ? S_OK : Error().Raise(E_OUTOFMEMORY);
  }
  BStr folder;
  HRESULT hr = ReadBaseFolder(&folder);
  if (FAILED(hr)) return hr;
  std::u16string composed(folder.View());
  // Without a base folder the code base would be read from the root of the file system.
  if (composed.empty()) return Error().Raise(E_UNEXPECTED);
  if (composed.back() != u'/') composed.push_back(u'/');
  composed.append(relative);
  if (composed.size() > kMaxInstallPath) return Error().Raise(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
  *path = SysAllocStringLen(composed.data(), static_cast<UINT>(composed.size()));
  return *path ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSComRef::GetInstallInfo(BSTR* clsid, BSTR* codeBasePath, BSTR* version) {
  if (!clsid || !codeBasePath || !version) return Error().Raise(E_INVALIDARG);
  *clsid = *codeBasePath = *version = nullptr;
  HRESULT hr = CheckBoundObject();
  BStr classText, versionText, codeBase, path;
  if (SUCCEEDED(hr)) hr = get_CLSID(&classText);
  if (SUCCEEDED(hr)) hr = get_FileVersion(&versionText);
  if (SUCCEEDED(hr)) hr = get_CodeBase(&codeBase);
  if (SUCCEEDED(hr)) hr = ComposeInstallPath(codeBase, &path);
  if (FAILED(hr)) return hr;
  *clsid = classText.Detach();
  *codeBasePath = path.Detach();
  *version = versionText.Detach();
  return S_OK;
}

HRESULT CKSComRef::get_PropertySets(IDispatch** view) {
  if (!view) return Error().Raise(E_INVALIDARG);
  *view = nullptr;
  HRESULT hr = CheckBoundObject();
  ComPtr<IUnknown> opened;
  if (SUCCEEDED(hr)) hr = GetChildView(KSOM_E_CANNOTLOADKSPROPERTYSETCOLLECTION, kPropertySetsView, &opened);
  return FAILED(hr) ? hr : Error().Ask(opened.Get(), IID_IDispatch, view);
}

HRESULT CKSComRef::get_Classes(IDispatch** view) {
  if (!view) return Error().Raise(E_INVALIDARG);
  *view = nullptr;
  LONG flags = 0;
  HRESULT hr = get_Flags(&flags);
  if (FAILED(hr)) return hr;
  const GUID& link = (flags & kLogicExtensionFlag) ? kKsClassLogicExtensionLink : kKsClassUIExtensionLink;
  if (!ExtendedSection()) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSMetaStore> metaStore;
  hr = ExtendedSection()->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = KSOM_E_CANNOTGETMETASTORE;
  if (FAILED(hr)) return Error().TakeOver(hr, ExtendedSection());
  BStr setName;
  if (FAILED(Error().LoadStringBstr(IDS_PN_CLASSPROPERTYSET, &setName))) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSPropertySet> classSet;
  hr = metaStore->GetPropertySet(setName, &classSet);
  if (FAILED(hr)) return Error().TakeOver(hr, metaStore.Get());
  ComPtr<IUnknown> collection;
  hr = PersistentObject()->GetRelatedCollection3(link, kNoOwner, 1, classSet.Get(), -1, &collection);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  return Error().Ask(collection.Get(), IID_IDispatch, view);
}

// ---- Collection events

HRESULT CKSComRef::DetachSink(LONG) { return S_OK; }

HRESULT CKSComRef::BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_INVALIDARG);
  if (tag == kPropertySetsView) {
    HRESULT hr = AddToUsingClasses(item);
    if (FAILED(hr)) return hr;
  }
  if (*allowed) *allowed = VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSComRef::AddToUsingClasses(VARIANT* item) {
  HRESULT hr = CheckBoundObject();
  if (FAILED(hr)) return hr;
  if (!item) return Error().Raise(E_INVALIDARG);
  VariantValue asUnknown;
  hr = VariantChangeType(asUnknown.Ptr(), item, 0, VT_UNKNOWN);
  if (FAILED(hr)) return Error().Raise(hr);
  ComPtr<IUnknown> persistent;
  hr = GetPersistentObjectOfVariant(asUnknown.Ptr(), &persistent);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> setObject;
  hr = Error().Ask(persistent.Get(), IID_IKSObject, &setObject);
  ComPtr<IDispatch> set;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(setObject->GetTypedObject(&set), setObject.Get());
  ComPtr<IEnumKSLINK> users;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(PersistentObject()->EnumParents(kKsClassUIExtensionLink, &users),
                                                  PersistentObject());
  if (FAILED(hr)) return hr;
  for (;;) {
    KSLINK record{};
    ULONG fetched = 0;
    if (!users || users->Next(1, &record, &fetched) != S_OK || fetched != 1) break;
    hr = AddToClass(record.parentId, set.Get());
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CKSComRef::AddToClass(REFGUID classId, IDispatch* set) {
  ComPtr<IKSObject> classObject;
  HRESULT hr = ExtendedSection()->OpenObject(classId, &classObject);
  if (FAILED(hr)) return Error().TakeOver(hr, ExtendedSection());
  ComPtr<IDispatch> typed;
  hr = Error().TakeOverFailure(classObject->GetTypedObject(&typed), classObject.Get());
  ComPtr<IKSClass> cls;
  if (SUCCEEDED(hr)) hr = Error().Ask(typed.Get(), IID_IKSClass, &cls);
  ComPtr<IDispatch> view;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(cls->get_PropertySets(&view), cls.Get());
  ComPtr<IKSTableViewCollection> sets;
  if (SUCCEEDED(hr)) hr = Error().Ask(view.Get(), IID_IKSTableViewCollection, &sets);
  if (FAILED(hr)) return hr;
  VariantValue itemValue;
  itemValue.Ptr()->vt = VT_DISPATCH;
  itemValue.Ptr()->pdispVal = set;
  set->AddRef();
  VariantValue none;
  hr = sets->Add(itemValue.Get(), none.Get(), none.Get(), none.Get());
  if (hr == KSOM_E_ADDINGNOTALLOWED) {
    Error().ClearErrorInfo();  // the class has the set already
    return S_OK;
  }
  return Error().TakeOverFailure(hr, sets.Get());
}

HRESULT CKSComRef::BeforeRemove(LONG, VARIANT*, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_INVALIDARG);
  *allowed = VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSComRef::ItemAdded(LONG, LONG, REFIID, IUnknown*) { return S_OK; }
HRESULT CKSComRef::ItemRemoved(LONG, REFIID, IUnknown*) { return S_OK; }
HRESULT CKSComRef::AfterAdd(LONG, VARIANT*, LONG) { return S_OK; }
HRESULT CKSComRef::AfterRemove(LONG, VARIANT*) { return S_OK; }
HRESULT CKSComRef::ItemMoved(LONG, VARIANT*, LONG, VARIANT*) { return S_OK; }
