// A property page or wizard page built from a dialog template, handed to the console's property sheets as an
// IConsolePropertyPage. Its code overrides the page protocol's handlers (set active, kill active, apply, reset,
// wizard back / next / finish) and the dialog's (OnInitDialog, OnCommand), and reaches its controls by id
// through Ccl/DialogApi.h on handle().
#pragma once

#include <Ccl/DialogTemplate.h>

#include <Console/ConsoleHost.h>

#include <Base/Export.h>
#include <Com/ObjectRoot.h>

#include <QPointer>
#include <QString>

#include <functional>

class CcDialog;

class CV_EXPORT CcPropertyPage : public CvObjectRoot, public IConsolePropertyPage, public IConsoleWizardPage {
 public:
  static constexpr DWORD kHideHeader = 0x800;  // PSP_HIDEHEADER: a wizard page without the wizard header
  // The wizard's buttons a page may ask for (PSWIZB_*): Back and Next enabled, Finish in Next's place, or a
  // Finish shown but disabled.
  static constexpr DWORD kWizardBack = 0x1;
  static constexpr DWORD kWizardNext = 0x2;
  static constexpr DWORD kWizardFinish = 0x4;
  static constexpr DWORD kWizardDisabledFinish = 0x8;

  // pageId: the id wizard pages name each other by (the template's resource id). scale as for CcDialog.
  CcPropertyPage(DialogTemplate dialogTemplate, LONG pageId, double scale = 1.0);
  ~CcPropertyPage() override;
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  // The page's dialog once the sheet created it; null before and after.
  CcDialog* dialog() const;
  HWND handle() const;

  // IConsolePropertyPage
  HRESULT GetTitle(BSTR* title) override;
  HRESULT Create(void* parent) override;
  HRESULT SetActive() override;
  HRESULT KillActive() override;
  HRESULT Apply() override;
  HRESULT Reset() override;
  // IConsoleWizardPage
  HRESULT GetPageId(LONG* id) override;
  HRESULT WizardBack(LONG* target) override;
  HRESULT WizardNext(LONG* target) override;
  HRESULT WizardFinish() override;

  // The dialog's handlers, called by the page's dialog.
  virtual BOOL OnInitDialog() { return TRUE; }
  // The page's dialog starts: OnInitDialog, while which UpdateModified marks nothing (the change notifications of
  // the controls the page fills are its own filling, not a change of the user's).
  BOOL InitDialog();
  virtual BOOL OnCommand(WORD id, WORD code, HWND control);

  // save false: non-zero when the page's values differ from the stored ones. save true: writes them; negative
  // when that failed (the page has told the user), which keeps the sheet open. The default returns save.
  virtual int SaveChanges(bool save) { return save ? 1 : 0; }
  // Reads the controls into the page's members (the dialog's UpdateData) and marks the page modified when its
  // values differ from the stored ones. Pages call it from their controls' change notifications; it does nothing
  // while the page fills its controls in OnInitDialog.
  void UpdateModified();
  // As CcDialog::UpdateData, for the page's members.
  virtual bool UpdateData(bool save) { (void)save; return true; }
  void SetModified(bool modified);
  bool IsModified() const { return modified_; }
  // Told of every SetModified (the library's own sheet enables Apply by it).
  void SetModifiedSink(std::function<void(CcPropertyPage*, bool)> sink) { modifiedSink_ = std::move(sink); }
  // Asks the wizard the page is in for these buttons (kWizard*) until another page becomes active; nothing outside
  // a wizard.
  void SetWizardButtons(DWORD buttons) {
    if (wizardButtonsSink_) wizardButtonsSink_(this, buttons);
  }
  // Told of every SetWizardButtons (the library's own sheet shows the buttons by it).
  void SetWizardButtonsSink(std::function<void(CcPropertyPage*, DWORD)> sink) { wizardButtonsSink_ = std::move(sink); }
  const DialogTemplate& dialogTemplate() const { return template_; }
  // What a sheet with the wizard header shows above this page: a title and a subtitle; with kHideHeader in the
  // page's flags (a wizard's welcome and completion pages) no header at all, and the page takes its place.
  void SetHeader(const QString& title, const QString& subTitle) {
    headerTitle_ = title;
    headerSubTitle_ = subTitle;
  }
  const QString& HeaderTitle() const { return headerTitle_; }
  const QString& HeaderSubTitle() const { return headerSubTitle_; }
  void SetPageFlags(DWORD flags) { pageFlags_ = flags; }
  DWORD PageFlags() const { return pageFlags_; }
  bool HidesHeader() const { return pageFlags_ & kHideHeader; }

 protected:
  // FALSE: the page is not shown (a wizard passes over it).
  virtual BOOL OnSetActive() { return TRUE; }
  // FALSE: the page's values are not valid; it stays.
  virtual BOOL OnKillActive() { return TRUE; }
  // FALSE: not valid; the sheet stays open on this page. Called after SaveChanges(true) succeeded.
  virtual BOOL OnApply() { return TRUE; }
  virtual void OnReset() {}
  // 0: the page before / after; -1: stay; another value: the id of the page to go to.
  virtual LONG OnWizardBack() { return 0; }
  virtual LONG OnWizardNext() { return 0; }
  // FALSE: the wizard stays open on this page.
  virtual BOOL OnWizardFinish() { return TRUE; }

 private:
  DialogTemplate template_;
  LONG pageId_;
  double scale_;
  QPointer<CcDialog> dialog_;
  bool modified_ = false;
  bool initializing_ = false;
  QString headerTitle_;
  QString headerSubTitle_;
  DWORD pageFlags_ = 0;
  std::function<void(CcPropertyPage*, bool)> modifiedSink_;
  std::function<void(CcPropertyPage*, DWORD)> wizardButtonsSink_;
};
