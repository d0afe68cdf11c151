// The modal editor of the mail server parameters: the text shown as a property grid with the parameters the vault
// server understands always present; OK rebuilds the text from the grid, Cancel leaves it as it was.
#pragma once

#include <Ccl/CcDialog.h>

#include <string>

class MailParameterGrid;

class MailServerProperties : public CcDialog {
 public:
  static constexpr WORD kTemplateId = 1006;
  static constexpr int kGridId = 1137;

  MailServerProperties(const DialogTemplate& dialogTemplate, QWidget* parent);
  // The dialog over parent; null when the snap-in lacks its template.
  static MailServerProperties* Create(QWidget* parent);

  void SetParameters(const std::u16string& text) { text_ = text; }
  const std::u16string& Parameters() const { return text_; }
  MailParameterGrid* grid() const { return grid_; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  std::u16string text_;
  MailParameterGrid* grid_ = nullptr;
};
