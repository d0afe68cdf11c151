// The rich message box: a message in the "$" markup or RTF, an icon, the buttons of a message-box type, a help
// button, a details section the user opens and closes, a "Do not show this message again" check box whose answer
// is remembered per message in the user's registry, and an input-box mode with one edit field. The box sizes
// itself to its text: the narrowest width at which the text is no taller than at half the screen's width.
//
// Remembered answers: HKCU <product key>\Client\Messages\MessageBox_<id in lower-case hex>, DWORD "ShowAgain"
// (written when a box with the check box closes; 0: do not show) or, consulted instead with kUseShowValue, "Show"
// (written by other tools). A box that is not shown answers with the default button of its type.
#pragma once

#include <Ccl/CcDialog.h>
#include <Ccl/Text.h>

#include <Base/CString.h>
#include <Base/Export.h>

#include <QIcon>
#include <QString>

#include <functional>
#include <vector>

class CcRichEditCtrl;
class QCheckBox;
class QLabel;
class QLineEdit;
class _com_error;

// The box's icon: an icon id of the program's resources (the box owns the icon), or an icon of the caller's.
struct CV_EXPORT CcMsgBoxIcon {
  CcMsgBoxIcon() = default;
  CcMsgBoxIcon(WORD resourceId) : id(resourceId) {}
  CcMsgBoxIcon(const QIcon& callerIcon) : icon(callerIcon) {}
  WORD id = 0;
  QIcon icon;
};

class CV_EXPORT CcRichMsgBox : public CcDialog {
  Q_OBJECT
  // The kind of icon the box's type shows, as QMessageBox::Icon numbers it (0 none, 1 information, 2 warning,
  // 3 error, 4 question), so that what reads a window's messages tells them apart alike.
  Q_PROPERTY(int icon READ IconKind)

 public:
  // Message flags beyond the platform's message-box bits (button set 0xF, icon 0xF0, default button 0xF00).
  static constexpr DWORD kHelpButton = 0x00004000;
  static constexpr DWORD kCallerIcon = 0x00000080;
  static constexpr DWORD kDebug = 0x08000000;
  static constexpr DWORD kRtf = 0x10000000;
  static constexpr DWORD kDontShowCheck = 0x20000000;
  static constexpr DWORD kUseShowValue = 0x40000000;
  static constexpr DWORD kInputBox = 0x80000000;
  // Extra flags.
  static constexpr DWORD kTrimLeading = 0x01;
  static constexpr DWORD kTrimTrailing = 0x02;
  static constexpr DWORD kInputRequired = 0x04;
  static constexpr DWORD kClickableLinks = 0x08;
  static constexpr DWORD kSelectInput = 0x10;
  static constexpr DWORD kXmlCharacters = 0x20;
  static constexpr DWORD kHideInput = 0x40;
  // Ids of the box's controls and commands.
  static constexpr int kCheckBoxId = 16;
  static constexpr int kInputId = 32;
  static constexpr int kTextId = 0xFFFF;
  static constexpr WORD kCopyCommand = 57634;
  static constexpr WORD kDetailsCommand = 57652;
  static constexpr int kInvalidInput = 0x100000;

  struct BTNDATA {
    UINT id;
    QString label;
    DWORD flags;  // bit 0 visible, bit 2 disabled
  };

  // How the box reaches the desktop, replaceable by tests: the sound of a message and whether Shift is held.
  struct Desktop {
    std::function<void(UINT type)> beep;
    std::function<bool()> shiftHeld;
  };
  // Installs desktop (an empty member: the real one) and returns the one it replaces.
  static Desktop SetDesktop(Desktop desktop);

  explicit CcRichMsgBox(QWidget* owner);
  ~CcRichMsgBox() override;

  void SetCaption(const QString& caption) { caption_ = caption; }
  // rtf: the text is an RTF document already; otherwise it is markup or plain text.
  void SetText(const QString& text, bool rtf = false) {
    text_ = text;
    isRtf_ = rtf;
  }
  void SetDetails(const QString& details) { details_ = details; }
  void SetBoxIcon(const QIcon& icon) { icon_ = icon; }
  void SetDontShowId(DWORD id) { dontShowId_ = id; }
  void SetFlags(DWORD flags) { flags_ = flags; }
  void SetExtraFlags(DWORD flags) { extraFlags_ = flags; }
  void SetInputText(const QString& text) { input_ = text; }
  void SetCheckState(bool checked) { checked_ = checked; }
  DWORD Flags() const { return flags_; }
  QString InputText() const { return input_; }
  bool IsRtf() const { return isRtf_; }

  // The buttons of the flags, all in the array, the set's visible; default and escape ids from the set.
  void SetupButtons();
  const std::vector<BTNDATA>& Buttons() const { return buttons_; }
  int DefaultId() const { return defaultId_; }
  int EscapeId() const { return escapeId_; }
  // The default button of a type: what a box that is not shown answers.
  static int AutomaticAnswer(DWORD flags);
  // The icon of the flags' type (the platform's error, question, warning and information icons).
  void SetupIcon();
  int IconKind() const;

  CcRichEditCtrl* TextControl() const { return textControl_; }
  QLineEdit* InputField() const { return inputField_; }
  QLabel* IconControl() const { return iconControl_; }
  QSize TextSize() const { return textSize_; }
  bool DetailsShown() const { return detailsShown_; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;
  void ArrangeLayout() override;

 private:
  void createTextControl();
  void measureText();
  void createButtons();
  void arrange(bool center);
  void toggleDetails();
  void copy();
  void end(int id);
  void validateAndEnd(int id);
  void updateOk();
  QString trimmedInput() const;
  int pixelsX(int units) const { return units * scaleX_ / 1000; }
  int pixelsY(int units) const { return units * scaleY_ / 1000; }

  QSize textSize_;
  QSize buttonSize_;
  QSize iconSize_;
  int scaleX_ = 1000;
  int scaleY_ = 1000;
  int defaultId_ = -1;
  int escapeId_ = -1;
  QLabel* iconControl_ = nullptr;
  CcRichEditCtrl* textControl_ = nullptr;
  QLineEdit* inputField_ = nullptr;
  QCheckBox* checkBox_ = nullptr;
  QString input_;
  std::vector<BTNDATA> buttons_;
  bool isRtf_ = false;
  QIcon icon_;
  QString text_;
  QString caption_;
  QString details_;
  bool detailsShown_ = false;
  DWORD dontShowId_ = 0;
  bool checked_ = false;
  DWORD flags_ = 0;
  DWORD extraFlags_ = 0;
  bool laidOut_ = false;
  int buttonsTop_ = 0;
  bool ended_ = false;
};

CV_BEGIN_EXPORTS
// caption, text and details: texts or string ids; helpTopic: the help reference (CcControlLayout::SetHelpTopic);
// extraFlags 0 keeps the default; *box (optional) holds the live box while it is shown. The id of the button that
// closed the box (plus kInvalidInput for input of characters XML cannot hold), or the automatic answer when the
// box is not shown.
int CcRichMessageBoxEx(DWORD dontShowId, QWidget* owner, CcTextOrId caption, CcTextOrId text, CcTextOrId details,
                       DWORD flags, const CcMsgBoxIcon& icon = {}, CcTextOrId helpTopic = nullptr,
                       DWORD extraFlags = 0, CcRichMsgBox** box = nullptr);
int CcRichMessageBox(QWidget* owner, CcTextOrId caption, CcTextOrId text, DWORD flags, const CcMsgBoxIcon& icon = {},
                     CcTextOrId helpTopic = nullptr);
// The input box: OK and Cancel, the prompt as the message, text in and out (the field's text whatever the result).
int CcInputBox(CString& text, QWidget* owner, CcTextOrId caption, CcTextOrId prompt, DWORD extraFlags = 0,
               const CcMsgBoxIcon& icon = {}, CcTextOrId helpTopic = nullptr, CcRichMsgBox** box = nullptr);
// A COM error as message (its first part) and details (code, source and the earlier parts as history).
int CcComErrorMessageBox(QWidget* owner, CcTextOrId caption, const _com_error& error, DWORD flags,
                         const CcMsgBoxIcon& icon = {}, CcRichMsgBox** box = nullptr);
CString CcFormatComErrorRtf(const _com_error& error, CString* details, bool debug);
// The caption of a box without one: the application's name, the product's display name, the program's title
// string (0xE000), else the program's path.
CString CcDefaultCaption();
CV_END_EXPORTS
