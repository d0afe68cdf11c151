#include "UnattendedDialogs.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace {

// A wizard that has not ended after this many pages is left: a page that keeps it without saying why would
// otherwise hold the run.
constexpr int kMostWizardSteps = 40;

QPushButton* ShownButton(QDialog* dialog, const QString& text) {
  for (QPushButton* button : dialog->findChildren<QPushButton*>())
    if (button->isVisibleTo(dialog) && UnattendedDialogs::Plain(button->text()) == text) return button;
  return nullptr;
}

bool IsWizard(QDialog* dialog) {
  return ShownButton(dialog, QStringLiteral("Next >")) || ShownButton(dialog, QStringLiteral("Finish"));
}

void Press(QDialog* dialog, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(dialog, &press);
}

// A control inside another control (a combo box's edit, a list's viewport) is read with that control.
bool PartOfAControl(QWidget* widget, QWidget* area) {
  for (QWidget* up = widget->parentWidget(); up && up != area; up = up->parentWidget())
    if (qobject_cast<QComboBox*>(up) || qobject_cast<QAbstractSpinBox*>(up) || qobject_cast<QAbstractItemView*>(up))
      return true;
  return false;
}

QStringList Rows(QAbstractItemView* view) {
  QStringList rows;
  const QAbstractItemModel* model = view->model();
  if (!model) return rows;
  for (int r = 0; r < model->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < model->columnCount(); ++c) cells << model->index(r, c).data().toString();
    rows << cells.join(u'\t');
  }
  return rows;
}

QString Mark(bool on) { return on ? QStringLiteral("[x] ") : QStringLiteral("[ ] "); }

// What one control shows, as transcript lines; none for a control without a value.
QStringList Describe(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget))
    return label->text().isEmpty() ? QStringList{} : QStringList{QStringLiteral("label: ") + label->text()};
  if (auto* edit = qobject_cast<QLineEdit*>(widget))
    return {QStringLiteral("edit: ") + (edit->echoMode() == QLineEdit::Normal ? edit->text() : QStringLiteral("*"))};
  if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) return {QStringLiteral("edit: ") + edit->toPlainText()};
  if (auto* edit = qobject_cast<QTextEdit*>(widget)) return {QStringLiteral("edit: ") + edit->toPlainText()};
  if (auto* box = qobject_cast<QCheckBox*>(widget))
    return {QStringLiteral("check: ") + Mark(box->isChecked()) + UnattendedDialogs::Plain(box->text())};
  if (auto* radio = qobject_cast<QRadioButton*>(widget))
    return {QStringLiteral("radio: ") + Mark(radio->isChecked()) + UnattendedDialogs::Plain(radio->text())};
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return {QStringLiteral("combo: ") + combo->currentText()};
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) return {QStringLiteral("edit: ") + spin->text()};
  if (auto* group = qobject_cast<QGroupBox*>(widget))
    return group->title().isEmpty() ? QStringList{}
                                    : QStringList{QStringLiteral("group: ") + UnattendedDialogs::Plain(group->title())};
  if (auto* button = qobject_cast<QPushButton*>(widget))
    return {QStringLiteral("button: ") + UnattendedDialogs::Plain(button->text())};
  if (auto* progress = qobject_cast<QProgressBar*>(widget))
    return {QStringLiteral("progress: %1/%2").arg(progress->value()).arg(progress->maximum())};
  if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
    QStringList rows = Rows(view);
    for (QString& row : rows) row.prepend(QStringLiteral("list: "));
    return rows;
  }
  return {};
}

// Which page a wizard shows: its page area's current page where it has one, else what its page says.
QString PageKey(QDialog* wizard) {
  if (auto* tabs = wizard->findChild<QTabWidget*>()) return QString::number(tabs->currentIndex());
  QStringList texts;
  for (QLabel* label : wizard->findChildren<QLabel*>())
    if (label->isVisibleTo(wizard)) texts << label->text();
  return texts.join(u'\n');
}

// The icon a message shows, by the "icon" property message boxes carry (QMessageBox::Icon's values); empty for
// none.
QString IconName(QDialog* dialog) {
  switch (dialog->property("icon").toInt()) {
    case QMessageBox::Critical: return QStringLiteral("error");
    case QMessageBox::Warning: return QStringLiteral("warning");
    case QMessageBox::Question: return QStringLiteral("question");
    case QMessageBox::Information: return QStringLiteral("information");
    default: return QString();
  }
}

// What a message says: the texts of its labels and text fields, without the buttons.
QString MessageText(const QStringList& lines) {
  QStringList texts;
  for (const QString& line : lines)
    for (QLatin1String prefix : {QLatin1String("label: "), QLatin1String("edit: ")})
      if (line.startsWith(prefix)) texts << line.mid(prefix.size()).simplified();
  return texts.join(u' ');
}

}  // namespace

QString UnattendedDialogs::Plain(QString text) { return text.remove(u'&'); }

UnattendedDialogs::UnattendedDialogs() { qApp->installEventFilter(this); }

UnattendedDialogs::~UnattendedDialogs() { qApp->removeEventFilter(this); }

bool UnattendedDialogs::eventFilter(QObject* watched, QEvent* event) {
  auto* dialog = event->type() == QEvent::Show || event->type() == QEvent::Hide ? qobject_cast<QDialog*>(watched)
                                                                                 : nullptr;
  if (!dialog || !dialog->isWindow()) return QObject::eventFilter(watched, event);
  if (event->type() == QEvent::Hide) {
    answering_.removeAll(dialog);
  } else if (!isAnswering(dialog)) {
    answering_.removeAll(nullptr);
    answering_ << dialog;
    followProgress(dialog);
    // Answered once it has shown itself whole, from the event loop of whoever showed it.
    QTimer::singleShot(0, this, [this, shown = QPointer<QDialog>(dialog)] {
      if (shown && shown->isVisible()) answer(shown);
    });
  }
  return QObject::eventFilter(watched, event);
}

bool UnattendedDialogs::isAnswering(QDialog* dialog) const {
  return std::any_of(answering_.begin(), answering_.end(),
                     [dialog](const QPointer<QDialog>& open) { return open.data() == dialog; });
}

QDialog* UnattendedDialogs::openDialog() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) return dialog;
  return nullptr;
}

void UnattendedDialogs::settle() {
  QCoreApplication::processEvents();
  while (openDialog()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void UnattendedDialogs::answer(QDialog* dialog) {
  lines_ << QStringLiteral("dialog: ") + dialog->windowTitle();
  if (IsWizard(dialog)) {
    answerWizard(dialog);
    return;
  }
  auto* tabs = dialog->findChild<QTabWidget*>();
  if (tabs && tabs->isVisibleTo(dialog)) {
    readSheet(dialog);
    lines_ << QStringLiteral("answer: Escape");
    Press(dialog, Qt::Key_Escape);
    return;
  }
  answerMessage(dialog);
}

// Next, then Finish, page by page. A step that leaves the wizard open on the page it was on was refused (the page
// kept invalid input, or the operation Finish runs failed): the wizard is left, and the run has failed.
void UnattendedDialogs::answerWizard(QDialog* wizard) {
  const QPointer<QDialog> shown(wizard);
  for (int steps = 0; shown && shown->isVisible() && steps < kMostWizardSteps; ++steps) {
    const QString page = PageKey(shown);
    lastMessage_.clear();
    const QString pressed = stepWizard(shown);
    if (pressed.isEmpty()) break;
    // The sheet takes its next page from the event loop as a click would.
    QCoreApplication::processEvents();
    if (shown && shown->isVisible() && PageKey(shown) == page) {
      lines_ << QStringLiteral("refused: ") + pressed;
      // The message that said why (an error's is a reason already), else the refusal itself.
      const QString refusal = shown->windowTitle() + QStringLiteral(": ") + pressed + QStringLiteral(" was refused");
      const QString reason = lastMessage_.isEmpty() ? refusal : lastMessage_;
      if (!reasons_.contains(reason)) reasons_ << reason;
      break;
    }
  }
  if (shown && shown->isVisible()) {
    lines_ << QStringLiteral("answer: Escape");
    Press(shown, Qt::Key_Escape);
  }
}

void UnattendedDialogs::answerMessage(QDialog* dialog) {
  const QStringList read = readControls(dialog, dialog);
  // An operation's own dialog (a bar of its own) closes when the operation ends; it is followed, not answered.
  if (auto* bar = dialog->findChild<QProgressBar*>(); bar && bar->isVisibleTo(dialog)) return;
  const QString icon = IconName(dialog);
  if (!icon.isEmpty()) lines_ << QStringLiteral("icon: ") + icon;
  lastMessage_ = MessageText(read);
  if (icon == QLatin1String("error")) reasons_ << lastMessage_;
  const QPointer<QDialog> shown(dialog);
  lines_ << QStringLiteral("answer: Enter");
  Press(dialog, Qt::Key_Return);
  if (shown && shown->isVisible()) {
    lines_ << QStringLiteral("answer: Escape");
    Press(shown, Qt::Key_Escape);
  }
}

void UnattendedDialogs::readSheet(QDialog* dialog) {
  auto* tabs = dialog->findChild<QTabWidget*>();
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    QCoreApplication::processEvents();
    lines_ << QStringLiteral("page: ") + Plain(tabs->tabText(i));
    readControls(tabs->widget(i), dialog);
  }
}

QString UnattendedDialogs::stepWizard(QDialog* dialog) {
  lines_ << QStringLiteral("page:");
  readControls(dialog, dialog);
  followProgress(dialog);
  for (const QString& text : {QStringLiteral("Next >"), QStringLiteral("Finish")})
    if (QPushButton* button = ShownButton(dialog, text); button && button->isEnabled()) {
      lines_ << QStringLiteral("answer: ") + text;
      button->click();
      return text;
    }
  return QString();
}

void UnattendedDialogs::followProgress(QDialog* dialog) {
  for (QLabel* label : dialog->findChildren<QLabel*>())
    if (!label->text().isEmpty()) progressTexts_.insert(label->text());
  for (QProgressBar* bar : dialog->findChildren<QProgressBar*>()) {
    if (followed_.contains(bar)) continue;
    followed_.insert(bar);
    connect(bar, &QProgressBar::valueChanged, this, [this, bar] { onProgress(bar); });
    connect(bar, &QObject::destroyed, this, [this, bar] { followed_.remove(bar); });
  }
}

void UnattendedDialogs::onProgress(QProgressBar* bar) {
  lines_ << QStringLiteral("progress: %1/%2").arg(bar->value()).arg(bar->maximum());
  // The texts that came with this step: those of the bar's window not written before.
  for (QLabel* label : bar->window()->findChildren<QLabel*>()) {
    const QString text = label->text();
    if (text.isEmpty() || !label->isVisible() || progressTexts_.contains(text)) continue;
    progressTexts_.insert(text);
    lines_ << QStringLiteral("text: ") + text;
  }
}

QStringList UnattendedDialogs::readControls(QWidget* area, QWidget* within) {
  QList<QWidget*> controls;
  for (QWidget* widget : area->findChildren<QWidget*>())
    if (widget->isVisibleTo(within) && !PartOfAControl(widget, area)) controls << widget;
  // In reading order: by line, then from the left. A control's line is where its first line of text is (a label
  // sits a little lower than the edit beside it; a group box or a list starts a line with its top), and controls
  // whose such lines overlap by more than half are on one line.
  const auto top = [within](QWidget* widget) { return widget->mapTo(within, QPoint(0, 0)).y(); };
  const auto lineHeight = [](QWidget* widget) {
    return std::max(1, std::min(widget->height(), widget->fontMetrics().height() * 2));
  };
  const auto middle = [&](QWidget* widget) { return 2 * top(widget) + lineHeight(widget); };  // doubled
  std::stable_sort(controls.begin(), controls.end(), [&](QWidget* a, QWidget* b) { return middle(a) < middle(b); });
  for (qsizetype first = 0, end = 0; first < controls.size(); first = end) {
    for (end = first + 1; end < controls.size() &&
                          middle(controls[end]) - middle(controls[first]) <
                              std::min(lineHeight(controls[first]), lineHeight(controls[end]));)
      ++end;
    std::stable_sort(controls.begin() + first, controls.begin() + end, [within](QWidget* a, QWidget* b) {
      return a->mapTo(within, QPoint(0, 0)).x() < b->mapTo(within, QPoint(0, 0)).x();
    });
  }
  QStringList read;
  for (QWidget* control : controls) read << Describe(control);
  lines_ << read;
  return read;
}

bool UnattendedDialogs::write(const QString& file) const {
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write((lines_.join(u'\n') + u'\n').toUtf8());
  return out.commit();
}
