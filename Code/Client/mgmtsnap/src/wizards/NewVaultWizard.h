// The New Vault wizard: a vault's name, its database engine, an empty or imported start and the engine's paths and
// sizes, with the server's "_Template" data store as the defaults. Finish creates the data store and its vault;
// when a step after the data store fails, the new data store is removed again, so no data store is left without
// its vault.
#pragma once

#include "NewVaultWizardData.h"

#include <memory>

class CcPropertySheet;
class QWidget;
struct IKSProgress;

class NewVaultWizard {
 public:
  // The record for computer (empty: this computer) with the server's engines and template read.
  static std::shared_ptr<NewVaultWizardData> MakeData(const CString& computer);
  // The sheet over the record's pages, not yet shown; null when a page cannot be made.
  static std::unique_ptr<CcPropertySheet> MakeSheet(QWidget* parent, const std::shared_ptr<NewVaultWizardData>& data);
  // Shows the wizard modally: the result of the last creation attempt, S_FALSE when Finish was never pressed.
  static HRESULT Run(QWidget* parent, const CString& computer);

  // The template's text of setting (first "%s" taken by the vault's name); empty when the template has none.
  static CString TemplateText(const NewVaultWizardData& data, const char16_t* setting);
  // Creates the vault of the record, showing the outcome over parent; the result (also kept in the record).
  // progress (may be null) is told each step and handed to the import and the template's import; a step it
  // answers with a failure (the administrator's confirmed Cancel) stops the creation, which is undone.
  static HRESULT Create(QWidget* parent, NewVaultWizardData* data, IKSProgress* progress = nullptr);
};
