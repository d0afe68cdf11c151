#include <Ccl/DialogApi.h>

#include <Ccl/CcDialog.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>

#include <algorithm>
#include <cstring>

namespace {

QWidget* ItemOf(HWND dialog, int id) {
  CcDialog* owner = CcDialog::FromHandle(dialog);
  return owner ? owner->item(id) : nullptr;
}

QString TextOf(LPCWSTR text) { return text ? QString::fromUtf16(text) : QString(); }

int CopyOut(const QString& text, LPWSTR buffer, int count) {
  if (!buffer || count <= 0) return 0;
  const int length = std::min<int>(static_cast<int>(text.size()), count - 1);
  std::memcpy(buffer, text.utf16(), sizeof(WCHAR) * length);
  buffer[length] = 0;
  return length;
}

// The whole text into a buffer the caller sized by the ..._GETTEXTLEN answer, as the list messages copy.
LRESULT CopyWhole(const QString& text, LPARAM buffer) {
  auto* out = reinterpret_cast<LPWSTR>(buffer);
  if (!out) return -1;
  std::memcpy(out, text.utf16(), sizeof(WCHAR) * text.size());
  out[text.size()] = 0;
  return text.size();
}

CcDialog* OwnerOf(QWidget* widget) { return widget ? qobject_cast<CcDialog*>(widget->parentWidget()) : nullptr; }

bool Sorted(QWidget* widget, DWORD sortBit) {
  CcDialog* owner = OwnerOf(widget);
  return owner && (owner->itemStyle(widget) & sortBit);
}

// Where a sorted list puts a new string: after the strings that compare equal or lower, without case.
template <typename TextAt>
int SortedPlace(int count, const QString& text, TextAt textAt) {
  int at = 0;
  while (at < count && QString::compare(textAt(at), text, Qt::CaseInsensitive) <= 0) ++at;
  return at;
}

// Searches from the string after start to the end, then from the beginning, as the platform does.
template <typename TextAt>
int FindExact(int count, WPARAM start, const QString& text, TextAt textAt) {
  const int first = static_cast<int>(static_cast<INT_PTR>(start)) + 1;
  for (int n = 0; n < count; ++n) {
    const int i = ((first < 0 ? 0 : first) + n) % count;
    if (QString::compare(textAt(i), text, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

LRESULT ListMessage(QListWidget* list, UINT message, WPARAM wParam, LPARAM lParam) {
  const int count = list->count();
  const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  auto textAt = [list](int i) { return list->item(i)->text(); };
  CcDialog* owner = OwnerOf(list);
  auto quietly = [owner](auto body) { return owner ? owner->quietly(body) : body(); };
  switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      const QString text = TextOf(reinterpret_cast<LPCWSTR>(lParam));
      int at = message == LB_INSERTSTRING ? (index < 0 ? count : index)
                                          : Sorted(list, 0x2) ? SortedPlace(count, text, textAt) : count;
      if (at > count) return LB_ERR;
      quietly([&] {
        list->insertItem(at, text);
        return 0;
      });
      return at;
    }
    case LB_DELETESTRING:
      if (index < 0 || index >= count) return LB_ERR;
      quietly([&] {
        delete list->takeItem(index);
        return 0;
      });
      return list->count();
    case LB_RESETCONTENT:
      quietly([&] {
        list->clear();
        return 0;
      });
      return 0;
    case LB_GETCOUNT: return count;
    case LB_GETCURSEL: {
      QListWidgetItem* current = list->currentItem();
      return current && current->isSelected() ? list->row(current) : LB_ERR;
    }
    case LB_SETCURSEL:
      quietly([&] {
        if (index >= 0 && index < count) {
          list->setCurrentRow(index);
        } else {
          list->clearSelection();
          list->setCurrentRow(-1);
        }
        return 0;
      });
      return index >= 0 && index < count ? index : LB_ERR;
    case LB_GETTEXT: return index >= 0 && index < count ? CopyWhole(textAt(index), lParam) : LB_ERR;
    case LB_GETTEXTLEN: return index >= 0 && index < count ? textAt(index).size() : LB_ERR;
    case LB_GETITEMDATA:
      return index >= 0 && index < count ? static_cast<LRESULT>(list->item(index)->data(Qt::UserRole).toLongLong())
                                         : LB_ERR;
    case LB_SETITEMDATA:
      if (index < -1 || index >= count) return LB_ERR;
      for (int i = index < 0 ? 0 : index; i < (index < 0 ? count : index + 1); ++i)
        list->item(i)->setData(Qt::UserRole, static_cast<qlonglong>(lParam));
      return 0;
    case LB_FINDSTRINGEXACT:
      return count ? FindExact(count, wParam, TextOf(reinterpret_cast<LPCWSTR>(lParam)), textAt) : LB_ERR;
    default: return 0;
  }
}

LRESULT ComboMessage(QComboBox* combo, UINT message, WPARAM wParam, LPARAM lParam) {
  const int count = combo->count();
  const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  auto textAt = [combo](int i) { return combo->itemText(i); };
  CcDialog* owner = OwnerOf(combo);
  auto quietly = [owner](auto body) { return owner ? owner->quietly(body) : body(); };
  switch (message) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      const QString text = TextOf(reinterpret_cast<LPCWSTR>(lParam));
      int at = message == CB_INSERTSTRING ? (index < 0 ? count : index)
                                          : Sorted(combo, 0x100) ? SortedPlace(count, text, textAt) : count;
      if (at > count) return CB_ERR;
      quietly([&] {
        // Qt selects the first string added; the platform's combo box keeps no selection until it is given one.
        const int current = combo->currentIndex();
        const QString edit = combo->isEditable() ? combo->currentText() : QString();
        combo->insertItem(at, text);
        combo->setCurrentIndex(current < 0 ? -1 : current >= at ? current + 1 : current);
        if (current < 0 && combo->isEditable()) combo->setEditText(edit);
        return 0;
      });
      return at;
    }
    case CB_DELETESTRING:
      if (index < 0 || index >= count) return CB_ERR;
      quietly([&] {
        combo->removeItem(index);
        return 0;
      });
      return combo->count();
    case CB_RESETCONTENT:
      quietly([&] {
        combo->clear();
        return 0;
      });
      return 0;
    case CB_GETCOUNT: return count;
    case CB_GETCURSEL: return combo->currentIndex() >= 0 ? combo->currentIndex() : CB_ERR;
    case CB_SETCURSEL:
      quietly([&] {
        combo->setCurrentIndex(index >= 0 && index < count ? index : -1);
        return 0;
      });
      return index >= 0 && index < count ? index : CB_ERR;
    case CB_GETLBTEXT: return index >= 0 && index < count ? CopyWhole(textAt(index), lParam) : CB_ERR;
    case CB_GETLBTEXTLEN: return index >= 0 && index < count ? textAt(index).size() : CB_ERR;
    case CB_GETITEMDATA:
      return index >= 0 && index < count ? static_cast<LRESULT>(combo->itemData(index).toLongLong()) : CB_ERR;
    case CB_SETITEMDATA:
      if (index < 0 || index >= count) return CB_ERR;
      combo->setItemData(index, static_cast<qlonglong>(lParam));
      return 0;
    case CB_FINDSTRINGEXACT:
      return count ? FindExact(count, wParam, TextOf(reinterpret_cast<LPCWSTR>(lParam)), textAt) : CB_ERR;
    default: return 0;
  }
}

LRESULT ButtonMessage(QAbstractButton* button, UINT message, WPARAM wParam) {
  auto* box = qobject_cast<QCheckBox*>(button);
  switch (message) {
    case BM_GETCHECK:
      if (box) return box->checkState() == Qt::Checked ? BST_CHECKED
                      : box->checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE : BST_UNCHECKED;
      return button->isCheckable() && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK: {
      QSignalBlocker block(button);
      if (box)
        box->setCheckState(wParam == BST_CHECKED ? Qt::Checked
                           : wParam == BST_INDETERMINATE && box->isTristate() ? Qt::PartiallyChecked : Qt::Unchecked);
      else if (button->isCheckable())
        button->setChecked(wParam == BST_CHECKED);
      return 0;
    }
    case BM_CLICK: button->click(); return 0;
    default: return 0;
  }
}

}  // namespace

HWND GetDlgItem(HWND dialog, int id) { return CcDialog::HandleOf(ItemOf(dialog, id)); }

int GetDlgCtrlID(HWND control) {
  QWidget* widget = CcDialog::WidgetOf(control);
  CcDialog* owner = OwnerOf(widget);
  return owner ? owner->itemId(widget) : 0;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  QWidget* widget = CcDialog::WidgetOf(window);
  if (!widget) return FALSE;
  CcDialog::SetWindowText(widget, TextOf(text));
  return TRUE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int count) {
  return CopyOut(CcDialog::WindowText(CcDialog::WidgetOf(window)), buffer, count);
}

int GetWindowTextLengthW(HWND window) {
  return static_cast<int>(CcDialog::WindowText(CcDialog::WidgetOf(window)).size());
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) { return SetWindowTextW(GetDlgItem(dialog, id), text); }

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int count) {
  if (buffer && count > 0) buffer[0] = 0;
  return static_cast<UINT>(GetWindowTextW(GetDlgItem(dialog, id), buffer, count));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  const QString text = isSigned ? QString::number(static_cast<int>(value)) : QString::number(value);
  return SetDlgItemTextW(dialog, id, reinterpret_cast<LPCWSTR>(text.utf16()));
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  QWidget* widget = ItemOf(dialog, id);
  if (!widget) return 0;
  const QString text = CcDialog::WindowText(widget).trimmed();
  bool ok = false;
  UINT value = 0;
  if (isSigned) {
    const int number = text.toInt(&ok);
    value = static_cast<UINT>(number);
  } else if (!text.startsWith(u'-') && !text.startsWith(u'+')) {
    value = text.toUInt(&ok);
  }
  if (!ok) return 0;
  if (translated) *translated = TRUE;
  return value;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  auto* button = qobject_cast<QAbstractButton*>(ItemOf(dialog, id));
  if (!button) return FALSE;
  ButtonMessage(button, BM_SETCHECK, check);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  auto* button = qobject_cast<QAbstractButton*>(ItemOf(dialog, id));
  return button ? static_cast<UINT>(ButtonMessage(button, BM_GETCHECK, 0)) : BST_UNCHECKED;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  CcDialog* owner = CcDialog::FromHandle(dialog);
  if (!owner) return FALSE;
  for (int id = first; id <= last; ++id)
    if (auto* button = qobject_cast<QAbstractButton*>(owner->item(id)))
      ButtonMessage(button, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  QWidget* widget = CcDialog::WidgetOf(window);
  if (!widget) return FALSE;
  const BOOL wasDisabled = !widget->isEnabled();
  widget->setEnabled(enable != FALSE);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
  QWidget* widget = CcDialog::WidgetOf(window);
  return widget && widget->isEnabled();
}

BOOL ShowWindow(HWND window, int command) {
  QWidget* widget = CcDialog::WidgetOf(window);
  if (!widget) return FALSE;
  const BOOL wasVisible = !widget->isHidden();
  widget->setHidden(command == SW_HIDE);
  return wasVisible;
}

BOOL IsWindowVisible(HWND window) {
  QWidget* widget = CcDialog::WidgetOf(window);
  return widget && widget->isVisible();
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  CcDialog* owner = CcDialog::FromHandle(dialog);
  if (!owner) return FALSE;
  owner->EndDialog(result);
  return TRUE;
}

LRESULT SendControlMessage(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  QWidget* widget = CcDialog::WidgetOf(control);
  if (!widget) return 0;
  switch (message) {
    case WM_SETTEXT: return SetWindowTextW(control, reinterpret_cast<LPCWSTR>(lParam));
    case WM_GETTEXT: return GetWindowTextW(control, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH: return GetWindowTextLengthW(control);
    default: break;
  }
  if (auto* list = qobject_cast<QListWidget*>(widget)) return ListMessage(list, message, wParam, lParam);
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return ComboMessage(combo, message, wParam, lParam);
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return ButtonMessage(button, message, wParam);
  return 0;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendControlMessage(GetDlgItem(dialog, id), message, wParam, lParam);
}
