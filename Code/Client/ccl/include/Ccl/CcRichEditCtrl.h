// The rich edit control of the library's message boxes, tool tips and about window: shows an RTF text (the
// library's own RTF, see Ccl/RichText.h) or plain text, read-only with its own background, sized to its content
// on request (ContentSize), with links that open in the desktop's browser when they may be clicked.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <QColor>
#include <QTextBrowser>

class CV_EXPORT CcRichEditCtrl : public QTextBrowser {
  Q_OBJECT

 public:
  static constexpr DWORD kTransparentOnTheme = 0x01;
  static constexpr DWORD kClickableLinks = 0x02;
  static constexpr DWORD kNoContextMenu = 0x04;
  static constexpr DWORD kOleContainer = 0x08;  // embedded objects: none are shown here
  static constexpr DWORD kTransparent = 0x10;
  static constexpr WORD kCopyCommand = 57634;

  explicit CcRichEditCtrl(QWidget* parent = nullptr, DWORD options = kNoContextMenu);
  ~CcRichEditCtrl() override;

  DWORD Options() const { return options_; }
  // Takes the options and sets the control up again from them (transparency, links, context menu, format).
  void Initialise(DWORD options);
  // 1 wraps at the window's edge, 0 does not wrap.
  void SetWordWrap(int mode);
  // Replaces the text (or only the selection) by rtf; the characters read.
  int SetRtf(const QString& rtf, bool replaceSelection = false);
  void SetReadOnly(bool readOnly);
  void SetBackgroundColor(const QColor& color);
  QColor BackgroundColor() const { return background_; }
  // Addresses in the text become links (clicked only with kClickableLinks).
  void SetAutoUrlDetect(bool on);
  QString GetSelectedText() const;
  // The whole text in the default format, nothing selected, no undo.
  void ResetFormat();
  // The size the text asks for at that width: (width, height of the text laid out in it) in pixels.
  QSize ContentSize(int width);
  // ContentSize at the narrowest width (found by halving from 0..widest) at which the text is no taller than at
  // half of widest, with that height.
  QSize NarrowestContentSize(int widest);
  // The copy command: the selection to the clipboard.
  void OnCommand(WORD command);

 signals:
  void linkOpened(const QUrl& url);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void applyBackground();
  void detectUrls();

  DWORD options_;
  int wordWrap_ = 1;
  QColor background_;
  bool autoUrl_ = false;
};
