// The library's toolbar: buttons by command id with images of an image list, an Office-like background and
// hot-item look when the process's look has one, tool tips from the command's string resource (its second line,
// and its fourth for the drop-down arrow of a drop-down button), and optionally a pager around it so that a long
// toolbar scrolls instead of being cut.
#pragma once

#include <Ccl/CcImageList.h>
#include <Ccl/CcPagerCtrl.h>
#include <Ccl/CcVisualTheme.h>

#include <Base/Export.h>
#include <Base/Types.h>

#include <QPointer>
#include <QToolBar>

#include <map>

class QAction;
class QToolButton;

class CV_EXPORT CcToolBar : public QToolBar {
  Q_OBJECT

 public:
  static constexpr DWORD kOfficeLook = 0x20;
  // Control styles.
  static constexpr DWORD TBSTYLE_LIST = 0x1000;
  static constexpr DWORD TBSTYLE_CUSTOMERASE = 0x2000;
  static constexpr DWORD TBSTYLE_TRANSPARENT = 0x8000;
  static constexpr DWORD CCS_NORESIZE = 0x4;
  // Bar styles.
  static constexpr DWORD CBRS_FLOATING = 0x0001;
  static constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
  static constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
  static constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
  static constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
  static constexpr DWORD CBRS_GRIPPER = 0x00400000;
  // Button styles.
  static constexpr BYTE BTNS_SEP = 0x1;
  static constexpr BYTE BTNS_CHECK = 0x2;
  static constexpr BYTE BTNS_DROPDOWN = 0x8;

  CcToolBar();
  ~CcToolBar() override;

  // Set before CreateEx: the pager's style (-1: no pager) and the options (kOfficeLook).
  void SetPagerStyle(DWORD style) { pagerStyle_ = style; }
  void SetOptions(DWORD options) { options_ = options; }
  DWORD Options() const { return options_; }
  // Creates the toolbar in parent, inside a pager when a pager style is set and the pager could be made.
  bool CreateEx(QWidget* parent, DWORD controlStyle, DWORD barStyle, const QRect& rect, UINT id);
  DWORD ControlStyle() const { return controlStyle_; }
  DWORD BarStyle() const { return barStyle_; }
  bool InPager() const { return inPager_; }
  CcPagerCtrl* Pager() const { return pager_; }

  void SetImageList(const CcImageList& images);
  const CcImageList& ImageList() const { return images_; }
  // Appends a button (or a separator, BTNS_SEP) for command with the image of that index (-1: none).
  QAction* AddButton(UINT command, int image, BYTE style = 0, const QString& text = QString());
  QToolButton* Button(UINT command) const;
  // A tool tip of the owner's instead of the string resource's.
  void SetToolTipText(UINT command, const QString& text);
  // The tool tip for command with the mouse at globalPos; empty for none.
  QString ToolTipText(UINT command, QPoint globalPos) const;
  // The background's gradient direction for a bar style: 1 top to bottom, 0 left to right.
  static DWORD BackgroundOrientation(DWORD barStyle);
  bool IsOfficeLook() const { return options_ & kOfficeLook; }
  HTHEME RebarTheme() const { return rebar_.Theme(); }

 signals:
  void commandTriggered(UINT command);
  void dropDown(UINT command);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  UINT commandOf(const QObject* button) const;

  QPointer<CcPagerCtrl> pager_;
  bool inPager_ = false;
  DWORD pagerStyle_ = 0xFFFFFFFF;
  DWORD options_ = 0;
  DWORD controlStyle_ = 0;
  DWORD barStyle_ = 0;
  std::map<UINT, QString> toolTips_;
  CcImageList images_;
  CcVisualTheme rebar_;
  QStyle* officeStyle_ = nullptr;
};
