// The library's own property sheet, for the sheets a snap-in opens itself: its pages (CcPropertyPage) as tabs
// with OK, Cancel and Apply, or, as a wizard, one page at a time with Back, Next, Finish and Cancel. The sheet is a
// dialog of the library (CcDialog) whose controls keep the platform's sheet ids, so its layout anchors them: the
// tab control grows with the sheet and the buttons keep to the lower-right corner. Apply is enabled while a page
// reports a change (CcPropertyPage::SetModified). Help asks the current page's help, else the sheet's own.
// A wizard with the wizard header (kWizard97) shows, above each page that does not hide it, a white band with
// the page's header title and subtitle and the sheet's header bitmap at its right, closed by a separator line;
// a page that hides the header takes the band's place. In a wizard Enter presses the step forward, Next or (on the
// last page) Finish, which is the default button and takes the focus as a page comes; a wizard never ends by OK.
#pragma once

#include <Ccl/CcDialog.h>

#include <Base/Export.h>
#include <Com/ComPtr.h>

#include <vector>

class CcPropertyPage;
class QLabel;
class QPixmap;
class QTabWidget;

class CV_EXPORT CcPropertySheet : public CcDialog {
  Q_OBJECT

 public:
  static constexpr DWORD kWizard = 0x20;        // PSH_WIZARD
  static constexpr DWORD kWizard97 = 0x01000000;  // PSH_WIZARD97: a wizard with the wizard header
  static constexpr int kTabId = 12320;
  static constexpr int kApplyId = 12321;
  static constexpr int kBackId = 12323;
  static constexpr int kNextId = 12324;
  static constexpr int kFinishId = 12325;
  static constexpr int kWizardLineId = 12326;
  static constexpr int kHeaderLineId = 12327;

  // The sheet is as large as its largest page; firstPage is shown first.
  CcPropertySheet(const QString& caption, std::vector<ComPtr<CcPropertyPage>> pages, QWidget* parent = nullptr,
                  int firstPage = 0, DWORD flags = 0, double scale = 1.0);
  ~CcPropertySheet() override;

  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  CcPropertyPage* GetPage(int index) const;
  int GetActiveIndex() const { return current_; }
  // Makes the page current when the current one may be left and the new one may be shown.
  bool SetActivePage(int index);
  // Set when any page reported a change since the sheet opened.
  bool IsChanged() const { return changed_; }
  bool IsWizard() const { return flags_ & (kWizard | kWizard97); }
  bool HasWizardHeader() const { return flags_ & kWizard97; }
  // The picture at the right of the wizard header; none by default.
  void SetHeaderBitmap(const QPixmap& bitmap);
  // The picture at the left of a wizard's pages that hide the header (its welcome and completion pages), from the
  // top to the wizard's line; none by default, and none without kWizard97.
  void SetWatermark(const QPixmap& picture);
  QLabel* watermark() const { return watermark_; }
  // The wizard header's band (null without kWizard97).
  QWidget* header() const { return header_; }
  QTabWidget* tabs() const { return tabs_; }
  // Applies every page; false when one refused (the sheet then shows it) or failed.
  bool ApplyAll();
  // A wizard's buttons as the current page asks (CcPropertyPage::kWizard*), in place of the ones its place among
  // the pages gives, until another page becomes active. Pages call it through CcPropertyPage::SetWizardButtons.
  void SetWizardButtons(DWORD buttons);

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  void OnOK() override;
  void OnCancel() override;
  int ActivePageIndex() const override { return current_; }
  void SetActivePageIndex(int index) override { SetActivePage(index); }
  // The wizard header's sheet places its current page: below the header line, or in the header's place.
  bool ArrangeLayoutCallback(CcLayout& entry) override;

 private:
  void onTabChanged(int index);
  void travel(int direction);
  void wizardFinish();
  // The page's SetActive; the buttons it asked for while it became active are kept only when it is shown.
  HRESULT activate(int index);
  void showPage(int index);
  void updateButtons();
  void makeHeader();
  void updateHeader();
  // A sheet whose tabs are wider than its pages grows until one row holds them all.
  void fitTabs();

  std::vector<ComPtr<CcPropertyPage>> pages_;
  DWORD flags_;
  int first_;
  int current_ = -1;
  QTabWidget* tabs_ = nullptr;
  QWidget* header_ = nullptr;
  QLabel* headerTitle_ = nullptr;
  QLabel* headerSubTitle_ = nullptr;
  QLabel* headerBitmap_ = nullptr;
  QLabel* watermark_ = nullptr;
  // The page area's distances to the layout area's corners, taken when the sheet opens.
  QPoint pageTopLeft_;
  QPoint pageBottomRight_;
  bool switching_ = false;
  bool changed_ = false;
  bool reset_ = false;
  // Set while the current page has asked for the wizard's buttons wizardButtons_.
  bool pageButtons_ = false;
  DWORD wizardButtons_ = 0;
  // The page the focus was last placed for.
  int focusPage_ = -1;
};
