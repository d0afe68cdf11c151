#include <Ccl/CcDialog.h>

#include "Mnemonics.h"

#include <Ccl/CcButton.h>

#include <Ccl/DialogMessages.h>
#include <Ccl/Icons.h>
#include <Ccl/Text.h>
#include <Ccl/VisualStyles.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QStyle>
#include <QTabBar>
#include <QTextEdit>
#include <QTreeWidget>

#include <algorithm>
#include <unordered_set>

namespace {

constexpr DWORD kChild = 0x40000000;
constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kDisabled = 0x08000000;
constexpr DWORD kGroup = 0x00020000;
constexpr DWORD kTabStop = 0x00010000;
constexpr const char* kTextProperty = "cvWindowText";
constexpr const char* kClassProperty = "cvClass";

// Every live dialog and item, so that a stale or foreign handle is refused instead of followed.
std::unordered_set<const QWidget*>& LiveWidgets() {
  static std::unordered_set<const QWidget*> live;
  return live;
}

void RegisterLive(QWidget* widget) {
  LiveWidgets().insert(widget);
  QObject::connect(widget, &QObject::destroyed, [widget] { LiveWidgets().erase(widget); });
}

bool Is(const std::u16string& name, const char16_t* wanted) {
  return QString::fromStdU16String(name).compare(QString::fromUtf16(wanted), Qt::CaseInsensitive) == 0;
}

constexpr const char* kNoPrefixProperty = "cvNoPrefix";

void ShowLabelText(QLabel* label, const QString& text) {
  label->setProperty(kTextProperty, text);
  const bool asIs = label->buddy() || label->property(kNoPrefixProperty).toBool();
  // A label shows its mnemonic underlined only with a buddy; without one the marks are dropped from the view.
  label->setText(asIs ? text : CcWithoutMnemonics(text));
}

Qt::Alignment EditAlignment(DWORD style) {
  switch (style & 3) {
    case 1: return Qt::AlignHCenter;
    case 2: return Qt::AlignRight;
    default: return Qt::AlignLeft;
  }
}

QWidget* MakeButton(const DialogItemTemplate& item, const QString& text, QWidget* parent) {
  switch (item.style & 0xF) {
    case 0x2: case 0x3: case 0x5: case 0x6: {
      auto* box = new QCheckBox(text, parent);
      box->setTristate((item.style & 0xF) == 0x5 || (item.style & 0xF) == 0x6);
      return box;
    }
    case 0x4: case 0x9: {
      auto* radio = new QRadioButton(text, parent);
      radio->setAutoExclusive(false);  // groups follow the template's WS_GROUP marks, not the parent
      return radio;
    }
    case 0x7: return new QGroupBox(text, parent);
    default: {
      auto* button = new QPushButton(text, parent);
      button->setAutoDefault(false);
      button->setDefault((item.style & 0xF) == 0x1);
      return button;
    }
  }
}

QWidget* MakeStatic(const DialogItemTemplate& item, const QString& text, QWidget* parent, double scale) {
  const DWORD kind = item.style & 0x1F;
  if (kind == 0x3 || kind == 0xE) {  // icon, bitmap: the images come with the image resources
    auto* label = new QLabel(parent);
    // An icon control takes its image's size: the platform's large icon (32 pixels) at the display's scale.
    const int side = static_cast<int>(32 * scale + 0.5);
    label->setFixedSize(side, side);
    label->setScaledContents(true);
    label->setPixmap(parent->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(side, side));
    return label;
  }
  if (kind >= 0x4 && kind <= 0x9) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(kind <= 0x6 ? QFrame::Panel : QFrame::Box);
    return frame;
  }
  if (kind >= 0x10 && kind <= 0x12) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(kind == 0x10 ? QFrame::HLine : kind == 0x11 ? QFrame::VLine : QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
  }
  auto* label = new QLabel(parent);
  label->setAlignment((kind == 1 ? Qt::AlignHCenter : kind == 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
  label->setWordWrap(kind <= 2);
  label->setTextFormat(Qt::PlainText);  // a window text is never markup
  label->setProperty(kNoPrefixProperty, (item.style & 0x80) != 0);  // SS_NOPREFIX: "&" is no mnemonic
  ShowLabelText(label, text);
  return label;
}

QWidget* MakeEdit(const DialogItemTemplate& item, const QString& text, QWidget* parent) {
  const bool readOnly = item.style & 0x800;
  if (item.style & 0x4) {  // ES_MULTILINE
    auto* edit = new QPlainTextEdit(text, parent);
    edit->setReadOnly(readOnly);
    // Words wrap unless the edit scrolls sideways; the scroll bars are the ones the style asks for.
    edit->setLineWrapMode(item.style & 0x00100000 ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    edit->setVerticalScrollBarPolicy(item.style & 0x00200000 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(item.style & 0x00100000 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    return edit;
  }
  auto* edit = new QLineEdit(text, parent);
  edit->setAlignment(EditAlignment(item.style) | Qt::AlignVCenter);
  edit->setReadOnly(readOnly);
  if (item.style & 0x20) edit->setEchoMode(QLineEdit::Password);
  if (item.style & 0x2000)
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  return edit;
}

QWidget* MakeCommonControl(const DialogItemTemplate& item, const QString& text, QWidget* parent) {
  if (Is(item.className, u"msctls_progress32")) {
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setOrientation(item.style & 0x4 ? Qt::Vertical : Qt::Horizontal);
    return bar;
  }
  if (Is(item.className, u"msctls_trackbar32"))
    return new QSlider(item.style & 0x2 ? Qt::Vertical : Qt::Horizontal, parent);
  if (Is(item.className, u"SysListView32") || Is(item.className, u"SysTreeView32")) {
    auto* view = new QTreeWidget(parent);
    const bool list = Is(item.className, u"SysListView32");
    view->setRootIsDecorated(!list);
    view->setHeaderHidden(!list || (item.style & 0x4000) || (item.style & 3) != 1);
    view->setColumnCount(1);
    return view;
  }
  if (Is(item.className, u"SysTabControl32")) return new QTabBar(parent);
  if (QString::fromStdU16String(item.className).startsWith(QStringLiteral("RichEdit"), Qt::CaseInsensitive)) {
    auto* edit = new QTextEdit(parent);
    edit->setPlainText(text);
    edit->setReadOnly(item.style & 0x800);
    return edit;
  }
  auto* frame = new QFrame(parent);  // a class of no control of ours: a frame that keeps its place and id
  frame->setFrameShape(QFrame::StyledPanel);
  return frame;
}

DialogTemplate LoadTemplate(WORD id) {
  if (std::optional<DialogTemplate> found = DialogTemplate::Load(CcGetResourceModule(), id)) return *found;
  if (std::optional<DialogTemplate> found = DialogTemplate::Load(nullptr, id)) return *found;
  return {};
}

constexpr int kEdge = 2;         // the width and height of a sunken edge
constexpr int kHelpMargin = 7;   // pixels from the client's left and bottom edges
constexpr WORD kAcceleratorCode = 1;

Qt::CheckState PreviousCheckState(Qt::CheckState state) {
  return state == Qt::PartiallyChecked ? Qt::Unchecked : state == Qt::Checked ? Qt::PartiallyChecked : Qt::Checked;
}

}  // namespace

CcDialog::CcDialog(const DialogTemplate& dialogTemplate, QWidget* parent, double scale)
    : QDialog(parent), template_(dialogTemplate) {
  if (template_.style & kChild) setWindowFlags(Qt::Widget);
  RegisterLive(this);
  build(scale);
}

CcDialog::CcDialog(WORD templateId, QWidget* parent, double scale) : CcDialog(LoadTemplate(templateId), parent, scale) {
  SetTemplateId(templateId);
}

CcDialog::~CcDialog() = default;

bool CcDialog::SetIcon(WORD iconId, bool large) {
  const int side = large ? 32 : 16;
  QIcon icon = CcLoadIconResource(CcGetResourceModule(), iconId, side);
  if (icon.isNull() && CcGetResourceModule()) icon = CcLoadIconResource(nullptr, iconId, side);
  if (icon.isNull()) return false;
  (large ? largeIcon_ : smallIcon_) = icon;
  // Qt keeps one window icon of several sizes: both images go into it.
  QIcon both;
  for (const QIcon* one : {&largeIcon_, &smallIcon_})
    for (const QSize& size : one->availableSizes()) both.addPixmap(one->pixmap(size));
  setWindowIcon(both);
  return true;
}

void CcDialog::SetAccelerators(const std::vector<Accelerator>& table) {
  for (QShortcut* shortcut : accelerators_) delete shortcut;
  accelerators_.clear();
  for (const Accelerator& accelerator : table) {
    auto* shortcut = new QShortcut(accelerator.keys, this);
    const WORD command = accelerator.command;
    connect(shortcut, &QShortcut::activated, this, [this, command] { sendCommand(command, kAcceleratorCode, nullptr); });
    accelerators_.push_back(shortcut);
  }
}

bool CcDialog::UpdateData(bool) { return true; }

void CcDialog::OnOK() {
  if (UpdateData(true)) EndDialog(IDOK);
}

void CcDialog::OnCancel() { EndDialog(IDCANCEL); }

bool CcDialog::event(QEvent* event) {
  const bool result = QDialog::event(event);
  HostEvent(event);
  return result;
}

HWND CcDialog::handle() const { return HandleOf(const_cast<CcDialog*>(this)); }

HWND CcDialog::HandleOf(QWidget* widget) { return reinterpret_cast<HWND>(widget); }

QWidget* CcDialog::WidgetOf(HWND window) {
  auto* widget = reinterpret_cast<QWidget*>(window);
  return window && LiveWidgets().count(widget) ? widget : nullptr;
}

CcDialog* CcDialog::FromHandle(HWND dialog) { return qobject_cast<CcDialog*>(WidgetOf(dialog)); }

void CcDialog::build(double scale) {
  scale_ = scale;
  setWindowTitle(QString::fromStdU16String(template_.caption));
  QFont font = DialogUnits::TemplateFont(template_.fontFace, template_.fontSize, template_.fontWeight,
                                         template_.fontItalic, scale);
  setFont(font);
  units_ = DialogUnits::FromFont(font);
  const QSize size(units_.toPixelsX(template_.cx), units_.toPixelsY(template_.cy));
  if (template_.style & kChild) {
    setMinimumSize(size);
    resize(size);
  } else {
    setFixedSize(size);
  }
  for (size_t i = 0; i < template_.items.size(); ++i) {
    const DialogItemTemplate& item = template_.items[i];
    QWidget* widget = makeControl(item);
    widget->setFont(font);
    widget->setProperty(kClassProperty, QString::fromStdU16String(item.className));
    widget->setObjectName(QStringLiteral("item%1").arg(item.id));
    QRect rect = units_.toPixels(item.x, item.y, item.cx, item.cy);
    if (qobject_cast<QComboBox*>(widget)) rect.setHeight(widget->sizeHint().height());  // cy is the drop-down's
    if (widget->minimumSize() == widget->maximumSize()) rect.setSize(widget->minimumSize());  // an icon's own size
    if (rect.width() == 0 && rect.height() == 0) rect.setSize(widget->sizeHint());
    widget->setGeometry(rect);
    if (qobject_cast<QGroupBox*>(widget)) widget->lower();
    widget->setHidden(!(item.style & kVisible));
    widget->setEnabled(!(item.style & kDisabled));
    if (widget->focusPolicy() != Qt::NoFocus) widget->setFocusPolicy(item.style & kTabStop ? Qt::StrongFocus : Qt::ClickFocus);
    items_.push_back({item.id, item.style, widget});
    RegisterLive(widget);
    connectNotifications(widget, item);
  }
  setBuddies();
}

QWidget* CcDialog::makeControl(const DialogItemTemplate& item) {
  const QString text = QString::fromStdU16String(item.text);
  if (Is(item.className, u"Button")) return MakeButton(item, text, this);
  if (Is(item.className, u"Static")) return MakeStatic(item, text, this, scale_);
  if (Is(item.className, u"Edit")) return MakeEdit(item, text, this);
  if (Is(item.className, u"ListBox")) {
    auto* list = new QListWidget(this);
    list->setSelectionMode(item.style & 0x808 ? QAbstractItemView::ExtendedSelection
                                              : QAbstractItemView::SingleSelection);
    return list;
  }
  if (Is(item.className, u"ComboBox")) {
    auto* combo = new QComboBox(this);
    combo->setEditable((item.style & 3) != 3);  // CBS_DROPDOWNLIST only chooses
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
  }
  if (Is(item.className, u"ScrollBar")) return new QScrollBar(item.style & 1 ? Qt::Vertical : Qt::Horizontal, this);
  return MakeCommonControl(item, text, this);
}

// A label's mnemonic moves the focus to the next control of the template that takes it, as the platform's does.
void CcDialog::setBuddies() {
  for (size_t i = 0; i < items_.size(); ++i) {
    auto* label = qobject_cast<QLabel*>(items_[i].widget);
    if (!label || (items_[i].style & 0x80) || !label->property(kTextProperty).toString().contains(u'&')) continue;
    for (size_t j = i + 1; j < items_.size(); ++j) {
      QWidget* next = items_[j].widget;
      if (qobject_cast<QLabel*>(next) || qobject_cast<QGroupBox*>(next) || next->focusPolicy() == Qt::NoFocus)
        continue;
      label->setBuddy(next);
      ShowLabelText(label, label->property(kTextProperty).toString());
      break;
    }
  }
}

void CcDialog::connectNotifications(QWidget* widget, const DialogItemTemplate& item) {
  const int id = item.id;
  const DWORD style = item.style;
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    connect(button, &QAbstractButton::clicked, this, [this, button, style] { clickButton(button, style); });
    if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) button->installEventFilter(this);
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    connect(edit, &QLineEdit::textChanged, this, [this, id, edit] { sendCommand(id, EN_CHANGE, edit); });
  } else if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
    connect(text, &QPlainTextEdit::textChanged, this, [this, id, text] { sendCommand(id, EN_CHANGE, text); });
    if (!(style & 0x1000)) text->installEventFilter(this);  // ES_WANTRETURN
  } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
    if (!(style & 0x1000)) rich->installEventFilter(this);
  } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
    if (style & 0x1) {  // LBS_NOTIFY
      connect(list, &QListWidget::currentRowChanged, this, [this, id, list] {
        if (!quiet_) sendCommand(id, LBN_SELCHANGE, list);
      });
      connect(list, &QListWidget::itemDoubleClicked, this, [this, id, list] { sendCommand(id, LBN_DBLCLK, list); });
    }
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    connect(combo, &QComboBox::currentIndexChanged, this, [this, id, combo] {
      if (!quiet_) sendCommand(id, CBN_SELCHANGE, combo);
    });
    if (combo->lineEdit())
      connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this, id, combo] {
        sendCommand(id, CBN_EDITCHANGE, combo);
      });
  }
}

// Qt has already toggled the button when the click arrives: manual check boxes and radio buttons take that back
// (their code decides), automatic radio buttons clear the others of their group.
void CcDialog::clickButton(QWidget* widget, DWORD style) {
  const DWORD kind = style & 0xF;
  if (auto* box = qobject_cast<QCheckBox*>(widget); box && (kind == 0x2 || kind == 0x5)) {
    QSignalBlocker block(box);
    box->setCheckState(box->isTristate() ? PreviousCheckState(box->checkState())
                                         : box->isChecked() ? Qt::Unchecked : Qt::Checked);
  } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
    QSignalBlocker block(radio);
    if (kind == 0x4) {
      radio->setChecked(!radio->isChecked());
    } else {
      size_t at = 0;
      while (at < items_.size() && items_[at].widget != widget) ++at;
      size_t first = at;
      while (first > 0 && !(items_[first].style & kGroup)) --first;
      size_t last = at + 1;
      while (last < items_.size() && !(items_[last].style & kGroup)) ++last;
      for (size_t i = first; i < last; ++i)
        if (auto* other = qobject_cast<QRadioButton*>(items_[i].widget); other && other != radio) {
          QSignalBlocker blockOther(other);
          other->setChecked(false);
        }
      radio->setChecked(true);
    }
  }
  sendCommand(itemId(widget), BN_CLICKED, widget);
}

bool CcDialog::subclassItem(int id, QWidget* control) {
  auto found = std::find_if(items_.begin(), items_.end(), [id](const Item& item) { return item.id == id; });
  auto source = std::find_if(template_.items.begin(), template_.items.end(),
                             [id](const DialogItemTemplate& item) { return item.id == id; });
  if (!control || found == items_.end() || source == template_.items.end()) return false;
  QWidget* old = found->widget;
  control->setParent(this);
  control->setFont(old->font());
  control->setGeometry(old->geometry());
  control->setObjectName(old->objectName());
  control->setProperty(kClassProperty, old->property(kClassProperty));
  control->setProperty("cvStyle", static_cast<uint>(source->style));  // read by controls that take the style
  control->setEnabled(old->isEnabled());
  control->setHidden(old->isHidden());
  if (control->focusPolicy() != Qt::NoFocus) control->setFocusPolicy(old->focusPolicy());
  // What the template's style made of the platform's control stays: an edit part, the kind of selection.
  if (auto* combo = qobject_cast<QComboBox*>(control); combo && qobject_cast<QComboBox*>(old)) {
    combo->setEditable(qobject_cast<QComboBox*>(old)->isEditable());
    combo->setInsertPolicy(QComboBox::NoInsert);
  }
  if (auto* view = qobject_cast<QAbstractItemView*>(control); view && qobject_cast<QAbstractItemView*>(old))
    view->setSelectionMode(qobject_cast<QAbstractItemView*>(old)->selectionMode());
  // A subclassed window keeps its text: a label or button takes the one the template gave (a link label, for one,
  // is a link by the text it shows).
  if ((qobject_cast<QLabel*>(control) && qobject_cast<QLabel*>(old)) ||
      (qobject_cast<QAbstractButton*>(control) && qobject_cast<QAbstractButton*>(old)))
    SetWindowText(control, WindowText(old));
  control->stackUnder(old);
  QWidget::setTabOrder(old, control);
  for (const Item& item : items_)
    if (auto* label = qobject_cast<QLabel*>(item.widget); label && label->buddy() == old) label->setBuddy(control);
  found->widget = control;
  delete old;
  RegisterLive(control);
  connectNotifications(control, *source);
  return true;
}

void CcDialog::addItem(int id, QWidget* control, DWORD style, const char16_t* className) {
  if (!control) return;
  DialogItemTemplate source;
  source.id = id;
  source.style = style;
  source.className = className ? className : u"";
  control->setParent(this);
  control->setProperty(kClassProperty, QString::fromStdU16String(source.className));
  control->setObjectName(QStringLiteral("item%1").arg(id));
  items_.push_back({id, style, control});
  template_.items.push_back(source);
  RegisterLive(control);
  connectNotifications(control, source);
}

QWidget* CcDialog::item(int id) const {
  for (const Item& item : items_)
    if (item.id == id) return item.widget;
  return nullptr;
}

int CcDialog::itemId(const QWidget* widget) const {
  for (const Item& item : items_)
    if (item.widget == widget) return item.id;
  return 0;
}

DWORD CcDialog::itemStyle(const QWidget* widget) const {
  for (const Item& item : items_)
    if (item.widget == widget) return item.style;
  return 0;
}

QString CcDialog::WindowText(const QWidget* widget) {
  if (!widget) return {};
  if (auto* label = qobject_cast<const QLabel*>(widget)) return label->property(kTextProperty).toString();
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
  if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  if (auto* text = qobject_cast<const QPlainTextEdit*>(widget)) return text->toPlainText();
  if (auto* rich = qobject_cast<const QTextEdit*>(widget)) return rich->toPlainText();
  if (auto* combo = qobject_cast<const QComboBox*>(widget))
    return combo->isEditable() ? combo->currentText() : combo->currentIndex() >= 0 ? combo->currentText() : QString();
  return widget->windowTitle();
}

void CcDialog::SetWindowText(QWidget* widget, const QString& text) {
  if (!widget) return;
  if (auto* label = qobject_cast<QLabel*>(widget)) ShowLabelText(label, text);
  else if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setText(text);
  else if (auto* group = qobject_cast<QGroupBox*>(widget)) group->setTitle(text);
  else if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->setText(text);
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) plain->setPlainText(text);
  else if (auto* rich = qobject_cast<QTextEdit*>(widget)) rich->setPlainText(text);
  else if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->isEditable()) combo->setEditText(text);
  else widget->setWindowTitle(text);
}

void CcDialog::setProcedure(DLGPROC procedure, LPARAM initParam) {
  procedure_ = procedure;
  initParam_ = initParam;
}

void CcDialog::initialize() {
  if (initialized_) return;
  initialized_ = true;
  size_t firstIndex = items_.size();
  for (size_t i = 0; i < items_.size(); ++i)
    if ((items_[i].style & kTabStop) && items_[i].widget->isEnabled() && !items_[i].widget->isHidden()) {
      firstIndex = i;
      break;
    }
  QWidget* first = firstIndex < items_.size() ? items_[firstIndex].widget : nullptr;
  if (!(template_.style & kChild) && CcGetVisualStyles(3)) CcApplyDialogTheme(handle(), 3);
  BOOL focus = procedure_ ? procedure_(handle(), WM_INITDIALOG, reinterpret_cast<WPARAM>(HandleOf(first)), initParam_) != 0
                          : OnInitDialog();
  // The initialisation may have subclassed the first control, which deletes the one found above: its item holds
  // the replacement.
  first = firstIndex < items_.size() ? items_[firstIndex].widget : nullptr;
  initializeBase();
  if (focus && first) {
    first->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(first)) edit->selectAll();  // as the platform's dialogs do
  }
}

// What the base does once the dialog's own initialisation registered its controls and chose its resize mode.
void CcDialog::initializeBase() {
  if (!(template_.style & kChild) && GetResizeMode() != kNone) {
    // The template's fixed size gives way to the size limits of the mode.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  SetResizeMode(GetResizeMode(), true, false);
  if (!item(IDHELP) && GetHostKind() != kMessageBoxHost && HasHelp() && CreateHelpButton(false)) placeFirstHelpButton();
}

// The first place of the help button: the line of OK, else of Cancel, else 7 pixels above the bottom; later
// layouts place it by the layout's rules.
void CcDialog::placeFirstHelpButton() {
  CcButton* button = HelpButton();
  if (!button) return;
  const QRect client = rect();
  QRect place(client.left() + kHelpMargin, 0, 20 + 2 * kEdge, 20 + 2 * kEdge);
  QWidget* reference = item(IDOK) ? item(IDOK) : item(IDCANCEL);
  if (reference) {
    place.setTop(reference->geometry().top());
    place.setHeight(reference->geometry().height());
  } else {
    place.moveBottom(client.bottom() - kHelpMargin);
  }
  button->setGeometry(place);
}

BOOL CcDialog::OnInitDialog() { return TRUE; }

BOOL CcDialog::OnCommand(WORD id, WORD code, HWND) {
  if (code != BN_CLICKED && code != kAcceleratorCode) return TRUE;
  if (id == IDHELP) ShowHelp(this);
  else if (template_.style & kChild) return TRUE;
  else if (id == IDOK) OnOK();
  else if (id == IDCANCEL) OnCancel();
  return TRUE;
}

void CcDialog::sendCommand(int id, WORD code, QWidget* control) {
  if (procedure_) {
    const INT_PTR handled = procedure_(handle(), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code),
                                       reinterpret_cast<LPARAM>(HandleOf(control)));
    // The help command a procedure leaves alone shows the dialog's help, as the dialog base does.
    if (!handled && id == IDHELP) ShowHelp(this);
  } else {
    OnCommand(static_cast<WORD>(id), code, HandleOf(control));
  }
}

void CcDialog::showHelpOf(QWidget* focused) {
  CcHelpInfo info;
  for (QWidget* widget = focused; widget && widget != this; widget = widget->parentWidget()) {
    const auto found = std::find_if(items_.begin(), items_.end(), [widget](const Item& item) { return item.widget == widget; });
    if (found == items_.end()) continue;
    info.controlId = found->id;
    info.item = widget;
    for (const DialogItemTemplate& source : template_.items)
      if (source.id == found->id) info.contextId = source.helpId;
    break;
  }
  if (!info.item) info.contextId = template_.helpId;
  OnHelpInfo(info);
}

INT_PTR CcDialog::DoModal() {
  ended_ = false;
  result_ = IDCANCEL;
  initialize();
  if (!ended_) exec();
  return result_;
}

void CcDialog::EndDialog(INT_PTR result) {
  result_ = result;
  ended_ = true;
  done(static_cast<int>(result));
}

// A check box or radio button takes a click anywhere in its rectangle, as the platform's do; Qt's only on the
// mark and the text.
bool CcDialog::eventFilter(QObject* watched, QEvent* event) {
  // A multi-line edit without ES_WANTRETURN leaves Enter to the dialog.
  if (event->type() == QEvent::KeyPress && !qobject_cast<QAbstractButton*>(watched)) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
      pressDefaultButton();
      return true;
    }
  }
  auto* button = qobject_cast<QAbstractButton*>(watched);
  if (!button || (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease &&
                  event->type() != QEvent::MouseButtonDblClick))
    return QDialog::eventFilter(watched, event);
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return QDialog::eventFilter(watched, event);
  const bool inside = button->rect().contains(mouse->position().toPoint());
  if (event->type() == QEvent::MouseButtonRelease) {
    const bool wasDown = button->isDown();
    button->setDown(false);
    if (wasDown && inside) button->click();
  } else if (inside) {
    button->setDown(true);
    button->setFocus(Qt::MouseFocusReason);
  }
  return true;
}

void CcDialog::showEvent(QShowEvent* event) {
  initialize();
  QDialog::showEvent(event);
}

// Enter presses the default button, or sends IDOK when there is none; Escape and closing send IDCANCEL.
void CcDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    showHelpOf(focusWidget());
    return;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
    pressDefaultButton();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CcDialog::pressDefaultButton() {
  const bool child = template_.style & kChild;
  for (const Item& item : items_)
    if (auto* button = qobject_cast<QPushButton*>(item.widget); button && button->isDefault()) {
      // A dialog inside another (a sheet's page) whose default button is hidden leaves Enter to its window.
      if (child && !button->isVisible()) break;
      if (button->isEnabled() && button->isVisible()) button->click();
      return;
    }
  // Enter in a dialog inside another is the outer dialog's, as on the platform: a page's Enter is its sheet's
  // default button (a wizard's Next or Finish, a property sheet's OK).
  if (QWidget* outer = child ? window() : nullptr; outer && outer != this) {
    if (auto* dialog = qobject_cast<CcDialog*>(outer)) {
      dialog->pressDefaultButton();
    } else {
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QCoreApplication::sendEvent(outer, &enter);
    }
    return;
  }
  sendCommand(IDOK, BN_CLICKED, item(IDOK));
}

void CcDialog::reject() {
  if (QWidget* cancel = item(IDCANCEL); cancel && !cancel->isEnabled()) return;
  sendCommand(IDCANCEL, BN_CLICKED, item(IDCANCEL));
}
