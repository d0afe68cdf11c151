#include "CUMSelectGroupDlg.h"

#include "NewNames.h"
#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "UserDatabaseGuard.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>

#include <QListWidget>

namespace {

constexpr WORD kTemplate = 1004;
constexpr int kList = 1099;
constexpr UINT kIdsCreateMissing = 1073;  // "Group %ls does not exist ... create ... %ls?"
constexpr UINT kIdsDeleteGroup = 1074;    // "... delete group %ls?"

}  // namespace

CUMSelectGroupDlg::CUMSelectGroupDlg(QWidget* parent, DWORD options, IICUserDB* database)
    : SelectionDialog(kTemplate, kList, parent, options, database) {}

HRESULT CUMSelectGroupDlg::Fill() {
  UserDatabaseGuard guard(this);
  ComPtr<IICGroups> groups;
  HRESULT hr = guard.Check(database() ? database()->get_Groups(&groups) : E_NOINTERFACE);
  if (SUCCEEDED(hr))
    hr = guard.Check(KsForEachItem<IICGroup>(groups.Get(), [this](IICGroup* group) {
      KsListRecord record;
      const HRESULT read = KsReadGroupRecord(group, &record);
      if (SUCCEEDED(read)) list().Append(record);
      return read;
    }));
  return hr;
}

void CUMSelectGroupDlg::Create() {
  CString name;
  if (!KsAskNewGroupName(this, &name)) return;
  UserDatabaseGuard guard(this);
  ComPtr<IICGroup3> group;
  if (FAILED(KsGetGroup(database(), name, &group))) {
    CString question;
    question.Format(LoadSnapinString(kIdsCreateMissing), name.GetString(), name.GetString());
    if (SnapinMessageBox::Show(this, question, kMbYesNo | kMbIconQuestion) != kIdYes) return;
    ComPtr<IICUserDB7> creator = KsUserDatabase7(database());
    ComPtr<IICGroup> created;
    HRESULT hr = guard.Check(creator ? creator->CreateGroup(BStr(name.GetString()).Get(), &created) : E_NOINTERFACE);
    if (SUCCEEDED(hr)) hr = guard.Check(created->QueryInterface(IID_IICGroup3, reinterpret_cast<void**>(&group)));
    if (FAILED(hr)) return;
  }
  KsListRecord record;
  if (FAILED(guard.Check(KsReadGroupRecord(group.Get(), &record)))) return;
  ShowCreated(record);
}

void CUMSelectGroupDlg::Remove() {
  QListWidget* control = list().control();
  const int row = control ? control->currentRow() : -1;
  if (row < 0 || !control->item(row)->isSelected()) return;
  const KsListRecord record = list().At(row);
  CString question;
  question.Format(LoadSnapinString(kIdsDeleteGroup), record.text.GetString());
  if (SnapinMessageBox::Show(this, question, kMbYesNo | kMbIconQuestion) != kIdYes) return;
  ComPtr<IICUserDB7> deleter = KsUserDatabase7(database());
  VARIANT key = KsNameVariant(record.name);
  const HRESULT hr = UserDatabaseGuard(this).Check(deleter ? deleter->DeleteGroup(key) : E_NOINTERFACE);
  VariantClear(&key);
  if (SUCCEEDED(hr)) list().Remove(row);
}
