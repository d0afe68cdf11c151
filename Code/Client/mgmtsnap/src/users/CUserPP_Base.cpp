#include "CUserPP_Base.h"

#include "SnapinStrings.h"

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

#include <userdb/UserDatabaseProvider.h>

#include <vector>

DialogTemplate KsUserPageTemplate(WORD id) {
  std::optional<DialogTemplate> found = DialogTemplate::Load(SnapinModule(), id);
  return found ? *found : DialogTemplate{};
}

CUserPP_Base::CUserPP_Base(WORD templateId, ComPtr<IICUser4> user, CString* sheetUserName)
    : CcPropertyPage(KsUserPageTemplate(templateId), templateId),
      user_(std::move(user)),
      sheetUserName_(sheetUserName) {}

CString CUserPP_Base::ItemText(int id) const {
  std::vector<char16_t> text(4096, u'\0');
  GetDlgItemTextW(handle(), id, text.data(), static_cast<int>(text.size()));
  CString value(text.data());
  value.Trim();
  return value;
}
