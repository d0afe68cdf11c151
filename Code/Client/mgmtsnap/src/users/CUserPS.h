// The property sheet of one user of the user database: the General, Recipient Data, Member Of, Accounts, Email,
// To-Do List and Manager Of pages over the user's object. The user is looked up before the sheet opens; a user the database does not know is reported and no sheet
// opens. After the sheet closed, its user name is the user's name then (the To-Do List page may have renamed it).
#pragma once

#include <Ccl/CcPropertySheet.h>

#include <Base/CString.h>

#include <memory>

struct IICUserDB;
struct IUnknown;
struct IICUser5;
class CcVariant;

class CUserPS : public CcPropertySheet {
 public:
  // The sheet of account's user, or null after the failed lookup was shown.
  // users: the user-management node's user table, which the pages' lists of users are filled from (may be null).
  // server: the connection to the vault server that hosts database, which checks account names (may be null).
  static std::unique_ptr<CUserPS> Create(IICUserDB* database, const CString& account, QWidget* parent,
                                         const CcVariant* users = nullptr, IUnknown* server = nullptr);

  const CString& userName() const { return *userName_; }

 private:
  CUserPS(const QString& caption, std::vector<ComPtr<CcPropertyPage>> pages, std::shared_ptr<CString> userName,
          QWidget* parent);

  std::shared_ptr<CString> userName_;
};
