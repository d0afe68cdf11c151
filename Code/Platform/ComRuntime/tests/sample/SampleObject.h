// The creatable class of the sample server: ISample through the standard dual-interface dispatch, error
// information for ISample, and one connection point for ISampleEvents. Lives in the apartment that made it
// (registered ThreadingModel "Apartment").
#pragma once

#include <ComRtSample/SampleServer.h>
#include <Com/ConnectionPoints.h>
#include <Com/DispatchImpl.h>
#include <Com/ObjectRoot.h>

class SampleObject : public CvObjectRoot,
                     public CvDispatchImpl<ISample>,
                     public ISupportErrorInfo,
                     public CvConnectionPointContainer {
 public:
  SampleObject();
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  void FinalRelease() override;

  HRESULT Greet(BSTR name, BSTR* text) override;
  HRESULT Bump(VARIANT* value, LONG* count, LONG* total) override;
  HRESULT get_Step(LONG* step) override;
  HRESULT put_Step(LONG step) override;
  HRESULT Refuse(BSTR why) override;
  HRESULT Fire(BSTR text) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  LONG step_ = 1;   // apartment-bound: touched only on the owner's thread
  LONG fired_ = 0;  // likewise
  CvConnectionPoint events_{IID_ISampleEvents, this};
};
