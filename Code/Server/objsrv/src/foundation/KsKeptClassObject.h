// KsKeptClassObject: the in-process class object of one class, kept for the many instances made of it (a data
// store makes a user database for every section it opens) instead of found again through the class registrations
// and the registry for each one.
//
// What is kept is used only while activation would still answer the same in the calling apartment
// (ComRuntime/ActivationMark.h): a class registered or revoked in this process, any change to the classes in the
// registry, or a call from another apartment finds the class object again, so a revoked or changed registration
// is seen by the very next creation. A failure to find it is not kept.
//
// Threads: any; the class object is taken under a lock and used outside it.
#pragma once

#include <Base/Guid.h>
#include <Base/Types.h>
#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>
#include <ComRuntime/ActivationMark.h>

#include <mutex>

class KsKeptClassObject {
 public:
  explicit KsKeptClassObject(REFCLSID clsid) : clsid_(clsid) {}
  KsKeptClassObject(const KsKeptClassObject&) = delete;
  KsKeptClassObject& operator=(const KsKeptClassObject&) = delete;

  // A new instance of the class as iid in *out (the caller's reference), as CoCreateInstance with
  // CLSCTX_INPROC_SERVER and no outer object answers it: its failures, and the class object's results unchanged.
  HRESULT CreateInstance(REFIID iid, void** out);
  // Lets the kept class object go (the next creation finds it again).
  void Forget();

 private:
  // The class object valid in the calling apartment now: the kept one, else found again (and kept when the
  // mark could be taken).
  HRESULT ClassObject(ComPtr<IClassFactory>& factory);

  const CLSID clsid_;
  std::mutex mutex_;  // guards the members below
  CvActivationMark mark_;  // taken before kept_ was found
  ComPtr<IClassFactory> kept_;
};
