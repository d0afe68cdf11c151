#include "ConnectionStringDialog.h"

#include "ConnectionString.h"
#include "ObjectCreation.h"
#include "SnapinMessageBox.h"
#include "SnapinStrings.h"

#include <Ccl/DialogApi.h>

#include <Base/Errors.h>
#include <Ccl/_com_error.h>

#include <array>

namespace {

constexpr UINT kIdsValueCannotBeKept = 20002;

struct Key {
  const char16_t* name;
  CString ConnectionStringDialog::Fields::*field;
  int control;
};

const std::array<Key, 5> kKeys = {{
    {u"Provider", &ConnectionStringDialog::Fields::provider, ConnectionStringDialog::kProviderId},
    {u"Data Source", &ConnectionStringDialog::Fields::dataSource, ConnectionStringDialog::kDataSourceId},
    {u"Initial Catalog", &ConnectionStringDialog::Fields::catalog, ConnectionStringDialog::kCatalogId},
    {u"User ID", &ConnectionStringDialog::Fields::user, ConnectionStringDialog::kUserId},
    {u"Password", &ConnectionStringDialog::Fields::password, ConnectionStringDialog::kPasswordId},
}};

CString Trimmed(CString text) {
  text.Trim();
  return text;
}

CString ItemText(HWND dialog, int id) {
  char16_t text[1024] = {};
  GetDlgItemTextW(dialog, id, text, 1024);
  return CString(text);
}

bool CanBeKept(const CString& value) { return value.Find(u';') < 0 && value.Find(u'"') < 0; }

}  // namespace

ConnectionStringDialog::Fields ConnectionStringDialog::Read(const CString& connection) {
  Fields fields;
  std::vector<CString> others;
  for (const CString& part : ConnectionString::Split(connection)) {
    const int equals = part.Find(u'=');
    const Key* known = nullptr;
    for (const Key& key : kKeys)
      if (equals > 0 && Trimmed(part.Left(equals)).CompareNoCase(key.name) == 0) known = &key;
    if (known)
      fields.*(known->field) = part.Mid(equals + 1);
    else
      others.push_back(part);
  }
  fields.other = ConnectionString::Join(others);
  return fields;
}

CString ConnectionStringDialog::Write(const Fields& fields) {
  std::vector<CString> parts;
  for (const Key& key : kKeys)
    if (!(fields.*(key.field)).IsEmpty()) parts.push_back(CString(key.name) + u'=' + fields.*(key.field));
  for (const CString& part : ConnectionString::Split(fields.other)) parts.push_back(part);
  return ConnectionString::Join(parts);
}

ConnectionStringDialog::ConnectionStringDialog(QWidget* parent, const CString& connection)
    : CcDialog(LoadSnapinDialog(kTemplate), parent), connection_(connection) {
  SetTemplateId(kTemplate);
}

BOOL ConnectionStringDialog::OnInitDialog() {
  const Fields fields = Read(connection_);
  for (const Key& key : kKeys) SetDlgItemTextW(handle(), key.control, (fields.*(key.field)).GetString());
  SetDlgItemTextW(handle(), kOtherId, fields.other.GetString());
  return TRUE;
}

bool ConnectionStringDialog::UpdateData(bool save) {
  if (!save) return true;
  Fields fields;
  for (const Key& key : kKeys) {
    fields.*(key.field) = ItemText(handle(), key.control);
    if (CanBeKept(fields.*(key.field))) continue;
    SnapinMessageBox::Show(this, LoadSnapinString(kIdsValueCannotBeKept), kMbOk | kMbIconWarning);
    if (QWidget* field = item(key.control)) field->setFocus();
    return false;
  }
  fields.other = ItemText(handle(), kOtherId);
  connection_ = Write(fields);
  return true;
}

HRESULT KsEditConnectionString(QWidget* parent, BSTR* connection, DWORD flags) {
  if (!connection) return E_POINTER;
  ConnectionStringDialog dialog(parent, *connection ? CString(*connection) : CString());
  if (dialog.dialogTemplate().items.empty()) {
    const HRESULT failure = HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
    if (flags & ObjectCreation::kReportRaise) CcThrowIfFailed(failure);
    if (!(flags & ObjectCreation::kReportSilent))
      SnapinMessageBox::Show(parent, ObjectCreation::RichMessage(u"ConnectionStringDialog", CString()),
                             kMbOk | kMbIconError);
    return failure;
  }
  if (dialog.DoModal() != IDOK) return S_OK;
  SysFreeString(*connection);
  *connection = SysAllocString(dialog.connection().GetString());
  return *connection ? S_OK : E_OUTOFMEMORY;
}
