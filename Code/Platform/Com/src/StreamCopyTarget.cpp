#include <Com/StreamCopyTarget.h>

namespace {

// A stream without positions says so with one of these; anything else is a failure to report.
bool KeepsNoPosition(HRESULT hr) { return hr == E_NOTIMPL || hr == STG_E_INVALIDFUNCTION; }

HRESULT PositionOf(IStream* stream, ULARGE_INTEGER* position) {
  return stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, position);
}

}  // namespace

HRESULT CvStreamCopyTarget::Begin() {
  const HRESULT hr = PositionOf(target_, &start_);
  positioned_ = SUCCEEDED(hr);
  return positioned_ || KeepsNoPosition(hr) ? S_OK : hr;
}

HRESULT CvStreamCopyTarget::End(HRESULT copied, ULARGE_INTEGER* written) {
  if (!positioned_) return copied;
  ULARGE_INTEGER end{};
  HRESULT hr = PositionOf(target_, &end);
  if (FAILED(hr) && SUCCEEDED(copied)) {
    copied = hr;
    hr = PositionOf(target_, &end);  // the failure is reported: the position is answered now
  }
  if (SUCCEEDED(hr) && written && end.QuadPart >= start_.QuadPart) written->QuadPart = end.QuadPart - start_.QuadPart;
  return copied;
}
