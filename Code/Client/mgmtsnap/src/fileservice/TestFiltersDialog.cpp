#include "TestFiltersDialog.h"

#include "CKSFSFilterList.h"
#include "FilterFields.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TestFiltersDialog::TestFiltersDialog(QWidget* parent, const CKSFSFilterList* list, IConsole* console)
    : QDialog(parent), list_(list), console_(console) {
  setWindowTitle(QStringLiteral("Test Filters"));
  auto* layout = new QVBoxLayout(this);
  auto* fields = new QFormLayout;
  name_ = new QLineEdit(this);
  auto* label = new QLabel(QStringLiteral("&Name:"), this);
  label->setBuddy(name_);
  fields->addRow(label, name_);
  layout->addLayout(fields);
  auto* buttons = new QDialogButtonBox(this);
  execute_ = buttons->addButton(QStringLiteral("E&xecute"), QDialogButtonBox::ActionRole);
  buttons->addButton(QStringLiteral("Cl&ose"), QDialogButtonBox::RejectRole);
  execute_->setDefault(true);
  execute_->setEnabled(false);
  layout->addWidget(buttons);
  connect(name_, &QLineEdit::textChanged, this, [this](const QString& name) { execute_->setEnabled(!name.isEmpty()); });
  connect(execute_, &QPushButton::clicked, this, &TestFiltersDialog::Execute);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  name_->setFocus();
}

void TestFiltersDialog::Execute() { list_->SelectMatching(EditText(name_), console_); }
