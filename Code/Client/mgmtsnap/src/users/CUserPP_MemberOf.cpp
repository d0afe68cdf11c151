#include "CUserPP_MemberOf.h"

#include "CUMSelectGroupDlg.h"
#include "SnapinStrings.h"

#include <Ccl/CcDialog.h>
#include <Ccl/DialogMessages.h>

#include <Com/OleAuto.h>

namespace {

constexpr UINT kIdsRemoveFromGroup = 537;   // "... remove user %ls from group %ls?"
constexpr UINT kIdsRemoveFromGroups = 538;  // "... remove user %ls from %d groups?"

}  // namespace

CUserPP_MemberOf::CUserPP_MemberOf(const UserPageContext& context) : RelationPage(1003, kList, context) {}

HRESULT CUserPP_MemberOf::Fill() {
  ComPtr<IICGroups> groups;
  HRESULT hr = user()->get_Groups(&groups);
  if (SUCCEEDED(hr))
    hr = KsForEachItem<IICGroup>(groups.Get(), [this](IICGroup* group) {
      KsListRecord record;
      const HRESULT read = KsReadGroupRecord(group, &record);
      if (SUCCEEDED(read)) list().Append(record);
      return read;
    });
  return hr;
}

std::vector<KsListRecord> CUserPP_MemberOf::Pick() {
  CUMSelectGroupDlg picker(dialog(), SelectionDialog::kNoCreate, database());
  if (picker.Run() != IDOK) return {};
  return picker.selected();
}

HRESULT CUserPP_MemberOf::Change(const KsListRecord& record, bool join) {
  ComPtr<IICGroup3> group;
  HRESULT hr = KsGetGroup(database(), record.name, &group);
  if (FAILED(hr)) return hr;
  VARIANT member = KsNameVariant(sheetUserName());
  hr = join ? group->AddUser(member) : group->RemoveUser(member);
  VariantClear(&member);
  return hr;
}

HRESULT CUserPP_MemberOf::Relate(const KsListRecord& record) { return Change(record, true); }
HRESULT CUserPP_MemberOf::Unrelate(const KsListRecord& record) { return Change(record, false); }

CString CUserPP_MemberOf::RemoveQuestion(const std::vector<KsListRecord>& chosen) const {
  CString question;
  if (chosen.size() == 1)
    question.Format(LoadSnapinString(kIdsRemoveFromGroup), sheetUserName().GetString(), chosen.front().text.GetString());
  else
    question.Format(LoadSnapinString(kIdsRemoveFromGroups), sheetUserName().GetString(), static_cast<int>(chosen.size()));
  return question;
}
