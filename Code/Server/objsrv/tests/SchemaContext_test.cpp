// The context wrapper over a small in-memory vault: contexts made below a root context, names and flags, the
// user contexts with their access rule, the refusals of a user context and the checks of handing work over.
#include "CKSContext.h"
#include "CKSError.h"
#include "CKSSimpleContext.h"
#include "KsModelIds.h"
#include "KsObjectId.h"
#include "KsPrivilegedAccessKey.h"
#include "ObjsrvTestSupport.h"
#include "fakes/EngineQueryFakes.h"
#include "fakes/ObjectsFakes.h"

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomDataStore_NotImpl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const GUID kContextClass = {0xC0C0C0C0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 7}};
constexpr DATE kMoment = 46000.5;

std::u16string Braced(const GUID& id) {
  OLECHAR text[40];
  StringFromGUID2(id, text, 40);
  return text;
}

class World;

// A stored object of the vault: names, attributes by name or path, links to its children and its parents.
class Node final : public IInternalKSObject2NotImpl {
 public:
  Node(World* world, GUID id) : world_(world), id_(id) {}
  ~Node() { typed_ = nullptr; }
  std::u16string internalName, displayName;
  std::map<std::u16string, FakeValue> attributes;
  std::vector<std::pair<GUID, Node*>> children, parents;
  bool isContext = true;
  const GUID& Id() const { return id_; }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IKSObject || iid == IID_IKSExtendedObject || iid == IID_IKSExtendedObject2 ||
        iid == IID_IInternalKSObject || iid == IID_IInternalKSObject2) {
      *out = static_cast<IInternalKSObject2*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT GetID(GUID* out) override { *out = id_; return S_OK; }
  HRESULT GetIDText(BSTR* out) override { *out = SysAllocString(Braced(id_).c_str()); return S_OK; }
  HRESULT GetInternalName(BSTR* out) override { *out = SysAllocString(internalName.c_str()); return S_OK; }
  HRESULT PutInternalName(BSTR name) override { internalName = name; return S_OK; }
  HRESULT GetDisplayName(BSTR* out) override { *out = SysAllocString(displayName.c_str()); return S_OK; }
  HRESULT PutDisplayName(BSTR name) override { displayName = name ? name : u""; return S_OK; }
  HRESULT GetAttribute(BSTR name, VARIANT* value) override {
    auto it = attributes.find(name);
    if (it == attributes.end()) { value->vt = VT_NULL; return S_OK; }
    return VariantCopy(value, &it->second.v);
  }
  HRESULT GetAttributeEx(LONG, BSTR name, VARIANT* value) override { return GetAttribute(name, value); }
  HRESULT SetAttribute(LONG, LONG, BSTR name, VARIANT value) override {
    VariantCopy(&attributes[name].v, &value);
    return S_OK;
  }
  HRESULT FindPropertyCollection(BSTR, IDispatch** out) override { *out = nullptr; return KSOM_E_OBJECTNOTFOUND; }
  HRESULT GetStateFlags(LONG* out) override { *out = 0; return S_OK; }
  HRESULT GetSectionInterface(REFIID, IKSSection** out) override;
  HRESULT GetTypedObject(IDispatch** out) override;
  HRESULT CheckPrivilegeInContext(BSTR, BSTR, IUnknown*, VARIANT, LONG, VARIANT_BOOL* granted) override;

  Node* Child(const GUID& link, const std::u16string& name) {
    for (auto& [kind, child] : children) {
      if (kind == link && child->internalName == name) return child;
    }
    return nullptr;
  }
  HRESULT GetUniqueParent(REFGUID role, IKSObject** out) override {
    *out = nullptr;
    for (auto& [kind, parent] : parents) {
      if (kind == role) *out = static_cast<IInternalKSObject2*>(parent);
    }
    return *out ? S_OK : KSOM_E_CANNOTGETUNIQUEPARENT;
  }
  HRESULT GetUniqueChild(REFGUID role, IKSObject** out) override {
    *out = nullptr;
    for (auto& [kind, child] : children) {
      if (kind == role) *out = static_cast<IInternalKSObject2*>(child);
    }
    return *out ? S_OK : KSOM_E_CANNOTGETUNIQUECHILD;
  }
  HRESULT HasChildWithInternalName(REFGUID role, BSTR name, LONG, GUID*, LONG* found) override {
    *found = Child(role, name) ? 1 : 0;
    return S_OK;
  }
  HRESULT FindChildByInternalName(REFGUID role, BSTR name, IKSObject** out) override {
    Node* child = Child(role, name);
    *out = child ? static_cast<IInternalKSObject2*>(child) : nullptr;
    return child ? S_OK : KSOM_E_OBJECTNOTFOUND;
  }
  HRESULT AddRelation(IKSObject*, IKSObject* child, REFGUID role, SHORT) override;
  HRESULT AddRelationNow(IKSObject* child, REFGUID role) {
    Node* node = static_cast<Node*>(static_cast<IInternalKSObject2*>(child));
    children.emplace_back(role, node);
    node->parents.emplace_back(role, this);
    return S_OK;
  }
  HRESULT RemoveChild(IKSObject* child, REFGUID role) override {
    Node* node = static_cast<Node*>(static_cast<IInternalKSObject2*>(child));
    std::erase_if(children, [&](auto& link) { return link.first == role && link.second == node; });
    std::erase_if(node->parents, [&](auto& link) { return link.first == role && link.second == this; });
    return S_OK;
  }
  HRESULT GetChildCount(REFGUID role, LONG* count) override {
    *count = static_cast<LONG>(std::count_if(children.begin(), children.end(), [&](auto& l) { return l.first == role; }));
    return S_OK;
  }
  HRESULT MakeUniqueName(REFGUID role, BSTR base, BSTR* name) override {
    LONG count = 0;
    GetChildCount(role, &count);
    *name = SysAllocString((std::u16string(base) + u"_" + std::u16string(1, char16_t(u'0' + count))).c_str());
    return S_OK;
  }
  HRESULT MakeUniqueDisplayName(REFGUID role, BSTR proposed, BSTR, BSTR* name) override {
    std::u16string text = proposed;
    for (int n = 2; std::any_of(children.begin(), children.end(),
                                [&](auto& l) { return l.first == role && l.second->displayName == text; });
         ++n) {
      text = std::u16string(proposed) + u" (" + std::u16string(1, char16_t(u'0' + n)) + u")";
    }
    *name = SysAllocString(text.c_str());
    return S_OK;
  }

 private:
  World* world_;
  GUID id_;
  ComPtr<IDispatch> typed_;
};

// The section and the vault it sees: a root object, a root context and whatever is created. The caller's
// account, its privileged mode and its configuration-change right are the test's.
class World final : public IKSInternalSectionNotImpl,
                    public IKSSecurityContextNotImpl,
                    public IKSMetaStoreNotImpl,
                    public IKSExtendedMetaStore,
                    public IKSExtendedDataStore2NotImpl,
                    public IKSPrivilegedAccessKeys {
 public:
  std::u16string user = u"alice";
  bool privileged = false;
  bool mayConfigure = false;
  // What the caller may do with the vault: not its administrator, an editor of its configuration's descriptor.
  LONG vaultRights = kKsConfigurationEditor;
  HRESULT GetVaultRights(LONG* rights) override {
    *rights = vaultRights;
    return S_OK;
  }
  bool hasContextPath = true;  // false: the section is still making its root context
  HRESULT linkResult = S_OK;   // the answer of every new link
  int aborts = 0, commits = 0;
  FakeQuery lastContextObjects;
  FakeEngineQuery lastContextIds;

  World() {
    root_ = Make(GUID{0xA0, 0, 0, {}});
    rootContext_ = Make(GUID{0xA1, 0, 0, {}});
    rootContext_->internalName = u"Root";
    // The vault's root object holds its root context over the sub-context link.
    root_->children.emplace_back(kKsSubContextLink, rootContext_);
    rootContext_->parents.emplace_back(kKsSubContextLink, root_);
    root_->isContext = false;
    lastContextObjects.engine = &lastContextIds;
  }
  Node* Make(const GUID& id) {
    nodes_.push_back(std::make_unique<Node>(this, id));
    return nodes_.back().get();
  }
  Node* Find(const GUID& id) {
    for (auto& node : nodes_) {
      if (node->Id() == id) return node.get();
    }
    return nullptr;
  }
  Node& RootContextNode() { return *rootContext_; }
  Node& RootObjectNode() { return *root_; }
  ComPtr<IKSContext4> Wrap(Node& node) {
    ComPtr<IKSContext> made;
    EXPECT_EQ(CKSContext::CreateInstance(error_, nullptr, AsSection(), static_cast<IInternalKSObject2*>(&node), &made),
              S_OK);
    ComPtr<IKSContext4> context;
    if (made) made->QueryInterface(IID_IKSContext4, reinterpret_cast<void**>(&context));
    return context;
  }
  ComPtr<IKSContext4> RootContext() { return Wrap(*rootContext_); }
  IKSInternalSection* AsSection() { return static_cast<IKSInternalSection*>(this); }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IKSSection || iid == IID_IKSExtendedSection ||
        iid == IID_IKSCooperatingSection || iid == IID_IKSInternalSection) {
      *out = AsSection();
    } else if (iid == IID_IKSSecurityContext) {
      *out = static_cast<IKSSecurityContext*>(this);
    } else if (iid == IID_IKSMetaStore) {
      *out = static_cast<IKSMetaStore*>(this);
    } else if (iid == IID_IKSExtendedMetaStore) {
      *out = static_cast<IKSExtendedMetaStore*>(this);
    } else if (iid == IID_IKSExtendedDataStore2) {
      *out = static_cast<IKSExtendedDataStore2*>(this);
    } else if (iid == IID_IKSPrivilegedAccessKeys) {
      *out = static_cast<IKSPrivilegedAccessKeys*>(this);
    }
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  // Section.
  HRESULT get_User(BSTR* name) override { *name = SysAllocString(user.c_str()); return S_OK; }
  HRESULT get_Name(BSTR* name) override { *name = SysAllocString(u"Vault"); return S_OK; }
  HRESULT get_IsPrivilegedMode(VARIANT_BOOL* out) override { *out = privileged ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
  HRESULT GetContextIds(LONG* count, GUID** ids) override {
    *count = 0;
    *ids = nullptr;
    if (!hasContextPath) return S_OK;
    *ids = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    **ids = rootContext_->Id();
    *count = 1;
    return S_OK;
  }
  HRESULT NewObjectId(GUID* id) override { *id = GUID{0xB000 + ++created_, 0, 0, {}}; return S_OK; }
  HRESULT CreateObjectWithId(REFGUID id, REFGUID classId, LONG, IKSObject** out) override {
    if (classId != kContextClass) return E_INVALIDARG;
    *out = static_cast<IInternalKSObject2*>(Make(id));
    return S_OK;
  }
  HRESULT OpenObject(REFGUID id, IKSObject** out) override {
    Node* node = Find(id);
    *out = node ? static_cast<IInternalKSObject2*>(node) : nullptr;
    return node ? S_OK : KSOM_E_CANNOTGETOBJECT;
  }
  HRESULT IdFromString(LPCOLESTR text, GUID* id) override { return CLSIDFromString(text, id); }
  HRESULT get_RootObject(IKSObject** out) override { *out = static_cast<IInternalKSObject2*>(root_); return S_OK; }
  HRESULT get_MetaStore(IKSMetaStore** out) override { *out = static_cast<IKSMetaStore*>(this); return S_OK; }
  HRESULT get_Moment(DATE* moment) override { *moment = kMoment; return S_OK; }
  HRESULT get_Context(IKSContext** out) override {
    ComPtr<IKSContext4> root = RootContext();
    *out = root.Detach();
    return S_OK;
  }
  HRESULT get_DataStore(IKSExtendedDataStore2** out) override {
    *out = static_cast<IKSExtendedDataStore2*>(this);
    return S_OK;
  }
  HRESULT Abort() override { ++aborts; return S_OK; }
  HRESULT Commit() override { ++commits; return S_OK; }
  HRESULT CloneSectionInTransaction(IKSContext*, IKSSection** out) override {
    *out = AsSection();
    return S_OK;
  }
  HRESULT CloneSection(IKSContext*, IKSSection** out) override { *out = AsSection(); return S_OK; }
  HRESULT QueryLastContextObjects(LONG, IKSObjectQuery** out) override {
    lastContextObjects.count = static_cast<LONG>(lastContextIds.ids.size());
    *out = &lastContextObjects;
    lastContextObjects.AddRef();
    return S_OK;
  }
  // Privileged access.
  HRESULT get_SessionId(GUID* value) override { *value = GUID{0x5E5, 1, 2, {}}; return S_OK; }
  HRESULT DuplicateTokenToProcess(DWORD, HANDLE* out) override { *out = nullptr; return S_OK; }
  HRESULT TestIdentityFromProcessToken(HANDLE handle, DWORD, BSTR) override { privileged = !handle; return S_OK; }
  HRESULT FlushObjectCache() override { return S_OK; }
  // Privileged-access keys, issued as the real section issues them.
  HRESULT IssueKey(BSTR* key) override { return KsBuildPrivilegedAccessKey(error_, AsSection(), key); }
  HRESULT RevokeKey(BSTR key) override {
    KsFreePrivilegedAccessKey(key);
    return S_OK;
  }
  HRESULT LeavePrivilegedMode(BSTR) override { privileged = false; return S_OK; }
  // Meta store.
  HRESULT GetBootstrapClassID(LONG kind, GUID* classId) override {
    *classId = kind == 7 ? kContextClass : GUID{};
    return S_OK;
  }
  // Data store: a second section is this one.
  HRESULT OpenSection(BSTR, IKSContext*, LONG, IKSMetaStore*, LONG, IUnknown*, IKSSection** out) override {
    *out = AsSection();
    return S_OK;
  }

 private:
  CKSError error_;
  std::vector<std::unique_ptr<Node>> nodes_;
  Node* root_ = nullptr;
  Node* rootContext_ = nullptr;
  ULONG created_ = 0;
};

HRESULT Node::AddRelation(IKSObject*, IKSObject* child, REFGUID role, SHORT) {
  return FAILED(world_->linkResult) ? world_->linkResult : AddRelationNow(child, role);
}

HRESULT Node::GetSectionInterface(REFIID, IKSSection** out) {
  *out = world_->AsSection();
  return S_OK;
}

// The typed wrapper of an object that is no context: it answers IDispatch alone.
class PlainWrapper final : public IDispatch {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = (iid == IID_IUnknown || iid == IID_IDispatch) ? this : nullptr;
    if (*out) AddRef();
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

 private:
  ULONG refs_ = 1;
};

HRESULT Node::GetTypedObject(IDispatch** out) {
  if (!isContext) {
    *out = new PlainWrapper();
    return S_OK;
  }
  if (!typed_) {
    ComPtr<IKSContext4> wrapper = world_->Wrap(*this);
    if (!wrapper) return E_FAIL;
    wrapper->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&typed_));
  }
  return typed_.CopyTo(out);
}

HRESULT Node::CheckPrivilegeInContext(BSTR, BSTR, IUnknown*, VARIANT, LONG, VARIANT_BOOL* granted) {
  *granted = world_->mayConfigure ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

Node& NodeOf(IKSContext* context) {
  ComPtr<IPersistKSObject> persist;
  context->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist));
  ComPtr<IUnknown> object;
  persist->GetPersistentObject(&object);
  return *static_cast<Node*>(static_cast<IInternalKSObject2*>(reinterpret_cast<IInternalKSObject2*>(object.Get())));
}

std::u16string NameOf(IKSContext* context) {
  BStr name;
  EXPECT_EQ(context->get_Name(&name), S_OK);
  return std::u16string(name.View());
}

class ContextTest : public ::testing::Test {
 protected:
  void SetUp() override { KsTestAttach(); }
  ComPtr<IKSContext4> Sub(IKSContext* parent, const char16_t* name, LONG flags = 0) {
    ComPtr<IKSContext> made;
    EXPECT_EQ(parent->CreateSubContext(name ? BStr(name).Detach() : nullptr, flags, nullptr, &made), S_OK)
        << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSContext4> context;
    if (made) made->QueryInterface(IID_IKSContext4, reinterpret_cast<void**>(&context));
    return context;
  }
  CvTempStateRoot root_;
  World world_;
};

TEST_F(ContextTest, SubContextsAreMadeFoundAndRemoved) {
  ComPtr<IKSContext4> root = world_.RootContext();
  ComPtr<IKSContext4> project = Sub(root.Get(), u"Project", 1);
  ASSERT_TRUE(project);
  Node& node = NodeOf(project.Get());
  EXPECT_EQ(node.internalName, u"Project");
  EXPECT_EQ(node.displayName, u"Project");
  LONG flags = -1;
  DATE created = 0;
  EXPECT_EQ(project->get_Flags(&flags), S_OK);
  EXPECT_EQ(flags, 1);
  EXPECT_EQ(project->get_CreationDate(&created), S_OK);
  EXPECT_EQ(created, kMoment);
  EXPECT_EQ(node.attributes[u"__CONTEXTVERSION"].v.lVal, 1);
  EXPECT_EQ(node.attributes.count(u"_USER_CONTEXT"), 0u);
  // The path text of a context one level below the root names that context alone.
  OLECHAR digits[KS_OBJECT_ID_TEXT_LENGTH + 1];
  KsFormatObjectIdText(node.Id(), digits);
  EXPECT_EQ(std::u16string(node.attributes[u"ContextPropertySet._CONTEXTPATH"].v.bstrVal), u"\\" + std::u16string(digits + 1));

  // Found again by its ID; its parent is the root, whose own parent does not exist.
  BStr id;
  ASSERT_EQ(project->get_ID(&id), S_OK);
  ComPtr<IKSContext> found, parent, none;
  ASSERT_EQ(root->GetContextByID(id, &found), S_OK);
  EXPECT_EQ(NameOf(found.Get()), u"Project");
  ASSERT_EQ(found->get_ParentContext(&parent), S_OK);
  EXPECT_EQ(NameOf(parent.Get()), u"Root");
  EXPECT_EQ(parent->get_ParentContext(&none), KSOM_E_CANNOTGETUNIQUEPARENT);

  // A sub-context two levels down carries both levels in its path text.
  ComPtr<IKSContext4> task = Sub(project.Get(), u"Task");
  ASSERT_TRUE(task);
  OLECHAR taskDigits[KS_OBJECT_ID_TEXT_LENGTH + 1];
  KsFormatObjectIdText(NodeOf(task.Get()).Id(), taskDigits);
  EXPECT_EQ(std::u16string(NodeOf(task.Get()).attributes[u"ContextPropertySet._CONTEXTPATH"].v.bstrVal),
            u"\\" + std::u16string(digits + 1) + u"\\" + std::u16string(taskDigits + 1));

  // A context in which objects were changed stays, and so does one that still has sub-contexts; an empty one is
  // unlinked.
  world_.lastContextIds.ids = {GUID{0x0B1EC7, 0, 0, {}}};
  EXPECT_EQ(project->RemoveSubContext(task.Get()), KSOM_E_CONTEXTSTILLACTIVE);
  world_.lastContextIds.ids.clear();
  EXPECT_EQ(root->RemoveSubContext(project.Get()), E_NOTIMPL);
  EXPECT_EQ(project->RemoveSubContext(task.Get()), S_OK);
  EXPECT_EQ(node.children.size(), 0u);
  EXPECT_EQ(root->RemoveSubContext(project.Get()), S_OK);
  EXPECT_EQ(world_.RootContextNode().children.size(), 0u);
}

// A section that has no context path yet makes its root context below the vault's root object: the new context
// is the root of its own path.
TEST_F(ContextTest, ARootContextIsMadeBeforeTheSectionHasAPath) {
  world_.hasContextPath = false;
  ComPtr<CKSContext> creator;
  creator.Attach(new CKSContext(nullptr));
  const GUID id{0xF00D, 0, 0, {}};
  ComPtr<IKSContext> made;
  ASSERT_EQ(KsCreateContext(creator.Get(), 0, static_cast<IInternalKSObject2*>(&world_.RootObjectNode()),
                            world_.AsSection(), u"Main", 1, nullptr, id, &made),
            S_OK)
      << WideToUtf8(KsTestThreadErrorText());
  Node* node = world_.Find(id);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(std::u16string(node->attributes[u"ContextPropertySet._CONTEXTPATH"].v.bstrVal), u"\\");
  EXPECT_EQ(world_.aborts, 0);
  // Without a creator there is nobody to report to.
  EXPECT_EQ(KsCreateContext(nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, id, nullptr), E_INVALIDARG);
}

// A context made but not linked must not be committed: the failure aborts the caller's transaction.
TEST_F(ContextTest, AFailedCreationAbortsTheTransaction) {
  ComPtr<IKSContext4> root = world_.RootContext();
  world_.linkResult = E_ACCESSDENIED;
  ComPtr<IKSContext> made;
  EXPECT_EQ(root->CreateSubContext(BStr(u"Unlinked"), 0, nullptr, &made), E_ACCESSDENIED);
  EXPECT_FALSE(made);
  EXPECT_EQ(world_.aborts, 1);
}

TEST_F(ContextTest, ATakenNameIsRefusedOnItsOwnLinkOnly) {
  ComPtr<IKSContext4> root = world_.RootContext();
  ASSERT_TRUE(Sub(root.Get(), u"alice"));
  ComPtr<IKSContext> again;
  EXPECT_EQ(root->CreateSubContext(BStr(u"alice"), 0, nullptr, &again), KSOM_E_OBJECTEXISTS);
  EXPECT_FALSE(again);
  EXPECT_NE(KsTestThreadErrorText().find(u"alice"), std::u16string::npos);
  // The user context of the same name hangs over the other link and may coexist.
  ComPtr<IKSContext> user;
  EXPECT_EQ(root->GetUserContext(BStr(u"alice"), &user), S_OK) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(world_.RootContextNode().children.size(), 2u);
}

TEST_F(ContextTest, UnnamedContextsGetUniqueNames) {
  ComPtr<IKSContext4> root = world_.RootContext();
  ComPtr<IKSContext4> first = Sub(root.Get(), nullptr), second = Sub(root.Get(), nullptr);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(NodeOf(first.Get()).internalName, u"KSContext_0");
  EXPECT_EQ(NodeOf(second.Get()).internalName, u"KSContext_1");
  EXPECT_EQ(NodeOf(first.Get()).displayName, u"New Context");
  EXPECT_EQ(NodeOf(second.Get()).displayName, u"New Context (2)");
}

TEST_F(ContextTest, FlagsAndWorkIsolation) {
  ComPtr<IKSContext4> root = world_.RootContext();
  ComPtr<IKSContext4> context = Sub(root.Get(), u"C");
  ASSERT_TRUE(context);
  struct Case {
    LONG flags;
    HRESULT hr;
    VARIANT_BOOL isolated;
  } cases[] = {{0, S_OK, VARIANT_TRUE},  {1, S_OK, VARIANT_TRUE},   {3, S_OK, VARIANT_TRUE},
               {4, S_OK, VARIANT_FALSE}, {5, S_OK, VARIANT_FALSE},  {7, S_OK, VARIANT_FALSE},
               {2, E_INVALIDARG, 0},     {6, E_INVALIDARG, 0},      {8, E_INVALIDARG, 0},
               {-1, E_INVALIDARG, 0},    {0x7FFFFFFF, E_INVALIDARG, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    ASSERT_EQ(context->put_Flags(c.flags), c.hr);
    if (FAILED(c.hr)) continue;
    LONG read = -1;
    VARIANT_BOOL isolated = 2;
    EXPECT_EQ(context->get_Flags(&read), S_OK);
    EXPECT_EQ(read, c.flags);
    EXPECT_EQ(context->get_WorkIsolationMode(&isolated), S_OK);
    EXPECT_EQ(isolated, c.isolated);
    // A user context reports the mode of its parent.
    ComPtr<IKSContext> mine;
    ComPtr<IKSContext2> mine2;
    ASSERT_EQ(context->get_MyUserContext(&mine), S_OK);
    mine->QueryInterface(IID_IKSContext2, reinterpret_cast<void**>(&mine2));
    EXPECT_EQ(mine2->get_WorkIsolationMode(&isolated), S_OK);
    EXPECT_EQ(isolated, c.isolated);
  }
  // Empty flags read 0; flags of another type are an error.
  NodeOf(context.Get()).attributes.erase(u"ContextPropertySet._CTX_FLAGS");
  LONG read = -1;
  EXPECT_EQ(context->get_Flags(&read), S_OK);
  EXPECT_EQ(read, 0);
  NodeOf(context.Get()).attributes[u"ContextPropertySet._CTX_FLAGS"] = FakeValue::Text(u"x");
  EXPECT_EQ(context->get_Flags(&read), E_UNEXPECTED);

  // Invalid flags at creation are refused before anything is made.
  ComPtr<IKSContext> refused;
  const size_t before = world_.RootContextNode().children.size();
  EXPECT_EQ(root->CreateSubContext(BStr(u"Bad"), 6, nullptr, &refused), E_INVALIDARG);
  EXPECT_EQ(world_.RootContextNode().children.size(), before);

  // Switching isolation moves every user's work: a configuration change.
  EXPECT_EQ(context->put_WorkIsolationMode(VARIANT_TRUE), E_ACCESSDENIED);
}

TEST_F(ContextTest, AUserContextRefusesTreeOperations) {
  ComPtr<IKSContext4> root = world_.RootContext();
  ComPtr<IKSContext> mine;
  ASSERT_EQ(root->get_MyUserContext(&mine), S_OK);
  ComPtr<IKSContext4> user;
  mine->QueryInterface(IID_IKSContext4, reinterpret_cast<void**>(&user));
  ComPtr<IKSContext4> other = Sub(root.Get(), u"Other");
  struct Case {
    const char* what;
    HRESULT (*call)(IKSContext4*, IKSContext4*);
  } cases[] = {
      {"GetSubContexts", [](IKSContext4* c, IKSContext4*) { ComPtr<IDispatch> v; return c->GetSubContexts(0, nullptr, 0, &v); }},
      {"GetUserContexts", [](IKSContext4* c, IKSContext4*) { ComPtr<IDispatch> v; return c->GetUserContexts(0, nullptr, 0, &v); }},
      {"CreateSubContext", [](IKSContext4* c, IKSContext4*) { ComPtr<IKSContext> v; return c->CreateSubContext(BStr(u"x"), 0, nullptr, &v); }},
      {"GetContextByID", [](IKSContext4* c, IKSContext4*) { ComPtr<IKSContext> v; return c->GetContextByID(BStr(u"{00000000-0000-0000-0000-000000000000}"), &v); }},
      {"RemoveSubContext", [](IKSContext4* c, IKSContext4* o) { return c->RemoveSubContext(o); }},
      {"GetUserContext", [](IKSContext4* c, IKSContext4*) { ComPtr<IKSContext> v; return c->GetUserContext(BStr(u"alice"), &v); }},
      {"MyUserContext", [](IKSContext4* c, IKSContext4*) { ComPtr<IKSContext> v; return c->get_MyUserContext(&v); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(user.Get(), other.Get()), KSOM_E_NOTINTHISCONTEXT);
  }
  VARIANT_BOOL userMode = VARIANT_FALSE;
  EXPECT_EQ(user->get_IsUserMode(&userMode), S_OK);
  EXPECT_EQ(userMode, VARIANT_TRUE);
  EXPECT_EQ(root->get_IsUserMode(&userMode), S_OK);
  EXPECT_EQ(userMode, VARIANT_FALSE);
  // Its parent is found over the user-context link.
  ComPtr<IKSContext> parent;
  ASSERT_EQ(user->get_ParentContext(&parent), S_OK);
  EXPECT_EQ(NameOf(parent.Get()), u"Root");
}

TEST_F(ContextTest, UserContextsOfTheCallerAndOfOthers) {
  ComPtr<IKSContext4> root = world_.RootContext();
  struct Case {
    const char* what;
    const char16_t* user;
    VARIANT_BOOL own;
    bool privileged, mayConfigure;
    HRESULT hr;
    const char16_t* answered;  // name of the context handed out
  } cases[] = {
      {"own", u"alice", VARIANT_TRUE, false, false, S_OK, u"alice"},
      {"own, other case", u"ALICE", VARIANT_TRUE, false, false, S_OK, u"alice"},
      {"shared", u"*", VARIANT_TRUE, false, false, S_OK, u"*"},
      {"own, not own mode", u"alice", VARIANT_FALSE, false, false, S_OK, u"*"},
      {"another user's", u"bob", VARIANT_TRUE, false, false, E_ACCESSDENIED, nullptr},
      {"another user's, privileged", u"bob", VARIANT_TRUE, true, false, S_OK, u"bob"},
      {"another user's, configuration right", u"carol", VARIANT_TRUE, false, true, S_OK, u"carol"},
      {"empty name", u"", VARIANT_TRUE, false, false, E_INVALIDARG, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world_.privileged = c.privileged;
    world_.mayConfigure = c.mayConfigure;
    ComPtr<IKSContext> found;
    ASSERT_EQ(root->GetUserContextEx(BStr(c.user), c.own, &found), c.hr) << WideToUtf8(KsTestThreadErrorText());
    if (FAILED(c.hr)) {
      EXPECT_FALSE(found);
      continue;
    }
    EXPECT_EQ(NameOf(found.Get()), c.answered);
    VARIANT_BOOL userMode = VARIANT_FALSE;
    EXPECT_EQ(found->get_IsUserMode(&userMode), S_OK);
    EXPECT_EQ(userMode, VARIANT_TRUE);
  }
  // Each user context was made once, committed in a section of its own, and a refused name made nothing.
  Node& rootNode = world_.RootContextNode();
  for (const char16_t* name : {u"alice", u"*", u"bob", u"carol"}) {
    SCOPED_TRACE(WideToUtf8(name));
    EXPECT_NE(rootNode.Child(kKsUserContextLink, name), nullptr);
  }
  EXPECT_EQ(rootNode.children.size(), 4u);
  EXPECT_EQ(world_.commits, 4);
}

TEST_F(ContextTest, HandingOverChecksBothContexts) {
  ComPtr<IKSContext4> root = world_.RootContext();
  ComPtr<IKSContext> mine, shared;
  ASSERT_EQ(root->GetUserContextEx(BStr(u"alice"), VARIANT_TRUE, &mine), S_OK);
  ASSERT_EQ(root->GetUserContextEx(BStr(u"*"), VARIANT_TRUE, &shared), S_OK);
  ComPtr<IKSContext4> mine4;
  mine->QueryInterface(IID_IKSContext4, reinterpret_cast<void**>(&mine4));
  const GUID unknown{0xDEAD, 0, 0, {}};
  VariantValue list(Braced(unknown).c_str());
  struct Case {
    const char* what;
    IKSContext4* from;
    IKSContext* to;
    HRESULT hr;
    bool failsTransaction;
  } cases[] = {
      {"to itself", mine4.Get(), mine.Get(), S_FALSE, false},
      {"from an ordinary context", root.Get(), shared.Get(), E_INVALIDARG, true},
      {"to an ordinary context", mine4.Get(), root.Get(), E_INVALIDARG, true},
      {"an object not in progress here", mine4.Get(), shared.Get(), KSOM_E_NONEWVERSIONINPROGRESS, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int aborts = world_.aborts;
    EXPECT_EQ(c.from->HandOverObjects(list.Get(), c.to, nullptr), c.hr);
    EXPECT_EQ(world_.aborts - aborts, c.failsTransaction ? 1 : 0);
  }
  // Another user's context hands nothing over for the caller.
  world_.privileged = true;
  ComPtr<IKSContext> bobs;
  ASSERT_EQ(root->GetUserContextEx(BStr(u"bob"), VARIANT_TRUE, &bobs), S_OK);
  world_.privileged = false;
  ComPtr<IKSContext4> bobs4;
  bobs->QueryInterface(IID_IKSContext4, reinterpret_cast<void**>(&bobs4));
  EXPECT_EQ(bobs4->HandOverObjects(list.Get(), shared.Get(), nullptr), E_ACCESSDENIED);
  // Moving objects between contexts needs the configuration right.
  EXPECT_EQ(mine4->MoveObjects(list.Get(), shared.Get()), E_ACCESSDENIED);
  world_.mayConfigure = true;
  EXPECT_EQ(mine4->MoveObjects(list.Get(), shared.Get()), S_OK);  // listed objects not here are skipped
}

}  // namespace
