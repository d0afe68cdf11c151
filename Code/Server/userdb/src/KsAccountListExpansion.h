// The user database host's own expansion of an account list, for providers that do not expand one themselves:
// the user names a list of accounts stands for, where an account is a user, a group (its users, and with recurse
// the users of the groups it contains, depth first) or "*" (every user, which ends the list). It asks the host,
// never the provider directly: the host's account list (option word 7) and its group lookup by name.
//
// Names gather in a set that keeps each once, in the order they were first reached. A group already expanded in
// this call is not expanded again, so groups that contain each other end.
#pragma once

#include <userdb/UserDatabaseProvider.h>

#include <string>
#include <unordered_set>
#include <vector>

class KsAccountListExpansion {
 public:
  // result (cleared by the caller) receives VT_ARRAY|VT_VARIANT of VT_BSTR names, or stays VT_EMPTY when the
  // accounts stand for no user. order: missing (VT_ERROR DISP_E_PARAMNOTFOUND, VT_EMPTY or VT_NULL) gives the
  // names in the set's order; a one-dimensional array of names (VT_VARIANT or VT_BSTR elements, also by
  // reference), read from index 0 up, gives those of its names the set holds, each once; E_UNEXPECTED for an
  // array of more dimensions, E_INVALIDARG for an order of another type.
  static HRESULT Run(IICUserDB6* userDatabase, const VARIANT& accounts, VARIANT_BOOL recurse, const VARIANT& order,
                     VARIANT* result);

 private:
  explicit KsAccountListExpansion(IICUserDB6* userDatabase) : userDatabase_(userDatabase) {}

  HRESULT ExpandAccounts(const VARIANT& accounts, bool recurse);
  HRESULT ExpandName(const std::u16string& name, bool recurse);
  HRESULT ExpandContainedGroups(IICGroup* group, bool recurse);
  HRESULT CopyNames(const VARIANT& accountList);
  HRESULT Answer(const VARIANT& order, VARIANT* result);
  HRESULT AnswerInOrder(SAFEARRAY* order, VARTYPE element, SAFEARRAY* names);

  IICUserDB6* userDatabase_;  // not owned: the host running the expansion
  std::vector<std::u16string> names_;
  std::unordered_set<std::u16string> held_;
  std::unordered_set<std::u16string> expandedGroups_;
  bool allAccounts_ = false;
};
