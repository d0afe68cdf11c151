#include "multictx/KsContextTree.h"

#include "CKSError.h"
#include "CKSWrapperCore.h"
#include "edm/KsLinkedIds.h"
#include "KsModelIds.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>

#include <algorithm>

namespace edm {

namespace {

constexpr char16_t kSharedUserContext[] = u"*";

std::u16string Text(const BStr& text) { return text.Get() ? std::u16string(text.View()) : std::u16string(); }

// The vault's root context: the section's context and its parents up to the one without a parent.
HRESULT RootContext(CKSError& error, IKSSection* section, ComPtr<IKSContext>& root) {
  HRESULT hr = section->get_Context(root.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr) && !root) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, section);
  for (;;) {
    ComPtr<IKSContext> parent;
    hr = root->get_ParentContext(&parent);
    if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
      error.ClearErrorInfo();
      return S_OK;
    }
    if (FAILED(hr)) return error.TakeOver(hr, root.Get());
    if (!parent) return S_OK;
    root = parent;
  }
}

HRESULT ReadNode(CKSError& error, IKSSection* section, IKSContext* context, KsContextNode* node) {
  BStr id, name, displayName;
  VARIANT_BOOL user = VARIANT_FALSE;
  HRESULT hr = context->get_ID(&id);
  if (SUCCEEDED(hr)) hr = context->get_Name(&name);
  if (SUCCEEDED(hr)) hr = context->get_DisplayName(&displayName);
  if (SUCCEEDED(hr)) hr = context->get_IsUserMode(&user);
  if (FAILED(hr)) return error.TakeOver(hr, context);
  if (FAILED(hr = section->IdFromString(id.Get() ? id.Get() : u"", &node->id))) return error.TakeOver(hr, section);
  node->name = Text(name);
  node->displayName = Text(displayName);
  node->user = user != VARIANT_FALSE;
  if (!node->user) {
    ComPtr<IKSContext2> isolation;
    VARIANT_BOOL isolated = VARIANT_FALSE;
    if (FAILED(hr = error.Ask(context, IID_IKSContext2, isolation.ReleaseAndGetAddressOf()))) return hr;
    if (FAILED(hr = isolation->get_WorkIsolationMode(&isolated))) return error.TakeOver(hr, isolation.Get());
    node->isolated = isolated != VARIANT_FALSE;
  }
  return S_OK;
}

}  // namespace

HRESULT KsContextTree::Load(CKSError& error, IKSSection* section, bool keepRefused) {
  nodes_.clear();
  keepRefused_ = keepRefused;
  ComPtr<IKSContext> root;
  HRESULT hr = RootContext(error, section, root);
  if (SUCCEEDED(hr)) hr = Walk(error, section, root.Get(), root.Get(), GUID{}, false);
  if (FAILED(hr)) nodes_.clear();
  return hr;
}

HRESULT KsContextTree::Walk(CKSError& error, IKSSection* section, IKSContext* root, IKSContext* context,
                            const GUID& parent, bool user) {
  KsContextNode node;
  HRESULT hr = ReadNode(error, section, context, &node);
  if (FAILED(hr)) return hr;
  if (Contains(node.id)) return S_OK;  // a context reached twice is listed once
  node.parent = parent;
  node.user = node.user || user;
  nodes_.push_back(node);
  return node.user ? S_OK : AddChildren(error, section, root, context, node.id);
}

HRESULT KsContextTree::AddChildren(CKSError& error, IKSSection* section, IKSContext* root, IKSContext* context,
                                   const GUID& id) {
  ComPtr<IUnknown> persistent;
  HRESULT hr = KsGetPersistentObjectOf(error, context, persistent.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> object;
  if (FAILED(hr = error.Ask(persistent.Get(), IID_IKSObject, object.ReleaseAndGetAddressOf()))) return hr;
  for (const GUID* link : {&kKsSubContextLink, &kKsUserContextLink}) {
    std::vector<GUID> children;
    if (FAILED(hr = KsLinkedIds(error, object.Get(), *link, false, &children))) return hr;
    for (const GUID& childId : children) {
      ComPtr<IKSContext> child;
      hr = root->GetContextByID(BStr(CvGuidToString(childId).c_str()).Get(), &child);
      if (hr == KSOM_E_OBJECTWASDELETED) {  // a removed context is no longer part of the tree
        error.ClearErrorInfo();
        continue;
      }
      if (hr == E_ACCESSDENIED && keepRefused_) {
        error.ClearErrorInfo();
        if (Contains(childId)) continue;
        KsContextNode refused;
        refused.id = childId;
        refused.parent = id;
        refused.user = link == &kKsUserContextLink;
        refused.refused = hr;
        nodes_.push_back(std::move(refused));
        continue;
      }
      if (SUCCEEDED(hr) && !child) hr = E_UNEXPECTED;
      if (FAILED(hr)) return error.TakeOver(hr, root);
      if (FAILED(hr = Walk(error, section, root, child.Get(), id, link == &kKsUserContextLink))) return hr;
    }
  }
  return S_OK;
}

const KsContextNode* KsContextTree::Find(const GUID& id) const {
  auto found = std::find_if(nodes_.begin(), nodes_.end(), [&](const KsContextNode& node) { return node.id == id; });
  return found == nodes_.end() ? nullptr : &*found;
}

std::vector<GUID> KsContextTree::ChildrenOf(const GUID& id) const {
  std::vector<GUID> children;
  for (bool user : {false, true}) {
    for (const KsContextNode& node : nodes_) {
      if (node.parent == id && node.user == user && node.id != id) children.push_back(node.id);
    }
  }
  return children;
}

std::vector<GUID> KsContextTree::WorkAreas() const {
  std::vector<GUID> areas;
  for (const KsContextNode& node : nodes_) {
    if (!node.user) areas.push_back(node.id);
  }
  return areas;
}

std::vector<GUID> KsContextTree::Select(const KsContextChoice& choice, const std::vector<GUID>& matches) const {
  std::vector<GUID> selected;
  if (choice.allContexts && choice.name.empty()) {
    for (const KsContextNode& node : nodes_) selected.push_back(node.id);
    return selected;
  }
  auto matched = [&](const GUID& id) {
    return choice.name.empty() || std::find(matches.begin(), matches.end(), id) != matches.end();
  };
  for (const KsContextNode& area : nodes_) {
    if (area.user || !matched(area.id)) continue;
    selected.push_back(area.id);
    // The user contexts of the area that the caller works in. Another user's private context is reported only
    // when every context is asked for; each is still read with the caller's own rights.
    for (const KsContextNode& node : nodes_) {
      if (!node.user || node.parent != area.id) continue;
      const bool wanted = choice.allContexts ||
                          (area.isolated ? CvIEquals(node.name, choice.user) : node.name == kSharedUserContext);
      if (wanted) selected.push_back(node.id);
    }
  }
  return selected;
}

}  // namespace edm
