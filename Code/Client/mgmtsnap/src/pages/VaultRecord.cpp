#include "VaultRecord.h"

#include "WaitCursor.h"

#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsParameters.h>
#include <KsTools/KsToolsSettings.h>

#include <Com/BStr.h>

namespace {

constexpr LONG kAllGroups = 255;
constexpr LONG kText = 1, kNumber = 4;

std::u16string TextOf(VARIANT* array, const char16_t* name, bool* exists) {
  LONG type = 0;
  void* value = nullptr;
  const bool found = KsToolsGetNamedServiceParameter(array, name, &type, &value, nullptr) == 0;
  if (exists) *exists = found;
  if (!found || (type != 1 && type != 2) || !value) return std::u16string();
  const BSTR text = static_cast<BSTR>(value);
  return std::u16string(text, SysStringLen(text));
}

}  // namespace

VaultRecord::VaultRecord(const char16_t* computer, const char16_t* dataStore, const char16_t* vault)
    : computer_(computer ? computer : u""), dataStore_(dataStore ? dataStore : u""), vault_(vault ? vault : u"") {}

bool VaultRecord::Load() {
  WaitCursor wait;
  main_.Clear();
  root_.Clear();
  changed_ = false;
  engineKind_ = 0;
  if (FAILED(KsToolsGetDatastoreInfo(computer(), dataStore_.c_str(), main_.Ptr(), root_.Ptr(), kAllGroups, nullptr)))
    return false;
  BStr name, display;
  if (SUCCEEDED(KsToolsGetFirstSection(computer(), dataStore_.c_str(), &name, &display))) {
    if (!name.Empty()) vault_ = std::u16string(name.View());
    displayName_ = std::u16string(display.View());
  }
  engineKind_ = KsToolsDecodeEngineType(Text(u"EngineType").c_str());
  const char16_t* section = vault_.c_str();
  LONG count = 0, on = 0, supported = 0;
  documents = SUCCEEDED(KsToolsGetNumberOfDocuments(computer(), dataStore_.c_str(), section, &count, nullptr)) ? count : 0;
  KsToolsGetMaintainHistory(computer(), dataStore_.c_str(), section, &on, &supported, nullptr);
  history = historyLoaded = on != 0;
  historyChangeable = supported != 0;
  on = supported = 0;
  KsToolsGetVisibilityFiltering(computer(), dataStore_.c_str(), section, &on, &supported, nullptr);
  filtering = filteringLoaded = on != 0;
  filteringAvailable = supported != 0;
  on = 0;
  KsToolsGetUseLWS(computer(), dataStore_.c_str(), section, &on, nullptr);
  localWorkspace = localWorkspaceLoaded = on != 0;
  return true;
}

std::u16string VaultRecord::Text(const char16_t* name, bool* exists) { return TextOf(main_.Ptr(), name, exists); }

long VaultRecord::Number(const char16_t* name, bool* exists) {
  LONG type = 0;
  void* value = nullptr;
  const bool found = KsToolsGetNamedServiceParameter(main_.Ptr(), name, &type, &value, nullptr) == 0;
  if (exists) *exists = found;
  return found && type == kNumber && value ? *static_cast<LONG*>(value) : 0;
}

std::u16string VaultRecord::RootPath() { return TextOf(root_.Ptr(), u"RootPath", nullptr); }

void VaultRecord::SetText(const char16_t* name, const std::u16string& value) {
  KsToolsSetServiceParameter(main_.Ptr(), name, kText, value.c_str());
  changed_ = true;
}

void VaultRecord::SetNumber(const char16_t* name, long value) {
  const LONG number = value;
  KsToolsSetServiceParameter(main_.Ptr(), name, kNumber, &number);
  changed_ = true;
}

void VaultRecord::SetRootPath(const std::u16string& value) {
  KsToolsSetServiceParameter(root_.Ptr(), u"RootPath", kText, value.c_str());
  changed_ = true;
}
