// The dialog in which a database connection string is edited by its parts: provider, data source, initial
// catalog, user name and password each in a field of its own, every other part as it was in one more line.
// On OK the string is written again in that order: the named parts that are not empty, then the others.
#pragma once

#include <Ccl/CcDialog.h>

#include <Base/CString.h>
#include <Com/OleAuto.h>

class ConnectionStringDialog : public CcDialog {
 public:
  static constexpr WORD kTemplate = 20010;
  static constexpr int kProviderId = 20011, kDataSourceId = 20012, kCatalogId = 20013, kUserId = 20014,
                       kPasswordId = 20015, kOtherId = 20016;

  struct Fields {
    CString provider, dataSource, catalog, user, password;
    CString other;  // the remaining parts, joined by ";"
  };
  static Fields Read(const CString& connection);
  static CString Write(const Fields& fields);

  ConnectionStringDialog(QWidget* parent, const CString& connection);
  // The edited string (after OK).
  const CString& connection() const { return connection_; }

 protected:
  BOOL OnInitDialog() override;
  // Refuses a value that holds ";" or a quotation mark (the string has no way to keep it) with a message.
  bool UpdateData(bool save) override;

 private:
  CString connection_;
};

// Edits *connection in the dialog over parent; on OK the string is replaced, on Cancel left as it was (both S_OK).
// A dialog that cannot be shown is reported by flags as ObjectCreation does.
HRESULT KsEditConnectionString(QWidget* parent, BSTR* connection, DWORD flags);
