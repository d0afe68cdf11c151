#include <Console/PropertySheetDialog.h>

#include <Com/OleAuto.h>

#include <QDialogButtonBox>
#include <QEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

PropertySheetDialog::PropertySheetDialog(const QString& title, std::vector<ComPtr<IConsolePropertyPage>> pages,
                                         QWidget* parent, bool wizard)
    : QDialog(parent), pages_(std::move(pages)), wizard_(wizard) {
  setWindowTitle(title);
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  layout->addWidget(tabs_);
  auto* buttons = new QDialogButtonBox(this);
  if (wizard_)
    addWizardButtons(buttons);
  else
    addSheetButtons(buttons);
  layout->addWidget(buttons);
  for (const ComPtr<IConsolePropertyPage>& page : pages_) {
    auto* widget = new QWidget(tabs_);
    widget->installEventFilter(this);
    hosts_.push_back(widget);
    page->Create(widget);
    BSTR text = nullptr;
    QString name;
    if (SUCCEEDED(page->GetTitle(&text)) && text) name = QString::fromUtf16(text, SysStringLen(text));
    SysFreeString(text);
    tabs_->addTab(widget, name);
  }
  if (!pages_.empty()) pages_[0]->SetActive();
  connect(tabs_, &QTabWidget::currentChanged, this, &PropertySheetDialog::onTabChanged);
  connect(cancel_, &QPushButton::clicked, this, &PropertySheetDialog::reject);
  if (wizard_) updateWizardButtons();
  if (apply_) updateApply();
}

bool PropertySheetDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::DynamicPropertyChange &&
      static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == kPageModifiedProperty)
    updateApply();
  return QDialog::eventFilter(watched, event);
}

void PropertySheetDialog::updateApply() {
  if (!apply_) return;
  bool modified = false;
  for (const QWidget* host : hosts_) modified = modified || host->property(kPageModifiedProperty).toBool();
  apply_->setEnabled(modified);
}

void PropertySheetDialog::addSheetButtons(QDialogButtonBox* buttons) {
  ok_ = buttons->addButton(QDialogButtonBox::Ok);
  cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
  apply_ = buttons->addButton(QDialogButtonBox::Apply);
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (apply()) finish();
  });
  connect(apply_, &QPushButton::clicked, this, [this] { apply(); });
}

// A wizard's pages are reached through its buttons only: the tabs stay, without their bar.
void PropertySheetDialog::addWizardButtons(QDialogButtonBox* buttons) {
  tabs_->tabBar()->hide();
  tabs_->setDocumentMode(true);
  back_ = buttons->addButton(tr("< &Back"), QDialogButtonBox::ActionRole);
  next_ = buttons->addButton(tr("&Next >"), QDialogButtonBox::ActionRole);
  finish_ = buttons->addButton(tr("Finish"), QDialogButtonBox::AcceptRole);
  cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
  next_->setDefault(true);
  connect(back_, &QPushButton::clicked, this, [this] { travel(-1); });
  connect(next_, &QPushButton::clicked, this, [this] { travel(+1); });
  connect(finish_, &QPushButton::clicked, this, &PropertySheetDialog::wizardFinish);
}

namespace {

ComPtr<IConsoleWizardPage> WizardPageOf(IConsolePropertyPage* page) {
  ComPtr<IConsoleWizardPage> wizard;
  if (page) page->QueryInterface(IID_IConsoleWizardPage, reinterpret_cast<void**>(&wizard));
  return wizard;
}

}  // namespace

void PropertySheetDialog::travel(int direction) {
  if (current_ < 0 || current_ >= static_cast<int>(pages_.size())) return;
  IConsolePropertyPage* page = pages_[current_].Get();
  LONG target = 0;
  if (ComPtr<IConsoleWizardPage> wizard = WizardPageOf(page)) {
    if ((direction < 0 ? wizard->WizardBack(&target) : wizard->WizardNext(&target)) != S_OK) return;
  }
  // Going forward needs the page's values valid; going back never does.
  if (direction > 0 && page->KillActive() == S_FALSE) return;
  int index = current_ + direction;
  if (target != 0) {
    index = -1;
    for (size_t i = 0; i < pages_.size(); ++i) {
      LONG id = 0;
      ComPtr<IConsoleWizardPage> named = WizardPageOf(pages_[i].Get());
      if (named && SUCCEEDED(named->GetPageId(&id)) && id == target) index = static_cast<int>(i);
    }
    if (index < 0) return;  // a page of no id here: stay
  }
  for (; index >= 0 && index < static_cast<int>(pages_.size()); index += direction) {
    if (pages_[index]->SetActive() != S_FALSE) {
      showPage(index);
      return;
    }
  }
}

void PropertySheetDialog::wizardFinish() {
  if (current_ < 0 || current_ >= static_cast<int>(pages_.size())) return;
  if (ComPtr<IConsoleWizardPage> wizard = WizardPageOf(pages_[current_].Get()); wizard && wizard->WizardFinish() != S_OK)
    return;
  if (apply()) finish();
}

void PropertySheetDialog::showPage(int index) {
  switching_ = true;
  tabs_->setCurrentIndex(index);
  current_ = index;
  switching_ = false;
  if (wizard_) updateWizardButtons();
}

void PropertySheetDialog::updateWizardButtons() {
  const bool last = current_ + 1 >= static_cast<int>(pages_.size());
  // The step forward keeps the focus where it had it: Finish takes it from Next on the last page.
  QWidget* focused = focusWidget();
  const bool stepFocused = !focused || focused == next_ || focused == finish_;
  back_->setEnabled(current_ > 0);
  next_->setVisible(!last);
  finish_->setVisible(last);
  (last ? finish_ : next_)->setDefault(true);
  if (stepFocused) (last ? finish_ : next_)->setFocus();
}

PropertySheetDialog::~PropertySheetDialog() = default;

void PropertySheetDialog::setKey(const void* site, MMC_COOKIE cookie, bool scope) {
  site_ = site;
  cookie_ = cookie;
  scope_ = scope;
}

bool PropertySheetDialog::hasKey(const void* site, MMC_COOKIE cookie, bool scope) const {
  return !finished_ && site_ == site && cookie_ == cookie && scope_ == scope;
}

void PropertySheetDialog::onTabChanged(int index) {
  if (switching_) return;
  switching_ = true;
  // The page being left may keep the focus when its values are not valid; the page coming may refuse too.
  if (current_ >= 0 && current_ < static_cast<int>(pages_.size()) && pages_[current_]->KillActive() == S_FALSE) {
    tabs_->setCurrentIndex(current_);
  } else if (index >= 0 && index < static_cast<int>(pages_.size()) && pages_[index]->SetActive() == S_FALSE) {
    tabs_->setCurrentIndex(current_);
  } else {
    current_ = index;
  }
  switching_ = false;
}

bool PropertySheetDialog::apply() {
  if (pages_.empty()) return true;
  if (pages_[current_]->KillActive() == S_FALSE) return false;
  for (size_t i = 0; i < pages_.size(); ++i) {
    HRESULT hr = pages_[i]->Apply();
    if (hr == S_FALSE) {
      showPage(static_cast<int>(i));
      pages_[i]->SetActive();
      return false;
    }
    if (FAILED(hr)) return false;
  }
  return true;
}

// Cancel, Escape and closing the window all come here: the pages drop what was not applied.
void PropertySheetDialog::reject() {
  if (!finished_) {
    finished_ = true;
    for (const ComPtr<IConsolePropertyPage>& page : pages_) page->Reset();
  }
  QDialog::reject();
}

void PropertySheetDialog::finish() {
  finished_ = true;
  accept();
}
