#include "MailServerProperties.h"

#include "KsPropertyPage.h"
#include "MailParameterGrid.h"

MailServerProperties::MailServerProperties(const DialogTemplate& dialogTemplate, QWidget* parent)
    : CcDialog(dialogTemplate, parent) {}

MailServerProperties* MailServerProperties::Create(QWidget* parent) {
  std::optional<DialogTemplate> found = KsPropertyPage::LoadTemplate(kTemplateId);
  return found ? new MailServerProperties(*found, parent) : nullptr;
}

BOOL MailServerProperties::OnInitDialog() {
  grid_ = new MailParameterGrid(this);
  subclassItem(kGridId, grid_);
  grid_->SetEntries(MailParameters::ParseForEditing(text_));
  AddControl(kGridId, kCcAnchorTopLeft, kCcAnchorBottomRight);
  AddControl(1, kCcAnchorBottomRight);
  AddControl(2, kCcAnchorBottomRight);
  SetResizeMode(kBoth);
  grid_->setFocus();
  return FALSE;
}

void MailServerProperties::OnOK() {
  text_ = MailParameters::Format(grid_->Entries());
  EndDialog(1);
}
