// The console run without anyone at it: every dialog that opens while it is installed is written into a transcript
// and answered as an administrator who takes what is offered would answer it. A property sheet is read page by
// page (each tab shown in turn, so every page fills itself from what it manages) and closed with Escape, which
// changes nothing; a wizard is read page by page and taken on with Next, then Finish, and left with Escape where
// it offers neither; any other dialog (a message) is read and answered with Enter, its default button. While a
// dialog is shown, what its progress bars reach is written with the texts that came with it, so an operation a
// wizard runs at Finish leaves its steps in the transcript.
//
// Every dialog is answered each time it is shown, also one that opens where a closed one was (a message box on the
// stack of the same caller). A run fails when an operation it started fails: a wizard that stays on its page after
// Next or Finish (the wizard refused, having said why in a message) is left with Escape, and a message that
// reports an error (the error icon) counts as the operation's failure; reasons() says why, in the messages' words.
//
// Transcript lines: "dialog: <title>", "page: <tab or wizard page title>", one line per control that shows a
// value ("label: ", "edit: ", "check: [x] ", "radio: [ ] ", "combo: ", "list: " for each row, "progress: v/max"
// and "text: " for a text that came with a progress step), "icon: <error|warning|question|information>" for a
// message's icon, "answer: <what was done>", "refused: <button>" for a wizard step that kept its page.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

class QDialog;
class QProgressBar;
class QWidget;

class UnattendedDialogs : public QObject {
  Q_OBJECT

 public:
  // Installs itself on the application; it reads and answers until destroyed.
  UnattendedDialogs();
  ~UnattendedDialogs() override;

  // Runs the event loop until no dialog is open any longer.
  void settle();
  void note(const QString& line) { lines_ << line; }
  const QStringList& lines() const { return lines_; }
  // Writes the transcript; false when the file cannot be written.
  bool write(const QString& file) const;
  // Whether an operation failed while the dialogs were answered, and why (one text per failure).
  bool failed() const { return !reasons_.isEmpty(); }
  const QStringList& reasons() const { return reasons_; }

  // A control's or menu item's text as it reads: without the "&" marks of its access keys.
  static QString Plain(QString text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void answer(QDialog* dialog);
  void answerWizard(QDialog* wizard);
  void answerMessage(QDialog* dialog);
  void readSheet(QDialog* dialog);
  // Reads the wizard's current page and presses Next or Finish; the button's text, empty when it offers neither.
  QString stepWizard(QDialog* dialog);
  void followProgress(QDialog* dialog);
  void onProgress(QProgressBar* bar);
  // Writes the lines of the controls and returns them.
  QStringList readControls(QWidget* area, QWidget* within);
  bool isAnswering(QDialog* dialog) const;
  static QDialog* openDialog();

  QStringList lines_;
  QStringList reasons_;
  // The dialogs shown and not hidden since; a dialog destroyed meanwhile leaves a null entry, so another one made
  // at its address is a new dialog.
  QList<QPointer<QDialog>> answering_;
  // What the last message said, the reason of a wizard's refusal that follows it.
  QString lastMessage_;
  QSet<QProgressBar*> followed_;
  // The texts of the dialogs' labels already there or written: a progress step writes only those new to it.
  QSet<QString> progressTexts_;
};
