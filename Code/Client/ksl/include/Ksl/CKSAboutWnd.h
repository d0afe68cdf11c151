// The about window the console's programs share: a borderless popup painted with the about picture, a
// read-only rich text with the product, version and legal notice, two labels, a link to the maker's site and a
// credits roll started by an Alt-click on a spot of the picture. A click outside the text or a key closes it.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <QDialog>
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

  // reportFlags bit 0: the modules report lists every module loaded in the process.
  explicit CKSAboutWnd(QWidget* owner = nullptr, DWORD kind = 0, DWORD reportFlags = 0);
  ~CKSAboutWnd() override;

  Texts& texts() { return texts_; }
  // Fills the empty texts with the build's and makes the window's controls; DoModal runs it, then the loop.
  void Create();
  bool DoModal();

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

 protected:
  // Opens the web address with the desktop's handler.
  virtual void OpenLink(const QUrl& url);
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString RichTextRtf() const;
  void StartCredits();
  void StopCredits();

  Texts texts_;
  DWORD kind_;
  DWORD reportFlags_;
  bool noCredits_ = false;
  bool running_ = false;
  QPixmap bitmap_;
  CcRichEditCtrl* text_ = nullptr;
  CcStaticLabel* topLabel_ = nullptr;
  CcStaticLabel* bottomLabel_ = nullptr;
  QTimer* timer_ = nullptr;
  // Kept across restarts, so a restarted roll continues where the last one stopped.
  std::unique_ptr<CKSAppCredits> credits_;
};

}  // namespace KSL
