// The embedded back end's committed rows: the items, attrs and links tables of the Store's SQLite database.
// Reads take a reading connection of the Store's pool (ReadLock); the commit's writes run on the writing connection,
// whose lock the committing thread holds. A read made of several statements (a seek per name or role with history,
// a step per level or link at a past moment, one lookup per ID) runs them in one read transaction (Store::ReadScope):
// each statement alone would see the commits made before it, and a commit landing between two of them would show in
// part.
#pragma once

#include "StoreRows.h"

class SqliteRows : public StoreRows {
 public:
  explicit SqliteRows(Store& store) : store_(store) {}

  HRESULT ReadItem(const GUID& id, Moment m, bool* found, StoreItem* out) override;
  HRESULT ListItems(const GUID* classId, Moment m, std::vector<GUID>* out) override;
  HRESULT ListItemsEverWithAttribute(const std::u16string& key, std::set<GUID>* out) override;
  HRESULT ReadAttributeRows(const GUID& item, const std::u16string& key, Moment m,
                            std::map<GUID, StoreAttribute>* rows) override;
  HRESULT ListAttributeRows(const GUID& item, Moment m, const Moment* since, const AttributeFn& fn) override;
  HRESULT ListLevelAttributeRows(const GUID& item, const GUID& level, const AttributeFn& fn) override;
  HRESULT ReadLinkRows(const StoreLinkFilter& filter, Moment m,
                       std::map<std::tuple<StoreLinkKey, GUID>, StoreLink>* rows) override;
  HRESULT ReadLinkRowsOfEach(const StoreLinkFilter& filter, std::optional<GUID> StoreLinkFilter::*end,
                             const std::vector<GUID>& ids, Moment m, std::vector<LinkRows>* rows) override;
  HRESULT ReadLastMoment(Moment* out) override;
  HRESULT BeginCommit() override;
  HRESULT StampCommit(Moment* out) override;
  HRESULT EndCommit(bool keep) override;
  HRESULT BeginMember() override;
  HRESULT EndMember(bool keep) override;
  bool CommitLost() override;
  HRESULT ItemIsCurrent(const GUID& id, bool* current) override;
  HRESULT FindAttributeChangedSince(const std::vector<AttributeRef>& rows, Moment since, const std::vector<Moment>& own,
                                    ptrdiff_t* changed) override;
  HRESULT FindLinkChangedSince(const std::vector<LinkRef>& links, Moment since, const std::vector<Moment>& own,
                               ptrdiff_t* changed) override;
  HRESULT PurgeItemRows(const GUID& id) override;
  HRESULT WriteItemRow(const StoreItem& item, bool fresh, Moment commit) override;
  HRESULT WriteAttributeRow(const GUID& item, const std::u16string& key, const StoreAttribute& row, bool fresh,
                            Moment commit) override;
  HRESULT WriteLinkRow(const StoreLink& link, bool fresh, Moment commit) override;
  HRESULT WriteCounter(const GUID& owner, const std::u16string& name, uint32_t value, Moment commit) override;
  HRESULT RecordSteps(const std::string& owner, const std::vector<StoreFileStep>& steps, int64_t* first,
                      int64_t* last) override;
  HRESULT ListSteps(std::vector<RecordedStep>* out) override;
  HRESULT ForgetSteps(int64_t first, int64_t last) override;
  HRESULT ReserveIds(uint64_t count, uint64_t* first) override;
  HRESULT ReadCounter(const GUID& owner, const std::u16string& name, uint32_t* value) override;
  HRESULT AdvanceCounter(const GUID& owner, const std::u16string& name, const uint32_t* from, uint32_t step,
                         uint32_t* value) override;
  HRESULT RegisterAttribute(const std::u16string& key, const std::u16string& fullName, uint16_t vt,
                            uint8_t flags) override;
  HRESULT ListAttributeNames(std::vector<std::pair<std::u16string, uint16_t>>* out) override;
  HRESULT SetItemOption(const GUID& id, int32_t value) override;
  HRESULT DeclareProperty(const std::u16string& path, int32_t a, int32_t b) override;
  HRESULT CheckRows(std::vector<std::string>* problems) override;
  HRESULT MendRows() override;

 private:
  // ReadAttributeRows under the caller's ReadLock (at a past moment, its ReadScope).
  HRESULT ReadAttributeRowsHeld(const GUID& item, const std::u16string& key, Moment m,
                                std::map<GUID, StoreAttribute>* rows);
  // ListAttributeRows at a past moment, under the caller's ReadScope.
  HRESULT ListPastAttributeRows(const GUID& item, Moment m, const Moment* since, const AttributeFn& fn);
  // ListAttributeRows at the present moment, under the caller's ReadScope.
  HRESULT ListCurrentAttributeRows(const GUID& item, const Moment* since, const AttributeFn& fn);
  // ReadLinkRows at the present moment of a filter with a parent or a child and no role, under the caller's
  // ReadScope.
  HRESULT ReadCurrentLinkRows(const StoreLinkFilter& filter, std::map<std::tuple<StoreLinkKey, GUID>, StoreLink>* rows);
  // ReadLinkRows at a past moment of a filter with a parent or a child, under the caller's ReadScope.
  HRESULT ReadPastLinkRows(const StoreLinkFilter& filter, Moment m,
                           std::map<std::tuple<StoreLinkKey, GUID>, StoreLink>* rows);
  Store& store_;
};
