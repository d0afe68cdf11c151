#include "TestPropertyPage.h"

#include "TestComponentData.h"
#include "TestSnapinProbe.h"

#include <Console/PropertyChange.h>
#include <Console/PropertySheetDialog.h>

#include <Com/OleAuto.h>

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <thread>

TestPageShared::TestPageShared(TestComponentData* owner, LPARAM node, LONG_PTR change)
    : data(owner), cookie(node), handle(change) {}

TestPageShared::~TestPageShared() {
  MMCFreeNotifyHandle(handle);
  ++TestSnapinGetProbe()->handlesFreed;
}

TestPropertyPage::TestPropertyPage(Kind kind, std::shared_ptr<TestPageShared> shared)
    : kind_(kind), shared_(std::move(shared)) {
  ++TestSnapinGetProbe()->pagesAlive;
}

TestPropertyPage::~TestPropertyPage() { --TestSnapinGetProbe()->pagesAlive; }

const CvInterfaceEntry* TestPropertyPage::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<TestPropertyPage, IConsolePropertyPage>(), CvEndEntry()};
  return table;
}

HRESULT TestPropertyPage::GetTitle(BSTR* title) {
  if (!title) return E_POINTER;
  *title = SysAllocString(kind_ == General ? u"General" : u"Details");
  return *title ? S_OK : E_OUTOFMEMORY;
}

HRESULT TestPropertyPage::Create(void* parent) {
  auto* page = static_cast<QWidget*>(parent);
  if (!page) return E_POINTER;
  auto* layout = new QFormLayout(page);
  edit_ = new QLineEdit(page);
  if (kind_ == General) {
    edit_->setObjectName(QStringLiteral("NameEdit"));
    edit_->setText(QString::fromStdU16String(shared_->data->name(shared_->cookie)));
    layout->addRow(QStringLiteral("&Name:"), edit_);
  } else {
    edit_->setObjectName(QStringLiteral("SizeEdit"));
    const auto& sizes = TestSnapinGetProbe()->sizes;
    auto found = sizes.find(shared_->cookie);
    edit_->setText(QString::number(found == sizes.end() ? 0 : found->second));
    layout->addRow(QStringLiteral("&Size (KB):"), edit_);
  }
  QObject::connect(edit_, &QLineEdit::textChanged, page,
                   [page] { page->setProperty(PropertySheetDialog::kPageModifiedProperty, true); });
  return S_OK;
}

HRESULT TestPropertyPage::SetActive() {
  TestSnapinGetProbe()->events.push_back(kind_ == General ? "page general active" : "page details active");
  return S_OK;
}

HRESULT TestPropertyPage::KillActive() {
  if (kind_ == General || !edit_) return S_OK;
  bool number = false;
  edit_->text().toInt(&number);
  return number ? S_OK : S_FALSE;
}

HRESULT TestPropertyPage::Apply() {
  if (!edit_) return E_UNEXPECTED;
  TestSnapinProbe* probe = TestSnapinGetProbe();
  if (kind_ == Details) {
    bool number = false;
    const int size = edit_->text().toInt(&number);
    if (!number) return S_FALSE;
    probe->sizes[shared_->cookie] = size;
    probe->events.push_back("apply details");
    edit_->parentWidget()->setProperty(PropertySheetDialog::kPageModifiedProperty, false);
    return S_OK;
  }
  if (edit_->text().trimmed().isEmpty()) return S_FALSE;
  edit_->parentWidget()->setProperty(PropertySheetDialog::kPageModifiedProperty, false);
  shared_->data->setName(shared_->cookie, edit_->text().toStdU16String());
  probe->events.push_back("apply general");
  const LONG_PTR handle = shared_->handle;
  const LPARAM cookie = shared_->cookie;
  if (probe->notifyFromWorker) {
    HRESULT posted = E_FAIL;
    std::thread([&] { posted = MMCPropertyChangeNotify(handle, cookie); }).join();
    return posted;
  }
  return MMCPropertyChangeNotify(handle, cookie);
}

HRESULT TestPropertyPage::Reset() {
  TestSnapinGetProbe()->events.push_back(kind_ == General ? "reset general" : "reset details");
  return S_OK;
}
