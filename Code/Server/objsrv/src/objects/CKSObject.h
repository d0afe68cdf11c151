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
#include "KsModelIds.h"
#include "KsObjectAccess.h"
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
#include <utility>
#include <vector>

class CKSSecurity;
class CRoleBasedClassInfo;
class CKSRunningKSObjects;
struct DKSPropertyDef2;
struct IKSSectionEventSinkHost;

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
  // In role-based mode, for a caller that holds no role privilege on the object: its rights become those of the
  // object's own descriptor, narrowed by the caller object's secondary descriptor when it was bound through one
  // (E_ACCESSDENIED when they leave neither view nor edit).
  HRESULT NarrowToOwnDescriptor(IKSInternalSection* section, IKSItem* item);
  // Whether the caller object's secondary rights narrow the caller's: outside role-based mode, and in it for a
  // caller that holds no role here (roles give what their privileges give).
  bool CallerObjectNarrows() const;
  // The rights the class of item demands a privilege for (view, edit) that list, the caller's privilege list, does
  // not hold; *viewPrivilege (optional) receives the view privilege when it is the one missing (then the edit
  // demand is not asked).
  HRESULT RoleDemandsUnmet(IKSInternalSection* section, IKSItem* item, const VariantValue& list, DWORD* withheld,
                           BSTR* viewPrivilege);
  // The caller's rights under item's descriptor of kind under key in role-based mode, by the rule of the object's
  // own: a caller holding no role there gets the descriptor's rights (less the class's demands where others hold
  // roles), one with roles every right but those its roles leave out (RoleDemandsUnmet).
  HRESULT RoleBasedMaskOf(IKSItem* item, LONG kind, REFGUID key, DWORD* rights);
  // Whether the caller holds privilege on this object (role-based evaluation); VARIANT_TRUE when role-based
  // security is not in force or the caller bypasses it.
  HRESULT HasPrivilegeOnObject(const OLECHAR* privilege, VARIANT_BOOL* granted);

  // S_OK when the caller may change the object under role-based security: a privileged caller, or a vault not in
  // role-based mode; otherwise the class's change privilege decides (E_ACCESSDENIED naming it when not held).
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
  // CheckWritable for linking a child under role here: a folder that the caller may add to (the create right,
  // KsFilingRights.h) takes a document or folder filed in it without the edit right, when nothing else keeps it
  // from a change.
  HRESULT CheckMayAddChild(REFGUID role);
  // CheckWritable for taking child out from under role here: in a folder that the caller may add to, the caller's
  // edit right on a filed document or folder lets it go without the edit right on the folder.
  HRESULT CheckMayRemoveChild(REFGUID childId, REFGUID role);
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
  LONG AccessMask() const { return access_.Mask(); }
  LONG SecondaryMask() const { return access_.SecondaryMask(); }
  bool EditDenied() const { return access_.EditDenied(); }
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
  // The hosted collection made for that request (see the hosted collections below); KSOM_E_OBJECTNOTFOUND when
  // none lives.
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
  HRESULT ChangeClass(IUnknown* cls) override;
  HRESULT IsStored(VARIANT_BOOL* stored) override;

  // ---- IKSEventSinkHost (the operations that need the hosted records are with the hosted collections).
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
  // The state flags but for what the caller's rights add (read-only without the edit right).
  HRESULT ComputeStateFlagsBesidesAccess(LONG* flags);
  // CheckWritable when the caller's missing edit right is not the question: S_OK unless the object is read-only
  // for another reason.
  HRESULT CheckWritableBesidesAccess();
  HRESULT ReadLastContext(GUID* id);
  HRESULT WriteAttribute(LONG effectivity, const OLECHAR* name, const VARIANT& value);
  // Writes definition's default value (when it has one) as this object's property of set setName.
  HRESULT InitializeProperty(const OLECHAR* setName, DKSPropertyDef2* definition);
  HRESULT CheckFieldPathBranch(const VARIANT& value, ComPtr<IKSObject>& branch);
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
  KsObjectAccess access_;  // the caller's rights on the object (changed only through its steps)
  bool rolelessAccess_ = false;  // role-based mode, but no role grants the caller anything here: the descriptor holds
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
  HRESULT RestoreChild(REFGUID role, IKSObject* formerChild) override;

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

  // ---- Child views: the children under a role as a table view of rows known by ID, keyed by internal name.
  HRESULT GetChildrenTable(REFGUID role, REFGUID secondRole, REFIID itemIid, LONG linkOption, IUnknown* filter,
                           LONG fillOption, IUnknown** collection) override;

 private:
  HRESULT CheckLinkable();
  HRESULT RoleFromText(BSTR text, GUID* role);
  HRESULT AsDispatch(HRESULT hr, ComPtr<IKSObject>& found, IDispatch** out);
  static VARIANT_BOOL AsBool(LONG value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }
  IInternalKSObject2* Forward() const { return isHybridPart_ ? mainObject_.Get() : nullptr; }
  GUID* PathIds() const { return const_cast<GUID*>(contextPath_.GetLevelIds()); }
  HRESULT OpenById(REFGUID id, IKSObject** object);
  // The ID of the class object behind cls (a class wrapper or the class's persistent object); E_INVALIDARG when
  // it is no item of the kind of this object's present class (no class of this vault).
  HRESULT ClassIdOf(IUnknown* cls, const GUID& presentClass, GUID* classId);
  // S_OK when this object has an ended link to child under role and no live one; KSOM_E_NOTDELETED with a live
  // link, KSOM_E_WASNOTMYCHILD without an ended one.
  HRESULT CheckFormerChild(REFGUID role, IKSObject* child);
  HRESULT OpenItemById(REFGUID id, ComPtr<IKSItem>& item);
  LONG LinkKindFor(REFGUID childId) const;
  HRESULT MapLookup(HRESULT hr, HRESULT notFoundCode, bool passAccessAndNotUnique);
  HRESULT CountFiltered(IEnumKSLINK* engineLinks, REFGUID role, LONG filter, HRESULT failureCode, LONG* count);
  HRESULT WrapLinks(IEnumKSLINK* engineLinks, bool toChildren, REFGUID role, LONG filter, IEnumKSLINK** links);
  // The object's links to its hybrid parts in its context path: the links of the related-item kind that
  // EnumChildren hides as the store's own, so that a collection over that kind lists the parts it counts.
  HRESULT EnumHybridPartLinks(IEnumKSLINK** links);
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
  HRESULT InheritedDescriptor(LONG style, REFGUID key, VariantValue& value);
  HRESULT NewChildDescriptor(LONG style, REFGUID role, VariantValue& made);
  HRESULT PrepareChild(REFGUID linkObjectId, REFGUID childId, REFGUID role, LONG* foreign, ComPtr<IKSItem>& childItem);
  HRESULT PlaceAnnouncedLink(IKSObject* child, IKSItem* childItem, REFGUID childId, REFGUID role, LONG* level,
                             bool* enclosureRole);
  HRESULT LinkRemoteChild(REFGUID linkObjectId, IKSObject* linkObject, REFGUID childId, IKSObject* child,
                          REFGUID role);
  HRESULT CheckCreateRight(IKSItem* childItem, REFGUID childId, REFGUID role, bool* enclosureRole);
  HRESULT UpdateActiveEnclosure(REFGUID childId);
  HRESULT StoreLink(REFGUID linkObjectId, REFGUID childId, REFGUID role, ULONG word, LONG level);
  HRESULT NotifyLinkedChild(REFGUID childId, REFGUID role, short flag);
  void MarkTransactionFailed();
  // Tells the section that child was filed in a folder or named, through this object's context path: the name it
  // holds at the commit is claimed in its folders then (KsChildNameClaims.h).
  void NoteNamedChild(REFGUID childId);
  HRESULT CheckRootFolderRemoval(REFGUID childId, REFGUID role);
  HRESULT RemovalLevels(REFGUID linkObjectId, REFGUID childId, bool lastLink, LONG* firstLevel, LONG* lastLevel);
  HRESULT MarkLargeSelection(REFGUID childId, REFGUID role, LONG level, LONG kind);
  HRESULT DropEmptyLevel(REFGUID childId, LONG level);
  HRESULT EndLink(REFGUID linkObjectId, REFGUID childId, REFGUID role, bool lastLink);
  // Field-path folder renames (CKSObjectFieldPathRenames.cpp): the branch-point level a folder is filed for
  // (null when none), and the move of such a folder to the branch its new name chooses.
  HRESULT FieldPathBranchPointOf(ComPtr<IKSObject>& level);
  HRESULT LinkFolderToBranch(IKSObject* folder, IKSObject* branch);
  HRESULT MoveToFieldPathBranch(IKSObject* branch);

  // ==== Role-based privileges and enclosures (CKSObjectRolePrivileges.cpp, CKSObjectEnclosures.cpp). ====
 public:
  // Whether userName (null or empty: the section's caller) holds privilege on the object whose engine item is
  // item (null: the object's effective item): the privileges of the roles the user, "*" or one of the user's
  // groups is assigned in the object's enclosure. A privileged caller and a vault outside role-based mode hold
  // every privilege; where no role answers (an object without an enclosure, or whose enclosure has no assignment
  // at all) the user holds what the object's descriptor gives it (RolelessPrivilege); a user without an
  // assignment in an enclosure that has some holds nothing. A check for the caller
  // keeps the privilege list in the object until RefreshAccess; a check for a named user and a direct check (the
  // form the open uses) keep nothing. E_INVALIDARG for an empty privilege, E_UNEXPECTED without a section.
  HRESULT CheckUserPrivilege(const OLECHAR* userName, IKSInternalSection* section, IKSItem* item,
                             const OLECHAR* privilege, VARIANT_BOOL* granted, bool direct);
  // The privilege of a user that holds no role where the object is: granted when the right the privilege stands for
  // (KsRightOfPrivilege) is given, to the caller (userName null, empty or the caller's) by its rights on the object,
  // to another user by what item's own descriptor gives that user's account (none for an account unknown here).
  HRESULT RolelessPrivilege(const OLECHAR* userName, IKSInternalSection* section, IKSItem* item,
                            const OLECHAR* privilege, VARIANT_BOOL* granted);
  // Whether userName (not empty) is the section's caller (without regard to case).
  bool NamesCaller(const OLECHAR* userName, IKSInternalSection* section);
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

  // ---- IKSRoleBasedEnclosure2 (objects of an enclosure class only). Each change of the assignments (an
  // assignment added, or taken out of the collection GetAssignments hands out, the assignments inherited from
  // another enclosure or passed on below, the inheritance switched) needs CheckAssignmentChange; what the object
  // layer keeps in step itself (a new enclosure that follows its parent, the root context's copy) does not.
  HRESULT AddAssignment(BSTR name, IDispatch* role, IDispatch** assignment) override;
  // A collection of the assignments (their wrappers, keyed by their ID texts) whose Remove takes the assignment
  // out of this enclosure and of the enclosures that follow it (checked as above; the collection holds this object);
  // its Add is refused (E_NOTIMPL: AddAssignment gives assignments).
  HRESULT GetAssignments(IDispatch** assignments) override;
  HRESULT InheritAssignments(IDispatch* enclosure) override;
  HRESULT PropagateAssignments() override;
  // The same without the caller's check, for the object layer's own upkeep of enclosures that follow another.
  HRESULT InheritAssignmentsFrom(IDispatch* enclosure);
  HRESULT PropagateAssignmentsBelow();
  // Takes the assignment (any face of its wrapper or item) out of this enclosure, as a removal from the
  // assignments' collection does, after CheckAssignmentChange.
  HRESULT RemoveAssignment(IUnknown* assignment);
  HRESULT put_InheritFromParent(VARIANT_BOOL inherit) override;
  HRESULT get_InheritFromParent(VARIANT_BOOL* inherit) override;
  HRESULT GetRoleAssignees(VARIANT role, VARIANT* names) override;

  // ==== Object paths, child lookups with options, unique child names (CKSObjectPaths.cpp). ====
 public:
  // "\v1\v2...": the values of property from just below the top down to this object, along the unique parent
  // under firstRole, then furtherRole, each in the object's context path; "\" without parent. A value that is
  // neither text nor null is E_UNEXPECTED.
  HRESULT GetObjectPath(BSTR property, REFGUID firstRole, REFGUID furtherRole, BSTR* path) override;
  // The ID text of the object path names below this object's child under startRole: folders under folderRole
  // by property, the last component also among documents under documentRole and then their versions.
  // KSOM_E_OBJECTNOTFOUND (without description) when a component does not resolve.
  HRESULT OpenByRelativePath(BSTR property, BSTR path, REFGUID startRole, REFGUID folderRole,
                             REFGUID documentRole, LONG reserved, BSTR* idText) override;
  // FindChild and its name forms; with flags bit 0 a missing child is S_FALSE with no object instead of
  // KSOM_E_OBJECTNOTFOUND.
  HRESULT FindChildEx(REFGUID role, BSTR attribute, VARIANT value, LONG flags, IKSObject** child) override;
  HRESULT FindChildByInternalNameEx(REFGUID role, BSTR name, LONG flags, IKSObject** child) override;
  HRESULT FindChildByDisplayNameEx(REFGUID role, BSTR name, LONG flags, IKSObject** child) override;
  // *found 1 when a child under role has the value (lookupFlag: values without context) and is not excludedId;
  // several such children count as found. The name forms hand id to the lookup, which passes over that object.
  HRESULT HasChildWithValueEx(REFGUID role, BSTR attribute, VARIANT value, LONG flags, LONG lookupFlag,
                              GUID* excludedId, LONG* found) override;
  HRESULT HasChildWithInternalNameEx(REFGUID role, BSTR name, LONG flags, LONG lookupFlag, GUID* id,
                                     LONG* found) override;
  HRESULT HasChildWithDisplayNameEx(REFGUID role, BSTR name, LONG flags, LONG lookupFlag, GUID* id,
                                    LONG* found) override;
  // "<baseName> (<n>)<firstText><secondText>" with n one above the highest number children under role use in
  // that form; secondText alone when the object has no child. E_INVALIDARG for an empty text, E_POINTER.
  HRESULT MakeUniqueChildName(REFGUID role, BSTR firstText, BSTR secondText, BSTR baseName, BSTR* name) override;

 private:
  HRESULT ReadPathValue(IKSItem* item, BSTR property, BStr& value);
  HRESULT ChildByValue(IKSItem* item, REFGUID role, BSTR property, std::u16string_view value,
                       ComPtr<IKSItem>& child);
  HRESULT VersionByValue(IKSItem* item, REFGUID documentRole, BSTR property, std::u16string_view value, GUID* id);
  HRESULT ChildDisplayNames(REFGUID role, const std::u16string& base, std::vector<std::u16string>& names,
                            bool* anyChild);
  HRESULT FindChildWithOptions(REFGUID role, BSTR attribute, const VARIANT& value, LONG flags, IKSObject** child);
  HRESULT HasChildWithOptions(REFGUID role, BSTR attribute, const VARIANT& value, LONG lookupFlag,
                              const GUID* lookupExcluded, const GUID* comparedExcluded, LONG* found);

  // ---- Hybrid versions (CKSObjectHybridVersions.cpp): the number of newer versions, the ID text of the version
  // the object came from (KSOM_E_CANNOTGETUNIQUEPARENT when none), and the removal of the relation to a newer
  // version (E_UNEXPECTED for an object that is not versioned; KSOM_E_CANNOTDELETERELATION).
  HRESULT GetHybridPartCount(LONG* count) override;
  HRESULT GetUniqueParentID(BSTR* idText) override;
  HRESULT DetachHybridPart(BSTR idText) override;
  // Links two versions of hybrid documents (both versioned objects: E_UNEXPECTED otherwise). direction 0: value
  // is the ID text of the older version and document the newer one, which must be writable; otherwise value is
  // an object (VT_DISPATCH or VT_UNKNOWN) that is the newer version and document the older one, and this object
  // must be writable. A wrong value type is E_INVALIDARG before anything is read. The newer version must sit in
  // the older one's context level or the one below, and the version checked (this object in the first form,
  // document in the second) must have no revision in progress in a context above (KSOM_E_NOTINTHISCONTEXT); it
  // must not be a part (KSOM_E_NOTONSUBOBJECT), and in the second form must not have newer versions of its own
  // (KSOM_E_CANNOTATTACHHYBRID). When either version has history, the stream service is told of the pair. The
  // properties the older version changed are copied to the newer one by their location (the display name not in
  // the first form), the newer one is related to the older and both carry the links to each other. A hybrid
  // part asks its main document.
  HRESULT AttachHybridPart(VARIANT value, IKSObject* document, LONG direction) override;
  // Copies the attributes of source changed since the moment since into target, each written as its property's
  // location says (the section's table of local attributes); names not in the table are passed over, and with
  // skipDisplayName so is the display name. E_UNEXPECTED for an attribute without a name.
  HRESULT CopyPropertiesByLocation(IKSItem* target, IKSItem* source, DATE since, bool skipDisplayName);

  // ---- Hybrid parts (CKSObjectHybridParts.cpp).
  // A new object of partClassId made and bound as a part of this document in its context level (the document
  // must be writable; a part cannot have parts: KSOM_E_NOTONSUBOBJECT). The part's
  // "KSDocumentPropertySet._ISHYBRID" becomes 2, this document's 1. The part is the caller's.
  HRESULT CreateHybridPart(REFGUID partClassId, IKSObject2** part) override;
  HRESULT DeleteHybridPart(BSTR partId) override;
  // Attaches the document part (an object of the store, not this one) as a part of this versioned document in
  // the document's context level and gives the part as bound to this document (the caller's). The document must
  // be writable and versioned (E_NOTIMPL otherwise), the caller must hold 0x8000 on the part (E_ACCESSDENIED), a
  // part cannot be attached to a part nor take parts (KSOM_E_NOTONSUBOBJECT, KSOM_E_CANNOTATTACHHYBRID). The
  // part's "KSDocumentPropertySet._ISHYBRID" becomes 2, this document's 1.
  HRESULT HybridContextOperation(IKSObject* part, IKSObject2** attached) override;
  // Writes the hybrid kinds of a new pair: part 2, this document 1.
  HRESULT MarkHybridPair(CKSObject* part);

  // ---- History versions of hybrid documents (CKSObjectHybridHistory.cpp).
  // Makes a history version of this versioned document (E_UNEXPECTED otherwise; KSOM_E_NOTONSUBOBJECT on a
  // part) at moment (0: the moment the section shows), kept for the document's context level; the stream
  // service keeps the version's streams as they are; with flag non-zero the version is made but not registered
  // as history. A failure aborts the section's transaction.
  HRESULT SetHistoryMoment(DATE moment, LONG flag) override;
  // Goes back to version, this document opened at an earlier moment: the document's values become those of its
  // latest history version made before version's "KSVersionablePropertySet._CONTEXTPATH" was written
  // (E_UNEXPECTED when it never was). Refused for a version of another object (KSOM_E_DIFFERENTOBJECTVERSIONS),
  // the present one (KSOM_E_CANNOTRETURNTOACTIVEVER), in history mode (KSOM_E_HISTORYMODE), for a part, a
  // document that cannot be changed, one whose history a newer hybrid version still needs
  // (KSOM_E_CANNOTREMOVE_OBJECT_HISTORY), and in the root context or a context nested below a work area
  // (KSOM_E_NOTINTHISCONTEXT). The document goes back as it stands in the context it was last used in: its
  // context path is cut back to that context first, and it goes on there. A failure after the checks aborts the
  // section's transaction.
  HRESULT ReturnToLatestRevision(IKSObject* version) override;

 private:
  HRESULT CheckReturnTo(IKSObject* version, DATE* revertDate);
  // The index of the object's context level in its path: the last, or the one before a user context.
  LONG OwnLevelIndex() const;
  // The number of levels of the section's context path (root first).
  HRESULT SectionContextDepth(LONG* depth);
  // Cuts the object's context path back to the context the document was last used in (KSOM_E_NOTINTHISCONTEXT
  // when that context is not on the path) and clears the item's mode, so that a return works on the document as
  // it stands there.
  HRESULT CutContextToLastUse();
  // Finds the version item the object shows through its (cut) context path again, after its values changed
  // below it; the state read from the former one is forgotten.
  HRESULT RefindVersionItem();
  // The version operations of the section's stream service.
  HRESULT StreamVersionService(ComPtr<IKSItemCopyService>& versions);
  // Tells the stream service that newerId follows olderId, when either version has history (the section's date
  // and moment with it); without history there is nothing to tell.
  HRESULT RecordStreamVersionPair(IKSItem* older, IKSItem* newer, REFGUID olderId, REFGUID newerId);
 public:

 private:
  // Binds this new object to partItem as a part of mainObject (bound to mainItem), seen through contextPath.
  HRESULT BindAttachedPart(const CKSSimpleContext* contextPath, IKSInternalSection* section,
                           IInternalKSObject2* mainObject, IKSItem* mainItem, IKSItem* partItem);
  // "KSDocumentPropertySet._ISHYBRID" of object as a number: 0 when unset; E_UNEXPECTED for another type.
  HRESULT ReadHybridMark(IInternalKSObject2* object, LONG* mark);
  HRESULT CheckVersionedClass(IInternalKSObject2* object, HRESULT refusal);
  // The older and newer version of a link of hybrid versions (see AttachHybridPart), checked.
  HRESULT HybridVersionPair(const VARIANT& value, IKSObject* document, LONG direction, GUID* olderId,
                            GUID* newerId);
  HRESULT CheckVersionLevels(IKSObject* document, LONG direction);
 public:

 private:
  // The enclosure whose assignments decide the privileges on item: item itself for an enclosure class, else the
  // item "__ACTIVE_ENCLOSURE" names in the object's path. S_FALSE and null when there is none.
  HRESULT FindEnclosureItem(IKSInternalSection* section, IKSItem* item, ComPtr<IKSItem>& enclosure);
  // The names assignments may carry for userName (null or empty: the caller): user, "*", the user's groups.
  HRESULT UserNames(const OLECHAR* userName, IKSInternalSection* section, std::vector<BStr>* names);
  // The roles (once each) of enclosure's assignments named by one of names (null names: every assignment), and
  // the assignments (link objects) of enclosure. S_FALSE when enclosure has no assignment at all.
  HRESULT AssignedRoles(IKSInternalSection* section, IKSItem* enclosure, const std::vector<BStr>* names,
                        std::vector<GUID>* roles, std::vector<GUID>* assignments);
  // The privilege list (rows of privilege ID, role ID and key) of the privileges roles grant.
  HRESULT PrivilegeRows(IKSInternalSection* section, const std::vector<GUID>& roles, VariantValue& rows);
  // The privilege list of userName on item: VT_NULL when nothing restricts it, else the rows it holds. Taken
  // from the process-wide privilege cache when the enclosure's stamp is unchanged, else evaluated and kept there.
  HRESULT ComputePrivilegeList(const OLECHAR* userName, IKSInternalSection* section, IKSItem* item,
                               VariantValue& list);
  // The stamp of enclosure's assignments (see KsPrivilegeCache): its assignment links (link object, role) with the
  // assignments' internal names, then per assigned role the role and the privileges it grants with their names, so
  // a rename in place changes it. S_FALSE (empty stamp) when it has no assignment.
  HRESULT EnclosureStamp(IKSInternalSection* section, IKSItem* enclosure, std::vector<GUID>* stamp);
  // The rows of the privileges names hold in enclosure (VT_NULL when it has no assignment at all).
  HRESULT EvaluatePrivilegeRows(IKSInternalSection* section, IKSItem* enclosure, const std::vector<BStr>& names,
                                VariantValue& list);
  // Drops the process-wide privilege lists of the object's vault (its assignments were changed here).
  void ForgetSharedPrivileges();
  // The vault's key in the privilege cache: its full name and its data store's ID.
  HRESULT VaultKey(IKSInternalSection* section, std::u16string* key);
  HRESULT IsInPrivilegeList(const VariantValue& list, const KsPrivilegeIndex* index, const OLECHAR* privilege,
                            VARIANT_BOOL* granted);
  // A privileged caller, a vault outside role-based mode and a section without security need no role check.
  bool RoleBasedChecksApply() const;
  void ForgetPrivilegeList();
  // KSOM_E_DOCTYPESECURITYON for a document privilege while document-type security is on (not inside a
  // qualified check).
  HRESULT RefuseDocumentPrivilege(const OLECHAR* privilege);
  // The qualified check: privilege joined with the qualifier the flags choose, in the enclosure given (or this
  // object).
  HRESULT CheckQualifiedPrivilege(BSTR privilege, BSTR userName, IUnknown* enclosure, const VARIANT& qualifier,
                                  LONG flags, VARIANT_BOOL* granted);
  HRESULT QualifierObject(const VARIANT& qualifier, ComPtr<IInternalKSObject2>& object);
  // Enclosure helpers (CKSObjectEnclosures.cpp).
  HRESULT CheckEnclosureOperation();
  // The caller may change assignments here: who may change the vault's configuration (CheckConfigurationChange:
  // role assignments decide who holds which privilege), and under role-based security only with the vault's change
  // privilege held in this enclosure. E_ACCESSDENIED raised.
  HRESULT CheckAssignmentChange();
  // The links of this enclosure (and of those that follow it) that the assignment item stands for go; the root
  // context's copy follows.
  HRESULT RemoveAssignmentItem(IInternalKSObject2* assignment);
  // The persistent object behind object (a wrapper or the object itself).
  HRESULT InternalOf(IUnknown* object, ComPtr<IInternalKSObject2>& internal);
  HRESULT RemoveAssignmentLinks();
  HRESULT CopyAssignmentLinksFrom(IKSItem* parentEnclosure);
  HRESULT EnclosureChildren(std::vector<GUID>* children);
  HRESULT LocateLevel(const GUID& levelId, LONG* n) const;

  bool qualifiedCheck_ = false;  // inside a qualified check: the document-type refusal was decided already

  // ==== Revisions in work areas and working copies (CKSObjectRevisions.cpp). ====
 public:
  // CanCreateRevision with canCreate answers a refusal as VARIANT_FALSE (only a missing engine item or section
  // is raised); without it the refusal is raised. CreateRevision begins the revision in the current context;
  // ProcessRevision (SubmitRevision: option 1) ends it, revoke 0 submitting it to the parent context, any other
  // value dropping it. EnumRevisions: the revision links the context path sees, oldest first. RevertToRevision:
  // a new revision in the current context as a copy of revision (an earlier revision of this object).
  HRESULT CanCreateRevision(VARIANT_BOOL* canCreate) override;
  HRESULT CreateRevision(GUID* revisionId) override;
  HRESULT SubmitRevision(LONG revoke) override;
  HRESULT ProcessRevision(LONG revoke, LONG option) override;
  HRESULT IsRevisionInProgress(LONG* inProgress) override;
  HRESULT EnumRevisions(IEnumKSLINK** revisions) override;
  HRESULT RevertToRevision(IKSObject* revision) override;
  // DKSObject2: the same with automation types (the new revision's ID as text, enumerators of link infos).
  HRESULT CreateRevision(BSTR* revisionId) override;
  HRESULT SubmitRevision(VARIANT_BOOL revoke) override;
  HRESULT EnumRevisions(IDispatch** enumerator) override;
  HRESULT RevertToRevision(IUnknown* revision) override;
  HRESULT IsRevisionInProgress(VARIANT_BOOL* inProgress) override;

 private:
  HRESULT EngineLinks(bool children, const GUID* role, LONG liveOnly, LONG levelCount, std::vector<KSLINK>& records);
  HRESULT RevisionEventHost(ComPtr<IKSSectionEventSinkHost>& host);
  HRESULT ReadLastContextOf(GUID* id);
  HRESULT WriteLastContextAt(LONG level);
  bool IsOnPath(const GUID& id) const;
  HRESULT RevisionServices(IKSItemCopyService** copy, IKSCompoundItemService** items);
  HRESULT IsRevisionOfThisTransaction(bool* answer);
  HRESULT MakeRevisionItem(GUID* revisionId);
  HRESULT ReplaceRevisionLink(REFGUID shownId, REFGUID newId);
  HRESULT RelatedItems(std::vector<GUID>& ids);
  HRESULT CreateRelatedRevisions(IKSItemCopyService* copy, IKSCompoundItemService* items, DATE base, DATE now);
  HRESULT CheckRevisionMayEnd(LONG revoke);
  HRESULT CheckRevisionPrivilege(LONG revoke);
  HRESULT CheckStoragesEnded();
  HRESULT CheckStorageVersionEnded(REFGUID storageId);
  HRESULT EndRevision(LONG revoke, LONG option);
  HRESULT RevokeAt(LONG u, DATE* date);
  HRESULT EarliestContainment(DATE* date);
  HRESULT EndRelatedRevisions(LONG revoke, LONG u, LONG w, LONG option, DATE date);
  HRESULT RefreshAfterRevision(LONG revoke, bool* rewrite);
  void FilterRevisions(std::vector<KSLINK>& records, const std::vector<KSLINK>& seen) const;
  HRESULT CheckRevertSource(IKSObject* revision, DATE* moment, ComPtr<IKSItem>& sourceItem);
  HRESULT RevertFrom(IKSItem* sourceItem, DATE moment);
  HRESULT DropLinksOfCurrentContext(REFGUID role, bool checkStorages);
  HRESULT CopyRevision(REFGUID sourceRevision, DATE moment, ComPtr<IKSItem>& made);
  HRESULT CopyAttributesAt(DATE moment, DATE now, LONG level);
  HRESULT AttributesAt(DATE moment, std::vector<std::pair<BStr, VariantValue>>& out);
  static bool IsCarriedOver(const OLECHAR* name);
  void WriteCarried(const BStr& name, const VARIANT& value, LONG level);
  HRESULT CheckNameFreeInFolder();
  HRESULT FinishRevert(DATE moment);

  // ==== Automation twins of the link operations (CKSObjectAutomationLinks.cpp). ====
  // Role texts become IDs through the section (empty: the null role), object arguments are asked for their
  // internal face, results come back as DKSObject or as automation enumerators. A conversion failure is taken
  // over and returned before the internal operation runs; that operation's failure passes unchanged.
 public:
  HRESULT AddRelation(IUnknown* linkObject, IUnknown* child, BSTR role, VARIANT_BOOL flag) override;
  HRESULT RemoveChild(IUnknown* child, BSTR role) override;
  HRESULT EnumChildren(BSTR role, IDispatch** enumerator) override;
  HRESULT EnumParents(BSTR role, IDispatch** enumerator) override;
  HRESULT EnumChildLinks(BSTR role, IDispatch** enumerator) override;
  HRESULT EnumParentLinks(BSTR role, IDispatch** enumerator) override;
  HRESULT GetParentsQuery(IDispatch** query) override;
  HRESULT GetUniqueParent(BSTR role, IDispatch** parent) override;
  HRESULT GetUniqueChild(BSTR role, IDispatch** child) override;
  HRESULT GetUniqueParentLink(BSTR role, IDispatch** link) override;
  HRESULT GetUniqueChildLink(BSTR role, IDispatch** link) override;
  HRESULT GetLinkParent(BSTR linkObjectId, IDispatch** parent) override;
  HRESULT GetLinkChild(BSTR linkObjectId, IDispatch** child) override;
  HRESULT GetParentCount(BSTR role, LONG* count) override;
  HRESULT GetChildCount(BSTR role, LONG* count) override;
  HRESULT IsLinkObject(BSTR id, VARIANT_BOOL* isLink) override;
  HRESULT EnumChildrenEx(BSTR role, IDispatch** enumerator) override;
  HRESULT GetFormerChild(IUnknown* linkInfo, IDispatch** child) override;
  HRESULT RestoreChild(BSTR role, IUnknown* formerChild) override;
  HRESULT DeleteRelation(IUnknown* parent, IUnknown* child, BSTR role) override;
  HRESULT RemoveUniqueChild(BSTR role) override;
  HRESULT RemoveUniqueParent(BSTR role) override;

 private:
  HRESULT InternalOf(IUnknown* object, ComPtr<IKSObject>& internal);
  // The internal face: its operations answer whatever this object (or a later override) makes of them.
  IInternalKSObject2* Internal() { return static_cast<IInternalKSObject2*>(this); }
  // links is read after hr was computed: it is filled by the call whose result hr is.
  HRESULT LinksAsEnumerator(HRESULT hr, ComPtr<IEnumKSLINK>& links, LONG kind, LONG end, IDispatch** enumerator);

  // ==== Unique names of children (CKSObjectUniqueNames.cpp). ====
 public:
  // "<base>_<n>", n the next value of the vault's never-repeating counter named after role.
  HRESULT MakeUniqueName(REFGUID role, BSTR baseName, BSTR* name) override;
  // proposed when no child under role has it as display name, else the smallest free "<base> (<n>)".
  HRESULT MakeUniqueDisplayName(REFGUID role, BSTR proposed, BSTR baseName, BSTR* name) override;
  HRESULT MakeUniqueName(BSTR role, BSTR baseName, BSTR* name) override;
  HRESULT MakeUniqueDisplayName(BSTR role, BSTR proposed, BSTR baseName, BSTR* name) override;
  // The value of property (an attribute path) that no child under role has: proposed when free, else base (or
  // proposed when base is empty) when no child's value clashes with it, else "<base> (<n>)" with the smallest
  // n from 1 that no clashing value carries. E_INVALIDARG when both texts are empty.
  HRESULT MakeUniqueValue(const OLECHAR* property, BSTR proposed, BSTR baseName, REFGUID role, BSTR* value);

 private:
  HRESULT ChildValuesStartingWith(REFGUID role, const OLECHAR* property, const std::u16string& base,
                                  std::vector<std::u16string>& values);

  // ==== Documents filed in a field-path structure (CKSObjectFieldPathDocuments.cpp). ====
  // A document filed under a structure's object role takes its property values from the folder path: the values
  // it holds of its own for the levels of the new folder are cleared so that the path shows through, and the
  // values it drew from its former folder are first made its own.
 private:
  // Filing childId under folder (folderId) of the structure whose level is level.
  HRESULT FileDocumentInStructure(REFGUID childId, REFGUID folderId, IKSObject* level, REFGUID role);
  // The values child draws from the levels above its present folder under role become its own.
  HRESULT KeepValuesOfPresentFolder(IKSObject* child, IKSObject* folder);
  // item and the levels above it (over the level order, across branches), nearest first.
  HRESULT FieldPathChainOf(IKSObject* item, std::vector<ComPtr<IKSObject>>& chain);
  // The property definition of level (null when none), its full name "Set.Name" and the path through which a
  // filed object reads it.
  HRESULT LevelProperty(IKSObject* level, ComPtr<IKSObject>& property, BStr& fullName, BStr& path);
  HRESULT RequiredLevelsOf(IKSObject* child, IKSObject* start, std::vector<GUID>& required);
  HRESULT WriteFiledValue(IKSObject* child, BSTR fullName, const VARIANT& value);

  // ==== Content streams and storage versions (CKSObjectStreams.cpp). ====
  // Each storage of the object's class has one stream in the section's stream service. Where it lives depends
  // on the storage's kind: the version item's content (flag bit 0 or kind 1), the object's own content (kinds 0
  // and 4), or a stream item of its own below the object (kinds 2, 3 and 5), found by the stream's name in the
  // context path extended by the storage's ID. A request to write is lowered to reading on an object that is
  // frozen, locked or in history mode; the open then answers S_FALSE.
 public:
  HRESULT OpenStream(IUnknown* storage, LONG mode, REFIID iid, IUnknown** stream) override;
  HRESULT OpenStream(IUnknown* storage, LONG mode, IUnknown** stream) override;
  HRESULT OpenStorageStream(LONG skipCheck, IUnknown* storage, LONG mode, REFIID iid, IUnknown** stream) override;
  HRESULT OpenStreamEx(IUnknown* storage, REFIID iid, BSTR keyText, IUnknown** stream) override;
  HRESULT CheckStorageAccess(IUnknown* storage, LONG write) override;
  HRESULT CompressStream(IUnknown* storage, SHORT value) override;
  HRESULT IsStreamCompressed(IUnknown* storage, VARIANT_BOOL* compressed) override;
  HRESULT GetStreamInfo(IUnknown* storage, LONG kind, KSSTREAMINFO* info) override;
  HRESULT BeginStorageVersion(IUnknown* storage) override;
  HRESULT EndStorageVersion(IUnknown* storage, LONG commit) override;
  HRESULT EndStorageVersion(IUnknown* storage, VARIANT_BOOL commit) override;
  // KSOM_E_STORAGEVERSIONNOTENDED (naming the stream) when a storage version of the stream item streamItemId is
  // open on item.
  HRESULT CheckStorageVersionEnded(IKSItem* item, REFGUID streamItemId);

 private:
  struct StorageFacts;  // what the stream operations read of a storage
  HRESULT ReadStorage(IUnknown* storage, StorageFacts& facts);
  // Where the stream of storage lives: *mode may be lowered to 0; missingCode (negative) is raised when the
  // stream item is missing and not made.
  HRESULT LocateStream(bool skipCheck, IUnknown* storage, LONG* mode, GUID* contentId, BStr& streamName,
                       HRESULT missingCode);
  // The stream item of the storage below this object at the first levelCount levels of the path extended by
  // its ID (zero ID when none).
  HRESULT FindStreamItem(const StorageFacts& facts, LONG levelCount, GUID* itemId);
  HRESULT CreateStreamItem(const StorageFacts& facts, LONG level, GUID* itemId);
  std::vector<GUID> ExtendedPath(const StorageFacts& facts, LONG levelCount) const;
  HRESULT StorageVersion(IUnknown* storage, bool begin, bool commit);
  HRESULT RestoreStreamItem(const StorageFacts& facts, REFGUID versionItem, std::vector<GUID>& ids);
  HRESULT StreamService(ComPtr<IKSStreamService>& service);

  // ==== Copies of objects (CKSObjectCopies.cpp). ====
  // The engine item is duplicated under a new ID with its content streams; the copy loses the lock, global ID
  // and enclosure attributes and starts without a security descriptor. Owned child links bring a copy of their
  // child (an object reached twice is copied once), version and stream items are copied with the object, owned
  // links with a link object come along only when the link-selection attribute is true on that link object, and
  // links the object does not own are re-created as they are only by CopyInContextEx.
 public:
  HRESULT CopyInContext(BSTR linkSelection, IKSObject** copy) override;
  HRESULT CopyToSection(IUnknown* targetSection, IKSObject** copy) override;
  HRESULT CopyInContextEx(IKSObject** copy) override;
  HRESULT CopyInContext(BSTR linkSelection, IDispatch** copy) override;
  HRESULT CopyToSection(IUnknown* targetSection, IDispatch** copy) override;

 private:
  struct CopyJob;  // the target and the map of what one copy has copied
  HRESULT Copy(bool carryForeignLinks, BSTR linkSelection, IKSInternalSection* target, IKSObject** copy);
  HRESULT CopyItem(CopyJob& job, BSTR linkSelection, REFGUID sourceId, USHORT sourceState, bool viaRelated,
                   GUID* newId, LONG* newLevel);
  HRESULT CopyChildLinks(CopyJob& job, BSTR linkSelection, REFGUID sourceId, IKSItem* copy, USHORT copyState,
                         LONG level);
  HRESULT CopyStreamItems(CopyJob& job, IKSItem* source, IKSItem* copy, LONG level);

  // ==== Copying attributes between objects and into revisions (CKSObjectAttributeCopies.cpp). ====
  // Each attribute is written with the mode and levels its property's effectivity asks for; a property that the
  // schema does not define keeps the place it had. The internal name, the active enclosure and the field-path
  // value are never copied; a new revision does not carry the active enclosure, the workflow state and the
  // submit-release values.
 public:
  HRESULT CopyAttributesFrom(IKSObject* source) override;
  HRESULT CopyAttributesFrom(IUnknown* source) override;
  // Writes value under record's name on target (an item of this object's revision chain) with this object's
  // context IDs; levelCount takes the place of the path's level count in the effectivity rules.
  HRESULT CopyCarriedAttribute(IKSItem* target, LONG levelCount, LONG sourceState, const KSATTRIBUTE& record,
                               const VARIANT& value);
  // *made 1 when the version the object shows at the enclosing level was made in the current transaction.
  HRESULT IsVersionOfThisTransaction(LONG* made);
  // KSOM_E_VERSIONALREADYCREATED when a revision of the object was already made in this transaction.
  HRESULT CheckOneRevisionPerTransaction();
  // The effectivity of a qualified property name ("Set.Name") from the schema; -1 when the schema does not
  // define it. Answers are kept for the object's life.
  HRESULT GetPropertyEffectivity(const OLECHAR* name, LONG* effectivity);

 private:
  // The mode and level count of a copied record; *atOwnContext: write at the record's own context, level 1.
  HRESULT CopyWriteMode(LONG sourceState, const KSATTRIBUTE& record, LONG levelCount, LONG* mode, LONG* levels,
                        bool* atOwnContext);
  std::vector<std::pair<std::u16string, LONG>> effectivities_;

  // ==== Enclosure links and their inheritance (CKSObjectEnclosureLinks.cpp). ====
  // A role assignment of an enclosure is a link of the enclosure link class from the enclosure to the assigned
  // object, whose link object is the assignment item; the objects below the enclosure over its class's
  // enclosure link role carry the same links unless they (or an object above them) refuse to inherit.
 public:
  // Adds (or, with remove, takes away) the enclosure link child / linkObject on enclosure at the first level of
  // this object's path. A link already there (or already gone) is success without error information.
  HRESULT SetEnclosureLink(bool remove, IKSItem* enclosure, REFGUID childId, REFGUID linkObjectId);
  // The objects below start over role within the first levelCount levels of levelIds that follow its
  // assignments: those below an object whose "__INHERITFROMPARENT" is VARIANT_FALSE (and that object) are not.
  HRESULT FindInheritingChildren(IKSItem* start, REFGUID role, LONG levelCount, const GUID* levelIds,
                                 std::vector<GUID>* ids);
  // SetEnclosureLink on this object and, when its class has an enclosure link role, on every object that
  // inherits from it; a failure below marks the transaction failed.
  HRESULT ReplaceEnclosureLinks(bool remove, REFGUID childId, REFGUID linkObjectId);
  // The object that the assignment item is the link object of among this enclosure's links (every context);
  // E_UNEXPECTED unless there is exactly one.
  HRESULT OpenSingleLinkedObject(IKSObject* assignment, IKSObject** linked);
  // An object with a parent over the vault link hands its assignments to the root context's object.
  HRESULT PassAssignmentsToRootContext();

  // ==== Behaviour extensions of the active object (CKSObjectBehaviours.cpp). ====
  // Each logic extension the class names (a COM reference: its name and the class it names) is created,
  // initialised with the section's host object and this object's typed wrapper, and added to the active
  // object's extensions under its name. The first failure ends the attaching.
 private:
  HRESULT AttachExtensions(const std::vector<GUID>& comRefIds, IKSCollection* collection);
  HRESULT AttachExtension(REFGUID comRefId, IDispatch* host, IDispatch* typed, IKSCollection* collection);

  // ==== Parents query (CKSObjectParentsQuery.cpp). ====
 public:
  HRESULT GetParentsQuery(IKSObjectQuery** query) override;
  HRESULT GetParentsQueryEx(IKSObjectQuery** query) override;

  // ==== Hosted collections and the object as event-sink host (CKSObjectHosted*.cpp). ====
  // Each collection of related objects the object hands out is kept in a record and listened to through a
  // collection event sink; adds, removes and moves in it become link operations. Ordered collections live in
  // the store as a chain under a second role: this object -> first item -> next item ...
 public:
  HRESULT GetRelationsTableEx(REFGUID role, REFGUID secondRole, REFIID itemIid, LONG linkOption, LONG chainFlag,
                              IUnknown* filter, LONG fillOption, IUnknown** collection) override;
  HRESULT GetRelatedCollection1(REFGUID role, REFGUID secondRole, LONG linkOption, IUnknown* filter,
                                LONG fillOption, IUnknown** collection) override;
  HRESULT GetRelatedCollection2(REFGUID role, REFGUID secondRole, REFIID itemIid, LONG linkOption,
                                IUnknown* filter, LONG fillOption, IUnknown** collection) override;
  HRESULT GetRelatedCollection3(REFGUID role, REFGUID secondRole, LONG linkOption, IUnknown* filter,
                                LONG fillOption, IUnknown** collection) override;
  HRESULT GetRelatedView1(LONG count, GUID* roles, GUID* itemIids, LONG linkOption, IUnknown* filter,
                          LONG fillOption, IUnknown** view) override;
  HRESULT GetRelatedView2(LONG count, GUID* roles, GUID* itemIids, LONG linkOption, IUnknown* filter,
                          LONG fillOption, IUnknown** view) override;
  HRESULT GetRelatedView3(LONG count, GUID* roles, GUID* itemIids, LONG linkOption, IUnknown* filter,
                          LONG fillOption, IUnknown** view) override;
  HRESULT GetRelatedView4(LONG count, GUID* roles, GUID* itemIids, LONG linkOption, IUnknown* filter,
                          LONG fillOption, IUnknown** view) override;
  // A new, empty watched view of the children under role for a caller that fills it itself (from a query):
  // removals from it unlink the children. Scoped by filterId (null: none); never handed out again by a request
  // for the hosted collection, which fills itself.
  HRESULT GetRelationsTable(REFGUID role, REFGUID filterId, REFIID itemIid, LONG flags, IUnknown** view) override;
  // IKSEventSinkHost operations that need the hosted records.
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemAdded(LONG tag, LONG position, REFIID itemIid, IUnknown* item) override;
  HRESULT ItemRemoved(LONG tag, REFIID itemIid, IUnknown* item) override;
  // The new position is argument's value when it holds one (the view passes the old position as position).
  HRESULT ItemMoved(LONG tag, VARIANT* item, LONG position, VARIANT* argument) override;
  // The collection of direction (1 children, 0 parents) and form (ordered) under role, made, filled and
  // listened to on first request, the same one again while it lives.
  HRESULT GetHostedCollection(LONG direction, LONG ordered, REFGUID role, REFGUID secondRole, REFIID itemIid,
                              LONG linkOption, LONG chainFlag, IUnknown* filter, LONG fillOption,
                              IUnknown** collection);
  HRESULT GetCombinedRelatedView(LONG direction, LONG ordered, LONG count, const GUID* roles,
                                 const GUID* itemIids, LONG linkOption, IUnknown* filter, LONG fillOption,
                                 IUnknown** view);
  // E_ACCESSDENIED when role-based security is in force and the caller lacks the privilege assigned to the
  // class's list-content right (asked once per object).
  HRESULT CheckListContentRight();

 private:
  struct HostedRecord {
    LONG direction = 0;
    GUID role{};
    GUID secondRole{};
    LONG linkOption = 0;
    LONG chainFlag = 0;
    LONG ordered = 0;
    IUnknown* collection = nullptr;  // counted when cached; null after the sink went
    LONG cached = 0;
    bool filterAbsent = true;
    GUID filterId{};
    void* filterIdentity = nullptr;
    DWORD cookie = 0;
  };
  HRESULT FilterKey(IUnknown* filter, GUID* id, void** identity);
  HRESULT FillHosted(IUnknown* collection, LONG direction, REFGUID role, REFGUID secondRole);
  // The IDs of the related objects in the collection's order (chain members first, in chain order).
  HRESULT HostedIds(LONG direction, REFGUID role, REFGUID secondRole, std::vector<GUID>& ids);
  // Fills a collection that shows the columns of a property set (its definitions in their order, after the
  // vault's common properties) with the related objects' values, in the order of HostedIds.
  HRESULT FillHostedColumns(IUnknown* collection, LONG direction, REFGUID role, REFGUID secondRole,
                            IUnknown* columns);
  HRESULT ListenToHosted(IUnknown* collection, LONG index, REFIID itemIid, LONG cached, DWORD* cookie);
  // Keeps record for view, listens to it and hands it out (the record keeps the reference when cached).
  HRESULT KeepHosted(const HostedRecord& record, IUnknown* view, REFIID itemIid, IUnknown** collection);
  HRESULT LinkHostedItem(IUnknown* collection, LONG position, IKSObject* item, REFGUID chainRole, LONG chainFlag);
  HRESULT UnlinkHostedItem(IKSObject* item, REFGUID chainRole, LONG chainFlag);
  // Unadvises the sinks of cached records and lets their collections go (the object is going).
  void ReleaseHostedCollections();
  std::vector<HostedRecord> hostedSinks_;
  LONG listContentChecked_ = 0;
  LONG listContentAllowed_ = 1;

  // Caller object's rights (CKSObjectAccess.cpp)
  HRESULT CallerSecondaryAccess(IKSInternalSection* section, IUnknown* callerObject, DWORD* mask);
};


// The live CKSObject behind any interface of it, or null for another object (not counted).
CKSObject* KsObjectOf(IUnknown* object);
// The object layer's upkeep of an enclosure that follows another: target (a persistent object of an enclosure
// class) takes source's assignments without the caller's check (CKSObject::InheritAssignmentsFrom) and, with
// propagate, passes them on below it. A target that answers no enclosure face gives that answer (E_NOINTERFACE);
// failures are taken over into error.
HRESULT KsFollowEnclosure(CKSError& error, IUnknown* target, IDispatch* source, bool propagate);
