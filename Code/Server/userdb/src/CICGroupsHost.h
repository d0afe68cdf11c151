// The server's host of a collection of groups of the user database: it forwards every slot to the provider's collection
// and hands out its members as group hosts. Lives in the apartment of its maker; holds its provider object until it is
// destroyed.
#pragma once

#include <userdb/UserDatabaseProvider.h>

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>

class CICGroupsHost final : public CvObjectRoot, public IICGroups {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  // A host around the provider's object (which it keeps), handed out as iid.
  static HRESULT Create(ComPtr<IICGroups> wrapped, REFIID iid, void** ppv);

  // The dispatch slots: there is no type library to dispatch from.
  HRESULT Slot3() override { return E_NOTIMPL; }
  HRESULT Slot4() override { return E_NOTIMPL; }
  HRESULT Slot5() override { return E_NOTIMPL; }
  HRESULT Slot6() override { return E_NOTIMPL; }
  HRESULT get_Count(LONG* count) override;
  HRESULT get_Names(VARIANT* names) override;
  HRESULT get_Sids(VARIANT* sids) override;
  HRESULT Slot10(IUnknown** value) override;
  HRESULT Slot11() override;
  HRESULT Slot12() override;
  HRESULT get_Item(VARIANT key, IICGroup** group) override;

 private:
  explicit CICGroupsHost(ComPtr<IICGroups> wrapped) : wrapped_(std::move(wrapped)) {}

  ComPtr<IICGroups> wrapped_;
};
