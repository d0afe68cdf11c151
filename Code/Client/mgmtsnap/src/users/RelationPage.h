// What the Member Of and Manager Of pages share: a sorted list of the groups or users the user is related to,
// Add... (through a picker) and Remove (after a question). Each change is written to the database at once,
// entry by entry: a refused one is shown and its entry stays as it was, so the list always shows the database's
// state. The page holds nothing to save at OK.
#pragma once

#include "CUserPP_Base.h"
#include "RecordList.h"

#include <memory>

class RelationPage : public CUserPP_Base {
 public:
  static constexpr int kAdd = 1084, kRemove = 1085;

  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  int SaveChanges(bool save) override { return 0; }

 protected:
  RelationPage(WORD templateId, int listId, const UserPageContext& context);

  RecordList& list() { return *list_; }
  // Reads the related objects into the list.
  virtual HRESULT Fill() = 0;
  // The records the administrator picked; empty when cancelled.
  virtual std::vector<KsListRecord> Pick() = 0;
  // Relates the user to the picked object, or undoes that; the failing result is shown by the caller.
  virtual HRESULT Relate(const KsListRecord& record) = 0;
  virtual HRESULT Unrelate(const KsListRecord& record) = 0;
  // The question before removing chosen (one or several).
  virtual CString RemoveQuestion(const std::vector<KsListRecord>& chosen) const = 0;

 private:
  void Add();
  void Remove();
  void UpdateButtons();

  int listId_;
  std::unique_ptr<RecordList> list_;
};
