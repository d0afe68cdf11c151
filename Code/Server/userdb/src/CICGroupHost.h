// The server's host of one group of the user database: it wraps the provider's group object, forwards every slot to it,
// and hands out the users and the contained groups it gives as hosts of their own. Lives in the apartment of its maker;
// holds its provider object until it is destroyed.
#pragma once

#include "KsRecordMethods.h"

#include <userdb/UserDatabaseProvider.h>

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>

class CICGroupHost final : public CvObjectRoot, public IICGroup3 {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  // A host around the provider's object (which it keeps), handed out as iid.
  static HRESULT Create(ComPtr<IICGroup> wrapped, REFIID iid, void** ppv);

  // The dispatch slots: there is no type library to dispatch from.
  HRESULT Slot3() override { return E_NOTIMPL; }
  HRESULT Slot4() override { return E_NOTIMPL; }
  HRESULT Slot5() override { return E_NOTIMPL; }
  HRESULT Slot6() override { return E_NOTIMPL; }
  HRESULT get_Id(LONG* id) override;
  HRESULT get_Name(BSTR* name) override;
  HRESULT Slot9() override;
  HRESULT get_Sid(BSTR* sid) override;
  HRESULT Slot11() override;
  HRESULT get_Comment(BSTR* comment) override;
  HRESULT Slot13() override;
  HRESULT Slot14() override;
  HRESULT get_Users(IICUsers** users) override;
  HRESULT Slot16() override;
  HRESULT Slot17() override;
  HRESULT get_Groups(IICGroups** groups) override;
  HRESULT Slot19() override;
  HRESULT Slot20() override;
  KS_IICGROUP3_METHODS

 private:
  explicit CICGroupHost(ComPtr<IICGroup> wrapped) : wrapped_(std::move(wrapped)) {}

  ComPtr<IICGroup> wrapped_;
};
