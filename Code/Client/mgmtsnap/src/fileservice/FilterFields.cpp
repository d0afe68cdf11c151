#include "FilterFields.h"

#include "FilterForm.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit* AddRow(QFormLayout* form, const char* label, QWidget* owner) {
  auto* edit = new QLineEdit(owner);
  auto* caption = new QLabel(QString::fromUtf8(label), owner);
  caption->setBuddy(edit);
  form->addRow(caption, edit);
  return edit;
}

}  // namespace

CString EditText(const QLineEdit* edit) { return CString(edit->text().toStdU16String().c_str()); }

FilterFields::FilterFields(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* fields = new QFormLayout;
  mask_ = AddRow(fields, "&Mask:", this);
  description_ = AddRow(fields, "&Description:", this);
  layout->addLayout(fields);
  auto* test = new QGroupBox(QStringLiteral("Test"), this);
  auto* testFields = new QFormLayout(test);
  auto* nameRow = new QHBoxLayout;
  name_ = new QLineEdit(test);
  execute_ = new QPushButton(QStringLiteral("E&xecute"), test);
  nameRow->addWidget(name_);
  nameRow->addWidget(execute_);
  auto* nameLabel = new QLabel(QStringLiteral("&Name:"), test);
  nameLabel->setBuddy(name_);
  testFields->addRow(nameLabel, nameRow);
  result_ = AddRow(testFields, "&Result:", test);
  result_->setReadOnly(true);
  layout->addWidget(test);
  execute_->setEnabled(false);
  auto edited = [this]() {
    if (edited_) edited_();
  };
  connect(mask_, &QLineEdit::textEdited, this, edited);
  connect(description_, &QLineEdit::textEdited, this, edited);
  connect(name_, &QLineEdit::textChanged, this, &FilterFields::UpdateExecute);
  connect(execute_, &QPushButton::clicked, this, &FilterFields::Execute);
}

CString FilterFields::mask() const { return EditText(mask_); }
CString FilterFields::description() const { return EditText(description_); }
CString FilterFields::name() const { return EditText(name_); }

void FilterFields::Show(const CString& mask, const CString& description) {
  mask_->setText(QString::fromUtf16(mask.GetString()));
  description_->setText(QString::fromUtf16(description.GetString()));
  mask_->setFocus();
}

void FilterFields::UpdateExecute() { execute_->setEnabled(!name_->text().isEmpty()); }

void FilterFields::Execute() {
  result_->setText(QString::fromUtf16(FilterForm::TestText(mask(), name()).GetString()));
  if (select_) select_(name());
}
