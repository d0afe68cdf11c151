// A dialog built from a template: the template's controls as Qt widgets at their dialog-unit places, found
// by their ids, with the template's texts and styles. The dialog's code answers WM_INITDIALOG and WM_COMMAND
// either through a dialog procedure or by overriding OnInitDialog and OnCommand; Ccl/DialogApi.h gives the
// calls by id (GetDlgItem, SetDlgItemText, the list and combo messages...). A template with WS_CHILD makes a
// child widget (a property page) instead of a window.
//
// The dialog carries its own layout (Ccl/CcControlLayout.h): its code registers controls with anchors and sets a
// resize mode in OnInitDialog (or before it), and after the dialog's OnInitDialog the dialog makes itself
// resizable by that mode, taking its size then as the smallest, and makes the help button of its help reference.
// F1 shows the help of the focused control's context id or the dialog's; the help command (IDHELP) the dialog's.
#pragma once

#include <Ccl/CcControlLayout.h>
#include <Ccl/DialogTemplate.h>
#include <Ccl/DialogUnits.h>

#include <Base/Export.h>
#include <Base/Types.h>

#include <QDialog>
#include <QIcon>
#include <QKeySequence>

#include <vector>

using DLGPROC = INT_PTR (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

class CV_EXPORT CcDialog : public QDialog, public CcControlLayout {
  Q_OBJECT

 public:
  // One key of the dialog's accelerators: the command it sends (WM_COMMAND with code 1).
  struct Accelerator {
    QKeySequence keys;
    WORD command;
  };

  // scale: the display's scale, 1.0 at 96 dots per inch; dialog units follow the font at that scale.
  explicit CcDialog(const DialogTemplate& dialogTemplate, QWidget* parent = nullptr, double scale = 1.0);
  // The template of that id from the library's resource module, else from the program; the layout keeps the id
  // (the placement's section). An id of neither gives an empty dialog.
  explicit CcDialog(WORD templateId, QWidget* parent = nullptr, double scale = 1.0);
  ~CcDialog() override;

  QWidget* GetLayoutWnd() const override { return const_cast<CcDialog*>(this); }

  // The window's large (32 pixels) or small (16 pixels) icon from icon id of the library's resource module, else
  // the program's. False (the icon in place stays) when neither has it.
  bool SetIcon(WORD iconId, bool large);
  QIcon LargeIcon() const { return largeIcon_; }
  QIcon SmallIcon() const { return smallIcon_; }
  // The keys that give commands before the focused control sees them; replaces the table before.
  void SetAccelerators(const std::vector<Accelerator>& table);
  // Moves the values between the controls and the dialog's members (save: from the controls); false when a value
  // is not valid, which keeps the dialog open on OK. The default has nothing to move.
  virtual bool UpdateData(bool save);

  // The handle the dialog calls take; it stands for this widget (there are no native windows).
  HWND handle() const;
  static CcDialog* FromHandle(HWND dialog);
  // A live widget of a handle of a dialog or one of its items; null for anything else.
  static QWidget* WidgetOf(HWND window);
  static HWND HandleOf(QWidget* widget);

  // A control's window text as the platform keeps it ("&Name:" for a label that shows Name: underlined).
  static QString WindowText(const QWidget* widget);
  static void SetWindowText(QWidget* widget, const QString& text);

  void setProcedure(DLGPROC procedure, LPARAM initParam = 0);
  // Puts control, a widget of the library's own (a CcListBox, a CcComboBox...), in the place of item id as
  // subclassing does: it takes the item's id, style, place, font, state and notifications, and the template's
  // widget is deleted. The dialog owns control afterwards. False (control untouched) when there is no such item.
  bool subclassItem(int id, QWidget* control);
  // Makes control, created by the dialog's code at run time, an item of the dialog (its id, style and class
  // for the dialog calls, its notifications as WM_COMMAND). The dialog takes it as a child.
  void addItem(int id, QWidget* control, DWORD style, const char16_t* className);
  QWidget* item(int id) const;
  int itemId(const QWidget* widget) const;
  DWORD itemStyle(const QWidget* widget) const;
  const DialogUnits& units() const { return units_; }
  const DialogTemplate& dialogTemplate() const { return template_; }

  // Sends WM_INITDIALOG once (DoModal and showing do it themselves); a page calls it before it is shown.
  void initialize();
  // Shows the dialog modally and returns the value given to EndDialog (IDCANCEL when closed otherwise).
  INT_PTR DoModal();
  void EndDialog(INT_PTR result);
  INT_PTR result() const { return result_; }

  // Sends WM_COMMAND to the procedure, else to OnCommand; what the controls' notifications go through.
  void sendCommand(int id, WORD code, QWidget* control);
  // Runs body without the notifications the platform does not send for a program's own changes.
  template <typename Body>
  auto quietly(Body body) {
    const bool was = quiet_;
    quiet_ = true;
    struct Restore {
      bool& flag;
      bool value;
      ~Restore() { flag = value; }
    } restore{quiet_, was};
    return body();
  }

 protected:
  // TRUE: the dialog sets the focus on its first tab stop.
  virtual BOOL OnInitDialog();
  // TRUE: handled. The default ends a window dialog with OnOK and OnCancel, and shows the help on IDHELP.
  virtual BOOL OnCommand(WORD id, WORD code, HWND control);
  // Ends the dialog with IDOK when UpdateData(true) succeeds.
  virtual void OnOK();
  virtual void OnCancel();

  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

 private:
  struct Item {
    int id;
    DWORD style;
    QWidget* widget;
  };

  void build(double scale);
  QWidget* makeControl(const DialogItemTemplate& item);
  void connectNotifications(QWidget* widget, const DialogItemTemplate& item);
  void clickButton(QWidget* widget, DWORD style);
  void pressDefaultButton();
  void setBuddies();
  void initializeBase();
  void placeFirstHelpButton();
  void showHelpOf(QWidget* focused);
  INT_PTR callProcedure(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);

  DialogTemplate template_;
  DialogUnits units_{1, 1};
  double scale_ = 1.0;
  std::vector<Item> items_;
  DLGPROC procedure_ = nullptr;
  LPARAM initParam_ = 0;
  INT_PTR result_ = IDCANCEL_RESULT;
  bool initialized_ = false;
  bool quiet_ = false;
  bool ended_ = false;
  QIcon largeIcon_;
  QIcon smallIcon_;
  std::vector<class QShortcut*> accelerators_;
  static constexpr INT_PTR IDCANCEL_RESULT = 2;
};
