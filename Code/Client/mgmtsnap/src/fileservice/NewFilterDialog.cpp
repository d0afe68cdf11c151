#include "NewFilterDialog.h"

#include "CKSFSFilterList.h"
#include "FilterFields.h"
#include "ToolMessages.h"

#include <KsTools/KsToolsMessages.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

NewFilterDialog::NewFilterDialog(QWidget* parent, const CString& computer, CKSFSFilterList* list,
                                 IConsole* console)
    : QDialog(parent), form_(computer, CString(), CString()), list_(list), console_(console) {
  setWindowTitle(QStringLiteral("New Filter"));
  auto* layout = new QVBoxLayout(this);
  fields_ = new FilterFields(this);
  layout->addWidget(fields_);
  auto* buttons = new QDialogButtonBox(this);
  create_ = buttons->addButton(QStringLiteral("Cr&eate"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Cl&ose"), QDialogButtonBox::RejectRole);
  create_->setDefault(true);
  create_->setEnabled(false);
  layout->addWidget(buttons);
  connect(fields_->maskEdit(), &QLineEdit::textChanged, this,
          [this](const QString& mask) { create_->setEnabled(!mask.isEmpty()); });
  connect(create_, &QPushButton::clicked, this, [this]() { Create(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  fields_->SetSelectMatching([this](const CString& name) {
    if (list_) list_->SelectMatching(name, console_);
  });
  fields_->Show(CString(), CString());
}

HRESULT NewFilterDialog::Create() {
  const HRESULT hr = form_.Save(fields_->mask(), fields_->description());
  if (FAILED(hr)) {
    ToolCommand arguments;
    if (!form_.computer().IsEmpty()) arguments.computer = form_.computer();
    ToolMessages::Show(this, KSTOOLS_E_CANNOTACCESSREGISTRY, hr, nullptr, arguments, 0);
    return hr;
  }
  form_.Forget();
  fields_->Show(CString(), CString());
  if (list_) list_->FilterAdded(console_);
  return hr;
}
