// A page of the New Drive wizard. The five pages share this code: it recognises a page's controls by their ids,
// shows the run's record in them, reads them back before Next and Finish, and keeps Next or Finish disabled while
// a value the page carries is missing.
#pragma once

#include "NewDriveWizardData.h"
#include "WizardPage.h"

#include <memory>

class QScrollBar;

class NewDriveWizardPage : public WizardPage {
 public:
  enum : int {
    kShare = 140,
    kShareName = 141,
    kAllow = 142,
    kCount = 143,
    kCountSpin = 144,
    kComment = 145,
    kMaximum = 146,
    kPermissions = 148,
    kTitle = 730,
    kLetter = 753,
    kContext = 754,
    kBrowse = 755,
    kSharing = 761,
    kDoNotShare = 762,
    kDrive = 1103,
  };

  NewDriveWizardPage(DialogTemplate dialogTemplate, LONG pageId, std::shared_ptr<NewDriveWizardData> data, bool first,
                     bool last);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

 protected:
  BOOL OnSetActive() override;
  LONG OnWizardNext() override;
  LONG OnWizardBack() override;
  BOOL OnWizardFinish() override;

 private:
  void Fill();
  void EnableShareControls();
  char16_t SelectedLetter() const;
  int Count() const;
  // Whether the page's values may be taken, without storing them or saying anything.
  bool Complete() const;
  // Reads the page into the record; false, with the focus on the first bad control (and a message for a share
  // name the computer refuses), when a value is not valid.
  bool Gather();
  bool Fail(int id);
  void UpdateButtons();
  void BrowseContext();
  void EditPermissions();

  std::shared_ptr<NewDriveWizardData> data_;
  bool first_;
  bool last_;
  QScrollBar* spin_ = nullptr;
};
