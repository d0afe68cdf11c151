// The marshaling of calls alone, in one thread and without a socket: values become wire values, a message,
// wire values again and the values the other side works with, as the two processes of a call do between them.
// What it costs is the part of a remote call's time that depends on its arguments, apart from the hand-offs
// between threads and processes (which the call benchmarks include and which vary with the machine's load).
#include "GeneratedCalls.h"
#include "WireValue.h"

#include <RpcSample/RpcSample.h>

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/WireAbi.h>

#include <benchmark/benchmark.h>
#include <capnp/message.h>

#include <cstddef>
#include <string>

namespace {

// The values through a message and back, as the receiving side gets them.
HRESULT Cross(const VARIANT* values, unsigned count, CvWxValues* out) {
  WireValues sent;
  HRESULT hr = ValuesToWire(values, count, &sent);
  if (FAILED(hr)) return hr;
  capnp::MallocMessageBuilder message;
  auto list = message.initRoot<cvwire::ComObject::CallResults>().initResults(count);
  for (unsigned i = 0; i < count; ++i) WireWrite(sent[i], list[i], nullptr);
  auto read = message.getRoot<cvwire::ComObject::CallResults>().asReader().getResults();
  WireValues received(read.size());
  for (unsigned i = 0; i < read.size(); ++i) {
    hr = WireRead(read[i], &received[i], ImportScope{});
    if (FAILED(hr)) return hr;
  }
  return WireToValues(received, out);
}

// The fields of a link record, as the generated stub and proxy describe them.
const CvWxField kLinkFields[] = {
    {kCvWxGuid, VT_EMPTY, offsetof(RpcSampleLink, parent), nullptr},
    {kCvWxGuid, VT_EMPTY, offsetof(RpcSampleLink, child), nullptr},
    {kCvWxGuid, VT_EMPTY, offsetof(RpcSampleLink, kind), nullptr},
    {kCvWxGuid, VT_EMPTY, offsetof(RpcSampleLink, context), nullptr},
    {kCvWxScalar, VT_DATE, offsetof(RpcSampleLink, created), nullptr},
    {kCvWxScalar, VT_DATE, offsetof(RpcSampleLink, deleted), nullptr},
    {kCvWxScalar, VT_UI4, offsetof(RpcSampleLink, word), nullptr},
    {kCvWxScalar, VT_UI4, offsetof(RpcSampleLink, reserved), nullptr},
};
const CvWxRecordShape kLinkShape{kLinkFields, 8, sizeof(RpcSampleLink)};

// The results of an enumerator's Next of 42 link records: packed by column, crossed, unpacked into records.
void BM_WireLinksResults(benchmark::State& state) {
  RpcSampleLink links[42] = {};
  for (ULONG i = 0; i < 42; ++i) {
    links[i].parent.Data1 = i;
    links[i].child.Data1 = i + 1;
    links[i].created = i;
    links[i].word = i;
  }
  RpcSampleLink got[42];
  for (auto _ : state) {
    VARIANT columns[8];
    CvWxPackRecords(columns, kLinkShape, links, 42, false);
    CvWxOwnedValues owned(columns, 8);
    CvWxValues out;
    unsigned long count = 0;
    if (FAILED(Cross(columns, 8, &out)) || FAILED(CvWxCountRecords(out.v.data(), kLinkShape, &count)) ||
        FAILED(CvWxUnpackRecords(out.v.data(), kLinkShape, got, count))) {
      state.SkipWithError("the records did not cross");
      break;
    }
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_WireLinksResults);

// A late-bound call with a 1 KiB string both ways: Invoke's header and the argument, then the result.
void BM_WireStringCall(benchmark::State& state) {
  BStr text(std::u16string(1024, u'x'));
  VARIANT args[5];
  for (int i = 0; i < 4; ++i) {
    args[i].vt = VT_I4;
    args[i].lVal = i;
  }
  args[4].vt = VT_BSTR;
  args[4].bstrVal = text.Get();
  for (auto _ : state) {
    CvWxValues request;
    CvWxValues reply;
    if (FAILED(Cross(args, 5, &request)) || FAILED(Cross(&request.v[4], 1, &reply))) {
      state.SkipWithError("the string did not cross");
      break;
    }
    benchmark::DoNotOptimize(reply.v[0].bstrVal);
  }
}
BENCHMARK(BM_WireStringCall);

}  // namespace
