// What every page of the user's property sheet holds: the user object (the interface that carries the locked flag;
// empty when the user object does not answer it, and then the page reads and writes nothing) and the sheet's copy
// of the user's name, which the To-Do List page changes when it renames the user.
#pragma once

#include <Ccl/CcPropertyPage.h>
#include <userdb/UserDatabaseProvider.h>

#include <Base/CString.h>
#include <Com/ComPtr.h>

class CUserPP_Base : public CcPropertyPage {
 public:
  CUserPP_Base(WORD templateId, ComPtr<IICUser4> user, CString* sheetUserName);

 protected:
  IICUser4* user() const { return user_.Get(); }
  CString& sheetUserName() const { return *sheetUserName_; }
  // The edit's text without blanks at its ends.
  CString ItemText(int id) const;

 private:
  ComPtr<IICUser4> user_;
  CString* sheetUserName_;
};

// The template of a page of the snap-in's resources (an empty one when it is missing).
DialogTemplate KsUserPageTemplate(WORD id);
