// A small in-memory vault for the role-based security wrappers: persistent objects with names, attributes and
// links (each link with an optional link object), object queries over them, and one object that is at once the
// section and the meta store, as the definition, privileges, roles and assignments call them. The caller's
// configuration right and the privileges it holds are the test's. Everything lives on the test's stack (the
// world owns its nodes); queries are heap-allocated and die at their last release.
#pragma once

#include "CKSPrivilege.h"
#include "CKSError.h"
#include "CKSRBSDefinition.h"
#include "CKSTableViewCollection.h"
#include "CKSUserRole.h"
#include "CKSUserRoleAssignment.h"
#include "KsModelIds.h"
#include "fakes/EngineQueryFakes.h"
#include "fakes/LinkEnumFake.h"
#include "fakes/ObjectsFakes.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCore_NotImpl.h>
#include <Engine/EngineQuery_NotImpl.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces_NotImpl.h>
#include <objsrv/KsomObjectQuery_NotImpl.h>
#include <objsrv/KsomObject_NotImpl.h>
#include <objsrv/KsomSchema_NotImpl.h>
#include <objsrv/KsomSection_NotImpl.h>
#include <objsrv/KsomTableView_NotImpl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace rbsfake {

enum class Kind { Plain, Definition, Privilege, Role, Assignment };

const GUID kDefinitionMetaClass = {0x67CB6C96, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

inline GUID BootstrapClassId(LONG kind) { return GUID{0xB0070000u + static_cast<ULONG>(kind), 0, 0, {}}; }

class World;
class Node;

struct Link {
  GUID kind;
  Node* parent;
  Node* child;
  Node* linkObject;  // may be null
};

// One stored object.
class Node final : public IInternalKSObject2NotImpl, public IKSRoleBasedSecuredObjectNotImpl {
 public:
  Node(World* world, GUID id, Kind kind) : world_(world), id_(id), kind(kind) {}
  Kind kind;
  std::u16string internalName, displayName;
  std::map<std::u16string, FakeValue> attributes;  // by name or property path; missing reads VT_NULL
  IKSInternalSection* Section();
  IKSObject* AsObject() { return static_cast<IInternalKSObject2*>(this); }
  const GUID& Id() const { return id_; }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IKSObject || iid == IID_IKSExtendedObject ||
        iid == IID_IKSExtendedObject2 || iid == IID_IInternalKSObject || iid == IID_IInternalKSObject2) {
      *out = static_cast<IInternalKSObject2*>(this);
    } else if (iid == IID_IKSRoleBasedSecuredObject) {
      *out = static_cast<IKSRoleBasedSecuredObject*>(this);
    } else {
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT GetID(GUID* out) override { *out = id_; return S_OK; }
  HRESULT GetInternalName(BSTR* out) override { *out = SysAllocString(internalName.c_str()); return S_OK; }
  HRESULT PutInternalName(BSTR name) override { internalName = name ? name : u""; return S_OK; }
  HRESULT GetDisplayName(BSTR* out) override { *out = SysAllocString(displayName.c_str()); return S_OK; }
  HRESULT PutDisplayName(BSTR name) override { displayName = name ? name : u""; return S_OK; }
  HRESULT GetAttribute(BSTR name, VARIANT* value) override { return GetAttributeEx(0, name, value); }
  HRESULT GetAttributeEx(LONG, BSTR name, VARIANT* value) override {
    auto it = attributes.find(name);
    if (it == attributes.end()) {
      value->vt = VT_NULL;
      return S_OK;
    }
    return VariantCopy(value, &it->second.v);
  }
  HRESULT SetAttribute(LONG, LONG, BSTR name, VARIANT value) override {
    return VariantCopy(&attributes[name].v, &value);
  }
  HRESULT FindPropertyCollection(BSTR, IDispatch** out) override { *out = nullptr; return KSOM_E_OBJECTNOTFOUND; }
  HRESULT GetTypedObject(IDispatch** out) override;
  HRESULT FindChildByInternalName(REFGUID role, BSTR name, IKSObject** out) override;
  HRESULT AddRelation(IKSObject* linkObject, IKSObject* child, REFGUID role, SHORT) override;
  HRESULT GetUniqueChild(REFGUID role, IKSObject** out) override;
  HRESULT RemoveUniqueChild(REFGUID role) override;
  HRESULT RemoveChildByID(REFGUID childId, REFGUID role) override;
  HRESULT DeleteRelationByID(REFGUID linkObjectId, REFGUID childId, REFGUID role, LONG) override;
  HRESULT EnumParents(REFGUID role, IEnumKSLINK** out) override;
  HRESULT GetParentCount(REFGUID role, LONG* count) override;
  HRESULT GetParentsQuery(IKSObjectQuery** out) override;
  HRESULT GetLinkParent(REFGUID linkObjectId, IKSObject** out) override;
  HRESULT GetChildrenTable(REFGUID role, REFGUID, REFIID, LONG, IUnknown*, LONG, IUnknown** out) override;
  HRESULT GetRelationsTable(REFGUID, REFGUID, REFIID, LONG, IUnknown** out) override;
  HRESULT CheckPrivilegeInContext(BSTR, BSTR, IUnknown*, VARIANT, LONG, VARIANT_BOOL* granted) override;
  HRESULT HasPrivilege(BSTR privilege, VARIANT_BOOL* granted) override;
  IKSItem* item = nullptr;  // the engine item; not counted; none: KSOM_E_OBJECTNOTLOADED
  HRESULT GetOwnItemNoHybrid(IKSItem** out) override {
    *out = item;
    if (!item) return KSOM_E_OBJECTNOTLOADED;
    item->AddRef();
    return S_OK;
  }

 private:
  World* world_;
  GUID id_;
};

// An engine query that records the link step asked of it and answers with itself. On the test's stack.
class StepRecorder final : public IKSEngineQueryNotImpl {
 public:
  LONG kind = 0, withContexts = -1, count = -1;
  GUID linkClass{};
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSEngineQuery) return E_NOINTERFACE;
    *out = static_cast<IKSEngineQuery*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT StepLink(LONG k, GUID* link, LONG contexts, LONG, LONG n, GUID*, LONG, IKSEngineQuery** out) override {
    kind = k;
    linkClass = link ? *link : GUID{};
    withContexts = contexts;
    count = n;
    *out = this;
    return S_OK;
  }
};

// An engine item whose query object is a StepRecorder. On the test's stack.
class QueryItem final : public IKSItemNotImpl {
 public:
  StepRecorder query;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSItem) return E_NOINTERFACE;
    *out = static_cast<IKSItem*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetQuery(IUnknown** out) override {
    *out = static_cast<IKSEngineQuery*>(&query);
    return S_OK;
  }
};

// A set of nodes with the link steps, the filter and the fill the wrappers use.
class NodeQuery final : public IKSInternalObjectQueryNotImpl {
 public:
  NodeQuery(World* world, std::vector<Node*> members);
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSObjectQuery && iid != IID_IKSObjectQuery2 &&
        iid != IID_IKSObjectQuery3 && iid != IID_IKSObjectQuery4 && iid != IID_IKSObjectQuery5 &&
        iid != IID_IKSInternalObjectQuery) {
      return E_NOINTERFACE;
    }
    *out = static_cast<IKSInternalObjectQuery*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT Navigate1(REFGUID link, LONG, IKSObjectQuery** out) override;
  HRESULT Navigate2(REFGUID link, LONG, IKSObjectQuery** out) override;
  HRESULT Navigate3(REFGUID link, LONG, IKSObjectQuery** out) override;
  HRESULT Navigate6(REFGUID link, LONG, IKSObjectQuery** out) override;
  HRESULT SelectByPaths(LONG mode, ULONG n, BSTR* paths, ULONG* operators, VARIANT* values, LONG, LONG,
                        IKSObjectQuery** out) override;
  HRESULT Union(IKSInternalObjectQuery* other, IKSObjectQuery** out) override;
  HRESULT get_Count(LONG* out) override { *out = static_cast<LONG>(members_.size()); return S_OK; }
  HRESULT get_EngineQuery(IKSEngineQuery** out) override {
    engine_.ids.clear();
    for (Node* node : members_) engine_.ids.push_back(node->Id());
    return FakeHand(static_cast<IKSEngineQuery*>(&engine_), out);
  }
  HRESULT FillTableView(IUnknown*, IUnknown*, LONG, VARIANT_BOOL) override;
  const std::vector<Node*>& Members() const { return members_; }

 private:
  ~NodeQuery() = default;
  HRESULT Result(std::vector<Node*> members, IKSObjectQuery** out) {
    *out = new NodeQuery(world_, std::move(members));
    return S_OK;
  }
  World* world_;
  ULONG refs_ = 1;
  std::vector<Node*> members_;
  FakeEngineQuery engine_;
};

// The section and the meta store of the vault. The meta store's persistent object is the definition node.
class World final : public IKSInternalSectionNotImpl,
                    public IKSMetaStoreNotImpl,
                    public IKSExtendedMetaStore,
                    public IPersistKSObject {
 public:
  std::vector<Link> links;
  std::set<std::u16string> heldPrivileges;  // what the caller holds on any object
  bool mayConfigure = true;                 // "_CONFIGURATION_CHANGE" in the root context
  // What the caller may do with the vault: not its administrator, an editor of its configuration's descriptor.
  LONG vaultRights = kKsConfigurationEditor;
  HRESULT GetVaultRights(LONG* rights) override {
    *rights = vaultRights;
    return S_OK;
  }
  HRESULT lookupResult = S_OK;              // a failure given by every lookup of a child by name
  HRESULT linkResult = S_OK;                // the answer of every new link
  HRESULT createResult = S_OK;              // the answer of every new object
  int deleteFailAt = -1;                    // the n-th link deletion (0-based) fails
  int deletions = 0;
  int aborts = 0;
  std::vector<GUID> deleted;                // objects that open as deleted
  std::vector<Node*> lastFilled;            // the objects of the last filled view

  World() {
    root_ = Make(Kind::Plain, u"Root");
    rootContext_ = Make(Kind::Plain, u"RootContext");
    definition_ = Make(Kind::Definition, u"MetaStore");
    Connect(root_, rootContext_, kKsSubContextLink);
  }
  ~World() = default;
  Node* Make(Kind kind, const std::u16string& name) {
    nodes_.push_back(std::make_unique<Node>(this, GUID{0xD000u + static_cast<ULONG>(nodes_.size()), 0, 0, {}}, kind));
    nodes_.back()->internalName = name;
    nodes_.back()->displayName = name;
    return nodes_.back().get();
  }
  Node* Find(const GUID& id) {
    for (auto& node : nodes_) {
      if (node->Id() == id) return node.get();
    }
    return nullptr;
  }
  void Connect(Node* parent, Node* child, const GUID& kind, Node* linkObject = nullptr) {
    links.push_back(Link{kind, parent, child, linkObject});
  }
  size_t CountLinks(const GUID& kind) const {
    return static_cast<size_t>(std::count_if(links.begin(), links.end(), [&](const Link& l) { return l.kind == kind; }));
  }
  Node& DefinitionNode() { return *definition_; }
  IKSInternalSection* AsSection() { return static_cast<IKSInternalSection*>(this); }
  CKSError& ErrorOwner() { return error_; }

  // The definition wrapper over the definition node, with internal flags set.
  ComPtr<IKSExtendedRoleBasedSecurityDefinition> Definition(LONG flags = 0) {
    ComPtr<CKSRBSDefinition> made;
    made.Attach(new CKSRBSDefinition(nullptr, kDefinitionMetaClass));
    EXPECT_EQ(made->InitializeObject(AsSection(), definition_->AsObject()), S_OK);
    made->SetInternalFlags(flags);
    ComPtr<IKSExtendedRoleBasedSecurityDefinition> face;
    made->QueryInterface(IID_IKSExtendedRoleBasedSecurityDefinition, reinterpret_cast<void**>(&face));
    return face;
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IKSRoleBasedSecurityDefinition || iid == IID_IKSExtendedRoleBasedSecurityDefinition) {
      // The meta store is also the vault's role-based security definition.
      if (!vaultDefinition_) vaultDefinition_ = Definition();
      return vaultDefinition_->QueryInterface(iid, out);
    }
    if (iid == IID_IUnknown || iid == IID_IKSSection || iid == IID_IKSExtendedSection ||
        iid == IID_IKSCooperatingSection || iid == IID_IKSInternalSection) {
      *out = static_cast<IKSInternalSection*>(this);
    } else if (iid == IID_IKSMetaStore || iid == IID_IDispatch) {
      *out = static_cast<IKSMetaStore*>(this);
    } else if (iid == IID_IKSExtendedMetaStore) {
      *out = static_cast<IKSExtendedMetaStore*>(this);
    } else if (iid == IID_IPersistKSObject) {
      *out = static_cast<IPersistKSObject*>(this);
    } else {
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  // Section.
  HRESULT Abort() override { ++aborts; return S_OK; }
  HRESULT get_MetaStore(IKSMetaStore** out) override { *out = static_cast<IKSMetaStore*>(this); return S_OK; }
  HRESULT get_RootObject(IKSObject** out) override { *out = root_->AsObject(); return S_OK; }
  HRESULT OpenObject(REFGUID id, IKSObject** out) override {
    *out = nullptr;
    if (std::find(deleted.begin(), deleted.end(), id) != deleted.end()) return KSOM_E_OBJECTWASDELETED;
    Node* node = Find(id);
    if (!node) return KSOM_E_CANNOTGETOBJECT;
    *out = node->AsObject();
    return S_OK;
  }
  HRESULT CreateObjectEx(REFGUID classId, LONG, IKSObject** out) override {
    *out = nullptr;
    if (FAILED(createResult)) return createResult;
    Kind kind = classId == BootstrapClassId(CKSRBSDefinition::kPrivilegeKind) ? Kind::Privilege
                : classId == BootstrapClassId(CKSRBSDefinition::kUserRoleKind) ? Kind::Role
                                                                                : Kind::Plain;
    *out = Make(kind, u"")->AsObject();
    return S_OK;
  }
  HRESULT CreateTableViewCollection(LONG mode, IUnknown** out) override {
    CKSTableViewCollection* view = nullptr;
    HRESULT hr = CKSTableViewCollection::CreateInstanceWith(nullptr, nullptr, nullptr, mode, 0, &view);
    *out = view ? static_cast<IKSTableViewROCollection*>(view) : nullptr;
    return hr;
  }
  // Meta store.
  HRESULT GetBootstrapClassID(LONG kind, GUID* out) override { *out = BootstrapClassId(kind); return S_OK; }
  HRESULT GetPropertySet(BSTR, IKSPropertySet** out) override { *out = &columns_; return S_OK; }
  HRESULT InitializeObject(IUnknown*, IUnknown*) override { return E_NOTIMPL; }
  HRESULT GetPersistentObject(IUnknown** out) override { *out = definition_->AsObject(); return S_OK; }
  HRESULT GetClassID(BSTR*) override { return E_NOTIMPL; }

 private:
  struct Columns final : IKSPropertySetNotImpl {
    HRESULT QueryInterface(REFIID, void** out) override { *out = this; return S_OK; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
  };
  std::vector<std::unique_ptr<Node>> nodes_;
  Node* root_ = nullptr;
  Node* rootContext_ = nullptr;
  Node* definition_ = nullptr;
  ComPtr<IKSExtendedRoleBasedSecurityDefinition> vaultDefinition_;
  Columns columns_;
  CKSError error_;
};

// ---- Node.

inline IKSInternalSection* Node::Section() { return world_->AsSection(); }

inline HRESULT Node::GetTypedObject(IDispatch** out) {
  CKSError& error = world_->ErrorOwner();
  switch (kind) {
    case Kind::Privilege: return CKSPrivilege::CreateDispatch(error, nullptr, Section(), AsObject(), out);
    case Kind::Role: return CKSUserRole::CreateDispatch(error, nullptr, Section(), AsObject(), out);
    case Kind::Assignment: return CKSUserRoleAssignment::CreateDispatch(error, nullptr, Section(), AsObject(), out);
    default: *out = nullptr; return E_NOTIMPL;
  }
}

inline HRESULT Node::FindChildByInternalName(REFGUID role, BSTR name, IKSObject** out) {
  *out = nullptr;
  if (FAILED(world_->lookupResult)) return world_->lookupResult;
  for (const Link& link : world_->links) {
    if (link.parent == this && link.kind == role && link.child->internalName == name) {
      *out = link.child->AsObject();
      return S_OK;
    }
  }
  return KSOM_E_OBJECTNOTFOUND;
}

inline HRESULT Node::AddRelation(IKSObject* linkObject, IKSObject* child, REFGUID role, SHORT) {
  if (FAILED(world_->linkResult)) return world_->linkResult;
  auto nodeOf = [](IKSObject* object) {
    return object ? static_cast<Node*>(static_cast<IInternalKSObject2*>(object)) : nullptr;
  };
  world_->Connect(this, nodeOf(child), role, nodeOf(linkObject));
  return S_OK;
}

inline HRESULT Node::GetUniqueChild(REFGUID role, IKSObject** out) {
  *out = nullptr;
  for (const Link& link : world_->links) {
    if (link.parent != this || link.kind != role) continue;
    if (*out) return E_UNEXPECTED;
    *out = link.child->AsObject();
  }
  return *out ? S_OK : KSOM_E_CANNOTGETUNIQUECHILD;
}

inline HRESULT Node::RemoveUniqueChild(REFGUID role) {
  size_t before = world_->links.size();
  std::erase_if(world_->links, [&](const Link& l) { return l.parent == this && l.kind == role; });
  return before == world_->links.size() ? KSOM_E_CANNOTGETUNIQUECHILD : S_OK;
}

inline HRESULT Node::RemoveChildByID(REFGUID childId, REFGUID role) {
  std::erase_if(world_->links,
                [&](const Link& l) { return l.parent == this && l.kind == role && l.child->Id() == childId; });
  return S_OK;
}

inline HRESULT Node::DeleteRelationByID(REFGUID linkObjectId, REFGUID childId, REFGUID role, LONG) {
  if (world_->deletions++ == world_->deleteFailAt) return E_ACCESSDENIED;
  std::erase_if(world_->links, [&](const Link& l) {
    return l.parent == this && l.kind == role && l.child->Id() == childId && l.linkObject &&
           l.linkObject->Id() == linkObjectId;
  });
  return S_OK;
}

inline HRESULT Node::EnumParents(REFGUID role, IEnumKSLINK** out) {
  std::vector<KSLINK> records;
  for (const Link& link : world_->links) {
    if (link.child != this || link.kind != role) continue;
    KSLINK record{};
    record.parentId = link.parent->Id();
    record.childId = id_;
    record.linkKind = role;
    if (link.linkObject) record.linkObjectId = link.linkObject->Id();
    records.push_back(record);
  }
  *out = KsTestLinks(std::move(records));
  return S_OK;
}

inline HRESULT Node::GetParentCount(REFGUID role, LONG* count) {
  *count = static_cast<LONG>(std::count_if(world_->links.begin(), world_->links.end(),
                                           [&](const Link& l) { return l.child == this && l.kind == role; }));
  return S_OK;
}

inline HRESULT Node::GetParentsQuery(IKSObjectQuery** out) {
  *out = new NodeQuery(world_, {this});
  return S_OK;
}

inline HRESULT Node::GetLinkParent(REFGUID linkObjectId, IKSObject** out) {
  *out = nullptr;
  for (const Link& link : world_->links) {
    if (link.linkObject && link.linkObject->Id() == linkObjectId) {
      *out = link.parent->AsObject();
      return S_OK;
    }
  }
  return KSOM_E_CANNOTGETLINKPARENT;
}

inline HRESULT Node::GetChildrenTable(REFGUID role, REFGUID, REFIID, LONG, IUnknown*, LONG, IUnknown** out) {
  *out = nullptr;
  CKSTableViewCollection* made = nullptr;
  HRESULT hr = CKSTableViewCollection::CreateInstanceWith(nullptr, nullptr, nullptr, 0, 0, &made);
  if (FAILED(hr)) return hr;
  ComPtr<IKSTableViewCollection> view;
  view.Attach(static_cast<IKSTableViewCollection*>(made));
  for (const Link& link : world_->links) {
    if (link.parent != this || link.kind != role) continue;
    ComPtr<IDispatch> item;
    hr = link.child->GetTypedObject(&item);
    if (FAILED(hr)) return hr;
    VariantValue value;
    value.Ptr()->vt = VT_DISPATCH;
    value.Ptr()->pdispVal = item.Detach();
    VariantValue key(link.child->internalName.c_str());
    VariantValue none;
    none.Ptr()->vt = VT_ERROR;
    none.Ptr()->scode = DISP_E_PARAMNOTFOUND;
    hr = view->Add(value.Get(), key.Get(), none.Get(), none.Get());
    if (FAILED(hr)) return hr;
  }
  *out = view.Detach();
  return S_OK;
}

// A view of nodes for a caller that fills it: the fill hands the query the view and its columns (the query
// records what it filled); every other face is a real view's without a section.
class FillingView final : public IKSTableViewCollectionWriteNotImpl {
 public:
  ComPtr<IUnknown> inner;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IKSTableViewCollectionWrite) return inner->QueryInterface(iid, out);
    *out = static_cast<IKSTableViewCollectionWrite*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT Fill(IUnknown* query, IUnknown* columns, LONG sort) override {
    ComPtr<IKSInternalObjectQuery> nodes;
    HRESULT hr = query->QueryInterface(IID_IKSInternalObjectQuery, reinterpret_cast<void**>(&nodes));
    return FAILED(hr) ? hr : nodes->FillTableView(inner.Get(), columns, sort, VARIANT_TRUE);
  }

 private:
  ULONG refs_ = 1;
};

inline HRESULT Node::GetRelationsTable(REFGUID, REFGUID, REFIID, LONG, IUnknown** out) {
  *out = nullptr;
  CKSTableViewCollection* made = nullptr;
  HRESULT hr = CKSTableViewCollection::CreateInstanceWith(nullptr, nullptr, nullptr, 0, 0, &made);
  if (FAILED(hr)) return hr;
  auto* view = new FillingView();
  view->inner.Attach(static_cast<IKSTableViewCollection*>(made));
  *out = static_cast<IKSTableViewCollectionWrite*>(view);
  return S_OK;
}

inline HRESULT Node::CheckPrivilegeInContext(BSTR, BSTR, IUnknown*, VARIANT, LONG, VARIANT_BOOL* granted) {
  *granted = world_->mayConfigure ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

inline HRESULT Node::HasPrivilege(BSTR privilege, VARIANT_BOOL* granted) {
  *granted = world_->heldPrivileges.count(privilege) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// ---- NodeQuery.

inline NodeQuery::NodeQuery(World* world, std::vector<Node*> members) : world_(world), members_(std::move(members)) {}

inline bool Contains(const std::vector<Node*>& nodes, const Node* node) {
  return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

inline HRESULT NodeQuery::Navigate1(REFGUID kind, LONG, IKSObjectQuery** out) {
  std::vector<Node*> found;
  for (const Link& l : world_->links) {
    if (l.kind == kind && Contains(members_, l.parent) && !Contains(found, l.child)) found.push_back(l.child);
  }
  return Result(std::move(found), out);
}

inline HRESULT NodeQuery::Navigate2(REFGUID kind, LONG, IKSObjectQuery** out) {
  std::vector<Node*> found;
  for (const Link& l : world_->links) {
    if (l.kind == kind && Contains(members_, l.child) && !Contains(found, l.parent)) found.push_back(l.parent);
  }
  return Result(std::move(found), out);
}

inline HRESULT NodeQuery::Navigate3(REFGUID kind, LONG, IKSObjectQuery** out) {
  std::vector<Node*> found;
  for (const Link& l : world_->links) {
    if (l.kind == kind && l.linkObject && Contains(members_, l.child)) found.push_back(l.linkObject);
  }
  return Result(std::move(found), out);
}

inline HRESULT NodeQuery::Navigate6(REFGUID kind, LONG, IKSObjectQuery** out) {
  std::vector<Node*> found;
  for (const Link& l : world_->links) {
    if (l.kind == kind && l.linkObject && Contains(members_, l.linkObject)) found.push_back(l.child);
  }
  return Result(std::move(found), out);
}

// Operator 6: the stored number has a bit of the value set; operator 9: nothing stored.
inline HRESULT NodeQuery::SelectByPaths(LONG mode, ULONG n, BSTR* paths, ULONG* operators, VARIANT* values, LONG,
                                        LONG, IKSObjectQuery** out) {
  std::vector<Node*> found;
  for (Node* node : members_) {
    int met = 0;
    for (ULONG i = 0; i < n; ++i) {
      VariantValue stored;
      node->GetAttributeEx(0, paths[i], stored.Ptr());
      bool ok = operators[i] == 9 ? stored.Type() == VT_NULL
                : operators[i] == 6 ? stored.Type() == VT_I4 && (stored.Get().lVal & values[i].lVal) != 0
                                    : false;
      met += ok ? 1 : 0;
    }
    if (mode == 1 ? met > 0 : met == static_cast<int>(n)) found.push_back(node);
  }
  return Result(std::move(found), out);
}

inline HRESULT NodeQuery::Union(IKSInternalObjectQuery* other, IKSObjectQuery** out) {
  std::vector<Node*> found = members_;
  for (Node* node : static_cast<NodeQuery*>(other)->Members()) {
    if (!Contains(found, node)) found.push_back(node);
  }
  return Result(std::move(found), out);
}

inline HRESULT NodeQuery::FillTableView(IUnknown*, IUnknown*, LONG, VARIANT_BOOL) {
  world_->lastFilled = members_;
  return S_OK;
}

}  // namespace rbsfake
