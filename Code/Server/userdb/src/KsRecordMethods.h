// The methods the user database's own records add to its users (IICUser5) and groups (IICGroup3), declared once
// for the provider's objects that answer them and the server's hosts that forward them, so that both always
// declare the same list.
#pragma once

#define KS_IICUSER5_METHODS                                           \
  HRESULT put_FullName(BSTR fullName) override;                       \
  HRESULT get_Initials(BSTR* initials) override;                      \
  HRESULT put_Initials(BSTR initials) override;                       \
  HRESULT get_Title(BSTR* title) override;                            \
  HRESULT put_Title(BSTR title) override;                             \
  HRESULT get_OrganizationalUnit(BSTR* unit) override;                \
  HRESULT put_OrganizationalUnit(BSTR unit) override;                 \
  HRESULT get_Description(BSTR* description) override;                \
  HRESULT put_Description(BSTR description) override;                 \
  HRESULT get_Manager(VARIANT* manager) override;                     \
  HRESULT put_Manager(VARIANT manager) override;                      \
  HRESULT get_Active(VARIANT_BOOL* active) override;                  \
  HRESULT put_Active(VARIANT_BOOL active) override;                   \
  HRESULT Update(VARIANT_BOOL flag) override;                         \
  HRESULT get_Accounts(VARIANT* accounts) override;                   \
  HRESULT AddAccount(BSTR account, LONG position) override;           \
  HRESULT ClearAccounts() override;                                   \
  HRESULT get_EmailAddresses(VARIANT* addresses) override;            \
  HRESULT AddEmailAddress(BSTR address, LONG position) override;      \
  HRESULT ClearEmailAddresses() override;                             \
  HRESULT get_ExternalUser(VARIANT_BOOL* external) override;          \
  HRESULT put_ExternalUser(VARIANT_BOOL external) override;           \
  HRESULT get_ExternalKey(BSTR* key) override;                        \
  HRESULT put_ExternalKey(BSTR key) override;                         \
  HRESULT get_Address(BSTR* address) override;                        \
  HRESULT put_Address(BSTR address) override;                         \
  HRESULT get_DateAdded(DATE* added) override;                        \
  HRESULT put_DateAdded(DATE added) override;                         \
  HRESULT get_DateModified(DATE* modified) override;                  \
  HRESULT put_DateModified(DATE modified) override;                   \
  HRESULT get_AddedBy(VARIANT* user) override;                        \
  HRESULT put_AddedBy(VARIANT user) override;                         \
  HRESULT get_ModifiedBy(VARIANT* user) override;                     \
  HRESULT put_ModifiedBy(VARIANT user) override;                      \
  HRESULT GetUsers(VARIANT_BOOL offered, IICUsers** users) override;

#define KS_IICGROUP3_METHODS                            \
  HRESULT put_Name(BSTR name) override;                 \
  HRESULT get_DisplayName(BSTR* name) override;         \
  HRESULT put_DisplayName(BSTR name) override;          \
  HRESULT get_Description(BSTR* description) override;  \
  HRESULT put_Description(BSTR description) override;   \
  HRESULT Update(VARIANT_BOOL flag) override;           \
  HRESULT AddUser(VARIANT user) override;               \
  HRESULT RemoveUser(VARIANT user) override;
