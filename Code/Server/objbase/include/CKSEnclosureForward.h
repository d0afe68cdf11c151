// CKSEnclosureForward: the role-based enclosure face (IKSRoleBasedEnclosure2) of a wrapper whose stored object is
// the enclosure that holds the role assignments (a context, a folder, a work package state): each of the seven
// operations goes on, with its arguments unchanged, to the same operation of that object's own face, and a failure
// is taken over on the wrapper's error object. The object's own face checks who may change the assignments; this
// part adds nothing to that and takes nothing away, so a client that holds the wrapper (a folder of a repository,
// for one) assigns roles through it as through the stored object.
//
// A deriving wrapper names the object's face (OwnEnclosure) and its error object (EnclosureError); its IUnknown and
// IDispatch are the wrapper's (KS_FORWARD_TO_CKSBASE). Whether the wrapper answers the two interface IDs is its own
// choice: a wrapper whose object is no enclosure answers neither. Threads: the wrapper's.
#pragma once

#include "CKSError.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomObjectFaces.h>

class CKSEnclosureForward : public IKSRoleBasedEnclosure2 {
 public:
  HRESULT AddAssignment(BSTR name, IDispatch* role, IDispatch** assignment) override;
  HRESULT GetAssignments(IDispatch** assignments) override;
  HRESULT InheritAssignments(IDispatch* enclosure) override;
  HRESULT PropagateAssignments() override;
  HRESULT put_InheritFromParent(VARIANT_BOOL inherit) override;
  HRESULT get_InheritFromParent(VARIANT_BOOL* inherit) override;
  HRESULT GetRoleAssignees(VARIANT role, VARIANT* names) override;

 protected:
  virtual ~CKSEnclosureForward() = default;
  // The stored object's enclosure face (counted into *enclosure); a failure (an unbound wrapper, an object that is
  // no enclosure) raised on EnclosureError and returned.
  virtual HRESULT OwnEnclosure(IKSRoleBasedEnclosure2** enclosure) = 0;
  virtual CKSError& EnclosureError() = 0;

 private:
  template <class Call>
  HRESULT Forward(Call call);
};
