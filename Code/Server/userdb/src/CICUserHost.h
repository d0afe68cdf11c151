// The server's host of one user of the user database: it wraps the provider's user object, forwards every slot to it,
// hands out the groups and users it gives as hosts of their own, and keeps the process's name caches true when the user
// changes: a new name or a saved change drops the user's old name from the user cache and the work-list name cache, and
// a new locked flag drops it from the work-list name cache (whose entries carry the flag). Lives in the apartment of
// its maker; holds its provider object until it is destroyed.
#pragma once

#include "KsRecordMethods.h"

#include <userdb/UserDatabaseProvider.h>

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>

class CICUserHost final : public CvObjectRoot, public IICUser5 {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  // A host around user (which it keeps), handed out as iid.
  static HRESULT Create(ComPtr<IICUser> user, REFIID iid, void** ppv);

  // The dispatch slots: there is no type library to dispatch from.
  HRESULT Slot3() override { return E_NOTIMPL; }
  HRESULT Slot4() override { return E_NOTIMPL; }
  HRESULT Slot5() override { return E_NOTIMPL; }
  HRESULT Slot6() override { return E_NOTIMPL; }
  HRESULT get_Id(LONG* id) override;
  HRESULT get_Name(BSTR* name) override;
  HRESULT put_Name(BSTR name) override;
  HRESULT get_AccountName(BSTR* account) override;
  HRESULT Slot11() override;
  HRESULT get_FullName(BSTR* fullName) override;
  HRESULT Slot13() override;
  HRESULT get_Email(BSTR* email) override;
  HRESULT put_Email(BSTR email) override;
  HRESULT get_Recipient(BSTR* recipient) override;
  HRESULT put_Recipient(BSTR recipient) override;
  HRESULT get_ToDoList(BSTR* list) override;
  HRESULT put_ToDoList(BSTR list) override;
  HRESULT get_Sid(BSTR* sid) override;
  HRESULT Slot21() override;
  HRESULT get_GroupNames(VARIANT* names) override;
  HRESULT Slot23() override;
  HRESULT get_Domain(BSTR* domain) override;
  HRESULT Slot25() override;
  HRESULT get_IsAdministrator(VARIANT_BOOL* administrator) override;
  HRESULT Slot27() override;
  HRESULT Save(SHORT mode) override;
  HRESULT get_Groups(IICGroups** groups) override;
  HRESULT Slot30() override;
  HRESULT Slot31() override;
  HRESULT Slot32(VARIANT* value) override;
  HRESULT Slot33() override;
  HRESULT Slot34() override;
  HRESULT Slot35() override;
  HRESULT Slot36(VARIANT* value) override;
  HRESULT Slot37() override;
  HRESULT Slot38() override;
  HRESULT Slot39() override;
  HRESULT get_Disabled(VARIANT_BOOL* disabled) override;
  HRESULT Slot41(SHORT value) override;
  HRESULT Slot42(BSTR* value) override;
  HRESULT Slot43() override;
  HRESULT Slot44(BSTR* value) override;
  HRESULT Slot45() override;
  HRESULT Slot46(BSTR* value) override;
  HRESULT Slot47() override;
  HRESULT Slot48(VARIANT* value) override;
  HRESULT Slot49() override;
  HRESULT Slot50(BSTR* value) override;
  HRESULT Slot51() override;
  HRESULT Slot52(VARIANT* value) override;
  HRESULT Slot53() override;
  HRESULT GetColleagues(SHORT kind, IICUsers** users) override;
  HRESULT get_Locked(VARIANT_BOOL* locked) override;
  HRESULT put_Locked(SHORT locked) override;
  KS_IICUSER5_METHODS

 private:
  explicit CICUserHost(ComPtr<IICUser> user) : wrapped_(std::move(user)) {}
  // The user's present name through the provider object; empty when it cannot be read.
  std::u16string CurrentName();

  ComPtr<IICUser> wrapped_;
};
