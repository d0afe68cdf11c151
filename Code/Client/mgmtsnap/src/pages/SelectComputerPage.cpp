#include "SelectComputerPage.h"

#include "CKSToolsRootNode.h"
#include "PageCreators.h"
#include "PageIds.h"
#include "PageUtilities.h"
#include "SnapinStrings.h"
#include "WaitCursor.h"

#include <KsTools/KsToolsConnection.h>
#include <KsToolsUi/KsToolsBrowse.h>

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

#include <QString>

namespace {

enum : int { kThisComputer = 818, kAnotherComputer = 819, kName = 820, kBrowse = 821 };
constexpr int kNameChars = 260;

}  // namespace

PageHandle KsCreateRootPage(CKSToolsRootNode* root, LONG_PTR handle, bool wizard, bool addSnapin, bool ownsHandle) {
  const WORD id = addSnapin ? SelectComputerPage::kAddSnapinTemplateId : SelectComputerPage::kSheetTemplateId;
  std::optional<DialogTemplate> found = KsPropertyPage::LoadTemplate(id);
  if (!found || !root) {
    KsPropertyPage::ReleaseUnusedHandle(handle, ownsHandle);
    return PageHandle();
  }
  return PageHandle(new SelectComputerPage(std::move(*found), id, root, handle, wizard, ownsHandle));
}

SelectComputerPage::SelectComputerPage(DialogTemplate dialogTemplate, WORD id, CKSToolsRootNode* root,
                                       LONG_PTR handle, bool wizard, bool ownsHandle)
    : KsPropertyPage(std::move(dialogTemplate), id, nullptr, nullptr, handle, ownsHandle),
      root_(root),
      wizard_(wizard) {}

BOOL SelectComputerPage::OnInitDialog() {
  Filling filling(this);
  LimitText(kName, kNameChars);
  const CString& current = root_->computer();
  const bool another = !current.IsEmpty() && !KsIsSameComputer(current.GetString(), u"");
  SetItemText(kName, another ? std::u16string(current.GetString()) : std::u16string());
  CheckRadioButton(handle(), kThisComputer, kAnotherComputer, another ? kAnotherComputer : kThisComputer);
  EnableName();
  if (another) dialog()->item(kAnotherComputer)->setFocus();
  return !another;
}

void SelectComputerPage::EnableName() {
  const bool another = IsChecked(kAnotherComputer);
  EnableItem(kName, another);
  EnableItem(kBrowse, another);
}

BOOL SelectComputerPage::OnCommand(WORD id, WORD code, HWND) {
  if ((id == kThisComputer || id == kAnotherComputer) && code == BN_CLICKED) {
    EnableName();
    MarkChanged();
    return TRUE;
  }
  if (id == kName && code == EN_CHANGE) {
    MarkChanged();
    return TRUE;
  }
  if (id == kBrowse && code == BN_CLICKED) {
    WaitCursor wait;
    // The edit's change marks the page changed.
    KsBrowseComputerIntoEdit(handle(), kBrowse, LoadSnapinString(kIdsSelectComputer).GetString());
    return TRUE;
  }
  return FALSE;
}

std::u16string SelectComputerPage::ChosenComputer() const {
  if (!IsChecked(kAnotherComputer)) return std::u16string();
  return QString::fromStdU16String(ItemText(kName)).left(kNameChars).toUpper().toStdU16String();
}

void SelectComputerPage::Retarget() {
  const std::u16string chosen = ChosenComputer();
  if (KsIsSameComputer(chosen.c_str(), root_->computer().GetString())) return;
  root_->SetComputer(chosen.empty() ? nullptr : chosen.c_str(), nullptr, root_->isExtension());
  if (!notifyHandle()) return;
  // The console rebuilds the root's children on its main thread when it is told about the root.
  ComPtr<IDataObject> data;
  if (SUCCEEDED(root_->GetDataObject(&data, CCT_SCOPE))) KsPostPropertyChange(data.Get(), notifyHandle());
}

bool SelectComputerPage::ApplyChanges() {
  Retarget();
  return true;
}

BOOL SelectComputerPage::OnSetActive() {
  if (wizard_) SetWizardButtons(kWizardFinish);
  return TRUE;
}

LONG SelectComputerPage::OnWizardNext() {
  if (handle()) Retarget();
  return 0;
}

BOOL SelectComputerPage::OnWizardFinish() {
  if (handle()) Retarget();
  return TRUE;
}
