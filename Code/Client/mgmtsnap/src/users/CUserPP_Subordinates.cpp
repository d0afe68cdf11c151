#include "CUserPP_Subordinates.h"

#include "CUMSelectUserDlg.h"
#include "SnapinStrings.h"
#include "UserChoiceList.h"

#include <Ccl/CcDialog.h>
#include <Ccl/DialogMessages.h>

#include <Com/OleAuto.h>

namespace {

constexpr UINT kIdsRemoveSubordinate = 542;   // "... remove user %ls from subordinates list?"
constexpr UINT kIdsRemoveSubordinates = 543;  // "... remove %d users from subordinates list?"

}  // namespace

CUserPP_Subordinates::CUserPP_Subordinates(const UserPageContext& context) : RelationPage(1008, kList, context) {}

HRESULT CUserPP_Subordinates::Fill() {
  ComPtr<IICUsers> subordinates;
  HRESULT hr = user()->GetUsers(VARIANT_FALSE, &subordinates);
  if (SUCCEEDED(hr))
    hr = KsForEachItem<IICUser>(subordinates.Get(), [this](IICUser* found) {
      ComPtr<IICUser5> subordinate;
      KsListRecord record;
      HRESULT read = found->QueryInterface(IID_IICUser5, reinterpret_cast<void**>(&subordinate));
      if (SUCCEEDED(read)) read = KsReadUserRecord(subordinate.Get(), &record);
      if (SUCCEEDED(read)) list().Append(record);
      return read;
    });
  return hr;
}

std::vector<KsListRecord> CUserPP_Subordinates::Pick() {
  CUMSelectUserDlg picker(dialog(), SelectionDialog::kNoCreate | CUMSelectUserDlg::kOfferedByUser, database(), user(),
                          nullptr);
  if (picker.Run() != IDOK) return {};
  return picker.selected();
}

HRESULT CUserPP_Subordinates::SetManager(const KsListRecord& record, LONG manager) {
  ComPtr<IICUser5> subordinate;
  HRESULT hr = KsGetUser(database(), record.name, &subordinate);
  if (FAILED(hr)) return hr;
  VARIANT id = KsUserIdVariant(manager);
  hr = subordinate->put_Manager(id);
  if (SUCCEEDED(hr)) hr = subordinate->Update(VARIANT_FALSE);
  return hr;
}

HRESULT CUserPP_Subordinates::Relate(const KsListRecord& record) {
  LONG id = -1;
  const HRESULT hr = user()->get_Id(&id);
  return FAILED(hr) ? hr : SetManager(record, id);
}

HRESULT CUserPP_Subordinates::Unrelate(const KsListRecord& record) { return SetManager(record, -1); }

CString CUserPP_Subordinates::RemoveQuestion(const std::vector<KsListRecord>& chosen) const {
  CString question;
  if (chosen.size() == 1)
    question.Format(LoadSnapinString(kIdsRemoveSubordinate), chosen.front().text.GetString());
  else
    question.Format(LoadSnapinString(kIdsRemoveSubordinates), static_cast<int>(chosen.size()));
  return question;
}
