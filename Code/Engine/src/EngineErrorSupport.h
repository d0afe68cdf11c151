// EngineErrorSupport: the ISupportErrorInfo part of every COM object of the engine. An engine object sets the
// thread's error information on each failure (CvSetErrorInfo: the SQLite result as text, the stream file's path),
// and a caller takes that information over only from an object that says so; without this part the object layer
// kept none of it, and a full disk reached a client as "Unknown error." or as an empty reason.
//
// A class derives from it beside CvObjectRoot and its interfaces and lists CvEntry<T, ISupportErrorInfo>() in its
// interface table; its CV_IUNKNOWN_METHODS answer the IUnknown methods of this part too.
#pragma once

#include <Com/StdAutomation.h>

class EngineErrorSupport : public ISupportErrorInfo {
 public:
  // S_OK for every interface the object answers (each of them publishes error information), else S_FALSE.
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

 protected:
  EngineErrorSupport() = default;
  ~EngineErrorSupport() = default;
};
