// The server's side of a stream's Write its caller sent ahead (AheadWindow): the piece is written from the
// received message itself, on the object's apartment, through the object's ISequentialStream.
#pragma once

#include "StubDispatch.h"

#include <kj/async.h>

#include <memory>

class CvApartment;

class AheadWriteJob {
 public:
  // I/O thread: the call's interface and piece, checked to be a Write's ([the bytes, their count]); the piece
  // refers to the message, which lives until the call's reply is sent. kBadStubData when the call is no Write.
  static HRESULT Read(cvwire::ComObject::CallParams::Reader params, std::shared_ptr<ExportedRef> ref,
                      std::shared_ptr<CvCallerIdentity> peer, std::shared_ptr<AheadWriteJob>* job);
  AheadWriteJob(const AheadWriteJob&) = delete;
  AheadWriteJob& operator=(const AheadWriteJob&) = delete;
  ~AheadWriteJob() { WireErrorClear(&error_); }

  // I/O thread: what is fulfilled (on the I/O thread) once the write has run or been refused.
  void SetDone(kj::Own<kj::PromiseFulfiller<void>> done) { done_ = kj::mv(done); }
  CvApartment* Apartment() const { return ref_->Apartment(); }
  // The object's apartment: makes the write.
  void RunHere();
  // The write is not made; its reply says hr.
  void Refuse(HRESULT hr) { hr_ = hr; }
  // After RunHere or Refuse: hands the job back to the I/O thread, which fulfills its done.
  static void Finish(std::shared_ptr<AheadWriteJob> job);
  // The write's result: its code (a piece taken in part counts as a failure), the bytes taken and the error
  // object it left.
  HRESULT Result() const { return SUCCEEDED(hr_) && written_ != piece_.size() ? STG_E_WRITEFAULT : hr_; }
  HRESULT Code() const { return hr_; }
  ULONG Written() const { return written_; }
  const WireError& Error() const { return error_; }

 private:
  AheadWriteJob() = default;

  std::shared_ptr<ExportedRef> ref_;
  std::shared_ptr<CvCallerIdentity> peer_;
  GUID iid_{};
  capnp::Data::Reader piece_;
  HRESULT hr_ = E_UNEXPECTED;
  ULONG written_ = 0;
  WireError error_;
  kj::Own<kj::PromiseFulfiller<void>> done_;  // I/O thread
};
