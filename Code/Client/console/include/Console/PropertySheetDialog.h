// A property sheet: its pages as tabs, with OK, Cancel and Apply, running the page protocol on the pages (set
// active, kill active, apply with an invalid answer that keeps the sheet open on that page, reset on cancel).
// Modeless, as the console's sheets are: the window stays usable while it is open.
// A wizard shows one page at a time with Back, Next (Finish on the last page) and Cancel: Next asks the page
// (IConsoleWizardPage::WizardNext, then KillActive), Back asks WizardBack; either may keep the page or name the
// page to go to; a page whose SetActive refuses is passed over in the direction of travel. Finish asks
// WizardFinish, then applies every page as OK does.
#pragma once

#include <Console/ConsoleHost.h>

#include <Base/Export.h>
#include <Com/ComPtr.h>

#include <QDialog>

#include <vector>

class QPushButton;
class QTabWidget;

class CV_EXPORT PropertySheetDialog : public QDialog {
  Q_OBJECT

 public:
  // How a page tells its sheet that its values differ from the stored ones: it sets this property of the widget
  // the sheet gave it (Create's parent) to true, and back to false once they are written. Apply is enabled while
  // a page of the sheet is so marked.
  static constexpr char kPageModifiedProperty[] = "consolePageModified";

  PropertySheetDialog(const QString& title, std::vector<ComPtr<IConsolePropertyPage>> pages, QWidget* parent,
                      bool wizard = false);
  ~PropertySheetDialog() override;

  // The key the console finds the sheet by.
  void setKey(const void* site, MMC_COOKIE cookie, bool scope);
  bool hasKey(const void* site, MMC_COOKIE cookie, bool scope) const;

  QTabWidget* tabs() const { return tabs_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* applyButton() const { return apply_; }
  QPushButton* cancelButton() const { return cancel_; }
  bool isWizard() const { return wizard_; }
  // The wizard's buttons (null on a property sheet).
  QPushButton* backButton() const { return back_; }
  QPushButton* nextButton() const { return next_; }
  QPushButton* finishButton() const { return finish_; }
  int currentPage() const { return current_; }
  // Applies every page; false when a page refused (the sheet then shows it) or failed.
  bool apply();

 protected:
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onTabChanged(int index);
  void finish();
  void addSheetButtons(class QDialogButtonBox* buttons);
  void addWizardButtons(class QDialogButtonBox* buttons);
  void travel(int direction);
  void wizardFinish();
  void showPage(int index);
  void updateWizardButtons();
  // Apply is enabled while a page is marked modified.
  void updateApply();

  std::vector<ComPtr<IConsolePropertyPage>> pages_;
  std::vector<QWidget*> hosts_;  // each page's widget, in the pages' order
  QTabWidget* tabs_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* apply_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* finish_ = nullptr;
  bool wizard_ = false;
  int current_ = 0;
  bool switching_ = false;
  bool finished_ = false;
  const void* site_ = nullptr;
  MMC_COOKIE cookie_ = 0;
  bool scope_ = true;
};
