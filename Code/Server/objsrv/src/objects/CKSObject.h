// CKSObject: the persistent object. One stored object of a class in a vault section, seen through a context
// path and bound to one item of the storage engine. Every object a section hands out is first a CKSObject; the
// typed wrappers of the schema and the document model wrap it and reach it through IInternalKSObject2.
//
// Binding happens once, right after construction: Open (an existing object by ID), Create (a new object of a
// class) or BindHybridPart (a part of a main document). Each copies the caller's context path, finds or makes the
// engine items, evaluates the caller's access and attaches the wrapper base to the section. Until then the
// object is unbound: every operation that needs the engine item answers KSOM_E_OBJECTNOTLOADED; binding twice is
// E_UNEXPECTED.
//
// Interfaces (one subobject each): IInternalKSObject2 (the chain IKSObject .. IInternalKSObject2, 127
// operations), IKSObject2, DKSObject2, IPersistKSObject (of the wrapper base), IKSOnRelease, IKSEventSinkHost,
// IKSExtendedObjectSecurity, DKSObjectSecurity, IKSRoleBasedEnclosure2 (only for objects of an enclosure
// class), IKSRoleBasedSecuredObject3 and IKSRBSFilter. Operations whose work is not part of this library yet
// answer E_NOTIMPL (never success).
//
// Errors go through the object's error object: a callee's failure is taken over, own failures are raised from
// the library's message table.
//
// Threads: an object is used on its section's apartment thread and holds no lock of its own; the class-security
// cache (CRoleBasedClassInfo) is the only process-wide structure it shares.
#pragma once

#include "CKSSimpleContext.h"
#include "CKSMetaObject.h"
#include "KsDualForward.h"
#include "KsPrivilegeIndex.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCore.h>
#include <objsrv/KsomAutomation_NotImpl.h>
#include <objsrv/KsomCore.h>
#include <objsrv/KsomObjectFaces_NotImpl.h>
#include <objsrv/KsomObject_NotImpl.h>

#include <memory>
#include <string>
#include <vector>

class CKSSecurity;
class CRoleBasedClassInfo;
class CKSRunningKSObjects;

class CKSObject final : public CKSMetaObject,
                        public IInternalKSObject2NotImpl,
                        public IKSObject2NotImpl,
                        public DKSObject2NotImpl,
                        public IKSOnReleaseNotImpl,
                        public IKSEventSinkHostNotImpl,
                        public IKSExtendedObjectSecurityNotImpl,
                        public DKSObjectSecurityNotImpl,
                        public IKSRoleBasedEnclosure2NotImpl,
                        public IKSRoleBasedSecuredObject3NotImpl,
                        public IKSRBSFilterNotImpl,
                        public IKSRunningObjectsMember {
 public:
  // A new unbound object (reference count 1, owned by the caller). library may be null (tests); cacheCollections:
  // collections of this object may be cached when the registry allows it; security: the section's security part
  // (counted; null: no security in force, every caller has full rights).
  CKSObject(CLibrary* library, LONG cacheCollections, CKSSecurity* security);

  // ---- Binding (once per object).
  // Binds to the existing object id in contextPath of section. callerObject (may be null) is the object through
  // which the caller reached this one; its secondary descriptor narrows the caller's rights. E_INVALIDARG for a
  // missing path or section, E_UNEXPECTED when bound, KSOM_E_NOTINCURRENTCONTEXT / KSOM_E_OBJECTWASDELETED when
  // the object has no version in the path, E_ACCESSDENIED when the caller may neither view nor edit it.
  HRESULT Open(const CKSSimpleContext* contextPath, IUnknown* callerObject, IKSInternalSection* section,
               REFGUID objectId, REFGUID contextRootId);
  // Creates the engine item newId of classId with its first version item (of versionClassId) and binds to it.
  // flags are ORed into the item's flags; 0x10 creates it in the innermost level of the path only (refused with
  // KSOM_E_NOTINTHISCONTEXT on a path of fewer than two levels). The creator gets full rights.
  HRESULT Create(const CKSSimpleContext* contextPath, IUnknown* callerObject, LONG flags,
                 IKSInternalSection* section, REFGUID classId, REFGUID newId, REFGUID versionClassId,
                 REFGUID contextRootId);
  // Creates a part of partClassId for the main document (mainObject, bound with engine item mainItem) and binds
  // to it. KSOM_E_NOTINTHISCONTEXT on a path of one level.
  HRESULT BindHybridPart(const CKSSimpleContext* contextPath, IKSInternalSection* section, IUnknown* mainObject,
                         IKSItem* mainItem, REFGUID partClassId);

  // ---- Access evaluation.
  // The caller's rights from the object's descriptor, narrowed by callerObject's secondary descriptor, then the
  // class's role-based view and edit privileges. E_ACCESSDENIED when neither view nor edit is left or the view
  // privilege is not held (then the description names it).
  HRESULT EvaluateAccessOnBind(IKSInternalSection* section, IUnknown* callerObject, IKSItem* item);
  HRESULT CheckRoleBasedAccess(IKSInternalSection* section, IKSItem* item);
  // Whether the caller holds privilege on this object (role-based evaluation); VARIANT_TRUE when role-based
  // security is not in force or the caller bypasses it.
  HRESULT HasPrivilegeOnObject(const OLECHAR* privilege, VARIANT_BOOL* granted);

  // S_OK when the caller may change the object under role-based security: a privileged caller, or a vault not in
  // role-based mode; otherwise the class's change privilege decides (not evaluated yet: E_NOTIMPL).
  HRESULT CheckRoleBasedChange();
  // The role-based settings of item's class (counted; null with S_OK when the class item does not exist).
  HRESULT GetRoleBasedClassInfo(IKSItem* item, CRoleBasedClassInfo** info);
  // For a hybrid part, the main document's IKSRoleBasedEnclosure (kept once found; counted for the caller).
  // E_UNEXPECTED without a main document.
  HRESULT GetMainEnclosure(IKSRoleBasedEnclosure** enclosure);
  // The internal name of object's document type (through the hybrid-part link first when hybrid is set), and the
  // name reached through its class's second type link. S_FALSE with none.
  HRESULT GetDocumentTypeName(IUnknown* object, bool hybrid, BSTR* name);
  HRESULT GetSecondTypeName(IUnknown* object, BSTR* name);

  // ---- Attribute rules.
  // S_OK when the object may be changed; else the read-only, access, frozen, internal-lock and history-mode
  // failures chained in the description (the last raised HRESULT returned).
  HRESULT CheckWritable();
  // CheckWritable plus the name rules and the document-lock rules of the display name and workflow attributes.
  HRESULT CheckAttributeWritable(const OLECHAR* name);
  // Whether the caller may release another user's document lock ("_FOLDER_BFA_UNLOCK" on enclosure, or on the
  // root context when enclosure is null). S_OK, or E_ACCESSDENIED.
  HRESULT CheckLockRelease(IUnknown* enclosure);
  // The 1-based level of path (null: the own) at which object (null: opened by objectId through section, null:
  // the own) writes its attributes. fullCount (optional) receives the path's level count for a versioned object;
  // evaluate walks the path against the object's last context. KSOM_E_NOTINTHISCONTEXT for level 0.
  HRESULT GetContextLevel(const CKSSimpleContext* path, IUnknown* object, IKSInternalSection* section,
                          REFGUID objectId, LONG levelKey, LONG* level, LONG* fullCount, bool evaluate);
  // "KSFSOBJECTPROPERTYSET._ISFOLDER" of the effective item is VT_BOOL true; read once and kept (a failed read
  // is recorded and counts as false).
  bool IsFolder();
  // The link that would remove the last parent of childId (or otherId) may go: document locks, hybrid versions,
  // the removal right and the class's removal privilege. S_OK or the failure.
  HRESULT CheckLastLinkRemoval(REFGUID linkKind, REFGUID otherId, REFGUID childId, bool checkHybrid);

  // ---- Hybrid version links ("__NEXTHYBRIDVER" with next set, else "__PREVHYBRIDVER"), kept at the root level
  // rootLevelId of the context path.
  // S_OK with the ID, S_FALSE with the null ID when none; E_UNEXPECTED for another stored form.
  static HRESULT GetHybridVersionLink(CKSError& error, IKSItem* item, REFGUID rootLevelId, GUID* id, bool next);
  // Stores id (the null ID as VT_NULL, else 16 bytes).
  static HRESULT SetHybridVersionLink(CKSError& error, REFGUID id, IKSItem* item, REFGUID rootLevelId, bool next);

  // ---- What the section and the schema read of a bound object.
  IKSItem* EngineItem() const { return engineItem_.Get(); }
  IKSItem* VersionItem() const { return versionItem_.Get(); }
  IKSItem* MainItem() const { return mainItem_.Get(); }
  IInternalKSObject2* MainObject() const { return mainObject_.Get(); }
  // The item whose values the object shows: the main document's for a hybrid part, else its own.
  IKSItem* EffectiveItem() const { return isHybridPart_ && mainItem_ ? mainItem_.Get() : engineItem_.Get(); }
  bool IsBound() const { return engineItem_ != nullptr; }
  bool IsHybridPartObject() const { return isHybridPart_ != 0; }
  bool IsContextRoot() const { return isContextRoot_ != 0; }
  bool IsAbsentInContext() const { return absentInContext_ != 0; }
  bool WasCreatedHere() const { return createdHere_ != 0; }
  bool CachesCollections() const { return cacheCollections_ != 0; }
  const GUID& ContextRootId() const { return contextRootId_; }
  const CKSSimpleContext& ContextPath() const { return contextPath_; }
  CKSSecurity* Security() const { return security_.Get(); }
  LONG AccessMask() const { return accessMask_; }
  LONG SecondaryMask() const { return secondaryMask_; }
  bool EditDenied() const { return editDenied_ != 0; }
  DATE ContextMoment() const { return contextMoment_; }
  // Forgets the cached state flags (after a change of mode, descriptor or lock).
  void ForgetStateFlags() { stateKnown_ = false; }

  // ---- IUnknown and IDispatch of every subobject.
  KS_FORWARD_TO_CKSBASE
  using CKSMetaObject::GetClassID;

  // ---- IPersistKSObject: binds the wrapper base to section with this object as its persistent object.
  HRESULT InitializeObject(IUnknown* section, IUnknown* object) override;

  // ---- IInternalKSObject2 (the chain IKSObject .. IInternalKSObject2).
  HRESULT GetIDText(BSTR* idText) override;
  HRESULT GetID(GUID* id) override;
  HRESULT InitializeProperties(IKSPropertySet* propertySet) override;
  HRESULT GetInternalName(BSTR* name) override;
  HRESULT PutInternalName(BSTR name) override;
  HRESULT GetDisplayName(BSTR* name) override;
  HRESULT PutDisplayName(BSTR name) override;
  HRESULT CheckUpdatable(LONG reserved, LONG arg1, LONG arg2) override;
  HRESULT Reserved31() override { return E_NOTIMPL; }
  HRESULT GetStateFlags(LONG* flags) override;
  HRESULT GetContextMoment(DATE* moment) override;
  HRESULT GetContextValue(DATE* moment) override;
  HRESULT GetSectionInterface(REFIID iid, IKSSection** section) override;
  HRESULT GetItemId(GUID* id) override;
  HRESULT FindPropertyCollection(BSTR setName, IDispatch** collection) override;
  // The active object (its class's logic extensions attached) and the values of one property set; each is the
  // same object while a caller holds it, remembered without a counted reference until it says it goes.
  HRESULT GetActiveObject(IDispatch** activeObject) override;
  HRESULT GetPropertyCollection(IKSPropertySet* propertySet, IDispatch** collection) override;
  HRESULT GetPropertyCollection(IDispatch* propertySet, IDispatch** collection) override;
  // The object keeps no hosted collection yet: every lookup answers KSOM_E_OBJECTNOTFOUND, so that callers take
  // their path through the store.
  HRESULT FindHostedCollection(LONG direction, LONG ordered, REFGUID role, REFGUID secondRole, IUnknown* filter,
                               IUnknown** collection) override;
  // ---- IKSOnRelease: the active object or a property collection goes; the object forgets it.
  HRESULT OnRelease(REFIID iid, LONG reserved, IUnknown* object) override;
  HRESULT ClearItemMode() override;
  HRESULT GetRevisionState(LONG* state) override;
  HRESULT GetClassID(GUID* classId, LONG a, LONG b) override;
  HRESULT GetClassIDText(BSTR* classIdText) override;
  // The object's class as a class wrapper, and the typed wrapper its class names.
  HRESULT GetClass(IKSClass** cls) override;
  HRESULT GetTypedObject(IDispatch** wrapper) override;
  HRESULT MakeOutsideWrapper(REFCLSID clsid, const OLECHAR* name, IDispatch** wrapper);
  HRESULT GetAttribute(BSTR name, VARIANT* value) override;
  HRESULT SetAttribute(LONG own, LONG effectivity, BSTR name, VARIANT value) override;
  HRESULT DeleteAttribute(LONG own, LONG effectivity, BSTR name) override;
  HRESULT GetOwnItemNoHybrid(IKSItem** item) override;
  HRESULT InvalidateState(IKSObject* linkingObject, REFGUID role, LONG flag) override;
  HRESULT EvaluateAccess() override;
  HRESULT AlwaysTrue90(LONG reserved, VARIANT_BOOL* result) override;
  HRESULT AlwaysTrue91(LONG reserved, VARIANT_BOOL* result) override;
  HRESULT AlwaysTrue92(LONG reserved, VARIANT_BOOL* result) override;
  HRESULT GetEffectiveItem(IKSItem** item) override;
  HRESULT GetAttributeEx(LONG own, BSTR name, VARIANT* value) override;
  HRESULT SetParentsQueryOnce() override;
  HRESULT GetOwnItem(IKSItem** item) override;
  HRESULT IsHybridPart(VARIANT_BOOL* isHybridPart) override;
  HRESULT CheckPrivilegeInContext(BSTR privilege, BSTR userName, IUnknown* enclosure, VARIANT qualifier,
                                  LONG flags, VARIANT_BOOL* granted) override;
  HRESULT MarkFullTextUpdated() override;
  HRESULT GetTransientFlagB(VARIANT_BOOL* value) override;
  HRESULT PutTransientFlagB(VARIANT_BOOL value) override;
  HRESULT GetTransientFlagA(VARIANT_BOOL* value) override;
  HRESULT PutTransientFlagA(VARIANT_BOOL value) override;

  // ---- IKSObject2.
  HRESULT SetItemMode(LONG mode, LONG b, LONG c) override;
  HRESULT GetItemMode(LONG* mode) override;
  HRESULT IsPreexisting(LONG* preexisting) override;
  HRESULT ApplyObjectID(IDispatch* source) override;
  HRESULT GetCounterValue(BSTR name, LONG* value) override;
  HRESULT NextCounterValue(BSTR name, ULONG* value) override;
  HRESULT SetCounterValue(BSTR name, ULONG value) override;

  // ---- IKSEventSinkHost: the object hosts no collection yet, so only the answers that need no record.
  HRESULT DetachSink(LONG tag) override;
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT AfterAdd(LONG tag, VARIANT* item, LONG position) override;
  HRESULT AfterRemove(LONG tag, VARIANT* item) override;

  // ---- DKSObject2 (the automation face; the operations above serve the slots of the same name and form).
  HRESULT InitializeProperties(IDispatch* propertySet) override;
  HRESULT CheckUpdatable(LONG option1, LONG option2) override;
  HRESULT GetSectionDispatch(IDispatch** section) override;
  HRESULT GetItemIdText(BSTR* id) override;
  HRESULT SetItemMode(LONG mode) override;
  HRESULT IsPreexisting(VARIANT_BOOL* preexisting) override;

  // ---- IKSRunningObjectsMember: the live-object cache the object is entered in.
  HRESULT SetRunningObjects(void* runningObjects) override;

  // ---- IKSExtendedObjectSecurity and DKSObjectSecurity (keys as ID texts). Without a security part every
  // operation but GetObjectAccessMask answers E_UNEXPECTED.
  HRESULT PutObjectDescriptor(VARIANT* descriptor) override;
  HRESULT GetObjectDescriptor(VARIANT* descriptor) override;
  HRESULT GetObjectAccessMask(LONG* mask) override;
  HRESULT PutSecurityDescriptor(REFGUID key, VARIANT* descriptor) override;
  HRESULT GetSecurityDescriptor(REFGUID key, VARIANT* descriptor) override;
  HRESULT GetAccessMask(REFGUID key, LONG* mask) override;
  HRESULT PutInheritedDescriptor(REFGUID key, VARIANT* descriptor) override;
  HRESULT GetInheritedDescriptor(REFGUID key, VARIANT* descriptor) override;
  HRESULT GetInheritedAccessMask(REFGUID key, LONG* mask) override;
  HRESULT PutObjectDescriptorByID(REFGUID objectId, VARIANT* descriptor) override;
  HRESULT GetObjectDescriptorByID(REFGUID objectId, VARIANT* descriptor) override;
  HRESULT GetObjectAccessMaskByID(REFGUID objectId, LONG* mask) override;
  HRESULT PutSecurityDescriptorByID(REFGUID objectId, REFGUID key, VARIANT* descriptor) override;
  HRESULT GetSecurityDescriptorByID(REFGUID objectId, REFGUID key, VARIANT* descriptor) override;
  HRESULT GetAccessMaskByID(REFGUID objectId, REFGUID key, LONG* mask) override;
  HRESULT PutInheritedDescriptorByID(REFGUID objectId, REFGUID key, VARIANT* descriptor) override;
  HRESULT GetInheritedDescriptorByID(REFGUID objectId, REFGUID key, VARIANT* descriptor) override;
  HRESULT GetInheritedAccessMaskByID(REFGUID objectId, REFGUID key, LONG* mask) override;
  HRESULT PutSecurityDescriptor(BSTR key, VARIANT* descriptor) override;
  HRESULT GetSecurityDescriptor(BSTR key, VARIANT* descriptor) override;
  HRESULT GetAccessMask(BSTR key, LONG* mask) override;
  HRESULT PutInheritedDescriptor(BSTR key, VARIANT* descriptor) override;
  HRESULT GetInheritedDescriptor(BSTR key, VARIANT* descriptor) override;
  HRESULT GetInheritedAccessMask(BSTR key, LONG* mask) override;

  // ---- IKSRoleBasedSecuredObject3.
  HRESULT HasPrivilege(BSTR privilege, VARIANT_BOOL* granted) override;
  HRESULT HasPrivilegeByName(BSTR privilege, BSTR userName, LONG flags, VARIANT_BOOL* granted) override;
  // The object whose ID "__ACTIVE_ENCLOSURE" holds in the object's path (counted), or null with S_FALSE.
  HRESULT GetActiveEnclosure(IDispatch** enclosure) override;

  // ---- IKSRBSFilter.
  HRESULT SetFilterActive() override;
  HRESULT FilterNewObject(IKSInternalSection* section, IKSItem* item, REFGUID levelId) override;

 protected:
  ~CKSObject() override;
  void* GetInterface(REFIID iid) override;
  int MayDelete() override;

 private:
  HRESULT CheckLoaded();
  HRESULT CopyContextPath(const CKSSimpleContext* contextPath);
  HRESULT GetItemService(IKSInternalSection* section, IKSCompoundItemService** service);
  HRESULT ResolveInContext(IKSInternalSection* section, IKSCompoundItemService* service, IKSItem* opened,
                           ComPtr<IKSItem>& current);
  HRESULT FinishBinding(IKSInternalSection* section, ComPtr<IKSItem> item);
  HRESULT ReadPresenceInContext();
  void Unbind();
  bool IsEnclosureClass();
  HRESULT ComputeStateFlags(LONG* flags);
  HRESULT ReadLastContext(GUID* id);
  HRESULT WriteAttribute(LONG effectivity, const OLECHAR* name, const VARIANT& value);
  HRESULT CheckFieldPathBranch(const VARIANT& value);
  HRESULT CheckLockReleaseFor(const VARIANT& value);
  HRESULT CurrentContextDisplayName(BSTR* name);
  HRESULT ContextOwnerOfLastContext(BSTR* owner, bool* userContext);
  HRESULT WriteLevelFor(LONG effectivity, LONG* mode, LONG* levelCount);
  HRESULT SendBeforeSetAttribute(LONG effectivity, const OLECHAR* name, VARIANT* value);
  HRESULT SendAfterSetAttribute(LONG effectivity, const OLECHAR* name, VARIANT* value);
  HRESULT MarkFullTextUpdatedNow();
  HRESULT CheckRemovalPrivilege(REFGUID linkKind, IUnknown* object);
  HRESULT OpenItemOf(REFGUID objectId, IKSItem** item);
  HRESULT SecurityTarget(const GUID* objectId, ComPtr<IKSItem>& item);
  HRESULT ReadDescriptor(const GUID* objectId, LONG kind, REFGUID key, VARIANT* descriptor);
  HRESULT WriteDescriptor(const GUID* objectId, LONG kind, REFGUID key, const VARIANT* descriptor);
  HRESULT DescriptorMask(const GUID* objectId, LONG kind, REFGUID key, LONG* mask);
  HRESULT KeyOfText(BSTR text, GUID* key);
  HRESULT CounterOwner(GUID* owner);
  HRESULT ReadStringAttribute(const OLECHAR* name, BSTR* value);
  HRESULT WriteStringAttribute(LONG effectivity, const OLECHAR* name, const OLECHAR* value);

  HRESULT CreateActiveObject(IDispatch** activeObject);
  HRESULT AttachBehaviours(IKSClass* cls, IKSCollection* collection);
  HRESULT ForgetPropertyCollection(IUnknown* collection);

  // A property collection handed out: its set's name and the collection, not counted (it tells when it goes).
  struct RememberedCollection {
    BStr name;
    IDispatch* collection;
  };

  // Own members, in the order the class keeps them.
  LONG parentsQueryOnce_ = 0;
  LONG filterActive_ = 0;
  ComPtr<IKSItem> engineItem_;
  LONG isContextRoot_ = 0;
  GUID contextRootId_{};
  CKSSimpleContext contextPath_;
  DATE contextMoment_ = 0;
  DATE contextValue_ = 0;
  ComPtr<IKSItem> versionItem_;
  LONG isHybridPart_ = 0;
  ComPtr<IKSItem> mainItem_;
  ComPtr<IInternalKSObject2> mainObject_;
  ComPtr<IKSObject2> mainObject2_;
  ComPtr<IKSRoleBasedEnclosure> mainEnclosure_;
  ComPtr<IUnknown> mainSecured_;
  IUnknown* activeObject_ = nullptr;              // not counted
  std::vector<RememberedCollection> propertyCollections_;  // searched in order, names without regard to case
  CKSRunningKSObjects* runningObjects_ = nullptr;  // not counted: the cache outlives its objects
  LONG cachedState_ = 0;
  bool stateKnown_ = false;
  LONG revisionProcessed_ = 0;
  LONG createdHere_ = 0;
  LONG frozen_ = 0;
  LONG absentInContext_ = 0;
  LONG lockPending_ = 0;
  LONG cacheCollections_ = 0;
  LONG accessMask_ = 0x5E000;
  LONG editDenied_ = 0;
  LONG secondaryMask_ = 0;
  bool narrowedByCaller_ = false;  // accessMask_ was narrowed by a caller object's secondary descriptor
  ComPtr<CKSSecurity> security_;
  VariantValue propertyDefTable_;
  VariantValue privilegeList_;
  std::unique_ptr<KsPrivilegeIndex> privilegeIndex_;
  LONG rbsUsed_ = 0;
  LONG indexPending_ = 0;
  bool isFolder_ = false;
  bool isFolderKnown_ = false;
  bool transientFlagA_ = false;
  bool transientFlagB_ = false;

  // ==== Links: relations, navigation by role, lookups of children, locks (CKSObjectLinks*.cpp). ====
 public:
  // ---- Adding and removing relations. flag 1 announces the change to the section's event host and makes an
  // owning link; the field-path folder rules refuse moves out of, into and across a field-path structure.
  HRESULT AddRelation(IKSObject* linkObject, IKSObject* child, REFGUID role, short flag) override;
  HRESULT AddRelationByID(REFGUID linkObjectId, REFGUID childId, REFGUID role, short flag) override;
  HRESULT RemoveChild(IKSObject* child, REFGUID role) override;
  HRESULT RemoveChildByID(REFGUID childId, REFGUID role) override;
  HRESULT DeleteRelation(IKSObject* linkObject, IKSObject* child, REFGUID role) override;
  HRESULT DeleteRelationByID(REFGUID linkObjectId, REFGUID childId, REFGUID role, LONG flag) override;
  HRESULT RemoveUniqueChild(REFGUID role) override;
  HRESULT RemoveUniqueParent(REFGUID role) override;
  HRESULT PutUniqueChildLinkValue(REFGUID role, LONG value) override;
  HRESULT CreateRemoteParent(IKSObject* parent, IKSObject* linkObject, BSTR roleText) override;

  // ---- Children and parents, in the object's context path.
  HRESULT EnumChildren(REFGUID role, IEnumKSLINK** links) override;
  HRESULT EnumParents(REFGUID role, IEnumKSLINK** links) override;
  HRESULT EnumChildrenEx(REFGUID role, IEnumKSLINK** links) override;
  HRESULT GetUniqueParent(REFGUID role, IKSObject** parent) override;
  HRESULT GetUniqueChild(REFGUID role, IKSObject** child) override;
  HRESULT GetUniqueParentLink(REFGUID role, IKSObject** linkObject) override;
  HRESULT GetUniqueChildLink(REFGUID role, IKSObject** linkObject) override;
  HRESULT GetLinkParent(REFGUID linkObjectId, IKSObject** parent) override;
  HRESULT GetLinkChild(REFGUID linkObjectId, IKSObject** child) override;
  HRESULT GetParentCount(REFGUID role, LONG* count) override;
  HRESULT GetChildCount(REFGUID role, LONG* count) override;
  HRESULT IsLinkObject(REFGUID id, LONG* isLinkObject) override;
  HRESULT GetUniqueParentEx(REFGUID role, IKSObject** parent) override;
  HRESULT GetFormerChild(KSLINK* record, IKSObject** child) override;

  // ---- Children found by value.
  HRESULT FindChild(REFGUID role, BSTR attribute, VARIANT value, IKSObject** child) override;
  HRESULT FindChildByInternalName(REFGUID role, BSTR name, IKSObject** child) override;
  HRESULT FindChildByDisplayName(REFGUID role, BSTR name, IKSObject** child) override;
  HRESULT HasChildWithValue(REFGUID role, BSTR attribute, VARIANT value, LONG contextFlag, GUID* excludedId,
                            LONG* found) override;
  HRESULT HasChildWithInternalName(REFGUID role, BSTR name, LONG contextFlag, GUID* excludedId,
                                   LONG* found) override;
  HRESULT HasChildWithDisplayName(REFGUID role, BSTR name, LONG contextFlag, GUID* excludedId,
                                  LONG* found) override;
  HRESULT HasChild(IKSObject* child, REFGUID role, LONG* isChild) override;
  // The child under role whose attribute equals value: S_OK (S_FALSE after a walk of version holders that
  // ended without a holder) with its ID, KSOM_E_OBJECTNOTFOUND when none or only excludedId (may be null) has it.
  // contextFlag set: values without context. deep: the versions of the children are searched too.
  HRESULT FindChildByValue(REFGUID role, const OLECHAR* attribute, const VARIANT& value, LONG contextFlag,
                           const GUID* excludedId, GUID* childId, bool deep);

  // ---- The same lookups on DKSObject2: the role as text (empty: the null role), results as DKSObject.
  HRESULT FindChild(BSTR role, BSTR attribute, VARIANT value, IDispatch** child) override;
  HRESULT FindChildByInternalName(BSTR role, BSTR name, IDispatch** child) override;
  HRESULT FindChildByDisplayName(BSTR role, BSTR name, IDispatch** child) override;
  HRESULT HasChildWithValue(BSTR role, BSTR attribute, VARIANT value, VARIANT_BOOL contextFlag,
                            VARIANT_BOOL* exists) override;
  HRESULT HasChildWithInternalName(BSTR role, BSTR name, VARIANT_BOOL contextFlag, VARIANT_BOOL* exists) override;
  HRESULT HasChildWithDisplayName(BSTR role, BSTR name, VARIANT_BOOL contextFlag, VARIANT_BOOL* exists) override;
  HRESULT HasChild(IUnknown* object, BSTR role, VARIANT_BOOL* isChild) override;

  // ---- Locks of the engine item (a pending lock while property collections are out).
  HRESULT Lock(LONG a, LONG b, LONG c) override;
  HRESULT Unlock(LONG a, LONG b, LONG c) override;
  HRESULT IsLocked(LONG* locked, LONG a, LONG b) override;

 private:
  HRESULT CheckLinkable();
  HRESULT RoleFromText(BSTR text, GUID* role);
  HRESULT AsDispatch(HRESULT hr, ComPtr<IKSObject>& found, IDispatch** out);
  static VARIANT_BOOL AsBool(LONG value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }
  IInternalKSObject2* Forward() const { return isHybridPart_ ? mainObject_.Get() : nullptr; }
  GUID* PathIds() const { return const_cast<GUID*>(contextPath_.GetLevelIds()); }
  HRESULT OpenById(REFGUID id, IKSObject** object);
  HRESULT OpenItemById(REFGUID id, ComPtr<IKSItem>& item);
  LONG LinkKindFor(REFGUID childId) const;
  HRESULT MapLookup(HRESULT hr, HRESULT notFoundCode, bool passAccessAndNotUnique);
  HRESULT CountFiltered(IEnumKSLINK* engineLinks, REFGUID role, LONG filter, HRESULT failureCode, LONG* count);
  HRESULT WrapLinks(IEnumKSLINK* engineLinks, bool toChildren, REFGUID role, LONG filter, IEnumKSLINK** links);
  HRESULT FindChildWithName(REFGUID role, const OLECHAR* attribute, BSTR name, IKSObject** child);
  HRESULT HasChildWithName(REFGUID role, const OLECHAR* attribute, BSTR name, LONG contextFlag,
                           GUID* excludedId, LONG* found);
  HRESULT SearchVersions(IKSItem* item, REFGUID role, BSTR attribute, const VARIANT& value, LONG levelCount,
                         GUID* levelIds, GUID* versionId, LONG* matches);
  HRESULT WalkVersionHolders(const GUID& excludedId, LONG matches, GUID* childId);
  HRESULT AddRelationCore(REFGUID linkObjectId, IKSObject* linkObject, REFGUID childId, IKSObject* child,
                          REFGUID role, short flag);
  HRESULT ReadLookupValueRole(IKSItem* item, VariantValue& value);
  HRESULT GetInheritedLookupValueRole(IKSItem* start, VariantValue& value, GUID* folderId);
  HRESULT CheckFieldPathRules(REFGUID childId, REFGUID role);
  HRESULT IsFieldPathRole(REFGUID folderId, const VariantValue& value, REFGUID role, LONG* matches,
                          IKSObject** level);
  static bool RoleTextNames(const VariantValue& text, REFGUID role);
  HRESULT FileFolderInStructure(REFGUID childId, IKSObject* level);
  HRESULT NamesLevel(const VariantValue& value, IKSObject* level, bool* same);
  HRESULT FileUnderBranch(IKSObject* folder, IKSObject* level, ComPtr<IKSObject>& branch);
  HRESULT FieldPathValueOf(IKSItem* item, VariantValue& value, GUID* folderId);
  HRESULT CheckFieldPathDocumentRemoval(REFGUID childId, REFGUID role);
  HRESULT InheritSecurityFromParent(IKSItem* childItem, REFGUID role);
  HRESULT InheritedDescriptor(IKSItem* source, bool ownStyle, REFGUID key, VariantValue& value);
  HRESULT PrepareChild(REFGUID linkObjectId, REFGUID childId, REFGUID role, LONG* foreign);
  HRESULT PlaceAnnouncedLink(IKSObject* child, REFGUID childId, REFGUID role, LONG* level, bool* enclosureRole);
  HRESULT LinkRemoteChild(REFGUID linkObjectId, IKSObject* linkObject, REFGUID childId, IKSObject* child,
                          REFGUID role);
  HRESULT CheckCreateRight(REFGUID childId, REFGUID role, bool* enclosureRole);
  HRESULT UpdateActiveEnclosure(REFGUID childId);
  HRESULT StoreLink(REFGUID linkObjectId, REFGUID childId, REFGUID role, ULONG word, LONG level);
  HRESULT NotifyLinkedChild(REFGUID childId, REFGUID role, short flag);
  void MarkTransactionFailed();
  HRESULT CheckRootFolderRemoval(REFGUID childId, REFGUID role);
  HRESULT RemovalLevels(REFGUID linkObjectId, REFGUID childId, bool lastLink, LONG* firstLevel, LONG* lastLevel);
  HRESULT MarkLargeSelection(REFGUID childId, REFGUID role, LONG level, LONG kind);
  HRESULT DropEmptyLevel(REFGUID childId, LONG level);
  HRESULT EndLink(REFGUID linkObjectId, REFGUID childId, REFGUID role, bool lastLink);

  // ==== Role-based privileges and enclosures (CKSObjectRolePrivileges.cpp, CKSObjectEnclosures.cpp). ====
 public:
  // Whether userName (null or empty: the section's caller) holds privilege on the object whose engine item is
  // item (null: the object's effective item): the privileges of the roles the user, "*" or one of the user's
  // groups is assigned in the object's enclosure. A privileged caller and a vault outside role-based mode hold
  // every privilege; an object without an enclosure, or whose enclosure has no assignment at all, restricts
  // nothing; a user without an assignment in an enclosure that has some holds nothing. A check for the caller
  // keeps the privilege list in the object until RefreshAccess; a check for a named user and a direct check (the
  // form the open uses) keep nothing. E_INVALIDARG for an empty privilege, E_UNEXPECTED without a section.
  HRESULT CheckUserPrivilege(const OLECHAR* userName, IKSInternalSection* section, IKSItem* item,
                             const OLECHAR* privilege, VARIANT_BOOL* granted, bool direct);
  // Recomputes the caller's mask from the own descriptor, narrows it by the access limit of the section's context
  // root, drops the kept privilege list and applies the class's view and edit privileges again (E_ACCESSDENIED,
  // naming the privilege, when the view privilege is not held).
  HRESULT RefreshAccess();
  // Writes the active enclosure of child (an object made under this one) for the levels of this object's path up
  // to the child's last context: the context level when that is a level of its own, else this object. Nothing
  // when the child's class has no enclosure link role.
  HRESULT InheritActiveEnclosure(IUnknown* child);
  // Writes "__ACTIVE_ENCLOSURE" of item for the context level levelId of path: the level itself when it is not the
  // path's first, else item's unique parent along linkRole (none: nothing written). E_UNEXPECTED when levelId is
  // not on path. Failures are raised on error.
  static HRESULT SetActiveEnclosureValue(CKSError& error, const CKSSimpleContext& path, IKSItem* item,
                                         REFGUID linkRole, IKSInternalSection* section, REFGUID levelId);

  // ---- IKSRoleBasedSecuredObject: the caller's privilege collection, a named user's privilege, role holding.
  HRESULT HasPrivilegeForClass(IDispatch** privileges) override;
  HRESULT HasPrivilegeEx(BSTR userName, BSTR privilege, VARIANT_BOOL* granted) override;
  HRESULT GetUserPrivileges(BSTR userName, BSTR role, VARIANT_BOOL* inRole) override;
  // ---- IInternalKSObject2: the privilege items of the caller's assignments in the enclosure of enclosureItem.
  HRESULT GetRoleBasedInfo(IKSInternalSection* section, IKSItem* enclosureItem, IUnknown** privilegeItems) override;

  // ---- IKSRoleBasedEnclosure2 (objects of an enclosure class only).
  HRESULT AddAssignment(BSTR name, IDispatch* role, IDispatch** assignment) override;
  HRESULT GetAssignments(IDispatch** assignments) override;
  HRESULT InheritAssignments(IDispatch* enclosure) override;
  HRESULT PropagateAssignments() override;
  HRESULT put_InheritFromParent(VARIANT_BOOL inherit) override;
  HRESULT get_InheritFromParent(VARIANT_BOOL* inherit) override;
  HRESULT GetRoleAssignees(VARIANT role, VARIANT* names) override;
};

// The caller's rights on an object: effective (from its own descriptor) narrowed by secondary (the caller
// object's secondary descriptor; null when there is no caller object). *editDenied is 1 when the narrowing took
// the edit right away. E_ACCESSDENIED when neither view (0x2000) nor edit (0x4000) is left.
HRESULT KsNarrowAccess(LONG effective, const LONG* secondary, LONG* mask, LONG* editDenied);

// The live CKSObject behind any interface of it, or null for another object (not counted).
CKSObject* KsObjectOf(IUnknown* object);
