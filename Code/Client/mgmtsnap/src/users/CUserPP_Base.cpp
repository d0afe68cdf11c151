#include "CUserPP_Base.h"

#include "SnapinStrings.h"

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

#include <userdb/UserDatabaseProvider.h>

#include <QWidget>

#include <vector>

DialogTemplate KsUserPageTemplate(WORD id) {
  std::optional<DialogTemplate> found = DialogTemplate::Load(SnapinModule(), id);
  return found ? *found : DialogTemplate{};
}

CUserPP_Base::CUserPP_Base(WORD templateId, const UserPageContext& context)
    : CcPropertyPage(KsUserPageTemplate(templateId), templateId), context_(context) {}

void CUserPP_Base::Focus(int id) {
  if (QWidget* control = dialog()->item(id)) control->setFocus();
}

CString CUserPP_Base::ItemText(int id) const {
  std::vector<char16_t> text(4096, u'\0');
  GetDlgItemTextW(handle(), id, text.data(), static_cast<int>(text.size()));
  CString value(text.data());
  value.Trim();
  return value;
}
