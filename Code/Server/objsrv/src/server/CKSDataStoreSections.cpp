// The sections of a data store: the section directory kept on the root item, numbering, creation, listing,
// counting and opening (by name, by number, through another data store's identifier).
#include "CKSDataStore.h"

#include "CDavDbLoaderClient.h"
#include "CKSSection.h"
#include "CLibrary.h"
#include "KsDataStoreRegistry.h"
#include "KsManagerCaller.h"
#include "KsModelIds.h"
#include "KsModuleServices.h"
#include "KsObjectId.h"
#include "KsProductRoot.h"
#include "KsPropertyNameIds.h"
#include "KsPropertyPath.h"
#include "KsSectionIds.h"
#include "KsVaultAddress.h"

#include <objsrv/KsomErrors.h>
#include <Engine/EngineCodes.h>
#include <objsrv/KsomSection.h>

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Registry/Registry.h>

#include <cstring>
#include <cwctype>

namespace {

constexpr DWORD kLoadAfterCreateMs = 10000;

std::u16string MarkedName(const OLECHAR* name) { return u"\x0001" + std::u16string(name) + u"\x0001"; }

std::u16string IdText(const GUID& id) {
  OLECHAR text[KS_OBJECT_ID_TEXT_LENGTH + 1];
  KsFormatObjectIdText(id, text);
  return text;
}

bool IsAbsent(const VARIANT& value) { return value.vt == VT_NULL || value.vt == VT_EMPTY; }

bool HasMoment(const VARIANT* moment) { return moment && moment->vt != VT_EMPTY; }

}  // namespace

// ---- The section directory

HRESULT CKSDataStore::ReadDirectoryText(const std::u16string& property, BStr& text, bool* present) {
  *present = false;
  VariantValue value;
  HRESULT hr = rootItem_->GetAttribute(BStr(property).Get(), 0, nullptr, &value);
  if (FAILED(hr)) return Error().TakeOver(hr, rootItem_.Get());
  if (IsAbsent(value.Get())) return S_OK;
  if (value.Get().vt != VT_BSTR) return Error().Raise(E_UNEXPECTED);
  text = BStr(value.Get().bstrVal);
  *present = true;
  return S_OK;
}

HRESULT CKSDataStore::FindSectionByName(const OLECHAR* name, KSSectionNumber* number, GUID* rootId) {
  const std::u16string marked = MarkedName(name);
  BStr numberText;
  bool present = false;
  HRESULT hr = ReadDirectoryText(marked, numberText, &present);
  if (FAILED(hr)) return hr;
  if (!present) return Error().Raise(KSOM_E_CANNOTGETATTRIBUTE, 0, name);
  if (FAILED(hr = KsParseHexId(numberText.Get(), number->bytes, 2))) return Error().Raise(hr);
  BStr idText;
  const std::u16string numberName = KsSectionNumberText(*number);
  if (FAILED(hr = ReadDirectoryText(numberName, idText, &present))) return hr;
  if (!present) return Error().Raise(KSOM_E_CANNOTGETATTRIBUTE, 0, numberName.c_str());
  return FAILED(KsParseObjectId(idText.Get(), rootId)) ? Error().Raise(E_FAIL) : S_OK;
}

HRESULT CKSDataStore::FindSectionByNumber(const KSSectionNumber& number, GUID* rootId, BStr& name) {
  const std::u16string numberName = KsSectionNumberText(number);
  BStr idText;
  bool present = false;
  HRESULT hr = ReadDirectoryText(numberName, idText, &present);
  if (FAILED(hr)) return hr;
  if (!present) return Error().Raise(KSOM_E_CANNOTGETATTRIBUTE, 0, numberName.c_str());
  if (FAILED(KsParseObjectId(idText.Get(), rootId))) return Error().Raise(E_FAIL);
  if (FAILED(hr = ReadDirectoryText(std::u16string(idText.View()), name, &present))) return hr;
  return present ? S_OK : Error().Raise(KSOM_E_CANNOTGETATTRIBUTE, 0, idText.Get());
}

HRESULT CKSDataStore::CountSectionLinks(LONG* count) {
  *count = 0;
  if (!rootItem_ || !itemService_) return Error().Raise(E_UNEXPECTED);
  GUID role = kKsSectionLink;
  const HRESULT hr = rootItem_->CountChildLinks(&role, 1, 1, 0, nullptr, count);
  return FAILED(hr) ? Error().TakeOver(hr, rootItem_.Get()) : S_OK;
}

HRESULT CKSDataStore::FirstSectionRootId(GUID* rootId) {
  GUID role = kKsSectionLink;
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = rootItem_->EnumChildren(&role, 1, 1, 0, nullptr, &links);
  if (FAILED(hr)) return Error().TakeOver(hr, rootItem_.Get());
  KSLINK link{};
  ULONG fetched = 0;
  hr = links->Next(1, &link, &fetched);
  if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
  if (fetched != 1) return Error().Raise(E_UNEXPECTED);
  *rootId = link.childId;
  return S_OK;
}

HRESULT CKSDataStore::FirstFreeSectionNumber(KSSectionNumber* number) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const KSSectionNumber candidate{{static_cast<BYTE>(first), static_cast<BYTE>(second)}};
      BStr text;
      bool present = false;
      const HRESULT hr = ReadDirectoryText(KsSectionNumberText(candidate), text, &present);
      if (FAILED(hr)) return hr;
      if (!present) {
        *number = candidate;
        return S_OK;
      }
    }
  }
  return Error().Raise(KSOM_E_MAXSECTIONS);
}

// Runs inside an open engine transaction of the caller; commits on success and aborts on failure.
HRESULT CKSDataStore::CreateSectionCore(const OLECHAR* name, GUID* rootId, KSSectionNumber* number) {
  if (!name || !*name) return Error().Raise(E_INVALIDARG);
  HRESULT hr = OpenTransaction(true);
  if (FAILED(hr)) return hr;
  hr = [&]() -> HRESULT {
    if (!transaction_ || !rootItem_) return Error().Raise(E_UNEXPECTED);
    KSSectionNumber existingNumber{};
    GUID existingId{};
    if (SUCCEEDED(FindSectionByName(name, &existingNumber, &existingId))) {
      return Error().Raise(KSOM_E_SECTIONEXISTS, 0, name);
    }
    Error().ClearErrorInfo();
    LONG count = 0;
    HRESULT result = CountSectionLinks(&count);
    if (FAILED(result)) return result;
    if (count != 0) return Error().Raise(KSOM_E_ONLYONEVAULTALLOWED);
    if (FAILED(result = FirstFreeSectionNumber(number))) return result;
    ComPtr<IKSServiceProvider> services;
    if (FAILED(result = Error().Ask(transaction_.Get(), IID_IKSServiceProvider, &services))) return result;
    ComPtr<IUnknown> service;
    result = services->GetService(IID_IKSIdService, &service);
    if (FAILED(result)) return Error().TakeOver(result, services.Get());
    ComPtr<IKSIdService> ids;
    if (FAILED(result = Error().Ask(service.Get(), IID_IKSIdService, &ids))) return result;
    if (FAILED(result = CreateObjectId(ids.Get(), number, rootId))) return result;
    return WriteSectionEntries(name, *rootId, *number);
  }();
  hr = EndTransaction(hr);
  CloseTransaction();
  return hr;
}

// The directory entries of a section (its name, number and root ID, each found from the others) and the link
// from the data store's root item to the section's root, in the open transaction.
HRESULT CKSDataStore::WriteSectionEntries(const OLECHAR* name, const GUID& rootId, const KSSectionNumber& number) {
  const std::u16string idText = IdText(rootId);
  const std::u16string numberText = KsSectionNumberText(number);
  const std::pair<std::u16string, std::u16string> entries[] = {
      {idText, name}, {MarkedName(name), numberText}, {numberText, idText}};
  for (const auto& [property, text] : entries) {
    VariantValue value(text.c_str());
    const HRESULT hr = rootItem_->SetAttribute(BStr(property).Get(), 0, 0, nullptr, value.Get());
    if (FAILED(hr)) return Error().TakeOver(hr, rootItem_.Get());
  }
  const HRESULT hr = rootItem_->AddLink(nullptr, rootId, kKsSectionLink, 0xFFFF, 0, nullptr, 7);
  return FAILED(hr) ? Error().TakeOver(hr, rootItem_.Get()) : S_OK;
}

// ---- Opening

HRESULT CKSDataStore::CheckOpenArguments(const VARIANT* moment, LONG switchToUserContext, LONG openMode) {
  if (HasMoment(moment) && (switchToUserContext != 0 || openMode == 1)) return Error().Raise(E_INVALIDARG);
  return S_OK;
}

// Step 5 and 6 of an open by name, in an open transaction: the name to open and the directory entry. The default
// section's name is read from the registry only where it decides: a name given, no section yet or several, or
// the only one without its directory entry; an open without a name of the only section does without it.
HRESULT CKSDataStore::ResolveSectionToOpen(BSTR name, BStr& useName, KSSectionNumber* number, GUID* rootId,
                                           bool* created) {
  *created = false;
  BStr defaultName;
  const auto readDefault = [&]() -> HRESULT { return defaultName.Get() ? S_OK : get_DefaultSection(&defaultName); };
  const std::u16string given = BStrText(name);
  HRESULT hr = given.empty() ? S_OK : readDefault();
  if (FAILED(hr)) return hr;
  if (!given.empty()) useName = BStr(given);
  if (FAILED(hr = OpenTransaction(true))) return hr;
  hr = [&]() -> HRESULT {
    if (given.empty() || CvIEquals(given, std::u16string(defaultName.View()))) {
      LONG count = 0;
      HRESULT result = CountSectionLinks(&count);
      if (FAILED(result)) return result;
      bool present = false;
      if (count == 1) {
        GUID onlyId{};
        BStr onlyName;
        result = FirstSectionRootId(&onlyId);
        if (SUCCEEDED(result)) result = ReadDirectoryText(IdText(onlyId), onlyName, &present);
        if (FAILED(result)) return result;
        if (present) useName = onlyName;
      }
      if (!present && (count != 1 || given.empty())) {
        if (FAILED(result = readDefault())) return result;
        useName = defaultName;
      }
      if (count == 0) {
        result = CreateSectionCore(defaultName.Get(), rootId, number);
        if (SUCCEEDED(result)) *created = true;
        return result;
      }
    }
    const HRESULT found = FindSectionByName(useName.Get(), number, rootId);
    return FAILED(found) ? Error().Raise(KSOM_E_SECTIONNOTFOUND, 1, useName.Get()) : S_OK;
  }();
  CloseTransaction();
  return hr;
}

HRESULT CKSDataStore::MakeSection(const GUID& rootId, const OLECHAR* name, const KSSectionNumber& number,
                                  VARIANT* moment, IKSContext* context, LONG switchToUserContext,
                                  IKSMetaStore* metaStore, LONG openMode, IUnknown* errorSink,
                                  IKSSection** section) {
  CKSSection::Setup setup;
  setup.server = server_.Get();
  setup.library = library_.Get();
  setup.creator = static_cast<IUnknown*>(static_cast<IDispatch*>(library_.Get()));
  setup.dataStore = static_cast<IKSExtendedDataStore2*>(this);
  setup.database = dataServer_.Get();
  setup.sectionId = rootId;
  setup.vaultName = name;
  setup.number = number;
  setup.moment = moment;
  setup.switchToUserContext = switchToUserContext;
  setup.workIsolation = 1;
  setup.metaStore = metaStore;
  setup.openMode = openMode;
  setup.errorSink = errorSink;
  setup.userDatabaseClass = &userDatabaseClass_;
  return CKSSection::CreateInstanceInContext(Error(), setup, context, section);
}

HRESULT CKSDataStore::OpenSection(BSTR name, IKSContext* context, LONG switchToUserContext, IKSMetaStore* metaStore,
                                  LONG openMode, IUnknown* errorSink, IKSSection** section) {
  return OpenSection3(name, nullptr, context, switchToUserContext, 1, metaStore, openMode, errorSink, section);
}

HRESULT CKSDataStore::OpenSectionAt(BSTR name, VARIANT* moment, IKSContext* context, LONG switchToUserContext,
                                    IKSMetaStore* metaStore, LONG openMode, IUnknown* errorSink,
                                    IKSSection** section) {
  return OpenSection3(name, moment, context, switchToUserContext, 1, metaStore, openMode, errorSink, section);
}

HRESULT CKSDataStore::OpenSection2(BSTR name, IKSContext* context, LONG switchToUserContext, LONG mode,
                                   IKSMetaStore* metaStore, LONG openMode, IUnknown* errorSink,
                                   IKSSection** section) {
  return OpenSection3(name, nullptr, context, switchToUserContext, mode, metaStore, openMode, errorSink, section);
}

HRESULT CKSDataStore::OpenSection3(BSTR name, VARIANT* moment, IKSContext* context, LONG switchToUserContext, LONG,
                                   IKSMetaStore* metaStore, LONG openMode, IUnknown* errorSink,
                                   IKSSection** section) {
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  return CvComBoundary([&]() -> HRESULT {
    HRESULT hr = TestExclusive();
    if (FAILED(hr)) return hr;
    if (!section) return Error().Raise(E_INVALIDARG);
    *section = nullptr;
    if (FAILED(hr = CheckOpenArguments(moment, switchToUserContext, openMode))) return hr;
    VariantValue date;
    if (HasMoment(moment)) {
      hr = VariantChangeType(date.Ptr(), moment, 0, VT_DATE);
      if (FAILED(hr)) {
        Error().Raise(hr);
        return Error().Raise(E_INVALIDARG, 1);
      }
    }
    BStr useName;
    KSSectionNumber number{};
    GUID rootId{};
    bool created = false;
    if (FAILED(hr = ResolveSectionToOpen(name, useName, &number, &rootId, &created))) return hr;
    hr = MakeSection(rootId, useName.Get(), number, HasMoment(moment) ? date.Ptr() : nullptr, context,
                     switchToUserContext, metaStore, openMode, errorSink, section);
    if (SUCCEEDED(hr) && created) KsLoadDatabase(name_.Get(), 0);
    return hr;
  });
}

HRESULT CKSDataStore::OpenSectionByNumber(const KSSectionNumber* number, VARIANT* moment, IKSContext* context,
                                          LONG switchToUserContext, LONG, IKSMetaStore* metaStore, LONG openMode,
                                          IUnknown* errorSink, IKSSection** section) {
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  return CvComBoundary([&]() -> HRESULT {
    HRESULT hr = TestExclusive();
    if (FAILED(hr)) return hr;
    if (!section || !number) return Error().Raise(E_INVALIDARG);
    *section = nullptr;
    if (FAILED(hr = CheckOpenArguments(moment, switchToUserContext, openMode))) return hr;
    GUID rootId{};
    BStr name;
    if (FAILED(hr = OpenTransaction(true))) return hr;
    hr = FindSectionByNumber(*number, &rootId, name);
    CloseTransaction();
    if (FAILED(hr)) return Error().Raise(KSOM_E_SECTIONNOTFOUND, 1, u"");
    return MakeSection(rootId, name.Get(), *number, moment, context, switchToUserContext, metaStore, openMode,
                       errorSink, section);
  });
}

HRESULT CKSDataStore::OpenSectionByDataStoreId(const KSSectionNumber* number, const KSDataStoreId* storeId,
                                               VARIANT* moment, IKSContext* context, LONG switchToUserContext,
                                               LONG mode, IKSMetaStore* metaStore, LONG openMode,
                                               IUnknown* errorSink, IKSSection** section) {
  if (section) *section = nullptr;
  if (!storeId) return Error().Raise(E_INVALIDARG);
  KSDataStoreId own{};
  HRESULT hr = get_DataStoreId(&own);
  if (FAILED(hr)) return hr;
  if (std::memcmp(own.bytes, storeId->bytes, 6) == 0) {
    return OpenSectionByNumber(number, moment, context, switchToUserContext, mode, metaStore, openMode, errorSink,
                               section);
  }
  return CvComBoundary([&]() -> HRESULT {
    BStr address;
    HRESULT result = FindAddressOfDataStoreId(*storeId, address);
    if (FAILED(result)) return result;
    ComPtr<IKSServer> server;
    if (FAILED(result = Error().Ask(server_.Get(), IID_IKSServer, &server))) return result;
    ComPtr<IKSDataStore> other;
    result = server->GetDataStore(address.Get(), &other);
    if (FAILED(result)) return Error().TakeOver(result, server.Get());
    ComPtr<IKSExtendedDataStore> extended;
    if (FAILED(result = Error().Ask(other.Get(), IID_IKSExtendedDataStore, &extended))) return result;
    result = extended->OpenSectionByNumber(number, moment, context, switchToUserContext, mode, metaStore, openMode,
                                           errorSink, section);
    return FAILED(result) ? Error().TakeOver(result, extended.Get()) : result;
  });
}

namespace {

// The subkey names (at most 128 characters each) of the key at path below HKLM; none when it cannot be opened.
std::vector<std::u16string> SubkeyNames(const std::u16string& path) {
  std::vector<std::u16string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  for (DWORD index = 0;; ++index) {
    OLECHAR name[129];
    DWORD length = 129;
    if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  RegCloseKey(key);
  return names;
}

// Whether the key at path holds "DataStoreID" equal to text (without regard to case).
bool KeyHasDataStoreId(const std::u16string& path, const std::u16string& text) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  BStr value;
  const HRESULT hr = KsRegQueryString(key, u"DataStoreID", nullptr, &value);
  RegCloseKey(key);
  return SUCCEEDED(hr) && value.Get() && CvIEquals(std::u16string(value.View()), text);
}

}  // namespace

// The installed data stores are searched before the ones remembered of other computers, so that a remote peer
// that reported a local data store's identifier cannot stand in for it. An entry without identifier (written
// only on first use) is passed over: it says nothing about the identifier searched.
HRESULT CKSDataStore::FindAddressOfDataStoreId(const KSDataStoreId& id, BStr& address) {
  const std::u16string text = KsFormatHexId(id.bytes, 6);
  const std::u16string installedPath = KsInstalledDataStoresPath();
  for (const std::u16string& store : SubkeyNames(installedPath)) {
    if (!KeyHasDataStoreId(installedPath + u"\\" + store, text)) continue;
    BStr computer;
    const HRESULT hr = server_->get_ComputerName(&computer);
    if (FAILED(hr)) return Error().TakeOver(hr, server_.Get());
    address = BStr(u"\\\\" + std::u16string(computer.View()) + u"\\" + store);
    return S_OK;
  }
  const std::u16string knownPath = std::u16string(KsGetProductRoot()) + u"\\Known DataStores";
  for (const std::u16string& computer : SubkeyNames(knownPath)) {
    const std::u16string computerPath = knownPath + u"\\" + computer;
    for (const std::u16string& store : SubkeyNames(computerPath)) {
      if (!KeyHasDataStoreId(computerPath + u"\\" + store, text)) continue;
      address = BStr(u"\\\\" + computer + u"\\" + store);
      return S_OK;
    }
  }
  return Error().Raise(KSOM_E_DATASTORENOTREGISTERED, 1, text.c_str());
}

// ---- Creation, listing and counting

// Administration of the data store: refused (E_ACCESSDENIED) to any caller but the server's manager, the local
// system and the server's own account, as every client of the server can reach this object.
HRESULT CKSDataStore::CreateSection2(BSTR name, LONG mode, short flags) {
  if (const HRESULT allowed = KsCheckManagerCaller(Error()); FAILED(allowed)) return allowed;
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  return CvComBoundary([&]() -> HRESULT {
    HRESULT hr = TestExclusive();
    if (FAILED(hr)) return hr;
    if (!name || !*name) return Error().Raise(E_INVALIDARG);
    GUID rootId{};
    KSSectionNumber number{};
    if (FAILED(hr = CreateSectionCore(name, &rootId, &number))) return hr;
    ComPtr<CKSSection> section;
    CKSSection::Setup setup;
    setup.server = server_.Get();
    setup.library = library_.Get();
  setup.creator = static_cast<IUnknown*>(static_cast<IDispatch*>(library_.Get()));
    setup.dataStore = static_cast<IKSExtendedDataStore2*>(this);
    setup.sectionId = rootId;
    setup.number = number;
    setup.rootContextFlag = flags;
    setup.openMode = mode;
    setup.workIsolation = 2;
    section.Attach(new CKSSection(setup, nullptr));
    hr = section->Open(nullptr, nullptr, dataServer_.Get(), name, nullptr, nullptr);
    if (FAILED(hr)) {
      Error().AssignFrom(section->Error());
      Error().Publish();
      return hr;
    }
    KsLoadDatabase(name_.Get(), kLoadAfterCreateMs);
    return S_OK;
  });
}

HRESULT CKSDataStore::SectionDisplayName(const GUID& rootId, const BStr& name, VARIANT* display) {
  VariantClear(display);
  ComPtr<IKSItem> root;
  HRESULT hr = itemService_->OpenItem(rootId, &root);
  if (hr == KSCI_E_NOOBJECT) {
    Error().ClearErrorInfo();
    display->vt = VT_BSTR;
    display->bstrVal = name.Copy();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, itemService_.Get());
  KSDataStoreId store{};
  if (FAILED(hr = get_DataStoreId(&store))) return hr;
  KSSectionNumber number{};
  GUID found{};
  if (FAILED(hr = FindSectionByName(name.Get(), &number, &found))) return hr;
  GUID context = KsRootContextId(number, store);
  BStr path;
  if (FAILED(hr = KsGetPropertyPathInSet(Error(), IDS_PN_COMMONPROPERTYSET, IDS_PN_DISPLAYNAME, &path))) {
    return hr;
  }
  hr = root->GetAttribute(path.Get(), 1, &context, display);
  if (FAILED(hr)) return Error().TakeOver(hr, root.Get());
  if (IsAbsent(*display)) {
    VariantClear(display);
    display->vt = VT_BSTR;
    display->bstrVal = name.Copy();
  }
  return S_OK;
}

HRESULT CKSDataStore::get_Sections(VARIANT* sections) {
  if (!sections) return Error().Raise(E_INVALIDARG);
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  return CvComBoundary([&]() -> HRESULT {
    HRESULT hr = TestExclusive();
    KSDataStoreId store{};
    if (SUCCEEDED(hr)) hr = get_DataStoreId(&store);
    if (SUCCEEDED(hr)) hr = OpenTransaction(false);
    if (FAILED(hr)) return hr;
    std::vector<std::pair<BStr, VariantValue>> pairs;
    hr = [&]() -> HRESULT {
      LONG count = 0;
      HRESULT result = CountSectionLinks(&count);
      if (FAILED(result)) return result;
      if (count == 0) {
        BStr defaultName;
        if (FAILED(result = get_DefaultSection(&defaultName))) return result;
        pairs.emplace_back(defaultName, VariantValue(defaultName.Get()));
        return S_OK;
      }
      GUID role = kKsSectionLink;
      ComPtr<IEnumKSLINK> links;
      result = rootItem_->EnumChildren(&role, 1, 1, 0, nullptr, &links);
      if (FAILED(result)) return Error().TakeOver(result, rootItem_.Get());
      for (LONG i = 0; i < count; ++i) {
        KSLINK link{};
        ULONG fetched = 0;
        result = links->Next(1, &link, &fetched);
        if (FAILED(result)) return Error().TakeOver(result, links.Get());
        if (fetched != 1) return Error().Raise(E_UNEXPECTED);
        BStr name;
        bool present = false;
        if (FAILED(result = ReadDirectoryText(IdText(link.childId), name, &present))) return result;
        VariantValue display;
        if (FAILED(result = SectionDisplayName(link.childId, name, display.Ptr()))) return result;
        pairs.emplace_back(name, std::move(display));
      }
      return S_OK;
    }();
    CloseTransaction();
    if (FAILED(hr)) return hr;
    SAFEARRAY* outer = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(pairs.size()));
    if (!outer) return Error().Raise(E_OUTOFMEMORY);
    for (LONG i = 0; i < static_cast<LONG>(pairs.size()); ++i) {
      SAFEARRAY* pair = SafeArrayCreateVector(VT_VARIANT, 0, 2);
      if (!pair) {
        SafeArrayDestroy(outer);
        return Error().Raise(E_OUTOFMEMORY);
      }
      VariantValue name(pairs[i].first.Get());
      LONG at = 0;
      SafeArrayPutElement(pair, &at, name.Ptr());
      at = 1;
      SafeArrayPutElement(pair, &at, pairs[i].second.Ptr());
      VARIANT element;
      element.vt = VT_ARRAY | VT_VARIANT;
      element.parray = pair;
      SafeArrayPutElement(outer, &i, &element);
      SafeArrayDestroy(pair);
    }
    VariantClear(sections);
    sections->vt = VT_ARRAY | VT_VARIANT;
    sections->parray = outer;
    return S_OK;
  });
}

HRESULT CKSDataStore::get_SectionCount(LONG* count) {
  if (!count) return Error().Raise(E_INVALIDARG);
  *count = 0;
  return CvComBoundary([&]() -> HRESULT {
    HRESULT hr = OpenTransaction(true);
    if (FAILED(hr)) return hr;
    hr = CountSectionLinks(count);
    CloseTransaction();
    return hr;
  });
}

HRESULT CKSDataStore::GetSectionCount(LONG* count) {
  if (!count) return Error().Raise(E_POINTER);
  *count = 0;
  return CvComBoundary([&]() -> HRESULT {
    HRESULT hr = OpenTransaction(false);
    if (FAILED(hr)) return hr;
    hr = CountSectionLinks(count);
    CloseTransaction();
    return hr;
  });
}

HRESULT CKSDataStore::GetSectionRoot(BSTR name, IKSItem** root) {
  if (!root) return Error().Raise(E_INVALIDARG);
  *root = nullptr;
  return CvComBoundary([&]() -> HRESULT {
    HRESULT hr = OpenTransaction(true);
    if (FAILED(hr)) return hr;
    KSSectionNumber number{};
    GUID rootId{};
    hr = FindSectionByName(name ? name : u"", &number, &rootId);
    if (SUCCEEDED(hr)) {
      hr = itemService_->OpenItem(rootId, root);
      if (FAILED(hr)) Error().TakeOver(hr, itemService_.Get());
    }
    CloseTransaction();
    return hr;
  });
}

HRESULT CKSDataStore::CreateSection(BSTR name, short flags) { return CreateSection2(name, 1, flags); }
