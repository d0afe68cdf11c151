// CvRegistrar: parses the whole script first (a malformed one writes nothing), then walks its keys.
#include <ComRuntime/Registrar.h>

#include "RegistrarScript.h"

#include <Com/ComBase.h>

namespace {

using Node = CvRegistrarNode;

HRESULT FromStatus(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

HRESULT SetData(HKEY key, const char16_t* name, const Node& node) {
  // The default value under the empty name (the store's write path refuses a null name).
  const DWORD size = static_cast<DWORD>(node.data.size());
  return FromStatus(RegSetValueExW(key, name ? name : u"", 0, node.type, node.data.data(), size));
}

HRESULT RegisterKey(HKEY parent, const Node& node) {
  if (node.mode == Node::Mode::Delete || node.mode == Node::Mode::ForceRemove) {
    RegDeleteTreeW(parent, node.name.c_str());  // absent is fine
    if (node.mode == Node::Mode::Delete) return S_OK;
  }
  HKEY key = nullptr;
  HRESULT hr = FromStatus(RegCreateKeyExW(parent, node.name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                          nullptr));
  if (FAILED(hr)) return hr;
  if (node.hasData) hr = SetData(key, u"", node);
  for (const Node& child : node.children) {
    if (FAILED(hr)) break;
    hr = child.kind == Node::Kind::Value ? SetData(key, child.name.c_str(), child) : RegisterKey(key, child);
  }
  RegCloseKey(key);
  return hr;
}

bool HasSubkeys(HKEY key) {
  char16_t name[256];
  DWORD length = 256;
  return RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_NO_MORE_ITEMS;
}

// Children first; failures to delete are not errors (someone else's keys may remain below).
void UnregisterKey(HKEY parent, const Node& node) {
  if (node.mode == Node::Mode::Delete) return;
  if (node.mode == Node::Mode::ForceRemove) {
    RegDeleteTreeW(parent, node.name.c_str());
    return;
  }
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, node.name.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  for (const Node& child : node.children) {
    if (child.kind == Node::Kind::Key) UnregisterKey(key, child);
  }
  const bool keep = node.mode == Node::Mode::NoRemove || HasSubkeys(key);
  if (keep && node.mode != Node::Mode::NoRemove) {
    for (const Node& child : node.children) {
      if (child.kind == Node::Kind::Value) RegDeleteValueW(key, child.name.c_str());
    }
  }
  RegCloseKey(key);
  if (!keep) RegDeleteKeyW(parent, node.name.c_str());
}

std::u16string Upper(std::u16string s) {
  for (auto& c : s) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  return s;
}

}  // namespace

HRESULT CvRegistrar::AddReplacement(const char16_t* key, const char16_t* item) {
  if (!key || !*key || !item) return E_INVALIDARG;
  return CvComBoundary([&] {
    const std::u16string upper = Upper(key);
    for (auto& [k, v] : replacements_) {
      if (k == upper) {
        v = item;
        return S_OK;
      }
    }
    replacements_.emplace_back(upper, item);
    return S_OK;
  });
}

HRESULT CvRegistrar::ClearReplacements() {
  replacements_.clear();
  return S_OK;
}

HRESULT CvRegistrar::StringRegister(const char16_t* script) { return Run(script, true); }

HRESULT CvRegistrar::StringUnregister(const char16_t* script) { return Run(script, false); }

HRESULT CvRegistrar::Run(const char16_t* script, bool doRegister) {
  if (!script) return E_INVALIDARG;
  return CvComBoundary([&] {
    std::vector<CvRegistrarRoot> roots;
    if (!CvParseRegistrarScript(script, replacements_, &roots)) return DISP_E_EXCEPTION;
    for (const CvRegistrarRoot& root : roots) {
      for (const Node& node : root.keys) {
        if (!doRegister) {
          UnregisterKey(root.root, node);
          continue;
        }
        HRESULT hr = RegisterKey(root.root, node);
        if (FAILED(hr)) return hr;
      }
    }
    return S_OK;
  });
}
