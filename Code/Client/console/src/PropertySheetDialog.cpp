#include <Console/PropertySheetDialog.h>

#include <Com/OleAuto.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

PropertySheetDialog::PropertySheetDialog(const QString& title, std::vector<ComPtr<IConsolePropertyPage>> pages,
                                         QWidget* parent)
    : QDialog(parent), pages_(std::move(pages)) {
  setWindowTitle(title);
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  layout->addWidget(tabs_);
  auto* buttons = new QDialogButtonBox(this);
  ok_ = buttons->addButton(QDialogButtonBox::Ok);
  cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
  apply_ = buttons->addButton(QDialogButtonBox::Apply);
  layout->addWidget(buttons);
  for (const ComPtr<IConsolePropertyPage>& page : pages_) {
    auto* widget = new QWidget(tabs_);
    page->Create(widget);
    BSTR text = nullptr;
    QString name;
    if (SUCCEEDED(page->GetTitle(&text)) && text) name = QString::fromUtf16(text, SysStringLen(text));
    SysFreeString(text);
    tabs_->addTab(widget, name);
  }
  if (!pages_.empty()) pages_[0]->SetActive();
  connect(tabs_, &QTabWidget::currentChanged, this, &PropertySheetDialog::onTabChanged);
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (apply()) finish();
  });
  connect(apply_, &QPushButton::clicked, this, [this] { apply(); });
  connect(cancel_, &QPushButton::clicked, this, &PropertySheetDialog::reject);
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
      switching_ = true;
      tabs_->setCurrentIndex(static_cast<int>(i));
      current_ = static_cast<int>(i);
      switching_ = false;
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
