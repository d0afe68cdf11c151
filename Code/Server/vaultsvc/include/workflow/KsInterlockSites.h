// KsInterlockSites: what the interlock evaluator (CKSWorkflowInterlockEvaluator) asks of the vault around the
// object whose transition it checks: the folder whose project holds the interlocks for a location, the interlock
// of a name there, the interlock's source objects, their restriction to the interlock's document or folder types,
// and the interlock's own query over them. Object sets are the object layer's object queries.
//
// The evaluator decides; the sites only look up. Each workflow gives the sites of its object (a document, a
// project folder).
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Com/ComPtr.h>

struct IKSWorkflowInterlock;

namespace edm {

class KsInterlockSites {
 public:
  virtual ~KsInterlockSites() = default;

  // The folder whose project definition holds the interlocks for location. KSEDM_E_FOLDERNOTINPROJECT when there
  // is no such project; E_INVALIDARG for a location the object does not know.
  virtual HRESULT ResolveScope(LONG location, ComPtr<IUnknown>& scope) = 0;
  // The interlock of that name at scope's project definition; S_FALSE (and none) when it defines none of that name.
  virtual HRESULT FindInterlock(IUnknown* scope, const OLECHAR* name, ComPtr<IKSWorkflowInterlock>& interlock) = 0;
  // The source objects of code (0-2) around scope and their number.
  virtual HRESULT SourceObjects(IUnknown* scope, LONG code, ComPtr<IUnknown>& objects, LONG& count) = 0;
  // objects limited to the interlock's document or folder types (unchanged when it selects none), and their number.
  virtual HRESULT RestrictToTypes(IKSWorkflowInterlock* interlock, bool documentInterlock, ComPtr<IUnknown>& objects,
                                  LONG& count) = 0;
  // The objects of before that pass the interlock's query, and their number.
  virtual HRESULT ApplyQuery(IKSWorkflowInterlock* interlock, bool documentInterlock, IUnknown* before,
                             ComPtr<IUnknown>& after, LONG& count) = 0;
  // The objects of before that are not in after.
  virtual HRESULT Subtract(IUnknown* before, IUnknown* after, ComPtr<IUnknown>& rest) = 0;
};

}  // namespace edm
