// A small model class of the vault server for the tests: the model base with nothing of its own but its dispatch
// interface, so the tests see the base as every model class inherits it.
#pragma once

#include "edm/CKSEDMBase.h"
#include "edm/KsEdmErrorTable.h"

#include <Base/Utf.h>
#include <Com/OleAuto.h>

#include <string>

class EdmTestModel : public edm::CKSEDMBase {
 public:
  explicit EdmTestModel(IUnknown* module = nullptr, bool withDispatch = true) : CKSEDMBase(1700, module) {
    if (withDispatch) InitModelClass(IID_IDispatch, static_cast<IDispatch*>(this));
  }
};

// The vault server's messages from their language-neutral copy (no language library in the tests).
inline void EdmTestLoadMessages() {
  KsErrorTable* table = KsGetEdmErrorTable();
  if (!table->messageTexts) KsLoadEdmErrorTable(table, nullptr);
}

inline std::u16string EdmDescription(CKSError& error) {
  BSTR text = nullptr;
  if (FAILED(error.GetDescription(&text))) return u"<none>";
  std::u16string result(text, SysStringLen(text));
  SysFreeString(text);
  return result;
}
