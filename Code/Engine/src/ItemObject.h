// ItemObject: one item seen through its transaction (IKSItem). Holds a reference on the transaction object, so
// the transaction outlives it. Every read and link lookup takes the context path of the call (see
// EngineCore.idl for the conventions); writes go to the transaction's change set. A call that reads several
// things (a path's steps, children and then their values, versions and their tags) reads them from one snapshot of
// the committed rows (Store::ReadScope), so that its answer never mixes two commits.
//
// Threads: one caller at a time, like its transaction.
#pragma once

#include "EngineErrorSupport.h"
#include "Store.h"

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <Engine/EngineCore.h>

#include <cstdint>
#include <string>
#include <vector>

class ItemObject : public CvObjectRoot, public IKSItem, public EngineErrorSupport {
 public:
  // *out: one reference owned by the caller. The item is not looked up here.
  static HRESULT Create(IUnknown* owner, StoreTransaction* transaction, const GUID& id, IKSItem** out);

  CV_IUNKNOWN_METHODS
  const CvInterfaceEntry* GetInterfaceTable() const override;

  HRESULT GetID(GUID* id) override;
  HRESULT GetClassID(GUID* classId, LONG a, LONG b) override;
  HRESULT SetFromObjectId(REFGUID id) override;
  HRESULT GetState(USHORT* state) override;
  HRESULT SetState(USHORT state) override;
  HRESULT SetClassID(REFGUID classId) override;
  HRESULT SetItemMode(LONG mode) override;
  HRESULT GetItemMode(LONG* mode) override;
  HRESULT Lock(LONG a, LONG b, LONG c) override;
  HRESULT Unlock(LONG a, LONG b, LONG c) override;
  HRESULT IsLocked(LONG* locked, LONG a, LONG b) override;
  HRESULT GetAttribute(BSTR name, LONG levelCount, GUID* levelIds, VARIANT* value) override;
  HRESULT SetAttribute(BSTR name, LONG mode, LONG levelCount, GUID* levelIds, VARIANT value) override;
  HRESULT SetAttributeOf(REFGUID id, BSTR name, LONG mode, LONG levelCount, GUID* levelIds, VARIANT value) override;
  HRESULT EnumAttributes(LONG levelCount, GUID* levelIds, DATE moment, IEnumKSAttribute** attributes) override;
  HRESULT EnumChangedSince(DATE since, LONG levelCount, GUID* levelIds, IEnumKSAttribute** attributes) override;
  HRESULT WriteMoment(BSTR name, LONG levelCount, GUID* levelIds, DATE* moment) override;
  HRESULT AddLink(GUID* linkObjectId, REFGUID childId, REFGUID role, ULONG word, LONG levelCount, GUID* levelIds,
                  LONG kind) override;
  HRESULT AddLinkRecords(IEnumKSLINK* records) override;
  HRESULT DeleteLink(REFGUID childId, GUID* linkObjectId, REFGUID role, LONG first, LONG last, GUID* levelIds,
                     LONG kind) override;
  HRESULT UpdateLinkWord(REFGUID childId, GUID* linkObjectId, REFGUID role, ULONG word, LONG levelCount,
                         GUID* levelIds) override;
  HRESULT CanRemoveLink(GUID* linkObjectId, REFGUID childId, REFGUID role, LONG flag, LONG levelCount,
                        GUID* levelIds, LONG* result) override;
  HRESULT CountParentLinks(GUID* role, LONG flag1, LONG flag2, LONG levelCount, GUID* levelIds,
                           LONG* count) override;
  HRESULT CountChildLinks(GUID* role, LONG flag1, LONG flag2, LONG levelCount, GUID* levelIds,
                          LONG* count) override;
  HRESULT HasLink(GUID* linkObjectId, REFGUID childId, REFGUID role, LONG flag1, LONG flag2, LONG levelCount,
                  GUID* levelIds, LONG* present) override;
  HRESULT FindChildInContext(REFGUID role, LONG flag1, LONG flag2, LONG levelCount, GUID* levelIds, GUID* id,
                             DATE* created, DATE* seenAt) override;
  HRESULT FindParentInContext(REFGUID role, LONG flag1, LONG flag2, LONG levelCount, GUID* levelIds, GUID* id,
                              DATE* created, DATE* seenAt) override;
  HRESULT UniqueParent(GUID* role, LONG flag1, LONG flag2, LONG levelCount, GUID* levelIds, GUID* id) override;
  HRESULT UniqueChild(GUID* role, LONG flag1, LONG flag2, LONG levelCount, GUID* levelIds, GUID* id) override;
  HRESULT UniqueParentLink(GUID* role, LONG levelCount, GUID* levelIds, GUID* linkObjectId) override;
  HRESULT UniqueChildLink(GUID* role, LONG levelCount, GUID* levelIds, GUID* linkObjectId) override;
  HRESULT LinkParent(REFGUID linkObjectId, LONG levelCount, GUID* levelIds, GUID* id) override;
  HRESULT LinkChild(REFGUID linkObjectId, LONG levelCount, GUID* levelIds, GUID* id) override;
  HRESULT IsLinkObject(REFGUID id, LONG* result) override;
  HRESULT FindChildByValue(GUID* role, BSTR name, VARIANT value, LONG notInContext, LONG levelCount,
                           GUID* levelIds, GUID* id) override;
  HRESULT FindByClassValue(REFGUID classId, BSTR name, VARIANT value, GUID* id) override;
  HRESULT CountChildrenByValue(GUID* role, BSTR name, VARIANT value, LONG levelCount, GUID* levelIds, LONG* live,
                               LONG* all) override;
  HRESULT EnumChildren(GUID* role, LONG flag1, LONG flag2, LONG levelCount, GUID* levelIds,
                       IEnumKSLINK** links) override;
  HRESULT EnumParents(GUID* role, LONG flag1, LONG flag2, LONG levelCount, GUID* levelIds,
                      IEnumKSLINK** links) override;
  HRESULT GetQuery(IUnknown** query) override;
  HRESULT Presence(REFGUID role, LONG liveOnly, LONG levelCount, GUID* levelIds, LONG* present) override;
  HRESULT GetRevisionState(LONG levelCount, GUID* levelIds, LONG* state) override;
  HRESULT Submit(LONG n, LONG levelCount, GUID* levelIds, LONG u, LONG w, LONG o) override;
  HRESULT Revoke(LONG n, LONG levelCount, GUID* levelIds, LONG u, DATE revokeDate, GUID* rootContext) override;
  HRESULT RevisionStartUpdate(REFGUID context, DATE date) override;
  HRESULT KeepLevel(LONG levelCount, GUID* levelIds, LONG a, LONG b) override;
  HRESULT DropLevel(LONG levelCount, GUID* levelIds, LONG a, LONG b, LONG c) override;
  HRESULT MoveToContext(REFGUID from, REFGUID to, LONG flags) override;
  HRESULT AddVersionRelation(REFGUID olderId) override;
  HRESULT ItemAction(LONG a, LONG b, LONG c) override;
  HRESULT RewriteLink(KSLINK* link) override;
  HRESULT ItemAction2(LONG a, LONG b, LONG c) override;
  HRESULT AfterCopy() override;
  HRESULT OpenForChange() override;
  HRESULT CloseForChange() override;
  HRESULT NeedsOpen(LONG* needed) override;
  HRESULT NeedsOwnTransaction(LONG* needed) override;
  HRESULT RevertToDate(DATE date) override;
  HRESULT HistoryVersion(IKSItem** item) override;
  HRESULT HistoryStillNeeded(LONG* needed) override;
  HRESULT FindVersionByValue(GUID* role, REFGUID versionRole, BSTR name, VARIANT value, LONG levelCount,
                             GUID* levelIds, GUID* versionId, LONG* matches) override;
  HRESULT FindChildValuesByPrefix(GUID* role, BSTR name, BSTR prefix, LONG levelCount, GUID* levelIds,
                                  VARIANT* values) override;

 private:
  // Links where this item is the parent (asParent) or the child, over role (null = any), through the path
  // (count 0 = every level).
  HRESULT Links(bool asParent, const GUID* role, bool liveOnly, LONG levelCount, GUID* levelIds,
                std::vector<StoreLink>* out);
  HRESULT Unique(bool asParent, GUID* role, LONG levelCount, GUID* levelIds, StoreLink* out);
  // FindChildByValue through the value index: the one child that holds the value. S_FALSE (nothing decided)
  // when the index cannot serve the lookup or more than one child holds it.
  HRESULT FindChildByIndex(GUID* role, BSTR name, const VARIANT& value, LONG notInContext, LONG levelCount,
                           GUID* levelIds, GUID* id);
  // The items whose attribute may equal the text: the value index's and the pending ones `keep` accepts.
  // S_FALSE when the index cannot serve the text.
  HRESULT IndexCandidates(const std::u16string& name, const std::u16string& text,
                          const std::function<bool(const StoreValue&)>& keep, std::vector<GUID>* out);
  // QueryIndex::TextCandidates, kept for the next call with the same name and forms (keptCandidates_).
  HRESULT CommittedCandidates(const std::u16string& name, const std::vector<std::u16string>& forms,
                              std::vector<GUID>* out);
  // The same on a server store: the items its value index names for each form, and those with pending rows.
  HRESULT ServerCandidates(const std::u16string& name, const std::vector<std::u16string>& forms,
                           std::vector<GUID>* out);
  // FindVersionByValue over the children and their versions; through the value index: S_FALSE when it cannot
  // serve the lookup or more than one version holds the value (the walk says which comes first).
  HRESULT ReadAs(const GUID& item, const std::u16string& name, const StorePath& path, StoreValue* out);
  HRESULT WalkVersions(GUID* role, REFGUID versionRole, BSTR name, const VARIANT& value, LONG levelCount,
                       GUID* levelIds, GUID* versionId, LONG* matches);
  HRESULT FindVersionByIndex(GUID* role, REFGUID versionRole, BSTR name, const VARIANT& value, LONG levelCount,
                             GUID* levelIds, GUID* versionId, LONG* matches);
  // The children whose attribute may begin with prefix: from the value index and the pending rows. S_FALSE when
  // the index cannot serve the prefix.
  HRESULT PrefixCandidates(const std::u16string& name, const std::u16string& prefix, std::vector<GUID>* out);
  // The distinct live children over role through the path: every one, or those among candidates.
  HRESULT ChildrenAmong(GUID* role, LONG levelCount, GUID* levelIds, const std::vector<GUID>* candidates,
                        std::vector<GUID>* out);
  HRESULT CountLinks(bool asParent, GUID* role, LONG levelCount, GUID* levelIds, LONG* count);
  HRESULT LinkEnd(REFGUID linkObjectId, LONG levelCount, GUID* levelIds, GUID StoreLinkKey::*end, GUID* id);
  HRESULT UniqueField(bool asParent, GUID* role, LONG levelCount, GUID* levelIds, GUID StoreLinkKey::*field,
                      GUID* out);
  HRESULT FindInContext(bool asParent, REFGUID role, LONG levelCount, GUID* levelIds, GUID* id, DATE* created,
                        DATE* seenAt);
  // Level n (1-based) of the path onto level n-1 (the context-free level for n 1), or dropped.
  HRESULT MergeLevel(LONG n, LONG levelCount, GUID* levelIds, bool keep, bool withParentLinks = false);
  HRESULT WriteAttribute(const GUID& item, BSTR name, LONG mode, LONG levelCount, GUID* levelIds,
                         const VARIANT& value);

  // The committed candidates of the last lookup by text: a lookup of a child by its name is followed by the
  // lookup of its versions by the same name. Kept as StoreKeptRows keeps rows: a write of the process (of any
  // store) drops them, and another process's commit is seen from the next write of this one.
  struct KeptCandidates {
    bool valid = false;
    uint64_t generation = 0;
    std::u16string name;
    std::vector<std::u16string> forms;
    std::vector<GUID> items;
  } keptCandidates_;
  ComPtr<IUnknown> owner_;
  StoreTransaction* transaction_ = nullptr;  // kept alive by owner_
  GUID id_{};
  GUID objectId_{};  // SetFromObjectId: recorded only
};
