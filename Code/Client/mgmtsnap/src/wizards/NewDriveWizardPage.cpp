#include "NewDriveWizardPage.h"

#include "DriveLetters.h"
#include "NewDriveWizard.h"
#include "ShareRecords.h"
#include "SnapinMessageBox.h"
#include "SnapinStrings.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsShares.h>
#include <KsTools/KsToolsUtilities.h>
#include <KsTools/KsToolsVaultLocation.h>
#include <KsToolsUi/KsToolsBrowse.h>

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>
#include <Ccl/DialogMessages.h>

#include <Com/BStr.h>

#include <QScrollBar>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr UINT kIdsNotShared = 710, kIdsShared = 711, kIdsInvalidShareName = 774, kIdsShareExists = 22500;
constexpr int kFewestUsers = 1, kMostUsers = 999;
// The controls that follow the share choice, and those of the user count among them.
constexpr int kShareControls[] = {765, 141, 766, 145, 767, 146, 142, 143, 144, 764, 148};
constexpr int kCountControls[] = {143, 144, 764};

}  // namespace

NewDriveWizardPage::NewDriveWizardPage(DialogTemplate dialogTemplate, LONG pageId,
                                       std::shared_ptr<NewDriveWizardData> data, bool first, bool last)
    : WizardPage(std::move(dialogTemplate), pageId), data_(std::move(data)), first_(first), last_(last) {}

BOOL NewDriveWizardPage::OnInitDialog() {
  UseTitleFont(kTitle);
  if (Has(kCountSpin)) {
    // The count's up-down arrows, over the count's range.
    spin_ = new QScrollBar(Qt::Vertical);
    spin_->setRange(kFewestUsers, kMostUsers);
    spin_->setInvertedAppearance(true);
    if (!dialog()->subclassItem(kCountSpin, spin_)) {
      delete spin_;
      spin_ = nullptr;
    } else {
      const HWND window = handle();
      QObject::connect(spin_, &QScrollBar::valueChanged, dialog(), [window](int value) {
        SetDlgItemInt(window, kCount, static_cast<UINT>(value), FALSE);
      });
    }
  }
  return TRUE;
}

BOOL NewDriveWizardPage::OnSetActive() {
  Fill();
  return TRUE;
}

void NewDriveWizardPage::EnableShareControls() {
  for (int id : kShareControls) Enable(id, data_->share);
  if (data_->share)
    for (int id : kCountControls) Enable(id, Checked(kAllow));
}

void NewDriveWizardPage::Fill() {
  data_->updating = true;
  const char16_t* computer = data_->computer.IsEmpty() ? nullptr : data_->computer.GetString();
  if (Has(kShare)) {
    CheckDlgButton(handle(), kDoNotShare, data_->share ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(handle(), kShare, data_->share ? BST_CHECKED : BST_UNCHECKED);
    SetText(kShareName, data_->shareName);
    SetText(kComment, data_->comment);
    const bool maximum = data_->userLimit < 0;
    CheckDlgButton(handle(), kMaximum, maximum ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(handle(), kAllow, maximum ? BST_UNCHECKED : BST_CHECKED);
    const LONG count = std::clamp<LONG>(maximum ? data_->lastCount : data_->userLimit, kFewestUsers, kMostUsers);
    if (spin_) spin_->setValue(static_cast<int>(count));
    SetDlgItemInt(handle(), kCount, static_cast<UINT>(count), FALSE);
    EnableShareControls();
  }
  if (Has(kLetter) && SendDlgItemMessageW(handle(), kLetter, CB_GETCOUNT, 0, 0) <= 0)
    KsFillDriveLetterCombo(GetDlgItem(handle(), kLetter), computer, data_->letter);
  if (Has(kDrive)) SetText(kDrive, data_->letter ? CString(std::u16string{data_->letter, u':'}) : CString());
  if (Has(kContext)) SetText(kContext, NewDriveWizard::ContextText(*data_));
  if (Has(kSharing)) {
    const CString drive = NewDriveWizard::SharePath(data_->letter);
    SetText(kSharing, data_->share ? FormatSnapinString(kIdsShared, {data_->shareName.GetString(), drive.GetString()})
                                   : LoadSnapinString(kIdsNotShared));
  }
  data_->updating = false;
  UpdateButtons();
}

char16_t NewDriveWizardPage::SelectedLetter() const {
  if (!Has(kLetter)) return 0;
  const LRESULT selected = SendDlgItemMessageW(handle(), kLetter, CB_GETCURSEL, 0, 0);
  if (selected < 0) return 0;
  const LRESULT index = SendDlgItemMessageW(handle(), kLetter, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0);
  return index >= 0 && index < 26 ? static_cast<char16_t>(u'A' + index) : 0;
}

// The typed count kept inside the range; the arrows' position when the field holds no number.
int NewDriveWizardPage::Count() const {
  BOOL translated = FALSE;
  const UINT number = GetDlgItemInt(handle(), kCount, &translated, FALSE);
  if (!translated) return spin_ ? spin_->value() : static_cast<int>(data_->lastCount);
  return static_cast<int>(std::clamp<UINT>(number, kFewestUsers, kMostUsers));
}

bool NewDriveWizardPage::Complete() const {
  if (Has(kContext) && !KsParseVaultLocation(data_->context.GetString(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr))
    return false;
  if (Has(kLetter) && !SelectedLetter()) return false;
  if (Has(kShareName) && Checked(kShare) && Text(kShareName).IsEmpty()) return false;
  return true;
}

bool NewDriveWizardPage::Fail(int id) {
  if (QWidget* control = Has(id) ? dialog()->item(id) : nullptr) control->setFocus();
  return false;
}

bool NewDriveWizardPage::Gather() {
  if (data_->updating) return true;
  if (Has(kContext) && !KsParseVaultLocation(data_->context.GetString(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr))
    return Fail(kBrowse);
  if (Has(kLetter)) {
    const char16_t letter = SelectedLetter();
    if (!letter) return Fail(kLetter);
    data_->letter = letter;
  }
  if (!Has(kShareName)) return true;
  data_->share = Checked(kShare);
  const CString name = Text(kShareName);
  if (data_->share) {
    if (name.IsEmpty()) return Fail(kShareName);
    const char16_t* computer = data_->computer.IsEmpty() ? nullptr : data_->computer.GetString();
    if (FAILED(KsValidateShareName(computer, name.GetString()))) {
      SnapinMessageBox::Show(dialog(), LoadSnapinString(kIdsInvalidShareName), kMbOk | kMbIconError);
      return Fail(kShareName);
    }
    // Another share's record is never replaced by this drive's.
    if (KsShareRecordExists(computer, name)) {
      BStr display;
      display.Attach(KsGetComputerDisplayName(computer));
      SnapinMessageBox::Show(dialog(), FormatSnapinString(kIdsShareExists, {name.GetString(), display.Get()}),
                             kMbOk | kMbIconError);
      return Fail(kShareName);
    }
  }
  data_->shareName = name;
  data_->comment = Text(kComment);
  data_->lastCount = Count();
  data_->userLimit = Checked(kMaximum) ? -1 : data_->lastCount;
  return true;
}

void NewDriveWizardPage::UpdateButtons() {
  if (first_) {
    SetWizardButtons(kWizardNext);
    return;
  }
  const bool complete = Complete();
  if (last_)
    SetWizardButtons(kWizardBack | (complete ? kWizardFinish : kWizardDisabledFinish));
  else
    SetWizardButtons(kWizardBack | (complete ? kWizardNext : 0));
}

LONG NewDriveWizardPage::OnWizardNext() { return Gather() ? 0 : -1; }

// Going back keeps what the page holds, valid or not yet.
LONG NewDriveWizardPage::OnWizardBack() {
  if (Has(kLetter) && SelectedLetter()) data_->letter = SelectedLetter();
  if (Has(kShareName)) {
    data_->share = Checked(kShare);
    data_->shareName = Text(kShareName);
    data_->comment = Text(kComment);
    data_->lastCount = Count();
    data_->userLimit = Checked(kMaximum) ? -1 : data_->lastCount;
  }
  return 0;
}

BOOL NewDriveWizardPage::OnWizardFinish() {
  if (!Gather() || !Complete()) return FALSE;
  return NewDriveWizard::Create(dialog(), data_.get());
}

void NewDriveWizardPage::BrowseContext() {
  const char16_t* computer = data_->computer.IsEmpty() ? nullptr : data_->computer.GetString();
  BStr location(data_->context.IsEmpty() ? nullptr : data_->context.GetString());
  BStr shown;
  if (!KsEditVaultAddress(handle(), computer, location.InOut(), &shown, nullptr, FALSE, FALSE)) return;
  data_->context = CString(location.View());
  SetText(kContext, NewDriveWizard::ContextText(*data_));
  UpdateButtons();
}

void NewDriveWizardPage::EditPermissions() {
  void* copy = data_->shareSecurity ? KsCopySecurityDescriptor(data_->shareSecurity) : KsCreateDefaultShareSecurity();
  if (!copy) return;
  const CString name = Text(kShareName);
  const char16_t* computer = data_->computer.IsEmpty() ? nullptr : data_->computer.GetString();
  const CString title = name.IsEmpty() ? LoadSnapinString(KS_IDS_NEW_SHARE) : name;
  if (KsEditShareSecurity(handle(), computer, title.GetString(), &copy)) {
    std::free(data_->shareSecurity);
    data_->shareSecurity = copy;
  } else {
    std::free(copy);
  }
}

BOOL NewDriveWizardPage::OnCommand(WORD id, WORD code, HWND) {
  if (data_->updating) return FALSE;
  if (code == BN_CLICKED) {
    switch (id) {
      case kBrowse: BrowseContext(); return TRUE;
      case kShare:
      case kDoNotShare:
        data_->share = id == kShare;
        EnableShareControls();
        UpdateButtons();
        return TRUE;
      case kMaximum:
      case kAllow:
        EnableShareControls();
        return TRUE;
      case kPermissions: EditPermissions(); return TRUE;
      default: return FALSE;
    }
  }
  if (id == kCount && code == EN_CHANGE && spin_) {
    BOOL translated = FALSE;
    const UINT number = GetDlgItemInt(handle(), kCount, &translated, FALSE);
    if (translated && number >= kFewestUsers && number <= kMostUsers) {
      const QSignalBlocker block(spin_);
      spin_->setValue(static_cast<int>(number));
    }
  }
  if (code == EN_CHANGE || code == CBN_SELCHANGE) UpdateButtons();
  return FALSE;
}
