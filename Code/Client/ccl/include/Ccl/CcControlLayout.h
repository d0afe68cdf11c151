// Makes a dialog, property page or property sheet resizable: each registered control keeps its distances to two
// anchors given in per cent of the host's layout area, and is moved and sized from them whenever the host's size
// changes, all in one batch so that the host repaints once. The layout also draws a size grip in the lower-right
// corner, limits the host's size (one direction only, or both), keeps the small help button in the lower-left
// corner, and keeps the host's placement in the application's profile.
//
// A host derives from its widget class and from this class, answers GetLayoutWnd with itself and passes its
// events to HostEvent (resizing lays the controls out, closing saves the placement).
#pragma once

#include <Ccl/CcResizeSupportEvent.h>
#include <Ccl/Text.h>

#include <Base/Export.h>
#include <Base/Types.h>

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>
#include <unordered_map>
#include <vector>

class CcButton;
class QEvent;
class QPainter;
class QWidget;

// Per cent of the layout area's width and height.
struct CcAnchor {
  int x;
  int y;
  bool operator==(const CcAnchor&) const = default;
};

inline constexpr CcAnchor kCcAnchorTopLeft{0, 0};
inline constexpr CcAnchor kCcAnchorTopCenter{50, 0};
inline constexpr CcAnchor kCcAnchorTopRight{100, 0};
inline constexpr CcAnchor kCcAnchorMiddleLeft{0, 50};
inline constexpr CcAnchor kCcAnchorCenter{50, 50};
inline constexpr CcAnchor kCcAnchorMiddleRight{100, 50};
inline constexpr CcAnchor kCcAnchorBottomLeft{0, 100};
inline constexpr CcAnchor kCcAnchorBottomCenter{50, 100};
inline constexpr CcAnchor kCcAnchorBottomRight{100, 100};
// As a bottom-right anchor: the same as the top-left one.
inline constexpr CcAnchor kCcNoAnchor{-1, -1};

// Hit-test codes of the window frame.
constexpr int HTTRANSPARENT = -1;
constexpr int HTNOWHERE = 0;
constexpr int HTCLIENT = 1;
constexpr int HTLEFT = 10;
constexpr int HTRIGHT = 11;
constexpr int HTTOP = 12;
constexpr int HTTOPLEFT = 13;
constexpr int HTTOPRIGHT = 14;
constexpr int HTBOTTOM = 15;
constexpr int HTBOTTOMLEFT = 16;
constexpr int HTBOTTOMRIGHT = 17;

// SetHelpTopic's file argument that marks the reference as a web address.
inline const char16_t* const kCcHelpWebAddress = reinterpret_cast<const char16_t*>(~static_cast<ULONG_PTR>(0));

// A request for help on a window (F1 on a dialog or one of its controls).
struct CcHelpInfo {
  static constexpr int kWindow = 1;  // help for a window; the other kind (menus) is not handled
  int contextType = kWindow;
  int controlId = 0;
  QWidget* item = nullptr;
  DWORD contextId = 0;  // the control's help id of its template; 0 when none
};

// Flags of one control's move.
constexpr UINT SWP_NOSIZE = 0x1;
constexpr UINT SWP_NOMOVE = 0x2;
constexpr UINT SWP_NOZORDER = 0x4;
constexpr UINT SWP_NOACTIVATE = 0x10;
constexpr UINT SWP_HIDEWINDOW = 0x80;
constexpr UINT SWP_NOCOPYBITS = 0x100;
constexpr UINT SWP_NOOWNERZORDER = 0x200;

class CV_EXPORT CcControlLayout {
 public:
  enum ResizeMode { kNone = 0, kHorizontal = 1, kVertical = 2, kBoth = 3 };
  enum HostKind { kDialogHost = 0, kMessageBoxHost = 1, kSheetHost = 2 };

  // A registration by control id that waits for its control.
  struct CcLayoutBase {
    UINT id = 0;
    bool alwaysReposition = false;
    CcAnchor topLeft = kCcAnchorTopLeft;
    CcAnchor bottomRight = kCcNoAnchor;
  };
  // A registered control.
  struct CcLayout : CcLayoutBase {
    QPointer<QWidget> window;
    QPoint marginTopLeft;
    QPoint marginBottomRight;
    UINT callbackId = 0;  // 0 for a control, 1 or more for a callback entry
    QString className;
    bool supportsProtocol = false;
    CcResizeProperties properties;
  };
  // Where a control goes and how.
  struct Move {
    QRect rect;
    UINT flags = 0;
  };

  CcControlLayout();
  CcControlLayout(const CcControlLayout&) = delete;
  CcControlLayout& operator=(const CcControlLayout&) = delete;
  virtual ~CcControlLayout();

  virtual QWidget* GetLayoutWnd() const = 0;
  virtual void ArrangeLayout();
  virtual void InitResizeProperties(CcLayout& entry);
  virtual bool LikesClipping(const CcLayout& entry);
  // The area anchors are measured in, in the host's coordinates; the host's whole client area by default.
  virtual QRect GetLayoutRect() const;
  virtual bool NeedsRefresh(const CcLayout& entry, const QRect& oldRect, const QRect& newRect);
  // Fills a callback entry (its window, anchors and margins) at each layout; false leaves it out.
  virtual bool ArrangeLayoutCallback(CcLayout& entry);

  void Init();
  void AddControl(UINT id, CcAnchor topLeft, CcAnchor bottomRight = kCcNoAnchor, bool alwaysReposition = false);
  void AddControl(QWidget* window, CcAnchor topLeft, CcAnchor bottomRight = kCcNoAnchor, bool alwaysReposition = false);
  void AddCallback();
  void RemoveAll();
  void SetResizeMode(ResizeMode mode, bool captureMinimum = true, bool hideGrip = false);
  ResizeMode GetResizeMode() const { return mode_; }
  void SetMinTrackSize(QSize size);
  void ShowSizeGrip(bool show);
  bool IsSizeGripVisible() const { return gripVisible_; }
  // The tracking sizes the host may be given; each is written only when it is set and the mode is not 0.
  void FillMinMaxInfo(QSize* minTrackSize, QSize* maxTrackSize) const;
  int FilterHitTest(int code) const;
  // What a point of the host's client area is to the frame: the grip is the lower-right corner.
  int HitTest(QPoint point, int defaultCode) const;
  void DrawSizeGrip(QPainter& painter) const;
  void InvalidateSizeGrip();
  QRect SizeGripRect() const { return gripRect_; }
  void PositionHelpButton();
  bool EnableSavePlacement(bool enable, bool restoreActivePage = false);
  bool LoadPlacement();
  void SavePlacement();
  CcLayout* FindEntry(const QWidget* window);
  Move CalcNewChildPosition(CcLayout& entry);

  // Routes a host's event: a new size lays out, a change of the window state shows or hides the grip, closing
  // saves the placement.
  void HostEvent(QEvent* event);

  void SetTemplateId(UINT id) { templateId_ = id; }
  UINT TemplateId() const { return templateId_; }
  void SetHostKind(HostKind kind) { hostKind_ = kind; }
  HostKind GetHostKind() const { return hostKind_; }
  QString PlacementSection();
  const std::vector<std::unique_ptr<CcLayout>>& Entries() const { return entries_; }
  size_t PendingCount() const { return pending_.size(); }
  bool IsImmediate() const { return noDeferredPositioning_; }
  QSize MinTrackSize() const { return minTrack_; }
  QSize MaxTrackSize() const { return maxTrack_; }

  // The small help button of the lower-left corner, made whatever the help reference; it exists once made. The
  // reference control (0: Cancel, OK or control 8) gives its top and height.
  CcButton* MakeHelpButton(int referenceId = 0, DWORD buttonOptions = 0x1);
  CcButton* HelpButton() const;

  // The window's help reference. file: the help file, null, or kCcHelpWebAddress for a web address. reference
  // (text or string id): "file;page", "file;#number", "file" alone, a page, a web address, or a context number
  // as a string id. referenceControlId: the control the help button lines up with (0 the default, -1 none).
  void SetHelpTopic(const char16_t* file, CcTextOrId reference, int referenceControlId = 0);
  bool HasHelp() const;
  // Makes the help button when the reference asks for one (a message box only when forced); true when made.
  bool CreateHelpButton(bool force);
  // F1: shows the help of the control's context id, or the window's; true when help was shown.
  bool OnHelpInfo(const CcHelpInfo& info);
  // Shows the window's help; true when it was handed on. owner null: the window's top-level window.
  bool ShowHelp(QWidget* owner);
  const QString& HelpFile() const { return helpFile_; }
  const QString& HelpTopic() const { return helpTopic_; }
  DWORD HelpId() const { return helpId_; }
  bool IsWebHelp() const { return webHelp_; }

 protected:
  // A property sheet keeps the active page with its placement.
  virtual int ActivePageIndex() const { return -1; }
  virtual void SetActivePageIndex(int) {}

  // A control of the host by its id.
  QWidget* ControlById(UINT id) const;
  static QString ControlClass(const QWidget* control);
  static DWORD ControlStyle(const QWidget* control);

 private:
  void Register(QWidget* window, const CcLayoutBase& base);
  void ApplyTrackSizes();
  void PlaceGrip();
  QRect ChildRect(const QWidget* child) const;

  std::vector<std::unique_ptr<CcLayout>> entries_;
  std::unordered_map<const QWidget*, CcLayout*> byWindow_;
  std::vector<std::unique_ptr<CcLayout>> callbacks_;
  std::vector<CcLayoutBase> pending_;
  QRect gripRect_;
  UINT templateId_ = 0;
  ResizeMode mode_ = kNone;
  bool gripVisible_ = false;
  bool maxSet_ = false;
  bool minSet_ = true;
  bool savePlacement_ = false;
  QString placementSection_;
  bool restoreActivePage_ = false;
  QSize gripSize_;
  QSize minTrack_;
  QSize maxTrack_;
  HostKind hostKind_ = kDialogHost;
  bool hideGrip_ = false;
  bool noDeferredPositioning_ = false;
  int helpReferenceId_ = -1;
  QPointer<CcButton> helpButton_;  // a child of the host; whoever goes first takes it
  QString helpFile_;
  QString helpTopic_;
  DWORD helpId_ = 0;
  bool webHelp_ = false;
  QPointer<QWidget> grip_;
  LCID languageId_ = 0;
};
