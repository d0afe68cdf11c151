// CountedRows: a back end's rows (StoreRows) with the store's performance counters kept on the way: every read
// call counts one logical read, every row a commit writes one physical write, a commit in flight counts in
// "Snapshot" and one made durable in the updated cache compartments (StoreCounters.h). Everything else is the
// back end's, unchanged.
#pragma once

#include "StoreCounters.h"
#include "StoreRows.h"

#include <memory>

class CountedRows : public StoreRows {
 public:
  CountedRows(std::unique_ptr<StoreRows> rows, StoreCounters& counters)
      : rows_(std::move(rows)), counters_(counters) {}

  // The back end itself.
  StoreRows& BackEnd() { return *rows_; }

  HRESULT ReadItem(const GUID& id, Moment m, bool* found, StoreItem* out) override {
    return Read(rows_->ReadItem(id, m, found, out));
  }
  HRESULT ListItems(const GUID* classId, Moment m, std::vector<GUID>* out) override {
    return Read(rows_->ListItems(classId, m, out));
  }
  HRESULT ListItemsEverWithAttribute(const std::u16string& key, std::set<GUID>* out) override {
    return Read(rows_->ListItemsEverWithAttribute(key, out));
  }
  HRESULT ReadAttributeRows(const GUID& item, const std::u16string& key, Moment m,
                            std::map<GUID, StoreAttribute>* rows) override {
    return Read(rows_->ReadAttributeRows(item, key, m, rows));
  }
  HRESULT ListAttributeRows(const GUID& item, Moment m, const Moment* since, const AttributeFn& fn) override {
    return Read(rows_->ListAttributeRows(item, m, since, fn));
  }
  HRESULT ListLevelAttributeRows(const GUID& item, const GUID& level, const AttributeFn& fn) override {
    return Read(rows_->ListLevelAttributeRows(item, level, fn));
  }
  HRESULT ReadLinkRows(const StoreLinkFilter& filter, Moment m,
                       std::map<std::tuple<StoreLinkKey, GUID>, StoreLink>* rows) override {
    return Read(rows_->ReadLinkRows(filter, m, rows));
  }
  HRESULT ReadLinkRowsOfEach(const StoreLinkFilter& filter, std::optional<GUID> StoreLinkFilter::*end,
                             const std::vector<GUID>& ids, Moment m, std::vector<LinkRows>* rows) override {
    return Read(rows_->ReadLinkRowsOfEach(filter, end, ids, m, rows));
  }
  HRESULT ReadLinkEnds(const StoreLinkFilter& filter, std::optional<GUID> StoreLinkFilter::*near,
                       std::optional<GUID> StoreLinkFilter::*far, const std::vector<GUID>& ids,
                       std::vector<GUID>* out) override {
    return Read(rows_->ReadLinkEnds(filter, near, far, ids, out));
  }
  HRESULT ReadLastMoment(Moment* out) override { return rows_->ReadLastMoment(out); }

  HRESULT BeginCommit() override {
    HRESULT hr = rows_->BeginCommit();
    if (SUCCEEDED(hr)) counters_.Add(StoreCounters::Snapshot, 1);
    return hr;
  }
  HRESULT EndCommit(bool keep) override {
    HRESULT hr = rows_->EndCommit(keep);
    counters_.Add(StoreCounters::Snapshot, -1);
    if (keep && SUCCEEDED(hr)) counters_.Add(StoreCounters::CacheUpdates, 1);
    return hr;
  }
  void BeginSnapshot() override { rows_->BeginSnapshot(); }
  void EndSnapshot() override { rows_->EndSnapshot(); }
  HRESULT BeginMember() override { return rows_->BeginMember(); }
  HRESULT EndMember(bool keep) override { return rows_->EndMember(keep); }
  bool CommitLost() override { return rows_->CommitLost(); }
  HRESULT StampCommit(Moment* out) override { return rows_->StampCommit(out); }
  HRESULT ItemIsCurrent(const GUID& id, bool* current) override { return Read(rows_->ItemIsCurrent(id, current)); }
  HRESULT ListCurrentItemsFrom(const GUID& first, size_t limit, std::vector<GUID>* out) override {
    return Read(rows_->ListCurrentItemsFrom(first, limit, out));
  }
  HRESULT EstimateItemRows(int64_t* out) override { return Read(rows_->EstimateItemRows(out)); }
  HRESULT ItemsAreCurrent(const std::vector<GUID>& ids, std::vector<bool>* current) override {
    return Read(rows_->ItemsAreCurrent(ids, current));
  }
  HRESULT FindAttributeChangedSince(const std::vector<AttributeRef>& rows, Moment since, const std::vector<Moment>& own,
                                    ptrdiff_t* changed) override {
    return Read(rows_->FindAttributeChangedSince(rows, since, own, changed));
  }
  HRESULT FindLinkChangedSince(const std::vector<LinkRef>& links, Moment since, const std::vector<Moment>& own,
                               ptrdiff_t* changed) override {
    return Read(rows_->FindLinkChangedSince(links, since, own, changed));
  }
  HRESULT PurgeItemRows(const GUID& id) override { return Write(rows_->PurgeItemRows(id)); }
  HRESULT WriteItemRow(const StoreItem& item, bool fresh, Moment commit) override {
    return Write(rows_->WriteItemRow(item, fresh, commit));
  }
  HRESULT WriteAttributeRow(const GUID& item, const std::u16string& key, const StoreAttribute& row, bool fresh,
                            Moment commit) override {
    return Write(rows_->WriteAttributeRow(item, key, row, fresh, commit));
  }
  HRESULT WriteLinkRow(const StoreLink& link, bool fresh, Moment commit) override {
    return Write(rows_->WriteLinkRow(link, fresh, commit));
  }
  HRESULT WriteCounter(const GUID& owner, const std::u16string& name, uint32_t value, Moment commit) override {
    return Write(rows_->WriteCounter(owner, name, value, commit));
  }
  HRESULT RecordSteps(const std::string& owner, const std::vector<StoreFileStep>& steps, int64_t* first,
                      int64_t* last) override {
    return rows_->RecordSteps(owner, steps, first, last);
  }
  HRESULT ListSteps(std::vector<RecordedStep>* out) override { return rows_->ListSteps(out); }
  HRESULT ForgetSteps(int64_t first, int64_t last) override { return rows_->ForgetSteps(first, last); }
  HRESULT ReserveIds(uint64_t count, uint64_t* first) override { return rows_->ReserveIds(count, first); }
  HRESULT ReadCounter(const GUID& owner, const std::u16string& name, uint32_t* value) override {
    return Read(rows_->ReadCounter(owner, name, value));
  }
  HRESULT AdvanceCounter(const GUID& owner, const std::u16string& name, const uint32_t* from, uint32_t step,
                         uint32_t* value) override {
    return Write(rows_->AdvanceCounter(owner, name, from, step, value));
  }
  HRESULT RegisterAttribute(const std::u16string& key, const std::u16string& fullName, uint16_t vt,
                            uint8_t flags) override {
    return rows_->RegisterAttribute(key, fullName, vt, flags);
  }
  HRESULT ListAttributeNames(std::vector<std::pair<std::u16string, uint16_t>>* out) override {
    return Read(rows_->ListAttributeNames(out));
  }
  HRESULT SetItemOption(const GUID& id, int32_t value) override { return rows_->SetItemOption(id, value); }
  HRESULT DeclareProperty(const std::u16string& path, int32_t a, int32_t b) override {
    return rows_->DeclareProperty(path, a, b);
  }
  HRESULT CheckRows(std::vector<std::string>* problems) override { return rows_->CheckRows(problems); }
  HRESULT MendRows() override { return rows_->MendRows(); }

 private:
  HRESULT Read(HRESULT hr) {
    counters_.Add(StoreCounters::LogicalReads, 1);
    return hr;
  }
  HRESULT Write(HRESULT hr) {
    if (SUCCEEDED(hr)) counters_.Add(StoreCounters::PhysicalWrites, 1);
    return hr;
  }

  std::unique_ptr<StoreRows> rows_;
  StoreCounters& counters_;
};
