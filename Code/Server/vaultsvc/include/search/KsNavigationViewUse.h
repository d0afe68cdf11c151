// Who may use a navigation view: the one rule the repository applies before it lists a view's items and the
// environment applies when it lists the views a caller may use. With the vault's role-based security the caller
// needs the view's use privilege ("PRIVILEGE_NAVIGATIONVIEW_USE" qualified by the view's internal name) where the
// view is enclosed; otherwise the view's own access right to be used.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

struct IKSInternalSection;
struct IKSObject;

namespace edm {

class CKSEDMBase;

inline constexpr OLECHAR kKsNavigationViewUsePrivilege[] = u"PRIVILEGE_NAVIGATIONVIEW_USE";

// *allowed: whether the caller of section may use the view whose persistent object is view; *roleBased (may be
// null): whether the vault's role-based security decided. Failures raised on wrapper's error object.
HRESULT KsMayUseNavigationView(CKSEDMBase& wrapper, IKSInternalSection* section, IKSObject* view, bool* allowed,
                               bool* roleBased = nullptr);

}  // namespace edm
