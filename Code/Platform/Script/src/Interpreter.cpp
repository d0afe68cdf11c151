#include "Interpreter.h"

#include "Builtins.h"
#include "DispatchCall.h"

#include <Com/StdInterfaces.h>

#include <cmath>
#include <pthread.h>
#include <memory>

namespace {

// C++ stack one top-level call may use below its entry, and the stack it always leaves free below it (for
// unwinding and for whatever the script calls): deep recursion ends with "Out of stack space" well before the
// thread's stack is exhausted, whatever size the thread was made with.
constexpr size_t kStackBudget = 512 * 1024;
constexpr size_t kStackReserve = 128 * 1024;

// The lowest address of the calling thread's stack, looked up once per thread.
const char* StackLimit() {
  thread_local const char* limit = [] {
    const char* low = nullptr;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* address = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attr, &address, &size) == 0) low = static_cast<const char*>(address);
      pthread_attr_destroy(&attr);
    }
    return low;
  }();
  return limit;
}

}  // namespace

void Interpreter::Reset() {
  code_.clear();
  procedures_.clear();
  globals_.clear();
  objects_.clear();
  optionExplicit_ = false;
  err_.Clear();
  global_ = Frame();
  frame_ = &global_;
}

void Interpreter::Begin() {
  steps_ = 0;
  bytes_ = 0;
  callDepth_ = 0;
  stackBase_ = static_cast<const char*>(__builtin_frame_address(0));
  stackLimit_ = StackLimit();
}

void Interpreter::Step() {
  if (++steps_ > limits_.maxSteps) {
    throw RuntimeError::Limit(static_cast<LONG>(E_ABORT), u"The script was stopped: it ran past its step limit");
  }
}

void Interpreter::CheckStack() const {
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  bool pastBudget = stackBase_ && stackBase_ - here > static_cast<ptrdiff_t>(kStackBudget);
  bool nearEnd = stackLimit_ && here - stackLimit_ < static_cast<ptrdiff_t>(kStackReserve);
  if (pastBudget || nearEnd) throw RuntimeError::Limit(28, u"Out of stack space");
}

void Interpreter::ChargeBytes(uint64_t bytes) {
  bytes_ += bytes;
  if (bytes_ > limits_.maxMemory) throw RuntimeError::Limit(7, u"Out of memory");
}

// Counts a copy of the value: its text, and for an array every element, nested arrays included (walked without
// recursion, since arrays may hold arrays to any depth).
void Interpreter::Charge(const VARIANT& value) {
  if (value.vt == VT_BSTR) {
    ChargeBytes(SysStringByteLen(value.bstrVal));
    return;
  }
  if (!(value.vt & VT_ARRAY) || (value.vt & VT_BYREF)) return;
  std::vector<const SAFEARRAY*> pending{value.parray};
  while (!pending.empty()) {
    const SAFEARRAY* array = pending.back();
    pending.pop_back();
    if (!array) continue;
    uint64_t count = 1;
    for (UINT d = 0; d < array->cDims; ++d) count *= array->rgsabound[d].cElements;
    ChargeBytes(count * array->cbElements);
    if (!(array->fFeatures & FADF_VARIANT) || !array->pvData) continue;
    const VARIANT* items = static_cast<const VARIANT*>(array->pvData);
    for (uint64_t i = 0; i < count; ++i) {
      if (items[i].vt == VT_BSTR) ChargeBytes(SysStringByteLen(items[i].bstrVal));
      else if ((items[i].vt & VT_ARRAY) && !(items[i].vt & VT_BYREF)) pending.push_back(items[i].parray);
    }
  }
}

void Interpreter::Load(ParsedCode code) {
  code_.push_back(std::make_unique<ParsedCode>(std::move(code)));
  const ParsedCode& kept = *code_.back();
  optionExplicit_ = optionExplicit_ || kept.optionExplicit;
  for (const auto& p : kept.procedures) procedures_[p->name] = p.get();
  Begin();
  frame_ = &global_;
  global_.resumeNext = false;
  ExecBlock(kept.global);
}

void Interpreter::AddObject(const std::string& name, IDispatch* object) { objects_[name] = object; }

const Procedure* Interpreter::FindProcedure(const std::string& name) const {
  auto it = procedures_.find(name);
  return it == procedures_.end() ? nullptr : it->second;
}

std::vector<const Procedure*> Interpreter::Procedures() const {
  std::vector<const Procedure*> out;
  for (const auto& c : code_) {
    for (const auto& p : c->procedures) out.push_back(p.get());
  }
  return out;
}

VariantValue Interpreter::Run(const Procedure& procedure, std::vector<VariantValue> args) {
  Begin();
  frame_ = &global_;
  return CallProcedure(procedure, nullptr, &args);
}

VariantValue Interpreter::Evaluate(const Expr& expr) {
  Begin();
  frame_ = &global_;
  line_ = expr.line;
  column_ = expr.column;
  return Eval(expr);
}

// --- statements

Interpreter::Flow Interpreter::ExecBlock(const Block& block) {
  CheckStack();
  for (const auto& s : block) {
    Flow flow = ExecStatement(*s);
    if (flow != Flow::Normal) return flow;
  }
  return Flow::Normal;
}

void Interpreter::Trap(const RuntimeError& e) {
  err_.number = e.number;
  err_.description = e.description;
  err_.source = e.source;
}

Interpreter::Flow Interpreter::ExecStatement(const Stmt& s) {
  Step();
  line_ = s.line;
  column_ = s.column;
  try {
    switch (s.kind) {
      case StmtKind::Const: {
        VariantValue value = DefaultValue(Eval(*s.value));
        Charge(value.Get());
        VariantCopy(LookupForWrite(*s.target, true), value.Ptr());
        return Flow::Normal;
      }
      case StmtKind::Assign:
        ExecAssign(s);
        return Flow::Normal;
      case StmtKind::Call:
        Eval(*s.target);
        return Flow::Normal;
      case StmtKind::Dim:
      case StmtKind::ReDim:
        ExecDim(s);
        return Flow::Normal;
      case StmtKind::Erase: {
        VARIANT* v = Lookup(*s.target);
        if (!v || !(v->vt & VT_ARRAY)) throw RuntimeError::Of(13, u"Type mismatch: 'Erase'");
        VariantClear(v);
        return Flow::Normal;
      }
      case StmtKind::If:
        return ExecIf(s);
      case StmtKind::Select:
        return ExecSelect(s);
      case StmtKind::For:
        return ExecFor(s);
      case StmtKind::ForEach:
        return ExecForEach(s);
      case StmtKind::Do:
        return ExecDo(s);
      case StmtKind::Exit:
        return s.exitKind == ExitKind::For ? Flow::ExitFor
               : s.exitKind == ExitKind::Do ? Flow::ExitDo
                                            : Flow::ExitProcedure;
      case StmtKind::With:
        return ExecWith(s);
      case StmtKind::OnErrorResumeNext:
        frame_->resumeNext = true;
        return Flow::Normal;
      case StmtKind::OnErrorGoto0:
        frame_->resumeNext = false;
        err_.Clear();
        return Flow::Normal;
    }
  } catch (RuntimeError& e) {
    if (e.line == 0) {
      e.line = s.line;
      e.column = s.column;
    }
    if (!e.trappable || !frame_->resumeNext) throw;
    Trap(e);
  }
  return Flow::Normal;
}

Interpreter::Flow Interpreter::ExecIf(const Stmt& s) {
  for (size_t i = 0; i < s.conditions.size(); ++i) {
    if (ops_.Truth(DefaultValue(Eval(*s.conditions[i])).Get())) return ExecBlock(s.blocks[i]);
  }
  if (s.blocks.size() > s.conditions.size()) return ExecBlock(s.blocks.back());
  return Flow::Normal;
}

Interpreter::Flow Interpreter::ExecSelect(const Stmt& s) {
  VariantValue value = DefaultValue(Eval(*s.value));
  for (const auto& clause : s.cases) {
    bool match = clause.isElse;
    for (const auto& test : clause.tests) {
      if (match) break;
      VariantValue v = DefaultValue(Eval(*test.value));
      if (test.upper) {
        VariantValue upper = DefaultValue(Eval(*test.upper));
        auto lo = ops_.Compare(value.Get(), v.Get());
        auto hi = ops_.Compare(value.Get(), upper.Get());
        match = lo && hi && *lo >= 0 && *hi <= 0;
      } else {
        match = ops_.Truth(ops_.Binary(test.op == Op::None ? Op::Eq : test.op, value.Get(), v.Get()).Get());
      }
    }
    if (match) return ExecBlock(clause.body);
  }
  return Flow::Normal;
}

Interpreter::Flow Interpreter::ExecFor(const Stmt& s) {
  VariantValue from = DefaultValue(Eval(*s.value));
  VariantValue to = DefaultValue(Eval(*s.upper));
  VariantValue step = s.step ? DefaultValue(Eval(*s.step)) : ValueOps::Integer(1);
  if (!ValueOps::IsNumeric(from.Get()) && !ValueOps::IsText(from.Get())) throw RuntimeError::Of(13, u"Type mismatch");
  bool down = ops_.ToDouble(step.Get()) < 0;
  VARIANT* counter = LookupForWrite(*s.target);
  VariantCopy(counter, from.Ptr());
  for (;;) {
    counter = LookupForWrite(*s.target);
    auto c = ops_.Compare(*counter, to.Get());
    if (!c) throw RuntimeError::Of(94, u"Invalid use of Null");
    if (down ? *c < 0 : *c > 0) break;
    Flow flow = ExecBlock(s.body);
    if (flow == Flow::ExitFor) break;
    if (flow != Flow::Normal) return flow;
    Step();
    counter = LookupForWrite(*s.target);
    VariantValue next = ops_.Binary(Op::Add, *counter, step.Get());
    VariantCopy(counter, next.Ptr());
  }
  return Flow::Normal;
}

Interpreter::Flow Interpreter::ExecForEach(const Stmt& s) {
  VariantValue collection = Eval(*s.value);
  const VARIANT& c = collection.Get();
  if (c.vt & VT_ARRAY) {
    SAFEARRAY* array = (c.vt & VT_BYREF) ? *c.pparray : c.parray;
    if (!array) return Flow::Normal;
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(array, &vt);
    ULONG count = 1;
    for (UINT d = 0; d < array->cDims; ++d) count *= array->rgsabound[d].cElements;
    for (ULONG i = 0; i < count; ++i) {
      VARIANT element;
      VariantInit(&element);
      if (vt == VT_VARIANT) {
        Charge(static_cast<VARIANT*>(array->pvData)[i]);
        VariantCopy(&element, &static_cast<VARIANT*>(array->pvData)[i]);
      } else if (vt == VT_DISPATCH) {
        element.vt = VT_DISPATCH;
        element.pdispVal = static_cast<IDispatch**>(array->pvData)[i];
        if (element.pdispVal) element.pdispVal->AddRef();
      } else {
        throw RuntimeError::Of(13, u"Type mismatch");
      }
      VariantValue held;
      held.Attach(&element);
      VARIANT* target = LookupForWrite(*s.target);
      VariantCopy(target, held.Ptr());
      Flow flow = ExecBlock(s.body);
      if (flow == Flow::ExitFor) break;
      if (flow != Flow::Normal) return flow;
      Step();
    }
    return Flow::Normal;
  }
  if (c.vt != VT_DISPATCH || !c.pdispVal) throw RuntimeError::Of(424, u"Object required");
  VariantValue enumerator = DispatchCall::NewEnum(c.pdispVal, lcid_);
  const VARIANT& ev = enumerator.Get();
  IUnknown* unknown = (ev.vt == VT_UNKNOWN || ev.vt == VT_DISPATCH) ? ev.punkVal : nullptr;
  ComPtr<IEnumVARIANT> items;
  if (!unknown || FAILED(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)))) {
    throw RuntimeError::Of(451, u"Object not a collection");
  }
  for (;;) {
    VariantValue element;
    ULONG fetched = 0;
    if (items->Next(1, element.Ptr(), &fetched) != S_OK || fetched != 1) break;
    Charge(element.Get());
    VARIANT* target = LookupForWrite(*s.target);
    VariantCopy(target, element.Ptr());
    Flow flow = ExecBlock(s.body);
    if (flow == Flow::ExitFor) break;
    if (flow != Flow::Normal) return flow;
    Step();
  }
  return Flow::Normal;
}

Interpreter::Flow Interpreter::ExecWith(const Stmt& s) {
  VariantValue object = Eval(*s.value);
  if (object.Type() != VT_DISPATCH || !object.Get().pdispVal) throw RuntimeError::Of(424, u"Object required");
  Frame* frame = frame_;
  frame->withObjects.push_back(std::move(object));
  struct Pop {
    Frame* frame;
    ~Pop() { frame->withObjects.pop_back(); }
  } pop{frame};
  return ExecBlock(s.body);
}

Interpreter::Flow Interpreter::ExecDo(const Stmt& s) {
  for (;;) {
    if (s.doKind == DoKind::WhileBefore || s.doKind == DoKind::UntilBefore) {
      bool truth = ops_.Truth(DefaultValue(Eval(*s.condition)).Get());
      if (truth != (s.doKind == DoKind::WhileBefore)) break;
    }
    Flow flow = ExecBlock(s.body);
    if (flow == Flow::ExitDo) break;
    if (flow != Flow::Normal) return flow;
    if (s.doKind == DoKind::WhileAfter || s.doKind == DoKind::UntilAfter) {
      bool truth = ops_.Truth(DefaultValue(Eval(*s.condition)).Get());
      if (truth != (s.doKind == DoKind::WhileAfter)) break;
    }
    Step();
  }
  return Flow::Normal;
}

void Interpreter::ExecDim(const Stmt& s) {
  for (const auto& item : s.items) {
    VARIANT* v = LookupForWrite(*item.name, true);
    if (!item.isArray) continue;
    if (item.bounds.empty()) {
      // Dim a(): a dynamic array, sized later by ReDim.
      VariantClear(v);
      v->vt = VT_ARRAY | VT_VARIANT;
      v->parray = nullptr;
      continue;
    }
    if (item.bounds.size() > 8) throw RuntimeError::Of(9, u"Subscript out of range");
    std::vector<SAFEARRAYBOUND> bounds(item.bounds.size());
    uint64_t count = 1;
    for (size_t i = 0; i < item.bounds.size(); ++i) {
      LONG upper = ops_.ToLong(DefaultValue(Eval(*item.bounds[i])).Get());
      if (upper < -1) throw RuntimeError::Of(9, u"Subscript out of range");
      // rgsabound holds the dimensions last first.
      bounds[item.bounds.size() - 1 - i] = SAFEARRAYBOUND{static_cast<ULONG>(upper + 1), 0};
      count *= static_cast<uint64_t>(upper + 1);
      if (count * sizeof(VARIANT) > limits_.maxMemory) throw RuntimeError::Limit(7, u"Out of memory");
    }
    ChargeBytes(count * sizeof(VARIANT));
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, static_cast<UINT>(bounds.size()), bounds.data());
    if (!array) throw RuntimeError::Limit(7, u"Out of memory");
    if (s.kind == StmtKind::ReDim && s.isSet && (v->vt & VT_ARRAY) && v->parray) {
      // Preserve: the old elements that still fit (one dimension).
      SAFEARRAY* old = v->parray;
      if (old->cDims == 1 && array->cDims == 1) {
        ULONG keep = std::min(old->rgsabound[0].cElements, array->rgsabound[0].cElements);
        for (ULONG i = 0; i < keep; ++i) {
          Charge(static_cast<VARIANT*>(old->pvData)[i]);
        VariantCopy(&static_cast<VARIANT*>(array->pvData)[i], &static_cast<VARIANT*>(old->pvData)[i]);
        }
      }
    }
    VariantClear(v);
    v->vt = VT_ARRAY | VT_VARIANT;
    v->parray = array;
  }
}

void Interpreter::ExecAssign(const Stmt& s) {
  VariantValue value = Eval(*s.value);
  if (s.isSet) {
    if (!ValueOps::IsObject(value.Get())) throw RuntimeError::Of(424, u"Object required");
  } else {
    value = DefaultValue(std::move(value));
  }
  // The value is copied once more into its place.
  Charge(value.Get());
  const Expr& target = *s.target;
  if (target.kind == ExprKind::Name) {
    VARIANT* v = LookupForWrite(target);
    VariantCopy(v, value.Ptr());
    return;
  }
  if (target.kind == ExprKind::Member) {
    VariantValue object = Eval(*target.target);
    std::vector<VariantValue> none;
    if (IsErrName(*target.target) && target.name == "number") {
      err_.number = ops_.ToLong(value.Get());
      return;
    }
    if (object.Type() != VT_DISPATCH) throw RuntimeError::Of(424, u"Object required");
    DispatchCall::Put(object.Get().pdispVal, target.spelling, none, value.Get(), s.isSet, lcid_);
    return;
  }
  // target(args) = value: an array element, or a property with arguments.
  std::vector<VariantValue> args = EvalArgs(target);
  const Expr& inner = *target.target;
  if (inner.kind == ExprKind::Member) {
    VariantValue object = Eval(*inner.target);
    if (object.Type() != VT_DISPATCH) throw RuntimeError::Of(424, u"Object required");
    DispatchCall::Put(object.Get().pdispVal, inner.spelling, args, value.Get(), s.isSet, lcid_);
    return;
  }
  if (inner.kind == ExprKind::Name) {
    VARIANT* v = Lookup(inner);
    if (v && (v->vt & VT_ARRAY)) {
      VariantCopy(ArrayElement(v, args), value.Ptr());
      return;
    }
    if (v && v->vt == VT_DISPATCH) {
      DispatchCall::Put(v->pdispVal, u"", args, value.Get(), s.isSet, lcid_);
      return;
    }
  }
  throw RuntimeError::Of(13, u"Type mismatch");
}

// --- expressions

VariantValue Interpreter::Eval(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Literal:
      if (e.value.Type() == VT_BSTR) Charge(e.value.Get());
      return e.value;
    case ExprKind::Name:
      return EvalName(e);
    case ExprKind::Member:
      return EvalMember(e, nullptr);
    case ExprKind::Call:
      return EvalCall(e);
    case ExprKind::WithObject:
      if (frame_->withObjects.empty()) throw RuntimeError::Of(424, u"Object required");
      return frame_->withObjects.back();
    case ExprKind::Unary:
      return ops_.Unary(e.op, DefaultValue(Eval(*e.target)).Get());
    case ExprKind::Binary: {
      if (e.op == Op::Is) {
        VariantValue l = Eval(*e.target), r = Eval(*e.right);
        if (!ValueOps::IsObject(l.Get()) || !ValueOps::IsObject(r.Get())) throw RuntimeError::Of(424, u"Object required");
        return VariantValue(l.Get().punkVal == r.Get().punkVal);
      }
      VariantValue l = DefaultValue(Eval(*e.target));
      VariantValue r = DefaultValue(Eval(*e.right));
      VariantValue out = ops_.Binary(e.op, l.Get(), r.Get());
      if (e.op == Op::Concat || e.op == Op::Add) Charge(out.Get());
      return out;
    }
  }
  return VariantValue();
}

bool Interpreter::IsErrName(const Expr& e) {
  if (e.kind != ExprKind::Name || e.name != "err" || e.slot >= 0) return false;
  return !frame_->implicit.count("err") && !globals_.count("err");
}

VARIANT* Interpreter::Lookup(const Expr& e) {
  if (e.slot >= 0 && frame_->procedure) return frame_->slots[e.slot].Get();
  if (!frame_->implicit.empty()) {
    if (auto it = frame_->implicit.find(e.name); it != frame_->implicit.end()) return it->second.Ptr();
  }
  if (!globals_.empty()) {
    if (auto it = globals_.find(e.name); it != globals_.end()) return it->second.Ptr();
  }
  return nullptr;
}

VARIANT* Interpreter::LookupForWrite(const Expr& e, bool declare) {
  if (VARIANT* v = Lookup(e)) return v;
  if (objects_.count(e.name) || procedures_.count(e.name)) {
    throw RuntimeError::Of(501, u"Illegal assignment: '" + e.spelling + u"'");
  }
  if (optionExplicit_ && !declare) throw RuntimeError::Of(500, u"Variable is undefined: '" + e.spelling + u"'");
  auto& map = frame_->procedure ? frame_->implicit : globals_;
  return map[e.name].Ptr();
}

VariantValue Interpreter::EvalName(const Expr& e) {
  if (VARIANT* v = Lookup(e)) {
    Charge(*v);
    return VariantValue(*v);
  }
  if (auto it = objects_.find(e.name); it != objects_.end()) {
    VariantValue v;
    v.Ptr()->vt = VT_DISPATCH;
    v.Ptr()->pdispVal = it->second.Get();
    it->second->AddRef();
    return v;
  }
  if (const Procedure* p = FindProcedure(e.name)) {
    std::vector<VariantValue> none;
    return CallProcedure(*p, nullptr, &none);
  }
  VariantValue constant;
  if (Builtins::Constant(e.name, std::addressof(constant))) return constant;
  if (const Builtins::Entry* b = Builtins::Find(e.name); b && b->minArgs == 0) {
    std::vector<VariantValue> none;
    return b->function(ops_, none);
  }
  if (IsErrName(e)) return ValueOps::Integer(err_.number);
  if (optionExplicit_) throw RuntimeError::Of(500, u"Variable is undefined: '" + e.spelling + u"'");
  return VariantValue();
}

std::vector<VariantValue> Interpreter::EvalArgs(const Expr& call) {
  std::vector<VariantValue> args;
  args.reserve(call.args.size());
  for (const auto& a : call.args) {
    if (!a) {
      VariantValue missing;
      missing.Ptr()->vt = VT_ERROR;
      missing.Ptr()->scode = DISP_E_PARAMNOTFOUND;
      args.push_back(std::move(missing));
    } else {
      args.push_back(Eval(*a));
    }
  }
  return args;
}

VariantValue Interpreter::EvalMember(const Expr& e, std::vector<VariantValue>* args) {
  std::vector<VariantValue> none;
  std::vector<VariantValue>& list = args ? *args : none;
  if (IsErrName(*e.target)) return CallErr(e.name, list);
  VariantValue object = Eval(*e.target);
  if (object.Type() != VT_DISPATCH || !object.Get().pdispVal) {
    throw RuntimeError::Of(424, u"Object required: '" + e.target->spelling + u"'");
  }
  VariantValue out = DispatchCall::Get(object.Get().pdispVal, e.spelling, list, lcid_);
  Charge(out.Get());
  return out;
}

VariantValue Interpreter::CallErr(const std::string& member, std::vector<VariantValue>& args) {
  if (member == "number") return VariantValue(err_.number);
  if (member == "description") return ValueOps::Text(err_.description);
  if (member == "source") return ValueOps::Text(err_.source);
  if (member == "helpfile") return ValueOps::Text(u"");
  if (member == "helpcontext") return VariantValue(LONG{0});
  if (member == "clear") {
    err_.Clear();
    return VariantValue();
  }
  if (member == "raise") {
    if (args.empty()) throw RuntimeError::Of(450, u"Wrong number of arguments or invalid property assignment");
    RuntimeError e;
    e.number = ops_.ToLong(args[0].Get());
    e.source = args.size() > 1 && args[1].Type() != VT_ERROR ? ops_.ToText(args[1].Get()) : u"VBScript runtime error";
    e.description = args.size() > 2 && args[2].Type() != VT_ERROR ? ops_.ToText(args[2].Get()) : u"Unknown runtime error";
    if (e.number == 0) throw RuntimeError::Of(5, u"Invalid procedure call or argument");
    throw e;
  }
  throw RuntimeError::Of(438, u"Object doesn't support this property or method: 'Err'");
}

VARIANT* Interpreter::ArrayElement(VARIANT* array, std::vector<VariantValue>& args) {
  SAFEARRAY* sa = array->parray;
  if (!sa || sa->cDims != args.size()) throw RuntimeError::Of(9, u"Subscript out of range");
  std::vector<LONG> idx;
  for (auto& a : args) idx.push_back(ops_.ToLong(DefaultValue(std::move(a)).Get()));
  void* p = nullptr;
  if (FAILED(SafeArrayPtrOfIndex(sa, idx.data(), &p))) throw RuntimeError::Of(9, u"Subscript out of range");
  return static_cast<VARIANT*>(p);
}

VariantValue Interpreter::Index(const VARIANT& target, std::vector<VariantValue>& args, const std::u16string& name) {
  if ((target.vt & VT_ARRAY) && !(target.vt & VT_BYREF)) {
    VARTYPE vt = VT_EMPTY;
    if (target.parray) SafeArrayGetVartype(target.parray, &vt);
    if (vt != VT_VARIANT) throw RuntimeError::Of(13, u"Type mismatch");
    VARIANT copy = target;
    const VARIANT* element = ArrayElement(&copy, args);
    Charge(*element);
    return VariantValue(*element);
  }
  if (target.vt == VT_DISPATCH) {
    VariantValue out = DispatchCall::Get(target.pdispVal, u"", args, lcid_);
    Charge(out.Get());
    return out;
  }
  if (args.empty()) return VariantValue(target);
  throw RuntimeError::Of(13, u"Type mismatch: '" + name + u"'");
}

VariantValue Interpreter::EvalCall(const Expr& e) {
  const Expr& t = *e.target;
  if (t.kind == ExprKind::Member) {
    std::vector<VariantValue> args = EvalArgs(e);
    return EvalMember(t, &args);
  }
  if (t.kind != ExprKind::Name) {
    VariantValue target = Eval(t);
    std::vector<VariantValue> args = EvalArgs(e);
    return Index(target.Get(), args, u"");
  }
  if (VARIANT* v = Lookup(t)) {
    std::vector<VariantValue> args = EvalArgs(e);
    return Index(*v, args, t.spelling);
  }
  if (const Procedure* p = FindProcedure(t.name)) return CallProcedure(*p, &e, nullptr);
  if (auto it = objects_.find(t.name); it != objects_.end()) {
    std::vector<VariantValue> args = EvalArgs(e);
    VariantValue out = DispatchCall::Get(it->second.Get(), u"", args, lcid_);
    Charge(out.Get());
    return out;
  }
  if (const Builtins::Entry* b = Builtins::Find(t.name)) {
    std::vector<VariantValue> args = EvalArgs(e);
    if (static_cast<int>(args.size()) < b->minArgs || static_cast<int>(args.size()) > b->maxArgs) {
      throw RuntimeError::Of(450, u"Wrong number of arguments or invalid property assignment: '" + t.spelling + u"'");
    }
    if (!b->takesObjects) {
      for (auto& a : args) a = DefaultValue(std::move(a));
    }
    VariantValue out = b->function(ops_, args);
    Charge(out.Get());
    return out;
  }
  if (IsErrName(t)) {
    std::vector<VariantValue> args = EvalArgs(e);
    if (args.empty()) return VariantValue(err_.number);
  }
  if (e.args.empty()) {
    if (optionExplicit_) throw RuntimeError::Of(500, u"Variable is undefined: '" + t.spelling + u"'");
    return VariantValue();
  }
  throw RuntimeError::Of(13, u"Type mismatch: '" + t.spelling + u"'");
}

VariantValue Interpreter::CallProcedure(const Procedure& proc, const Expr* call, std::vector<VariantValue>* values) {
  size_t given = call ? call->args.size() : values->size();
  if (given != proc.ParamCount()) {
    throw RuntimeError::Of(450, u"Wrong number of arguments or invalid property assignment: '" + proc.spelling + u"'");
  }
  if (++callDepth_ > limits_.maxCallDepth) {
    --callDepth_;
    throw RuntimeError::Limit(28, u"Out of stack space");
  }
  struct DepthGuard {
    uint32_t& depth;
    ~DepthGuard() { --depth; }
  } guard{callDepth_};
  CheckStack();
  Step();
  Frame frame;
  frame.procedure = &proc;
  frame.slots.resize(proc.slots.size());
  for (size_t i = 0; i < given; ++i) {
    Frame::Slot& slot = frame.slots[i + 1];
    if (!call) {
      slot.value = std::move((*values)[i]);
      continue;
    }
    const Expr* arg = call->args[i].get();
    if (!arg) throw RuntimeError::Of(450, u"Wrong number of arguments or invalid property assignment");
    if (proc.byRef[i] && arg->kind == ExprKind::Name && !IsErrName(*arg)) {
      if (VARIANT* v = Lookup(*arg)) {
        slot.ref = v;
        continue;
      }
    }
    slot.value = Eval(*arg);
  }
  Frame* caller = frame_;
  frame_ = &frame;
  try {
    ExecBlock(proc.body);
  } catch (...) {
    frame_ = caller;
    throw;
  }
  frame_ = caller;
  if (!proc.isFunction) return VariantValue();
  VariantValue result;
  result.Attach(frame.slots[0].value.Ptr());
  return result;
}

VariantValue Interpreter::DefaultValue(VariantValue value) {
  if (value.Type() != VT_DISPATCH) return value;
  if (!value.Get().pdispVal) throw RuntimeError::Of(91, u"Object variable not set");
  std::vector<VariantValue> none;
  VariantValue out = DispatchCall::Get(value.Get().pdispVal, u"", none, lcid_);
  if (out.Type() == VT_DISPATCH) throw RuntimeError::Of(438, u"Object doesn't support this property or method");
  return out;
}
