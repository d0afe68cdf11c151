// What the Accounts and Email pages share: an ordered list of texts of the user (the topmost is the primary one)
// with Move Up, Move Down, Add and Remove. The list is compared with what was read, entry by entry; saving writes
// the whole list again in its order and commits it, or, when the database refuses, forgets what was set, shows
// why and keeps the sheet open on the list.
#pragma once

#include "CUserPP_Base.h"

#include <vector>

class QListWidget;

class OrderedListPage : public CUserPP_Base {
 public:
  static constexpr int kMoveUp = 1082, kMoveDown = 1083, kAdd = 1084, kRemove = 1085;

  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  int SaveChanges(bool save) override;

 protected:
  struct Texts {
    UINT addCaption;
    UINT addPrompt;
    UINT removeQuestion;  // with the entry's text
  };
  OrderedListPage(WORD templateId, int listId, const Texts& texts, const UserPageContext& context);

  // The stored list (a two-dimensional array, column 0 the texts, or empty).
  virtual HRESULT ReadStored(VARIANT* value) = 0;
  virtual HRESULT ClearStored() = 0;
  virtual HRESULT AddStored(BSTR text, LONG position) = 0;
  // Whether a new entry may be added (after telling the administrator why not).
  virtual bool MayAdd(const CString& text) { return true; }

  QListWidget* list() const;

 private:
  std::vector<CString> Listed() const;
  void Add();
  void Remove();
  // Moves the entry at row one place down and selects it at its new place's neighbour as the command asks.
  void Swap(int row, int select);
  void UpdateButtons();

  int listId_;
  Texts texts_;
  std::vector<CString> stored_;
};

// The column-0 strings of a two-dimensional array, row by row (none when it is no such array).
std::vector<CString> KsArrayTexts(const VARIANT& value);
