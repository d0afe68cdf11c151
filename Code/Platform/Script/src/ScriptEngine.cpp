#include "ScriptEngine.h"

#include "Lexer.h"
#include "Parser.h"
#include "SyntaxError.h"

#include <Base/Boundary.h>

namespace {

constexpr const char16_t* kCompileSource = u"VBScript compilation error";

// The language's names ignore case; names outside ASCII match nothing.
std::string Fold(std::u16string_view name) {
  std::string out;
  for (char16_t c : name) {
    if (c >= 0x80) return std::string();
    out.push_back(static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c));
  }
  return out;
}

std::u16string LineOf(std::u16string_view code, int line) {
  size_t start = 0;
  for (int i = 1; i < line && start <= code.size(); ++i) {
    size_t next = code.find_first_of(u"\r\n", start);
    if (next == std::u16string_view::npos) return std::u16string();
    start = next + ((code[next] == u'\r' && next + 1 < code.size() && code[next + 1] == u'\n') ? 2 : 1);
  }
  if (start > code.size()) return std::u16string();
  size_t end = code.find_first_of(u"\r\n", start);
  return std::u16string(code.substr(start, end == std::u16string_view::npos ? end : end - start));
}

HRESULT ControlHresult(LONG number) { return MAKE_HRESULT(1, 10, static_cast<uint32_t>(number)); }

}  // namespace

void ScriptEngine::SetLocale(LCID lcid) {
  lcid_ = lcid;
  interpreter_.SetLocale(lcid);
}

void ScriptEngine::Reset() {
  interpreter_.Reset();
  error_ = ScriptError();
  lastCode_.clear();
}

HRESULT ScriptEngine::Fail(const SyntaxError& e, std::u16string_view code) {
  error_ = ScriptError{ControlHresult(e.number), e.number, e.line, e.column, kCompileSource, e.description,
                       LineOf(code, e.line)};
  return error_.hr;
}

HRESULT ScriptEngine::Fail(const RuntimeError& e, std::u16string_view code) {
  error_ = ScriptError{e.Hresult(), e.number, e.line, e.column, e.source, e.description,
                       e.line ? LineOf(code, e.line) : std::u16string()};
  return error_.hr;
}

HRESULT ScriptEngine::Fail(HRESULT hr, LONG number, std::u16string description) {
  error_ = ScriptError{hr, number, 0, 0, u"VBScript runtime error", std::move(description), {}};
  return hr;
}

template <class Body>
HRESULT ScriptEngine::Guard(Body&& body) {
  // Exhaustion outside the script's own bound (a huge source text, the parser's tables) is reported like the
  // script running out of memory; nothing thrown inside the engine crosses the control's face.
  return CvComBoundaryReporting(body, [this](HRESULT hr) noexcept {
    error_ = ScriptError();
    error_.hr = hr;
    error_.number = hr == E_OUTOFMEMORY ? 7 : hr;
    return hr;
  }, E_FAIL);
}

HRESULT ScriptEngine::AddCode(std::u16string_view code) {
  return Guard([&] { return AddCodeUnguarded(code); });
}

HRESULT ScriptEngine::AddCodeUnguarded(std::u16string_view code) {
  error_ = ScriptError();
  ParsedCode parsed;
  try {
    parsed = Parser(Lexer(code, lcid_).Tokenize()).ParseProgram();
    // A procedure of an earlier piece cannot be defined again: refused like any other compilation error.
    for (const auto& p : parsed.procedures) {
      if (interpreter_.FindProcedure(p->name)) throw SyntaxError{1041, u"Name redefined", p->line, p->column};
    }
  } catch (const SyntaxError& e) {
    return Fail(e, code);
  }
  lastCode_ = code;
  try {
    interpreter_.Load(std::move(parsed));
  } catch (const RuntimeError& e) {
    return Fail(e, code);
  }
  return S_OK;
}

HRESULT ScriptEngine::AddObject(std::u16string_view name, IDispatch* object) {
  return Guard([&] { return AddObjectUnguarded(name, object); });
}

HRESULT ScriptEngine::AddObjectUnguarded(std::u16string_view name, IDispatch* object) {
  error_ = ScriptError();
  std::string folded = Fold(name);
  if (!object) return E_POINTER;
  if (folded.empty()) return E_INVALIDARG;
  interpreter_.AddObject(folded, object);
  return S_OK;
}

std::vector<ScriptProcedure> ScriptEngine::Procedures() const {
  std::vector<ScriptProcedure> out;
  for (const Procedure* p : interpreter_.Procedures()) {
    out.push_back(ScriptProcedure{p->spelling, static_cast<LONG>(p->ParamCount()), p->isFunction});
  }
  return out;
}

HRESULT ScriptEngine::Run(std::u16string_view name, SAFEARRAY* args, VARIANT* result) {
  return Guard([&] { return RunUnguarded(name, args, result); });
}

HRESULT ScriptEngine::RunUnguarded(std::u16string_view name, SAFEARRAY* args, VARIANT* result) {
  error_ = ScriptError();
  const Procedure* proc = interpreter_.FindProcedure(Fold(name));
  if (!proc) {
    return Fail(ControlHresult(35), 35, u"Sub or Function not defined: '" + std::u16string(name) + u"'");
  }
  std::vector<VariantValue> values;
  if (args) {
    VARTYPE vt = VT_EMPTY;
    if (SafeArrayGetDim(args) != 1 || FAILED(SafeArrayGetVartype(args, &vt)) || vt != VT_VARIANT) {
      return E_INVALIDARG;
    }
    const VARIANT* data = static_cast<const VARIANT*>(args->pvData);
    for (ULONG i = 0; i < args->rgsabound[0].cElements; ++i) values.emplace_back(data[i]);
  }
  try {
    VariantValue value = interpreter_.Run(*proc, std::move(values));
    if (result) {
      VariantClear(result);
      value.Detach(result);
    }
  } catch (const RuntimeError& e) {
    return Fail(e, lastCode_);
  }
  return S_OK;
}

HRESULT ScriptEngine::Eval(std::u16string_view expression, VARIANT* result) {
  return Guard([&] { return EvalUnguarded(expression, result); });
}

HRESULT ScriptEngine::EvalUnguarded(std::u16string_view expression, VARIANT* result) {
  error_ = ScriptError();
  ExprPtr expr;
  try {
    expr = Parser(Lexer(expression, lcid_).Tokenize()).ParseLoneExpression();
  } catch (const SyntaxError& e) {
    return Fail(e, expression);
  }
  try {
    VariantValue value = interpreter_.Evaluate(*expr);
    if (result) {
      VariantClear(result);
      value.Detach(result);
    }
  } catch (const RuntimeError& e) {
    return Fail(e, expression);
  }
  return S_OK;
}
