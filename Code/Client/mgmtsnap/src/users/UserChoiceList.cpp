#include "UserChoiceList.h"

#include "SnapinStrings.h"
#include "UserTableCells.h"

#include <Com/OleAuto.h>

#include <QComboBox>

namespace {

constexpr UINT kIdsNotAssigned = 530;

}  // namespace

void KsFillUserChoices(QWidget* control, const CcVariant* users, LONG id) {
  auto* combo = qobject_cast<QComboBox*>(control);
  if (!combo) return;
  QSignalBlocker quiet(combo);
  combo->clear();
  combo->addItem(QString::fromUtf16(LoadSnapinString(kIdsNotAssigned).GetString()), -1);
  for (LONG row = 0, rows = users ? users->GetRowCount() : 0; row < rows; ++row) {
    CString text = KsTableText(*users, row, 2);
    if (text.IsEmpty()) text = KsTableText(*users, row, 1);
    combo->addItem(QString::fromUtf16(text.GetString()), static_cast<int>(KsTableNumber(*users, row, 0)));
  }
  combo->model()->sort(0);
  const int found = combo->findData(static_cast<int>(id));
  combo->setCurrentIndex(found >= 0 ? found : 0);
}

LONG KsChosenUser(QWidget* control) {
  auto* combo = qobject_cast<QComboBox*>(control);
  if (!combo || combo->currentIndex() < 0) return -1;
  return combo->currentData().toInt();
}

VARIANT KsUserIdVariant(LONG id) {
  VARIANT value;
  VariantInit(&value);
  if (id < 0) {
    value.vt = VT_NULL;
  } else {
    value.vt = VT_I4;
    value.lVal = id;
  }
  return value;
}

LONG KsUserIdOf(const VARIANT& value) { return V_VT(&value) == VT_I4 ? V_I4(&value) : -1; }
