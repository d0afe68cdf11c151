#include "KsVaultAddressDialog.h"

#include <KsToolsUi/KsOpenVault.h>

#include <Base/Time.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString Shown(const std::u16string& text) { return QString::fromStdU16String(text); }
std::u16string Taken(const QLineEdit* edit) { return edit->text().trimmed().toStdU16String(); }

bool IsIdText(const QString& text) {
  GUID id{};
  return CvGuidFromString(text.toStdU16String(), &id);
}

QDateTime DateTimeOf(DATE date) {
  SYSTEMTIME t{};
  if (date == 0 || !VariantTimeToSystemTime(date, &t)) return QDateTime::currentDateTime();
  return QDateTime(QDate(t.wYear, t.wMonth, t.wDay), QTime(t.wHour, t.wMinute, t.wSecond));
}

DATE DateOf(const QDateTime& when) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(when.date().year());
  t.wMonth = static_cast<WORD>(when.date().month());
  t.wDay = static_cast<WORD>(when.date().day());
  t.wHour = static_cast<WORD>(when.time().hour());
  t.wMinute = static_cast<WORD>(when.time().minute());
  t.wSecond = static_cast<WORD>(when.time().second());
  DOUBLE date = 0;
  return SystemTimeToVariantTime(&t, &date) ? date : 0;
}

QLineEdit* NamedEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  return edit;
}

}  // namespace

KsVaultAddressDialog::KsVaultAddressDialog(QWidget* owner)
    : QDialog(owner),
      computer_(NamedEdit(this, "computer")),
      dataStore_(NamedEdit(this, "dataStore")),
      vault_(NamedEdit(this, "vault")),
      objectLabel_(new QLabel(tr("&Object ID:"), this)),
      object_(NamedEdit(this, "object")),
      latest_(new QCheckBox(tr("&Latest state"), this)),
      date_(new QDateTimeEdit(this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
  setWindowTitle(tr("Vault"));
  latest_->setObjectName(QStringLiteral("latest"));
  date_->setObjectName(QStringLiteral("date"));
  date_->setCalendarPopup(true);
  computer_->setPlaceholderText(tr("This computer"));
  objectLabel_->setBuddy(object_);
  auto* form = new QFormLayout;
  form->addRow(tr("&Computer:"), computer_);
  form->addRow(tr("&Data store:"), dataStore_);
  form->addRow(tr("&Vault:"), vault_);
  form->addRow(objectLabel_, object_);
  form->addRow(latest_, date_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons_);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(dataStore_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // A vault named after its data store follows the data store.
    if (vault_->text() == shownDataStore_) vault_->setText(text);
    shownDataStore_ = text;
    Check();
  });
  connect(object_, &QLineEdit::textChanged, this, [this] { Check(); });
  connect(latest_, &QCheckBox::toggled, date_, &QWidget::setDisabled);
}

bool KsVaultAddressDialog::Show() {
  if (!address_) return false;
  Load();
  return exec() == QDialog::Accepted;
}

void KsVaultAddressDialog::Load() {
  computer_->setText(Shown(address_->computer));
  dataStore_->setText(Shown(address_->dataStore));
  vault_->setText(Shown(address_->vault));
  shownDataStore_ = dataStore_->text();
  object_->setText(address_->objectChosen ? Shown(address_->objectId) : QString());
  objectLabel_->setVisible(objectSelection_);
  object_->setVisible(objectSelection_);
  latest_->setChecked(address_->latest);
  date_->setDateTime(DateTimeOf(address_->date));
  date_->setDisabled(address_->latest);
  latest_->setVisible(dateSelection_);
  date_->setVisible(dateSelection_);
  Check();
}

void KsVaultAddressDialog::Check() {
  const QString object = object_->text().trimmed();
  const bool valid = !dataStore_->text().trimmed().isEmpty() && (object.isEmpty() || IsIdText(object));
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(valid);
}

void KsVaultAddressDialog::accept() {
  if (!buttons_->button(QDialogButtonBox::Ok)->isEnabled() || !address_) return;
  Store();
  QDialog::accept();
}

void KsVaultAddressDialog::Store() {
  KsVaultAddress& a = *address_;
  a.computer = Taken(computer_);
  a.dataStore = Taken(dataStore_);
  a.vault = Taken(vault_);
  if (objectSelection_) {
    const std::u16string id = Taken(object_);
    if (id != a.objectId || !a.objectChosen) a.objectPath.clear();
    a.objectChosen = !id.empty();
    a.objectId = id;
    if (a.objectChosen && a.objectPath.empty()) {
      KsOpenVault vault;
      BStr path;
      if (SUCCEEDED(vault.Open(a.computer.c_str(), a.dataStore.c_str(), a.vault.c_str())) &&
          SUCCEEDED(vault.PathOf(a.objectId.c_str(), &path))) {
        a.objectPath = BStrText(path.Get());
      }
    }
  }
  if (dateSelection_) {
    a.latest = latest_->isChecked();
    a.date = a.latest ? 0 : DateOf(date_->dateTime());
  }
}
