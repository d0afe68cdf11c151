#include "NewDriveWizard.h"

#include "DefaultShare.h"
#include "NewDriveWizardPage.h"
#include "PageUtilities.h"
#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "ToolMessages.h"
#include "VaultLocationText.h"
#include "WaitCursor.h"
#include "WizardPages.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsFileSystem.h>
#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsShares.h>

#include <Ccl/CcPropertySheet.h>

#include <Com/BStr.h>

#include <QString>

#include <new>

namespace {

constexpr UINT kIdsCaption = 701, kIdsSharingFailed = 712, kIdsConnectingFailed = 713, kIdsMakeDefaultShare = 735;

// The pages in order, with their header's title and subtitle (none on the first and the last page).
const struct {
  WORD dialogId;
  UINT titleId, subTitleId;
} kPages[] = {
    {818, 0, 0}, {824, 706, 707}, {823, 704, 705}, {825, 708, 709}, {819, 0, 0},
};

const char16_t* ComputerArgument(const NewDriveWizardData& data) {
  return data.computer.IsEmpty() ? nullptr : data.computer.GetString();
}

CString DisplayName(const char16_t* computer) {
  BStr name;
  name.Attach(KsGetComputerDisplayName(computer));
  return CString(name.View());
}

CString DriveText(char16_t letter) { return letter ? CString(std::u16string{letter, u':'}) : CString(); }

// The registry message of the tools library for a failed write on the computer.
CString RegistryMessage(const NewDriveWizardData& data, HRESULT hr) {
  ToolCommand arguments;
  if (!data.computer.IsEmpty()) arguments.computer = data.computer;
  return ToolMessages::Format(KSTOOLS_E_CANNOTACCESSREGISTRY, hr, nullptr, arguments, 0);
}

HRESULT StoreDriveConnection(const NewDriveWizardData& data) {
  HKEY key = nullptr;
  HRESULT hr = KsOpenDriveConnectionsKey(ComputerArgument(data), FALSE, &key);
  if (FAILED(hr)) return hr;
  hr = KsWriteDriveConnection(key, data.letter, data.context.GetString());
  RegCloseKey(key);
  return hr;
}

HRESULT StoreShareRecord(const NewDriveWizardData& data) {
  KS_SHARE_INFO record{};
  record.maxUses = -1;
  HRESULT hr = KsCopyShareInfo(&record, data.shareName.GetString(), 0, data.comment.GetString(), 0, data.userLimit,
                               NewDriveWizard::SharePath(data.letter).GetString(), nullptr, data.shareSecurity);
  HKEY key = nullptr;
  if (SUCCEEDED(hr)) hr = KsOpenSharesKey(ComputerArgument(data), FALSE, &key);
  if (SUCCEEDED(hr)) {
    hr = KsWriteShareRecord(key, record.netname, &record);
    RegCloseKey(key);
  }
  KsClearShareInfo(&record);
  return hr;
}

}  // namespace

std::shared_ptr<NewDriveWizardData> NewDriveWizard::MakeData(const CString& computer, const CString& context) {
  auto data = std::make_shared<NewDriveWizardData>();
  data->computer = computer;
  data->context = context;
  return data;
}

CString NewDriveWizard::SharePath(char16_t letter) { return DriveText(letter) + u"\\"; }

CString NewDriveWizard::ContextText(const NewDriveWizardData& data) {
  if (data.context.IsEmpty()) return CString();
  const std::optional<CString> described =
      KsDescribeVaultLocation(data.context.GetString(), ComputerArgument(data), nullptr, nullptr);
  return described ? *described : data.context;
}

std::unique_ptr<CcPropertySheet> NewDriveWizard::MakeSheet(QWidget* parent,
                                                          const std::shared_ptr<NewDriveWizardData>& data) {
  std::vector<ComPtr<CcPropertyPage>> pages =
      WizardPages::Make(kPages, [&data](DialogTemplate dialogTemplate, const auto& entry, bool first, bool last) {
        return new NewDriveWizardPage(std::move(dialogTemplate), entry.dialogId, data, first, last);
      });
  if (pages.empty()) return nullptr;
  return WizardPages::WithSidePicture(
      std::make_unique<CcPropertySheet>(QString::fromUtf16(LoadSnapinString(kIdsCaption).GetString()),
                                        std::move(pages), parent, 0, CcPropertySheet::kWizard97));
}

HRESULT NewDriveWizard::Run(QWidget* parent, const CString& computer, const CString& context) {
  std::shared_ptr<NewDriveWizardData> data = MakeData(computer, context);
  std::unique_ptr<CcPropertySheet> sheet = MakeSheet(parent, data);
  if (!sheet) return E_FAIL;
  sheet->DoModal();
  return data->result;
}

bool NewDriveWizard::Create(QWidget* parent, NewDriveWizardData* data) {
  const char16_t* computer = ComputerArgument(*data);
  const CString display = DisplayName(computer);
  const CString drive = DriveText(data->letter);
  HRESULT hr = S_OK;
  {
    WaitCursor wait;
    hr = StoreDriveConnection(*data);
  }
  data->result = hr;
  if (FAILED(hr)) {
    const CString message = RegistryMessage(*data, hr);
    SnapinMessageBox::Show(parent,
                           FormatSnapinString(kIdsConnectingFailed, {display.GetString(), drive.GetString(),
                                                                     ContextText(*data).GetString(),
                                                                     message.GetString()}),
                           kMbOk | kMbIconError);
    return false;
  }
  if (!data->share) return true;
  // The drive connection stays when the share record cannot be written: Finish again writes both.
  {
    WaitCursor wait;
    hr = StoreShareRecord(*data);
  }
  if (FAILED(hr)) {
    const CString message = RegistryMessage(*data, hr);
    SnapinMessageBox::Show(parent,
                           FormatSnapinString(kIdsSharingFailed, {display.GetString(), drive.GetString(),
                                                                  data->shareName.GetString(), message.GetString()}),
                           kMbOk | kMbIconError);
    return false;
  }
  const CString question = FormatSnapinString(
      kIdsMakeDefaultShare, {display.GetString(), data->shareName.GetString(), ContextText(*data).GetString()});
  if (SnapinMessageBox::Show(parent, question, kMbYesNo | kMbIconQuestion) == kIdYes)
    KsSetKsfsSharePath(computer, KsMakeSharePath(computer, data->shareName));
  return true;
}

extern "C" __attribute__((visibility("default"))) HRESULT KsToolsAddDriveWizard(HWND parent, LPCWSTR computer,
                                                                                LPCWSTR vaultContext) {
  try {
    return NewDriveWizard::Run(reinterpret_cast<QWidget*>(parent), CString(computer), CString(vaultContext));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
