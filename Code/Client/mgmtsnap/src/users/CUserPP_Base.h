// What every page of the user's property sheet holds: the user database, the user object (the interface that
// carries every value the pages show; empty when the user object does not answer it, and then the page reads and
// writes nothing), the sheet's copy of the user's name, which the To-Do List page changes when it renames the
// user, the user-management node's user table (may be absent), which the lists of users are filled from, and the
// connection to the vault server that hosts the database (may be absent), which checks account names.
#pragma once

#include <Ccl/CcPropertyPage.h>
#include <Ccl/CcVariant.h>
#include <userdb/UserDatabaseProvider.h>

#include <Base/CString.h>
#include <Com/ComPtr.h>

struct UserPageContext {
  ComPtr<IICUserDB> database;
  ComPtr<IICUser5> user;
  CString* userName = nullptr;
  const CcVariant* users = nullptr;
  ComPtr<IUnknown> server;
};

class CUserPP_Base : public CcPropertyPage {
 public:
  CUserPP_Base(WORD templateId, const UserPageContext& context);

 protected:
  IICUserDB* database() const { return context_.database.Get(); }
  IICUser5* user() const { return context_.user.Get(); }
  CString& sheetUserName() const { return *context_.userName; }
  const CcVariant* users() const { return context_.users; }
  IUnknown* server() const { return context_.server.Get(); }
  // The edit's text without blanks at its ends.
  CString ItemText(int id) const;
  void Focus(int id);

 private:
  UserPageContext context_;
};

// The template of a page of the snap-in's resources (an empty one when it is missing).
DialogTemplate KsUserPageTemplate(WORD id);
