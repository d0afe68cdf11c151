#include "OrderedListPage.h"

#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "UserDatabaseGuard.h"
#include "UserInputBox.h"

#include <Ccl/CcDialog.h>
#include <Ccl/CcVariant.h>
#include <Ccl/DialogMessages.h>

#include <Com/BStr.h>
#include <Com/OleAuto.h>

#include <QListWidget>

namespace {

QString ToQString(const CString& text) { return QString::fromUtf16(text.GetString()); }
CString ToCString(const QString& text) { return CString(reinterpret_cast<const char16_t*>(text.utf16())); }

}  // namespace

std::vector<CString> KsArrayTexts(const VARIANT& value) {
  std::vector<CString> texts;
  const VARTYPE element = V_VT(&value) & ~VT_ARRAY;
  SAFEARRAY* array = (V_VT(&value) & VT_ARRAY) ? V_ARRAY(&value) : nullptr;
  LONG first = 0, last = -1, column = 0;
  if (!array || SafeArrayGetDim(array) != 2 || (element != VT_BSTR && element != VT_VARIANT) ||
      FAILED(SafeArrayGetLBound(array, 1, &first)) || FAILED(SafeArrayGetUBound(array, 1, &last)) ||
      FAILED(SafeArrayGetLBound(array, 2, &column)))
    return texts;
  for (LONG row = first; row <= last; ++row) {
    LONG at[2] = {row, column};
    if (element == VT_BSTR) {
      BSTR text = nullptr;
      if (SUCCEEDED(SafeArrayGetElement(array, at, &text)) && text) texts.emplace_back(text);
      SysFreeString(text);
    } else {
      VARIANT cell;
      VariantInit(&cell);
      if (SUCCEEDED(SafeArrayGetElement(array, at, &cell)) && V_VT(&cell) == VT_BSTR && V_BSTR(&cell))
        texts.emplace_back(V_BSTR(&cell));
      VariantClear(&cell);
    }
  }
  return texts;
}

OrderedListPage::OrderedListPage(WORD templateId, int listId, const Texts& texts, const UserPageContext& context)
    : CUserPP_Base(templateId, context), listId_(listId), texts_(texts) {}

QListWidget* OrderedListPage::list() const { return qobject_cast<QListWidget*>(dialog()->item(listId_)); }

BOOL OrderedListPage::OnInitDialog() {
  QListWidget* entries = list();
  if (entries) {
    entries->setSelectionMode(QAbstractItemView::SingleSelection);
    QObject::connect(entries, &QListWidget::currentRowChanged, dialog(), [this] { UpdateButtons(); });
  }
  if (user() && entries) {
    VARIANT value;
    VariantInit(&value);
    UserDatabaseGuard(dialog()).Check(ReadStored(&value));
    stored_ = KsArrayTexts(value);
    VariantClear(&value);
    for (const CString& text : stored_) entries->addItem(ToQString(text));
    if (entries->count() > 0) entries->setCurrentRow(0);
    entries->setFocus();
  }
  UpdateButtons();
  return FALSE;
}

std::vector<CString> OrderedListPage::Listed() const {
  std::vector<CString> texts;
  if (QListWidget* entries = list())
    for (int row = 0; row < entries->count(); ++row) texts.push_back(ToCString(entries->item(row)->text()));
  return texts;
}

void OrderedListPage::UpdateButtons() {
  QListWidget* entries = list();
  const int row = entries ? entries->currentRow() : -1;
  const int count = entries ? entries->count() : 0;
  const bool editable = user() != nullptr;
  if (QWidget* button = dialog()->item(kMoveUp)) button->setEnabled(editable && row > 0);
  if (QWidget* button = dialog()->item(kMoveDown)) button->setEnabled(editable && row >= 0 && row + 1 < count);
  if (QWidget* button = dialog()->item(kRemove)) button->setEnabled(editable && row >= 0);
  if (QWidget* button = dialog()->item(kAdd)) button->setEnabled(editable);
}

void OrderedListPage::Swap(int row, int select) {
  QListWidget* entries = list();
  QListWidgetItem* moved = entries->takeItem(row);
  entries->insertItem(row + 1, moved);
  entries->setCurrentRow(select);
  UpdateModified();
}

void OrderedListPage::Add() {
  CString text;
  if (!UserInputBox::Ask(dialog(), LoadSnapinString(texts_.addCaption), LoadSnapinString(texts_.addPrompt), text))
    return;
  text.Trim();
  if (text.IsEmpty()) return;
  for (const CString& listed : Listed())
    if (listed.CompareNoCase(text.GetString()) == 0) return;
  if (!MayAdd(text)) return;
  QListWidget* entries = list();
  entries->addItem(ToQString(text));
  entries->setCurrentRow(entries->count() - 1);
  UpdateModified();
}

void OrderedListPage::Remove() {
  QListWidget* entries = list();
  const int row = entries->currentRow();
  if (row < 0) return;
  CString question;
  question.Format(LoadSnapinString(texts_.removeQuestion), ToCString(entries->item(row)->text()).GetString());
  if (SnapinMessageBox::Show(dialog(), question, kMbYesNo | kMbIconQuestion) != kIdYes) return;
  delete entries->takeItem(row);
  UpdateModified();
}

BOOL OrderedListPage::OnCommand(WORD id, WORD code, HWND control) {
  QListWidget* entries = list();
  if (code == BN_CLICKED && user() && entries) {
    const int row = entries->currentRow();
    switch (id) {
      case kMoveUp:
        if (row > 0) Swap(row - 1, row - 1);
        UpdateButtons();
        return TRUE;
      case kMoveDown:
        if (row >= 0 && row + 1 < entries->count()) Swap(row, row + 1);
        UpdateButtons();
        return TRUE;
      case kAdd:
        Add();
        UpdateButtons();
        return TRUE;
      case kRemove:
        Remove();
        UpdateButtons();
        return TRUE;
      default:
        break;
    }
  }
  return CUserPP_Base::OnCommand(id, code, control);
}

int OrderedListPage::SaveChanges(bool save) {
  if (!user() || !handle() || !list()) return 0;
  const std::vector<CString> listed = Listed();
  if (listed == stored_) return 0;
  if (!save) return 1;
  UserDatabaseGuard guard(dialog());
  // Written first to last, each at its place: the database inserts at a place, so the order read back is the
  // order shown.
  HRESULT hr = guard.Check(ClearStored());
  for (size_t row = 0; SUCCEEDED(hr) && row < listed.size(); ++row)
    hr = guard.Check(AddStored(BStr(listed[row].GetString()).Get(), static_cast<LONG>(row)));
  if (SUCCEEDED(hr)) hr = guard.Check(user()->Update(VARIANT_FALSE));
  if (FAILED(hr)) {
    // What was set is forgotten, so that a later commit of another page does not store it.
    user()->Save(1);
    Focus(listId_);
    return -1;
  }
  stored_ = listed;
  return 1;
}
