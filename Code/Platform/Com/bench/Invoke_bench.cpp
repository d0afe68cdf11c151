// IDispatch::Invoke by DISPID against the direct vtable call of the same method (ICalc::Add), in one run.
// The aim: Invoke within 10x of the vtable call. Compare the two times in the output.
#include <idl/CalcObject.h>

#include <benchmark/benchmark.h>

namespace {

// The generated invoker calls through the vtable from another translation unit; the baseline must make a
// real indirect call too, so the pointer is read through a volatile and the benchmark is built without
// speculative devirtualization (see CMakeLists.txt).
void VtableCall(benchmark::State& state) {
  CalcObject* calc = new CalcObject();
  ICalc* volatile opaque = calc;
  LONG sum = 0;
  for (auto _ : state) {
    ICalc* itf = opaque;
    itf->Add(3, 4, &sum);
    benchmark::DoNotOptimize(sum);
  }
  calc->Release();
}
BENCHMARK(VtableCall);

// Arguments already of the declared types: the common late-bound case.
void InvokeByDispid(benchmark::State& state) {
  CalcObject* calc = new CalcObject();
  IDispatch* disp = calc;
  VARIANT args[2] = {};
  args[0].vt = args[1].vt = VT_I4;
  args[0].lVal = 4;
  args[1].lVal = 3;
  DISPPARAMS dp{args, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  for (auto _ : state) {
    benchmark::DoNotOptimize(disp);
    disp->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(result.lVal);
  }
  calc->Release();
}
BENCHMARK(InvokeByDispid);

// Arguments that need converting (text and double to LONG).
void InvokeWithConversion(benchmark::State& state) {
  CalcObject* calc = new CalcObject();
  IDispatch* disp = calc;
  VARIANT args[2] = {};
  args[0].vt = VT_R8;
  args[0].dblVal = 4.0;
  args[1].vt = VT_BSTR;
  args[1].bstrVal = SysAllocString(u"3");
  DISPPARAMS dp{args, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  for (auto _ : state) {
    disp->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(result.lVal);
  }
  VariantClear(&args[1]);
  calc->Release();
}
BENCHMARK(InvokeWithConversion);

}  // namespace

BENCHMARK_MAIN();
