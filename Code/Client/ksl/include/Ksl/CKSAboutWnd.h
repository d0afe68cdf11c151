// The about window the console's programs share: a borderless popup painted with the about picture, a
// read-only rich text with the product, version and legal notice, two labels, a link to the maker's site and a
// credits roll started by an Alt-click on a spot of the picture. A click outside the text or a key closes it.
// While it is open its owner takes no input (the window is modal to it); closing fades it out and gives the
// owner back its input and, when the about window was active, the activation. It draws no caption; its title,
// which the desktop names it by, is "About <product> <application>" unless the caller set one.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <memory>

class CcRichEditCtrl;
class CcStaticLabel;
class QTimer;
class QUrl;

namespace KSL {

class CKSAppCredits;

// The about picture: the file the machine setting "ProductAboutBitmap" of the product key names when it is a
// picture, else the bitmap resource id of module (null: the support library's resource library). Whether
// *bitmap holds a picture.
CV_EXPORT bool LoadAboutBitmap(HMODULE module, WORD id, QImage* bitmap);

// The build's version, shown when the caller gave none.
inline constexpr int kVersionMajor = 26;
inline constexpr int kVersionMinor = 1;
inline constexpr int kBuildNumber = 1042;
inline constexpr const char16_t* kMakerSite = u"https://www.pellam.example/";

class CV_EXPORT CKSAboutWnd : public QDialog {
 public:
  // The texts the window shows; the caller may fill any of them before DoModal.
  struct Texts {
    QString application, release, build, buildNote, componentName, componentNote, componentProduct,
        componentVersion, componentVersionNote, product, specialBuild, notice, link;
  };

  static constexpr QRect kTextArea{QPoint(216, 48), QPoint(499, 316)};
  static constexpr QRect kTopLabel{QPoint(40, 4), QPoint(499, 35)};
  static constexpr QRect kBottomLabel{QPoint(40, 330), QPoint(499, 361)};
  static constexpr QRect kLink{QPoint(354, 338), QPoint(499, 353)};
  static constexpr QRect kCreditsSpot{QPoint(191, 324), QPoint(206, 339)};

  // owner null: the application's main window. reportFlags bit 0: the modules report lists every module loaded
  // in the process. resources null: the support library's resource library (the picture, the credits).
  explicit CKSAboutWnd(QWidget* owner = nullptr, DWORD kind = 0, DWORD reportFlags = 0, HMODULE resources = nullptr);
  ~CKSAboutWnd() override;

  Texts& texts() { return texts_; }
  // Fills the empty texts with the build's and makes the window's controls; false without a picture, when the
  // window cannot be shown. DoModal runs it, then the loop.
  bool Create();
  // Shows the window modal to its owner until it closes; false when it could not be created.
  bool DoModal();
  // Every way of closing ends here: the labels go, the window fades out and hides, the credits stop, and the
  // owner is activated when the about window was the active one.
  void done(int result) override;

  // Copies the selected text, or all of it when nothing is selected (Ctrl+C, Ctrl+Insert).
  void CopyText();
  // The modules report (Alt+B): the product's own libraries and the system's or all loaded ones, as RTF.
  QString ModulesReportRtf() const;
  void ShowModulesReport();
  bool CreditsRunning() const { return running_; }
  // One frame of the credits roll; the roll's timer calls it, tests call it directly.
  void StepCredits();
  const CKSAppCredits* Credits() const { return credits_.get(); }
  CcRichEditCtrl* RichText() const { return text_; }
  CcStaticLabel* TopLabel() const { return topLabel_; }
  CcStaticLabel* BottomLabel() const { return bottomLabel_; }
  const QImage& Picture() const { return picture_; }
  QWidget* Owner() const { return parentWidget(); }
  // The cursor over a point while the credits do not run: the hand over the link and, with Alt held where the
  // credits are allowed, over the credits spot; the arrow elsewhere (the text shows its own). The arrow while
  // they run.
  Qt::CursorShape CursorAt(const QPoint& point, Qt::KeyboardModifiers modifiers) const;

 protected:
  // Opens the web address with the desktop's handler.
  virtual void OpenLink(const QUrl& url);
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString RichTextRtf() const;
  void StartCredits();
  void StopCredits();

  Texts texts_;
  DWORD kind_;
  DWORD reportFlags_;
  HMODULE resources_;
  bool noCredits_ = false;
  bool running_ = false;
  QImage picture_;
  QPixmap bitmap_;
  CcRichEditCtrl* text_ = nullptr;
  CcStaticLabel* topLabel_ = nullptr;
  CcStaticLabel* bottomLabel_ = nullptr;
  QTimer* timer_ = nullptr;
  // Kept across restarts, so a restarted roll continues where the last one stopped.
  std::unique_ptr<CKSAppCredits> credits_;
};

}  // namespace KSL
