// A property sheet: its pages as tabs, with OK, Cancel and Apply, running the page protocol on the pages (set
// active, kill active, apply with an invalid answer that keeps the sheet open on that page, reset on cancel).
// Modeless, as the console's sheets are: the window stays usable while it is open.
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
  PropertySheetDialog(const QString& title, std::vector<ComPtr<IConsolePropertyPage>> pages, QWidget* parent);
  ~PropertySheetDialog() override;

  // The key the console finds the sheet by.
  void setKey(const void* site, MMC_COOKIE cookie, bool scope);
  bool hasKey(const void* site, MMC_COOKIE cookie, bool scope) const;

  QTabWidget* tabs() const { return tabs_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* applyButton() const { return apply_; }
  QPushButton* cancelButton() const { return cancel_; }
  // Applies every page; false when a page refused (the sheet then shows it) or failed.
  bool apply();

 protected:
  void reject() override;

 private:
  void onTabChanged(int index);
  void finish();

  std::vector<ComPtr<IConsolePropertyPage>> pages_;
  QTabWidget* tabs_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* apply_ = nullptr;
  QPushButton* cancel_ = nullptr;
  int current_ = 0;
  bool switching_ = false;
  bool finished_ = false;
  const void* site_ = nullptr;
  MMC_COOKIE cookie_ = 0;
  bool scope_ = true;
};
