// CKSDataStore: data versions, the upgrade of older data and the marks that make behaviours register again.
#include "CKSDataStore.h"

#include "CKSCriticalSection.h"
#include "KsDataStoreLayout.h"
#include "KsDataStoreRegistry.h"
#include "KsModelIds.h"
#include "KsModuleServices.h"
#include "KsPropertyNameIds.h"
#include "KsPropertyPath.h"
#include "KsRegistryKey.h"
#include "KsUpgradeSteps.h"

#include <objsrv/KsomErrors.h>

#include <Base/WideString.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <Registry/Registry.h>

#include <iterator>
#include <vector>

namespace {

constexpr LONG kModelDataVersion = 180;
constexpr LONG kFirstGenerationVersion = 20;
constexpr LONG kUpgradeFlag = 1;  // state flag: an upgrade runs elsewhere
constexpr char16_t kRegistered[] = u":IsRegistered";
constexpr char16_t kNotYetRegistered[] = u":IsNotYetRegistered";

std::u16string BehaviorsKey(const std::u16string& name) { return KsDataStoreKeyPath(name) + u"\\RegisterBehaviors"; }

}  // namespace

// ---- Engine hints (each inside the open engine transaction)

HRESULT CKSDataStore::DeclareVersionLinks() {
  for (const GUID& link : kVersionLinks) {
    const HRESULT hr = itemService_->SetItemOption(link, kVersionLinkOption);
    if (FAILED(hr)) return Error().TakeOver(hr, itemService_.Get());
  }
  return S_OK;
}

HRESULT CKSDataStore::DeclareLinkRoles() {
  for (const GUID& role : kLinkRoles) {
    const HRESULT hr = itemService_->SetItemOption(role, kLinkRoleOption);
    if (FAILED(hr)) return Error().TakeOver(hr, itemService_.Get());
  }
  return S_OK;
}

HRESULT CKSDataStore::IndexDisplayName() {
  BStr path;
  HRESULT hr = KsGetPropertyPathInSet(Error(), IDS_PN_COMMONPROPERTYSET, IDS_PN_DISPLAYNAME, &path);
  if (FAILED(hr)) return hr;
  hr = itemService_->DeclareProperty(path.Get(), kDisplayNameHintA, kDisplayNameHintB);
  return FAILED(hr) ? Error().TakeOver(hr, itemService_.Get()) : S_OK;
}

// One step in a transaction of its own (nested in the upgrade's when one is open): committed on success.
HRESULT CKSDataStore::RunStep(HRESULT (CKSDataStore::*step)()) {
  HRESULT hr = OpenTransaction(false);
  if (FAILED(hr)) return hr;
  hr = EndTransaction((this->*step)());
  CloseTransaction();
  return hr;
}

HRESULT CKSDataStore::SetItemOption(REFGUID id, LONG value) {
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  return CvComBoundary([&]() -> HRESULT {
    HRESULT hr = OpenTransaction(false);
    if (FAILED(hr)) return hr;
    hr = itemService_->SetItemOption(id, value);
    if (FAILED(hr)) Error().TakeOver(hr, itemService_.Get());
    hr = EndTransaction(hr);
    CloseTransaction();
    return hr;
  });
}

// ---- Upgrade

// The first step of the upgrade from version (an index into UpgradeSteps), -1 when that version cannot be
// upgraded (the first generation has an upgrade of its own; 29 was never released).
int CKSDataStore::FirstUpgradeStep(LONG version) {
  if (version == 21) return 0;
  if (version == 22) return 1;
  if ((version >= 23 && version <= 28) || version == 30) return 2;
  if (version >= 31 && version <= 33) return 3;
  if (version >= 34 && version <= 38) return 4;
  return -1;
}

HRESULT CKSDataStore::Upgrade() {
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  return CvComBoundary([&]() -> HRESULT {
    LONG version = 0;
    HRESULT hr = GetDataVersion(kKsObjectLayerComponent, &version);
    if (FAILED(hr)) return hr;
    if (version == kLayerDataVersion) return S_OK;
    const int first = FirstUpgradeStep(version);
    if (first < 0) return Error().Raise(KSOM_E_INCORRECTDATAVERSION, 1, version, kLayerDataVersion);
    // Each step commits its own work; the data version is written only after the last one, so a failed step
    // leaves the store at its former version and the upgrade can run again from there.
    using Step = HRESULT (CKSDataStore::*)();
    static constexpr Step kSteps[] = {&CKSDataStore::IndexDisplayNameStep, &CKSDataStore::RepairComRefPropertyDefs,
                                      &CKSDataStore::DeclareLinkRolesStep, &CKSDataStore::SetActiveEnclosureValues,
                                      &CKSDataStore::UpdateContextPropertySet};
    struct Upgrading {
      bool& flag;
      explicit Upgrading(bool& f) : flag(f) { flag = true; }
      ~Upgrading() { flag = false; }
    } upgrading(upgrading_);
    for (size_t step = static_cast<size_t>(first); SUCCEEDED(hr) && step < std::size(kSteps); ++step) {
      hr = (this->*kSteps[step])();
    }
    if (SUCCEEDED(hr) && version <= 37) hr = ResetAllBehaviorRegistration();
    if (SUCCEEDED(hr)) hr = PutDataVersion(kKsObjectLayerComponent, kLayerDataVersion);
    return hr;
  });
}

HRESULT CKSDataStore::IndexDisplayNameStep() { return RunStep(&CKSDataStore::IndexDisplayName); }
HRESULT CKSDataStore::DeclareLinkRolesStep() { return RunStep(&CKSDataStore::DeclareLinkRoles); }

// Data of version 22 could hold, for the default-value definition of the property definitions and the class,
// code base, file version, type and flags definitions of the COM references, links whose two ends disagreed;
// the repair rewrote each such link from both of its items. This engine keeps one record per link, which both
// ends read, so no link can have lost one of its sides, and the definitions of these data stores bear the names
// of their present schema, not the ones the repair looks for. A rewrite would only end every link and make it
// anew, giving it a new creation date and so changing the history that earlier moments show: the step leaves
// the data as it is and succeeds.
HRESULT CKSDataStore::RepairComRefPropertyDefs() { return S_OK; }

// Every vault of the store, each opened in privileged mode; behaviours register again at their next log-on.
HRESULT CKSDataStore::SetActiveEnclosureValues() {
  std::vector<BStr> names;
  HRESULT hr = SectionNames(names);
  for (size_t i = 0; SUCCEEDED(hr) && i < names.size(); ++i) {
    hr = ResetAllBehaviorRegistration();
    ComPtr<IKSSection> section;
    if (SUCCEEDED(hr)) hr = OpenSection(names[i].Get(), nullptr, 0, nullptr, 2, nullptr, &section);
    if (SUCCEEDED(hr)) hr = KsSetActiveEnclosureValues(Error(), section.Get());
  }
  return hr;
}

HRESULT CKSDataStore::UpdateContextPropertySet() {
  ComPtr<IKSSection> section;
  HRESULT hr = OpenSection(nullptr, nullptr, 0, nullptr, 2, nullptr, &section);
  return FAILED(hr) ? hr : KsUpdateContextPropertySet(Error(), section.Get());
}

// The names of get_Sections' entries (each an array whose first element is the name).
HRESULT CKSDataStore::SectionNames(std::vector<BStr>& names) {
  VariantValue list;
  HRESULT hr = get_Sections(list.Ptr());
  if (FAILED(hr)) return hr;
  if (list.Type() != (VT_ARRAY | VT_VARIANT)) return Error().Raise(E_UNEXPECTED);
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(list.Get().parray, 1, &lower);
  SafeArrayGetUBound(list.Get().parray, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    VariantValue entry;
    if (FAILED(hr = SafeArrayGetElement(list.Get().parray, &i, entry.Ptr()))) return Error().Raise(hr);
    if (!(entry.Type() & VT_ARRAY)) return Error().Raise(E_UNEXPECTED);
    LONG first = 0;
    SafeArrayGetLBound(entry.Get().parray, 1, &first);
    VariantValue name;
    if (FAILED(SafeArrayGetElement(entry.Get().parray, &first, name.Ptr())) || name.Type() != VT_BSTR) {
      return Error().Raise(E_UNEXPECTED);
    }
    names.emplace_back(name.Get().bstrVal);
  }
  return S_OK;
}

// Data of the first generation (version 20): behaviours are registered anew, the engine gets the hints of a
// new data store, and the data version becomes the layer's.
HRESULT CKSDataStore::UpgradeFromVersion20() {
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  return CvComBoundary([&]() -> HRESULT {
    LONG version = 0;
    HRESULT hr = GetDataVersion(kKsObjectLayerComponent, &version);
    if (FAILED(hr)) return hr;
    if (version != kFirstGenerationVersion) {
      return Error().Raise(KSOM_E_INCORRECTDATAVERSION, 1, version, kLayerDataVersion);
    }
    hr = ResetAllBehaviorRegistration();
    if (SUCCEEDED(hr)) {
      hr = KsInitRegisterBehaviors(Error(), Name());
      if (hr == KSOM_E_CANNOT_WRITE_KEY) hr = Error().Raise(hr, 0, BehaviorsKey(Name()).c_str());
    }
    if (SUCCEEDED(hr)) hr = RunStep(&CKSDataStore::DeclareVersionLinks);
    if (SUCCEEDED(hr)) hr = RunStep(&CKSDataStore::IndexDisplayName);
    // The engine keeps one record per link, seen from both of its ends, so the one-sided links of the
    // property definitions that the first generation left behind cannot exist here: nothing to rewrite.
    if (SUCCEEDED(hr)) hr = PutDataVersion(kKsObjectLayerComponent, kLayerDataVersion);
    return hr;
  });
}

// A data store at the layer's version whose document model has written no version yet is a vault nobody has
// opened: its first open writes the current model version, with nothing to upgrade, so it is up to date (state 3,
// model version 0). Counted as unreadable, a freshly made vault would be missing from every list of vaults that
// are ready to use.
HRESULT CKSDataStore::GetUpgradeStatus(LONG* modelVersion, LONG* dataVersion, LONG* state) {
  if (!modelVersion || !dataVersion || !state) return Error().Raise(E_POINTER);
  *modelVersion = *dataVersion = *state = 0;
  HRESULT hr = GetDataVersion(kKsObjectLayerComponent, dataVersion);
  if (FAILED(hr)) return hr;
  hr = GetDataVersion(kKsDocumentModelComponent, modelVersion);
  if (hr == KSOM_E_CANNOTGETDATAVERSION && *dataVersion == kLayerDataVersion) {
    Error().ClearErrorInfo();
    *state = 3;
    return S_OK;
  }
  if (FAILED(hr)) return hr;
  if (*dataVersion == kLayerDataVersion && *modelVersion == kModelDataVersion) {
    *state = 3;
  } else if (*dataVersion > kLayerDataVersion || *modelVersion > kModelDataVersion) {
    *state = 2;
  } else {
    LONG flags = 0;
    hr = GetStateFlags(&flags);
    if (FAILED(hr)) return hr;
    *state = (flags & kUpgradeFlag) ? 4 : 1;
  }
  return S_OK;
}

HRESULT CKSDataStore::get_UpgradeStatus(LONG* state) {
  LONG model = 0, data = 0;
  return GetUpgradeStatus(&model, &data, state);
}

// ---- Behaviour registration marks

HRESULT CKSDataStore::ResetAllBehaviorRegistration() {
  CKSCriticalSection hold(&KsGetModuleLocks().behaviourRegistration);
  const std::u16string path = BehaviorsKey(Name());
  KsRegistryKey key;
  if (!key.Open(path, KEY_READ | KEY_SET_VALUE)) return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, path.c_str());
  std::vector<std::pair<std::u16string, std::u16string>> marked;
  std::vector<OLECHAR> name(16384), data(4096);
  for (DWORD index = 0;; ++index) {
    DWORD nameSize = static_cast<DWORD>(name.size());
    DWORD dataSize = static_cast<DWORD>(data.size() * sizeof(OLECHAR));
    DWORD type = 0;
    const LSTATUS status = RegEnumValueW(key.Get(), index, name.data(), &nameSize, nullptr, &type,
                                         reinterpret_cast<BYTE*>(data.data()), &dataSize);
    if (status == ERROR_MORE_DATA) continue;  // no behaviour value is that long
    if (status != ERROR_SUCCESS) break;
    if (type != REG_SZ) continue;
    std::u16string text(data.data(), dataSize / sizeof(OLECHAR));
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    const size_t at = text.find(kRegistered);
    if (at == std::u16string::npos) continue;
    marked.emplace_back(std::u16string(name.data(), nameSize), text.substr(0, at) + kNotYetRegistered);
  }
  for (const auto& [value, text] : marked) {
    if (!KsSetRegistryString(key.Get(), value.c_str(), text)) {
      return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, path.c_str());
    }
  }
  return S_OK;
}

// value: the behaviour's ProgID, the name of its value under "RegisterBehaviors".
HRESULT CKSDataStore::MarkBehaviorValueNotRegistered(const OLECHAR* value) {
  return CvComBoundary([&]() -> HRESULT {
    CKSCriticalSection hold(&KsGetModuleLocks().behaviourRegistration);
    const std::u16string path = BehaviorsKey(Name());
    KsRegistryKey key;
    if (!key.Open(path, KEY_READ | KEY_SET_VALUE)) return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, path.c_str());
    OLECHAR data[129] = {};
    DWORD type = 0, size = sizeof data - sizeof(OLECHAR);
    if (RegQueryValueExW(key.Get(), value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS) {
      return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, value);
    }
    std::u16string text(data, size / sizeof(OLECHAR));
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    const size_t colon = text.find(u':');
    if (colon != std::u16string::npos) {
      text = text.substr(0, colon) + kNotYetRegistered;
    } else if (_wcsicmp(text.c_str(), u"IsRegistered") == 0) {
      text = kNotYetRegistered;
    } else {
      text += kNotYetRegistered;
    }
    return KsSetRegistryString(key.Get(), value, text) ? S_OK : Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, value);
  });
}

HRESULT CKSDataStore::ResetBehaviorRegistration(REFGUID classId) {
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  return CvComBoundary([&]() -> HRESULT {
    if (classId == GUID{}) return ResetAllBehaviorRegistration();
    LPOLESTR progId = nullptr;
    const HRESULT hr = ProgIDFromCLSID(classId, &progId);
    if (FAILED(hr)) return Error().Raise(hr);
    BStr value(progId);
    CoTaskMemFree(progId);
    return MarkBehaviorValueNotRegistered(value.Get());
  });
}
