#include "KsBehaviorRegistration.h"

#include "CKSError.h"
#include "KsDataStoreRegistry.h"
#include "KsModuleServices.h"
#include "_KSSystemBehavior.h"

#include <Base/StateRoot.h>
#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Activation.h>
#include <EventLog/EventLog.h>
#include <Registry/Registry.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

#include <algorithm>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

constexpr std::u16string_view kIsRegistered = u"IsRegistered";
constexpr std::u16string_view kIsDone = u"IsDone";
constexpr std::u16string_view kInProgress = u"InProgress";
constexpr std::u16string_view kIsNotInstalled = u"IsNotInstalled";
constexpr const char16_t* kNotYetRegistered = u"IsNotYetRegistered";

constexpr DWORD kRegisteredEvent = 3;
constexpr DWORD kFailedEvent = 0xC0000004;
constexpr DWORD kNotInstalledEvent = 0x80000004;

// One run at a time in the process. Recursive: a behaviour may open a section of its own on this thread, whose
// open runs the registration again (and finds nothing left to do).
std::recursive_mutex& RegistrationLock() {
  static std::recursive_mutex lock;
  return lock;
}

// A key of behaviours as the registry describes it: while none of this moved, no value of it was written, added
// or removed.
struct KeyStamp {
  std::string stateRoot;
  std::u16string path;
  FILETIME written{};
  DWORD values = 0;
  DWORD longestData = 0;
  // Not part of the key's description: the values passed over because their class is missing here (a class
  // installed later does not move the key), and the mark this settled state is known by.
  std::vector<std::u16string> missingClasses;
  uint64_t mark = 0;
  bool operator==(const KeyStamp& other) const {
    return stateRoot == other.stateRoot && path == other.path && written.dwLowDateTime == other.written.dwLowDateTime &&
           written.dwHighDateTime == other.written.dwHighDateTime && values == other.values &&
           longestData == other.longestData;
  }
};

// The keys a run found settled whole (every behaviour registered, or passed over as its class is missing here),
// as they were read before that run: a later run that finds its key the same, and none of its missing classes
// installed since, has nothing to do, and every section's open runs one. Guarded by the registration lock.
std::vector<KeyStamp>& SettledKeys() {
  static std::vector<KeyStamp> keys;
  return keys;
}

bool ReadStamp(HKEY key, const std::u16string& path, KeyStamp* stamp) {
  if (CvStateRoot(&stamp->stateRoot) != 0) return false;
  stamp->path = path;
  return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &stamp->values, nullptr,
                          &stamp->longestData, nullptr, &stamp->written) == ERROR_SUCCESS;
}

// Whether name names a class of this computer: a CLSID text, or a ProgID registered here.
// A text that is no CLSID text is looked up as a ProgID once: CLSIDFromString would look it up the same way.
bool NamesAClass(const std::u16string& name, CLSID* clsid) {
  if (!name.empty() && name.front() == u'{' && SUCCEEDED(CLSIDFromString(name.c_str(), clsid))) return true;
  return SUCCEEDED(CLSIDFromProgID(name.c_str(), clsid));
}

// Whether HKCR holds a key of name's: a ProgID is installed below it (its CLSID, or its current version), so a
// ProgID without one cannot name a class, and opening it costs less than looking it up whole.
bool HasClassKey(const std::u16string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The remembered settled state of the key stamp describes, while none of its missing classes has been installed.
const KeyStamp* FindSettled(const KeyStamp& stamp) {
  const auto& keys = SettledKeys();
  const auto found = std::find(keys.begin(), keys.end(), stamp);
  if (found == keys.end()) return nullptr;
  for (const std::u16string& name : found->missingClasses) {
    if (HasClassKey(name)) return nullptr;
  }
  return &*found;
}

void RememberSettled(KeyStamp stamp) {
  static uint64_t marks = 0;
  stamp.mark = ++marks;
  auto& keys = SettledKeys();
  keys.erase(std::remove_if(keys.begin(), keys.end(),
                            [&](const KeyStamp& k) { return k.stateRoot == stamp.stateRoot && k.path == stamp.path; }),
             keys.end());
  try {
    keys.push_back(std::move(stamp));
  } catch (...) {
  }
}

bool IsRegisteredWhole(const std::u16string& data) {
  return _wcsicmp(data.c_str(), std::u16string(kIsRegistered).c_str()) == 0;
}

// The data before the first colon (all of it without one): the dependency's value name, or empty.
std::u16string DependencyPart(const std::u16string& data) {
  if (IsRegisteredWhole(data)) return {};
  return data.substr(0, data.find(u':'));
}

// Whether one of the colon-separated words after the first colon is state (compared exactly).
bool HasState(const std::u16string& data, std::u16string_view state) {
  if (IsRegisteredWhole(data)) return state == kIsRegistered;
  size_t colon = data.find(u':');
  while (colon != std::u16string::npos) {
    size_t next = data.find(u':', colon + 1);
    size_t end = next == std::u16string::npos ? data.size() : next;
    if (std::u16string_view(data).substr(colon + 1, end - colon - 1) == state) return true;
    colon = next;
  }
  return false;
}

bool IsSettled(const std::u16string& data) { return HasState(data, kIsDone) || HasState(data, kIsRegistered); }

std::u16string WithState(const std::u16string& data, std::u16string_view state) {
  return DependencyPart(data) + u":" + std::u16string(state);
}

std::u16string TextOf(const std::vector<BYTE>& bytes, DWORD size) {
  const auto* text = reinterpret_cast<const char16_t*>(bytes.data());
  std::u16string result(text, size / sizeof(char16_t));
  return result.substr(0, result.find(u'\0'));
}

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

}  // namespace

KsBehaviorRegistration::KsBehaviorRegistration(CKSError& error, IKSInternalSection* section,
                                               std::function<HRESULT()> ensureBootstrap)
    : error_(error), section_(section), ensureBootstrap_(std::move(ensureBootstrap)) {}

KsBehaviorRegistration::~KsBehaviorRegistration() {
  if (key_) RegCloseKey(key_);
}

HRESULT KsBehaviorRegistration::Run(BOOL reset) {
  std::lock_guard<std::recursive_mutex> hold(RegistrationLock());
  HRESULT hr = RunLocked(reset);
  if (key_) RegCloseKey(std::exchange(key_, nullptr));
  if (FAILED(hr)) {
    error_.Raise(KSOM_E_REGISTERFAILED, 1);
    return KSOM_E_REGISTERFAILED;
  }
  // A behaviour skipped as not installed left its description behind; the run itself succeeded.
  if (skipped_) error_.ClearErrorInfo();
  return S_OK;
}

HRESULT KsBehaviorRegistration::RunLocked(BOOL reset) {
  bool opened = false;
  HRESULT hr = OpenKey(&opened);
  if (FAILED(hr) || !opened) return hr;
  // Read before the passes: a write meanwhile moves the key past what is remembered.
  KeyStamp stamp;
  const bool stamped = ReadStamp(key_, keyPath_, &stamp);
  if (reset) {
    hr = ResetPass();
    if (FAILED(hr)) return hr;
  } else if (stamped && FindSettled(stamp)) {
    return S_OK;
  }
  bool settled = false;
  hr = MainPass(&settled);
  // A whole pass that met no IsDone and wrote none leaves the final pass nothing to settle.
  if (FAILED(hr) || doneSeen_) FinalPass(SUCCEEDED(hr));
  if (SUCCEEDED(hr) && settled && !reset && stamped) {
    stamp.missingClasses = std::move(missingClasses_);
    RememberSettled(std::move(stamp));
  }
  return hr;
}

uint64_t KsBehaviorRegistration::SettledMark(IKSInternalSection* section) {
  CKSError error;
  KsBehaviorRegistration probe(error, section, nullptr);
  std::lock_guard<std::recursive_mutex> hold(RegistrationLock());
  bool opened = false;
  if (FAILED(probe.OpenKey(&opened)) || !opened) return 0;
  KeyStamp stamp;
  if (!ReadStamp(probe.key_, probe.keyPath_, &stamp)) return 0;
  const KeyStamp* settled = FindSettled(stamp);
  return settled ? settled->mark : 0;
}

// A missing key means there is nothing to register (*opened false, S_OK).
HRESULT KsBehaviorRegistration::OpenKey(bool* opened) {
  if (!section_) return error_.Raise(E_UNEXPECTED);
  BStr name;
  HRESULT hr = section_->get_DataStoreName(&name);
  if (FAILED(hr)) return error_.TakeOver(hr, section_);
  keyPath_ = KsDataStoreKeyPath(std::u16string(name.View())) + u"\\RegisterBehaviors";
  *opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath_.c_str(), 0, KEY_READ | KEY_SET_VALUE, &key_) ==
            ERROR_SUCCESS;
  if (!*opened) key_ = nullptr;
  return S_OK;
}

// Every value back to IsNotYetRegistered, its dependency kept.
HRESULT KsBehaviorRegistration::ResetPass() {
  std::u16string name, data;
  bool text = false;
  for (DWORD index = 0; ReadValueAt(index, &name, &data, &text); ++index) {
    if (!text) continue;
    HRESULT hr = WriteValue(name, WithState(data, kNotYetRegistered));
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Registers each value not settled yet, in enumeration order; the first failure ends the pass. *settled: every
// value was settled before the pass (it had nothing to do).
HRESULT KsBehaviorRegistration::MainPass(bool* settled) {
  std::u16string name, data;
  bool text = false;
  *settled = true;
  for (DWORD index = 0; ReadValueAt(index, &name, &data, &text); ++index) {
    if (text && HasState(data, kIsDone)) doneSeen_ = true;
    if (!text || IsSettled(data)) continue;
    bool watched = false;
    if (StillNotInstalled(name, data, &watched)) {
      if (!watched) *settled = false;
      continue;
    }
    *settled = false;
    HRESULT hr = ensureBootstrap_ ? ensureBootstrap_() : S_OK;
    if (SUCCEEDED(hr)) hr = RegisterWithDependencies(name, data);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// IsDone becomes IsRegistered after a good run and IsNotYetRegistered after a failed one, so that everything
// registered in a failed run is registered again next time. Write failures here change nothing of the result.
void KsBehaviorRegistration::FinalPass(bool succeeded) {
  std::u16string name, data;
  bool text = false;
  for (DWORD index = 0; ReadValueAt(index, &name, &data, &text); ++index) {
    if (!text || !HasState(data, kIsDone)) continue;
    std::u16string settled = WithState(data, succeeded ? kIsRegistered : kNotYetRegistered);
    RegSetValueExW(key_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(settled.c_str()),
                   static_cast<DWORD>((settled.size() + 1) * sizeof(char16_t)));
  }
}

HRESULT KsBehaviorRegistration::RegisterWithDependencies(const std::u16string& name, const std::u16string& data) {
  std::u16string dependency = DependencyPart(data);
  HRESULT hr = dependency.empty() ? S_OK : RegisterDependency(name, data, dependency);
  if (hr == S_OK) hr = RegisterBehavior(name, data);
  if (hr == S_FALSE) return MarkNotInstalled(name, data);
  Report(name, hr);
  return hr;
}

// Reported by the run that finds it missing; later runs pass it over quietly until it is installed.
HRESULT KsBehaviorRegistration::MarkNotInstalled(const std::u16string& name, const std::u16string& data) {
  skipped_ = true;
  if (HasState(data, kIsNotInstalled)) return S_FALSE;
  const HRESULT hr = WriteValue(name, WithState(data, kIsNotInstalled));
  Report(name, FAILED(hr) ? hr : S_FALSE);
  return FAILED(hr) ? hr : S_FALSE;
}

bool KsBehaviorRegistration::StillNotInstalled(const std::u16string& name, const std::u16string& data, bool* watched) {
  *watched = true;
  if (!HasState(data, kIsNotInstalled)) return false;
  CLSID clsid{};
  if (!NamesAClass(name, &clsid)) {
    // Its installation shows as a new class key; a key there already that names no class cannot be watched so.
    *watched = !HasClassKey(name);
    if (*watched) missingClasses_.push_back(name);
    return true;
  }
  const std::u16string dependency = DependencyPart(data);
  std::u16string dependencyData;
  return !dependency.empty() && ReadValue(dependency, &dependencyData) && HasState(dependencyData, kIsNotInstalled);
}

// Registers the dependency first unless it is settled; name is marked InProgress meanwhile so that a cycle
// back to it is found, and gets its data back afterwards.
HRESULT KsBehaviorRegistration::RegisterDependency(const std::u16string& name, const std::u16string& data,
                                                   const std::u16string& dependency) {
  if (_wcsicmp(dependency.c_str(), name.c_str()) == 0) {
    return error_.Raise(KSOM_E_RECURSIVEDEPENDENCE, 0, name.c_str());
  }
  std::u16string dependencyData;
  if (!ReadValue(dependency, &dependencyData)) {
    return error_.Raise(KSOM_E_DEPENDENCENOTFOUND, 0, dependency.c_str(), name.c_str());
  }
  if (IsSettled(dependencyData)) return S_OK;
  if (HasState(dependencyData, kInProgress)) return error_.Raise(KSOM_E_RECURSIVEDEPENDENCE, 0, dependency.c_str());
  HRESULT hr = WriteValue(name, data + u":" + std::u16string(kInProgress));
  if (FAILED(hr)) return hr;
  HRESULT registered = RegisterWithDependencies(dependency, dependencyData);
  HRESULT restored = WriteValue(name, data);
  if (FAILED(registered)) return registered;
  return FAILED(restored) ? restored : registered;  // S_FALSE: the dependency is not installed
}

HRESULT KsBehaviorRegistration::RegisterBehavior(const std::u16string& name, const std::u16string& data) {
  HRESULT hr = CallBehavior(name);
  if (hr != S_OK) return hr;
  doneSeen_ = true;
  hr = WriteValue(name, WithState(data, kIsDone));
  if (SUCCEEDED(hr)) hr = FlushLiveObjects();
  return hr;
}

// Creates the behaviour named by name (a CLSID text or a ProgID) and lets it register itself into the vault
// through the section's automation face. S_FALSE, with the reason raised, when its class is not installed.
HRESULT KsBehaviorRegistration::CallBehavior(const std::u16string& name) {
  CLSID clsid{};
  ComPtr<IDispatch> behavior;
  const HRESULT created = NamesAClass(name, &clsid)
                              ? CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch,
                                                 reinterpret_cast<void**>(&behavior))
                              : REGDB_E_CLASSNOTREG;
  if (created == REGDB_E_CLASSNOTREG) {
    error_.Raise(KSOM_E_CLASSNOTREGISTERED, 0, name.c_str());
    return S_FALSE;
  }
  if (FAILED(created)) return error_.Raise(KSOM_E_CANNOTCREATEINSTANCE, 0, name.c_str());
  ComPtr<IKSRegisterBehavior> adapter;
  // The adapter takes a reference of its own: this one goes when the call is over, so that a behaviour that keeps
  // the section while it lives lets it go, and the section can end (and commit) its transaction.
  HRESULT hr = _KSSystemBehavior::CreateInstance(behavior.Get(), &adapter);
  if (FAILED(hr)) return error_.Raise(hr);
  ComPtr<IDispatch> automation;
  hr = section_->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&automation));
  if (FAILED(hr)) return error_.TakeOver(hr, section_);
  hr = adapter->RegisterSystemBehaviors(automation.Get());
  return FAILED(hr) ? error_.TakeOver(hr, adapter.Get()) : S_OK;
}

HRESULT KsBehaviorRegistration::FlushLiveObjects() {
  HRESULT hr = section_->FlushObjectCache();
  return FAILED(hr) ? error_.TakeOver(hr, section_) : S_OK;
}

// S_OK: registered; S_FALSE: not installed (a warning); a failure: with the error object's description.
void KsBehaviorRegistration::Report(const std::u16string& name, HRESULT hr) {
  if (hr == S_OK) {
    const OLECHAR* strings[] = {name.c_str()};
    KsReportEvent(1, strings, kRegisteredEvent, EVENTLOG_SUCCESS);
    return;
  }
  const OLECHAR* description = error_.Description();
  const OLECHAR* strings[] = {name.c_str(), description ? description : u""};
  if (hr == S_FALSE) {
    KsReportEvent(2, strings, kNotInstalledEvent, EVENTLOG_WARNING_TYPE);
  } else {
    KsReportEvent(2, strings, kFailedEvent, EVENTLOG_ERROR_TYPE);
  }
}

// The value at index, read whole; *text false for a value that is not text (no behaviour: every pass leaves it
// alone). False past the last value.
bool KsBehaviorRegistration::ReadValueAt(DWORD index, std::u16string* name, std::u16string* data, bool* text) {
  DWORD maxName = 0, maxData = 0;
  if (RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName, &maxData,
                       nullptr, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  std::u16string nameBuffer(maxName + 1, u'\0');
  std::vector<BYTE> bytes(maxData + sizeof(char16_t), 0);
  DWORD nameLength = maxName + 1, size = static_cast<DWORD>(bytes.size()), type = 0;
  if (RegEnumValueW(key_, index, nameBuffer.data(), &nameLength, nullptr, &type, bytes.data(), &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  *name = nameBuffer.substr(0, nameLength);
  *text = IsText(type);
  *data = *text ? TextOf(bytes, size) : std::u16string();
  return true;
}

// A text value by name, read whole; false when there is none.
bool KsBehaviorRegistration::ReadValue(const std::u16string& name, std::u16string* data) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  std::vector<BYTE> bytes(size + sizeof(char16_t), 0);
  if (RegQueryValueExW(key_, name.c_str(), nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS) return false;
  if (!IsText(type)) return false;
  *data = TextOf(bytes, size);
  return true;
}

HRESULT KsBehaviorRegistration::WriteValue(const std::u16string& name, const std::u16string& data) {
  if (RegSetValueExW(key_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                     static_cast<DWORD>((data.size() + 1) * sizeof(char16_t))) != ERROR_SUCCESS) {
    return error_.Raise(KSOM_E_CANNOT_WRITE_KEY, 0, keyPath_.c_str());
  }
  return S_OK;
}
