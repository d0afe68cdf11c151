#include <Script/ScriptControl.h>

#include "ScriptEngine.h"

namespace {

bool IsVbScript(std::u16string_view language) {
  constexpr std::u16string_view kName = u"vbscript";
  if (language.size() != kName.size()) return false;
  for (size_t i = 0; i < kName.size(); ++i) {
    char16_t c = language[i];
    if ((c >= u'A' && c <= u'Z' ? c + 32 : c) != kName[i]) return false;
  }
  return true;
}

}  // namespace

ScriptControl::ScriptControl() : engine_(std::make_unique<ScriptEngine>()) {}
ScriptControl::~ScriptControl() = default;

HRESULT ScriptControl::SetLanguage(std::u16string_view language) {
  if (!IsVbScript(language)) return E_INVALIDARG;
  language_ = u"VBScript";
  return S_OK;
}

void ScriptControl::SetLocale(LCID lcid) { engine_->SetLocale(lcid); }
void ScriptControl::SetLimits(const ScriptLimits& limits) { engine_->SetLimits(limits); }

HRESULT ScriptControl::Reset() {
  engine_->Reset();
  return S_OK;
}

HRESULT ScriptControl::AddCode(std::u16string_view code) { return engine_->AddCode(code); }

HRESULT ScriptControl::AddObject(std::u16string_view name, IDispatch* object) {
  return engine_->AddObject(name, object);
}

std::vector<ScriptProcedure> ScriptControl::Procedures() const { return engine_->Procedures(); }

HRESULT ScriptControl::Run(std::u16string_view name, SAFEARRAY* args, VARIANT* result) {
  return engine_->Run(name, args, result);
}

HRESULT ScriptControl::Eval(std::u16string_view expression, VARIANT* result) {
  return engine_->Eval(expression, result);
}

HRESULT ScriptControl::ExecuteStatement(std::u16string_view statement) { return engine_->AddCode(statement); }

const ScriptError& ScriptControl::Error() const { return engine_->Error(); }

void ScriptControl::ClearError() { engine_->ClearError(); }
