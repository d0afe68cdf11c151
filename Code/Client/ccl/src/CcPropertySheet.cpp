#include <Ccl/CcPropertySheet.h>

#include <Ccl/CcPropertyPage.h>
#include <Ccl/DialogMessages.h>

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace {

constexpr DWORD kPopup = 0x80000000;
constexpr DWORD kChild = 0x40000000;
constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kCaption = 0x00C00000;
constexpr DWORD kSysMenu = 0x00080000;
constexpr DWORD kTabStop = 0x00010000;
constexpr DWORD kModalFrame = 0x80;
constexpr DWORD kEtchedHorizontal = 0x10;
constexpr short kMargin = 7;
constexpr short kButtonWidth = 50;
constexpr short kButtonHeight = 14;
constexpr short kButtonGap = 4;
// The wizard header's band, in dialog units.
constexpr short kHeaderHeight = 36;

DialogItemTemplate Item(int id, const char16_t* className, const char16_t* text, DWORD style, short x, short y,
                        short cx, short cy) {
  DialogItemTemplate item;
  item.id = id;
  item.className = className;
  item.text = text;
  item.style = kChild | kVisible | style;
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  return item;
}

// The sheet's template: the tab control (or, in a wizard, the page area) as large as the largest page, the
// buttons in a row below it, right-aligned, all in the pages' dialog units.
// With the wizard header the page area reaches from the top margin (pages without the header) to the page's
// height below the header's line; the line closes the header band.
DialogTemplate SheetTemplate(const QString& caption, const std::vector<ComPtr<CcPropertyPage>>& pages, DWORD flags) {
  const bool wizard = flags & (CcPropertySheet::kWizard | CcPropertySheet::kWizard97);
  const bool header = flags & CcPropertySheet::kWizard97;
  short width = 0;
  short height = 0;
  DialogTemplate sheet;
  for (const ComPtr<CcPropertyPage>& page : pages) {
    width = std::max(width, page->dialogTemplate().cx);
    height = std::max(height, page->dialogTemplate().cy);
    if (sheet.fontFace.empty()) {
      sheet.fontFace = page->dialogTemplate().fontFace;
      sheet.fontSize = page->dialogTemplate().fontSize;
    }
  }
  if (sheet.fontFace.empty()) sheet.fontFace = u"MS Shell Dlg";
  // A tab control adds its frame and its row of tabs around the page.
  const short areaWidth = wizard ? width : static_cast<short>(width + 8);
  const short areaHeight = header ? static_cast<short>(kHeaderHeight + 1 + height - kMargin)
                           : wizard ? height : static_cast<short>(height + 20);
  const short lineY = static_cast<short>(kMargin + areaHeight + 4);
  const short buttonY = static_cast<short>(wizard ? lineY + 6 : kMargin + areaHeight + kMargin);
  sheet.cx = static_cast<short>(areaWidth + 2 * kMargin);
  sheet.cy = static_cast<short>(buttonY + kButtonHeight + kMargin);
  sheet.style = kPopup | kCaption | kSysMenu | kModalFrame;
  sheet.caption = caption.toStdU16String();
  sheet.items.push_back(Item(CcPropertySheet::kTabId, u"SysTabControl32", u"", kTabStop, kMargin, kMargin,
                             areaWidth, areaHeight));
  std::vector<std::pair<int, const char16_t*>> buttons;
  if (header)
    sheet.items.push_back(Item(CcPropertySheet::kHeaderLineId, u"Static", u"", kEtchedHorizontal, 0, kHeaderHeight,
                               sheet.cx, 1));
  if (wizard) {
    sheet.items.push_back(Item(CcPropertySheet::kWizardLineId, u"Static", u"", kEtchedHorizontal, 0, lineY, sheet.cx, 1));
    buttons = {{CcPropertySheet::kBackId, u"< &Back"}, {CcPropertySheet::kNextId, u"&Next >"},
               {CcPropertySheet::kFinishId, u"Finish"}, {IDCANCEL, u"Cancel"}};
  } else {
    buttons = {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}, {CcPropertySheet::kApplyId, u"&Apply"}};
  }
  const short places = static_cast<short>(buttons.size() - (wizard ? 1 : 0));
  short x = static_cast<short>(sheet.cx - kMargin - places * kButtonWidth - (places - 1) * kButtonGap);
  for (const auto& [id, text] : buttons) {
    // Finish takes Next's place; only one of them shows at a time.
    if (id == CcPropertySheet::kFinishId) x = static_cast<short>(x - kButtonWidth - kButtonGap);
    sheet.items.push_back(Item(id, u"Button", text, kTabStop | (id == IDOK ? 1u : 0u), x, buttonY, kButtonWidth,
                               kButtonHeight));
    x = static_cast<short>(x + kButtonWidth + kButtonGap);
  }
  return sheet;
}

}  // namespace

CcPropertySheet::CcPropertySheet(const QString& caption, std::vector<ComPtr<CcPropertyPage>> pages, QWidget* parent,
                                 int firstPage, DWORD flags, double scale)
    : CcDialog(SheetTemplate(caption, pages, flags), parent, scale),
      pages_(std::move(pages)),
      flags_(flags),
      first_(firstPage) {
  SetHostKind(kSheetHost);
  tabs_ = new QTabWidget;
  subclassItem(kTabId, tabs_);
  if (IsWizard()) {
    tabs_->tabBar()->hide();
    tabs_->setDocumentMode(true);
  }
  for (const ComPtr<CcPropertyPage>& page : pages_) {
    auto* host = new QWidget;
    page->Create(host);
    BSTR title = nullptr;
    page->GetTitle(&title);
    tabs_->addTab(host, title ? QString::fromUtf16(title, SysStringLen(title)) : QString());
    SysFreeString(title);
    page->SetModifiedSink([this](CcPropertyPage*, bool modified) {
      if (modified) changed_ = true;
      updateButtons();
    });
    page->SetWizardButtonsSink([this](CcPropertyPage*, DWORD buttons) { SetWizardButtons(buttons); });
  }
  connect(tabs_, &QTabWidget::currentChanged, this, &CcPropertySheet::onTabChanged);
  if (HasWizardHeader()) makeHeader();
  fitTabs();
}

// The platform's sheets show every tab, in more rows where one does not hold them; a tab bar here has one row, so
// the sheet grows to it (the buttons keep to the right) rather than hiding tabs behind scroll arrows.
void CcPropertySheet::fitTabs() {
  if (IsWizard()) return;
  tabs_->setUsesScrollButtons(false);
  constexpr int kFrame = 4;  // the tab widget's frame beside the bar
  const int missing = tabs_->tabBar()->sizeHint().width() + kFrame - tabs_->width();
  if (missing <= 0) return;
  const QSize grown(width() + missing, height());
  if (minimumSize() == maximumSize()) {
    setFixedSize(grown);
  } else {
    setMinimumSize(grown);
    resize(grown);
  }
  tabs_->resize(tabs_->width() + missing, tabs_->height());
  for (int id : {IDOK, IDCANCEL, kApplyId, IDHELP})
    if (QWidget* button = item(id)) button->move(button->x() + missing, button->y());
}

// The header band above the header line: the title in bold, the subtitle indented below it, the bitmap at the
// right, on the colour of a document's background as the platform's wizards draw it.
void CcPropertySheet::makeHeader() {
  header_ = new QWidget(this);
  header_->setObjectName(QStringLiteral("wizardHeader"));
  header_->setAutoFillBackground(true);
  QPalette palette = header_->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Base));
  palette.setColor(QPalette::WindowText, palette.color(QPalette::Text));
  header_->setPalette(palette);
  header_->setGeometry(0, 0, width(), item(kHeaderLineId)->y());
  headerTitle_ = new QLabel(header_);
  headerTitle_->setObjectName(QStringLiteral("wizardHeaderTitle"));
  QFont bold = font();
  bold.setBold(true);
  headerTitle_->setFont(bold);
  headerSubTitle_ = new QLabel(header_);
  headerSubTitle_->setObjectName(QStringLiteral("wizardHeaderSubTitle"));
  headerSubTitle_->setWordWrap(true);
  headerSubTitle_->setFont(font());
  headerBitmap_ = new QLabel(header_);
  headerBitmap_->setObjectName(QStringLiteral("wizardHeaderBitmap"));
  headerBitmap_->hide();
  // Spacing in dialog units (the band is kHeaderHeight of them high), so it follows the font and the scale.
  const double unit = item(kHeaderLineId)->y() / static_cast<double>(kHeaderHeight);
  auto units = [unit](int n) { return static_cast<int>(n * unit + 0.5); };
  auto* layout = new QGridLayout(header_);
  layout->setContentsMargins(units(10), units(6), units(6), units(4));
  layout->setHorizontalSpacing(units(4));
  layout->setVerticalSpacing(units(2));
  layout->addWidget(headerTitle_, 0, 0);
  layout->addWidget(headerSubTitle_, 1, 0, Qt::AlignTop);
  headerSubTitle_->setIndent(units(10));
  layout->addWidget(headerBitmap_, 0, 1, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
  layout->setColumnStretch(0, 1);
  layout->setRowStretch(1, 1);
}

void CcPropertySheet::SetHeaderBitmap(const QPixmap& bitmap) {
  if (!headerBitmap_) return;
  headerBitmap_->setPixmap(bitmap);
  headerBitmap_->setVisible(!bitmap.isNull());
}

// The side picture's width in dialog units: the left margin the platform's welcome and completion pages leave.
constexpr int kWatermarkWidth = 109;

void CcPropertySheet::SetWatermark(const QPixmap& picture) {
  if (!header_) return;
  if (!watermark_) {
    watermark_ = new QLabel(this);
    watermark_->setObjectName(QStringLiteral("wizardWatermark"));
    watermark_->setScaledContents(true);
  }
  watermark_->setPixmap(picture);
  updateHeader();
}

// The header shows the current page's texts, and goes when the page hides it; the page then moves up and the side
// picture shows beside it.
void CcPropertySheet::updateHeader() {
  CcPropertyPage* page = GetPage(current_);
  if (!header_ || !page) return;
  const bool shown = !page->HidesHeader();
  headerTitle_->setText(page->HeaderTitle());
  headerSubTitle_->setText(page->HeaderSubTitle());
  header_->setVisible(shown);
  item(kHeaderLineId)->setVisible(shown);
  ArrangeLayout();
  if (watermark_) {
    const QWidget* line = item(kWizardLineId);
    watermark_->setGeometry(0, 0, units().toPixelsX(kWatermarkWidth), line ? line->y() : tabs_->geometry().bottom());
    watermark_->setVisible(!shown && !watermark_->pixmap().isNull());
    watermark_->raise();
  }
}

bool CcPropertySheet::ArrangeLayoutCallback(CcLayout& entry) {
  if (entry.callbackId != 1 || !header_) return CcDialog::ArrangeLayoutCallback(entry);
  CcPropertyPage* page = GetPage(current_);
  if (!page) return false;
  entry.window = tabs_;
  entry.topLeft = kCcAnchorTopLeft;
  entry.bottomRight = kCcAnchorBottomRight;
  entry.marginTopLeft = pageTopLeft_;
  entry.marginBottomRight = pageBottomRight_;
  if (!page->HidesHeader()) {
    const QWidget* line = item(kHeaderLineId);
    entry.marginTopLeft.setY(line->y() + line->height() - GetLayoutRect().top());
  }
  return true;
}

CcPropertySheet::~CcPropertySheet() {
  for (const ComPtr<CcPropertyPage>& page : pages_) {
    page->SetModifiedSink({});
    page->SetWizardButtonsSink({});
  }
}

CcPropertyPage* CcPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? pages_[index].Get() : nullptr;
}

BOOL CcPropertySheet::OnInitDialog() {
  // The tab control grows with the sheet; the buttons (and a wizard's line) keep to the bottom. Under the wizard
  // header the page area is placed at each layout, from the distances it has now.
  if (header_) {
    const QRect layout = GetLayoutRect();
    const QRect area = tabs_->geometry();
    pageTopLeft_ = area.topLeft() - layout.topLeft();
    pageBottomRight_ = QPoint(area.left() + area.width(), area.top() + area.height()) - layout.topLeft() -
                       QPoint(layout.width(), layout.height());
    AddCallback();
    AddControl(kHeaderLineId, kCcAnchorTopLeft, kCcAnchorTopRight);
    AddControl(header_, kCcAnchorTopLeft, kCcAnchorTopRight);
  } else {
    AddControl(kTabId, kCcAnchorTopLeft, kCcAnchorBottomRight);
  }
  for (int id : {IDOK, IDCANCEL, kApplyId, IDHELP, kBackId, kNextId, kFinishId})
    if (item(id)) AddControl(id, kCcAnchorBottomRight, kCcAnchorBottomRight);
  if (item(kWizardLineId)) AddControl(kWizardLineId, kCcAnchorBottomLeft, kCcAnchorBottomRight);
  // A page restored with the sheet's placement stays; otherwise the first page that may be shown.
  if (current_ < 0) {
    int start = std::clamp(first_, 0, std::max(0, GetPageCount() - 1));
    while (start < GetPageCount() && activate(start) == S_FALSE) ++start;
    if (start < GetPageCount()) showPage(start);
  }
  updateButtons();
  return TRUE;
}

BOOL CcPropertySheet::OnCommand(WORD id, WORD code, HWND control) {
  if (code != BN_CLICKED) return TRUE;
  switch (id) {
    case kApplyId: ApplyAll(); return TRUE;
    case kBackId: travel(-1); return TRUE;
    case kNextId: travel(+1); return TRUE;
    case kFinishId: wizardFinish(); return TRUE;
    case IDHELP:
      // The current page's help when it has one, else the sheet's.
      if (CcPropertyPage* page = GetPage(current_); page && page->dialog() && page->dialog()->HasHelp())
        page->dialog()->ShowHelp(window());
      else
        ShowHelp(this);
      return TRUE;
    default: return CcDialog::OnCommand(id, code, control);
  }
}

// A wizard has no OK: it ends with Finish alone.
void CcPropertySheet::OnOK() {
  if (!IsWizard() && ApplyAll()) EndDialog(IDOK);
}

// Cancel, Escape and closing: the pages drop what was not applied.
void CcPropertySheet::OnCancel() {
  if (!reset_) {
    reset_ = true;
    for (const ComPtr<CcPropertyPage>& page : pages_) page->Reset();
  }
  EndDialog(IDCANCEL);
}

bool CcPropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= GetPageCount()) return false;
  if (index == current_) return true;
  if (current_ >= 0 && pages_[current_]->KillActive() == S_FALSE) return false;
  if (activate(index) == S_FALSE) return false;
  showPage(index);
  return true;
}

void CcPropertySheet::onTabChanged(int index) {
  if (switching_) return;
  const int was = current_;
  if (!SetActivePage(index)) showPage(was);
}

void CcPropertySheet::showPage(int index) {
  switching_ = true;
  tabs_->setCurrentIndex(index);
  current_ = index;
  switching_ = false;
  updateButtons();
  updateHeader();
}

// A page asks for its buttons while it becomes active, before the sheet shows it; what a page that refuses asked
// for does not outlive its refusal.
HRESULT CcPropertySheet::activate(int index) {
  const bool pageButtons = pageButtons_;
  const DWORD wizardButtons = wizardButtons_;
  pageButtons_ = false;
  const HRESULT hr = pages_[index]->SetActive();
  if (hr == S_FALSE) {
    pageButtons_ = pageButtons;
    wizardButtons_ = wizardButtons;
    updateButtons();
  }
  return hr;
}

void CcPropertySheet::SetWizardButtons(DWORD buttons) {
  if (!IsWizard()) return;
  pageButtons_ = true;
  wizardButtons_ = buttons;
  updateButtons();
}

void CcPropertySheet::updateButtons() {
  if (QWidget* apply = item(kApplyId))
    apply->setEnabled(std::any_of(pages_.begin(), pages_.end(), [](const auto& page) { return page->IsModified(); }));
  if (!IsWizard()) return;
  // Without a page's wish: Back after the first page, Finish in Next's place on the last.
  const bool last = current_ + 1 >= GetPageCount();
  const DWORD buttons = pageButtons_ ? wizardButtons_
                                     : (current_ > 0 ? CcPropertyPage::kWizardBack : 0) |
                                           (last ? CcPropertyPage::kWizardFinish : CcPropertyPage::kWizardNext);
  const bool finish = buttons & (CcPropertyPage::kWizardFinish | CcPropertyPage::kWizardDisabledFinish);
  QWidget* focused = focusWidget();
  item(kBackId)->setEnabled(buttons & CcPropertyPage::kWizardBack);
  item(kNextId)->setEnabled(buttons & CcPropertyPage::kWizardNext);
  item(kNextId)->setVisible(!finish);
  item(kFinishId)->setEnabled(!(buttons & CcPropertyPage::kWizardDisabledFinish));
  item(kFinishId)->setVisible(finish);
  // The step forward is the default button, which Enter presses: Next, or Finish where it shows.
  auto* step = qobject_cast<QPushButton*>(item(finish ? kFinishId : kNextId));
  qobject_cast<QPushButton*>(item(finish ? kNextId : kFinishId))->setDefault(false);
  step->setDefault(true);
  // The focus goes to the step when what had it is gone (the step button that gave way, a control of the page
  // left), or when it was on Cancel as another page came; a page's own control, or Back, keeps it.
  const bool newPage = focusPage_ != current_;
  focusPage_ = current_;
  const bool gone = !focused || !focused->isVisible() || !focused->isEnabled();
  if ((gone || (newPage && focused == item(IDCANCEL))) && step->isVisible() && step->isEnabled()) step->setFocus();
}

void CcPropertySheet::travel(int direction) {
  CcPropertyPage* page = GetPage(current_);
  if (!page) return;
  LONG target = 0;
  if ((direction < 0 ? page->WizardBack(&target) : page->WizardNext(&target)) != S_OK) return;
  // Going forward needs the page's values valid; going back never does.
  if (direction > 0 && page->KillActive() == S_FALSE) return;
  int index = current_ + direction;
  if (target != 0) {
    index = -1;
    for (int i = 0; i < GetPageCount(); ++i) {
      LONG id = 0;
      if (SUCCEEDED(pages_[i]->GetPageId(&id)) && id == target) index = i;
    }
    if (index < 0) return;  // a page of no id here: stay
  }
  for (; index >= 0 && index < GetPageCount(); index += direction)
    if (activate(index) != S_FALSE) {
      showPage(index);
      return;
    }
}

void CcPropertySheet::wizardFinish() {
  CcPropertyPage* page = GetPage(current_);
  if (!page || page->WizardFinish() != S_OK) return;
  if (ApplyAll()) EndDialog(IDOK);
}

bool CcPropertySheet::ApplyAll() {
  if (pages_.empty()) return true;
  if (current_ >= 0 && pages_[current_]->KillActive() == S_FALSE) return false;
  for (int i = 0; i < GetPageCount(); ++i) {
    const HRESULT hr = pages_[i]->Apply();
    if (hr == S_FALSE) {
      if (i != current_ && activate(i) != S_FALSE) showPage(i);
      return false;
    }
    if (FAILED(hr)) return false;
  }
  updateButtons();
  return true;
}
