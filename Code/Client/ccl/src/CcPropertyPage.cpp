#include <Ccl/CcPropertyPage.h>

#include <Ccl/CcDialog.h>
#include <Console/PropertySheetDialog.h>

#include <Base/Boundary.h>
#include <Com/OleAuto.h>

#include <QVBoxLayout>

namespace {

constexpr DWORD kPopup = 0x80000000;
constexpr DWORD kChild = 0x40000000;
constexpr DWORD kCaption = 0x00C00000;

// The page's dialog: a child of the sheet's page widget whose handlers are the page's.
class PageDialog : public CcDialog {
 public:
  PageDialog(const DialogTemplate& dialogTemplate, QWidget* parent, double scale, CcPropertyPage* page)
      : CcDialog(dialogTemplate, parent, scale), page_(page) {}

 protected:
  BOOL OnInitDialog() override { return page_->InitDialog(); }
  BOOL OnCommand(WORD id, WORD code, HWND control) override { return page_->OnCommand(id, code, control); }
  bool UpdateData(bool save) override { return page_->UpdateData(save); }

 private:
  CcPropertyPage* page_;
};

DialogTemplate AsChild(DialogTemplate dialogTemplate) {
  dialogTemplate.style = (dialogTemplate.style & ~(kPopup | kCaption)) | kChild;
  return dialogTemplate;
}

}  // namespace

CcPropertyPage::CcPropertyPage(DialogTemplate dialogTemplate, LONG pageId, double scale)
    : template_(std::move(dialogTemplate)), pageId_(pageId), scale_(scale) {}

CcPropertyPage::~CcPropertyPage() = default;

const CvInterfaceEntry* CcPropertyPage::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<CcPropertyPage, IConsolePropertyPage>(),
                                           CvEntry<CcPropertyPage, IConsoleWizardPage>(), CvEndEntry()};
  return table;
}

CcDialog* CcPropertyPage::dialog() const { return dialog_; }

HWND CcPropertyPage::handle() const { return dialog_ ? dialog_->handle() : nullptr; }

BOOL CcPropertyPage::OnCommand(WORD, WORD, HWND) { return FALSE; }

HRESULT CcPropertyPage::GetTitle(BSTR* title) {
  return CvComBoundary([&]() -> HRESULT {
    if (!title) return E_POINTER;
    *title = SysAllocStringLen(template_.caption.data(), static_cast<UINT>(template_.caption.size()));
    return *title ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CcPropertyPage::Create(void* parent) {
  return CvComBoundary([&]() -> HRESULT {
    auto* widget = static_cast<QWidget*>(parent);
    if (!widget) return E_POINTER;
    if (dialog_) return E_UNEXPECTED;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    dialog_ = new PageDialog(AsChild(template_), widget, scale_, this);
    layout->addWidget(dialog_);
    dialog_->initialize();
    return S_OK;
  });
}

HRESULT CcPropertyPage::SetActive() {
  return CvComBoundary([&]() -> HRESULT { return OnSetActive() ? S_OK : S_FALSE; });
}

HRESULT CcPropertyPage::KillActive() {
  return CvComBoundary([&]() -> HRESULT { return OnKillActive() ? S_OK : S_FALSE; });
}

HRESULT CcPropertyPage::Apply() {
  return CvComBoundary([&]() -> HRESULT {
    if (SaveChanges(true) < 0 || !OnApply()) return S_FALSE;
    SetModified(false);
    return S_OK;
  });
}

BOOL CcPropertyPage::InitDialog() {
  initializing_ = true;
  const BOOL result = OnInitDialog();
  initializing_ = false;
  return result;
}

void CcPropertyPage::UpdateModified() {
  if (initializing_ || !UpdateData(true)) return;
  SetModified(SaveChanges(false) != 0);
}

void CcPropertyPage::SetModified(bool modified) {
  modified_ = modified;
  if (modifiedSink_) modifiedSink_(this, modified);
  // The console's sheets learn it from the widget they gave the page.
  if (dialog_ && dialog_->parentWidget())
    dialog_->parentWidget()->setProperty(PropertySheetDialog::kPageModifiedProperty, modified);
}

HRESULT CcPropertyPage::Reset() {
  return CvComBoundary([&]() -> HRESULT {
    OnReset();
    return S_OK;
  });
}

HRESULT CcPropertyPage::GetPageId(LONG* id) {
  if (!id) return E_POINTER;
  *id = pageId_;
  return S_OK;
}

HRESULT CcPropertyPage::WizardBack(LONG* target) {
  return CvComBoundary([&]() -> HRESULT {
    if (!target) return E_POINTER;
    const LONG answer = OnWizardBack();
    *target = answer == -1 ? 0 : answer;
    return answer == -1 ? S_FALSE : S_OK;
  });
}

HRESULT CcPropertyPage::WizardNext(LONG* target) {
  return CvComBoundary([&]() -> HRESULT {
    if (!target) return E_POINTER;
    const LONG answer = OnWizardNext();
    *target = answer == -1 ? 0 : answer;
    return answer == -1 ? S_FALSE : S_OK;
  });
}

HRESULT CcPropertyPage::WizardFinish() {
  return CvComBoundary([&]() -> HRESULT { return OnWizardFinish() ? S_OK : S_FALSE; });
}
