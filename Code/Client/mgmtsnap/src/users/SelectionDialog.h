// What the user and group selection dialogs share: a sorted list of users or groups to pick from, Create... and
// Remove buttons (left out with kNoCreate), and OK, which hands back the records of the picked entries in list
// order. Create..., Remove and OK are usable only with a user database; Remove and OK only with a selection.
// A list that cannot be read is reported and the dialog ends as cancelled.
#pragma once

#include "RecordList.h"

#include <Ccl/CcDialog.h>

#include <memory>

class SelectionDialog : public CcDialog {
 public:
  static constexpr DWORD kNoCreate = 1;
  static constexpr int kCreate = 1084, kRemove = 1085;

  std::vector<KsListRecord> selected() const { return selected_; }
  // Runs the dialog modally; IDOK or IDCANCEL.
  INT_PTR Run();

 protected:
  SelectionDialog(WORD templateId, int listId, QWidget* parent, DWORD options, IICUserDB* database);

  IICUserDB* database() const { return database_.Get(); }
  RecordList& list() { return *list_; }
  // Reads the entries into the list; a failure ends the dialog after the guard showed it.
  virtual HRESULT Fill() = 0;
  virtual void Create() = 0;
  virtual void Remove() = 0;
  // Adds or selects what Create... made or found: an entry of that name already listed is selected, else the
  // record is appended and selected.
  void ShowCreated(const KsListRecord& record);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  void OnOK() override;

 private:
  void UpdateButtons();

  int listId_;
  DWORD options_;
  ComPtr<IICUserDB> database_;
  std::unique_ptr<RecordList> list_;
  std::vector<KsListRecord> selected_;
};
