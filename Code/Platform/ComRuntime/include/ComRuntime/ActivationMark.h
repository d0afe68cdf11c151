// Whether activation may answer otherwise than before: for callers that keep a class object (CoGetClassObject)
// across many creations instead of finding it again for each one, which reads the class's registration each time.
//
// A mark taken in an apartment stands for what activation could answer there: this process's class
// registrations (CoRegisterClassObject, CoRevokeClassObject, suspending and resuming, an apartment's end), the
// registry's HKEY_CLASSES_ROOT as the calling thread sees it (a server's key, its threading model, an emulating
// class: any write to the hives behind it, by any process, moves it), and the apartment itself (a class object
// found in one apartment is not handed to another). A class object kept with a mark taken before it was found
// may be used while CvActivationChangedSince answers false; once it answers true the class object is found again.
//
// The mark does not follow class objects of other processes (local and remote servers): a caller keeps only
// what it found in process (CLSCTX_INPROC_SERVER).
#pragma once

#include <Base/Errors.h>
#include <Base/Export.h>
#include <Registry/RegistryChangeMark.h>

#include <cstdint>

CV_BEGIN_EXPORTS

struct CvActivationMark {
  uint64_t apartment = 0;      // the caller's apartment; 0: none (never equal to a taken mark)
  uint64_t registrations = 0;  // this process's class registrations
  CvRegChangeMark classes;     // HKEY_CLASSES_ROOT

  friend bool operator==(const CvActivationMark& a, const CvActivationMark& b) {
    return a.apartment == b.apartment && a.registrations == b.registrations && a.classes == b.classes;
  }
  friend bool operator!=(const CvActivationMark& a, const CvActivationMark& b) { return !(a == b); }
};

// The calling apartment's mark now. CO_E_NOTINITIALIZED outside apartments, E_POINTER for a null mark,
// HRESULT_FROM_WIN32 of the registry's failure; on failure *mark is all zero (never equal to a taken mark).
HRESULT CvGetActivationMark(CvActivationMark* mark);
// True unless a mark taken now equals `since`: anything changed, another apartment, or no mark to be had.
bool CvActivationChangedSince(const CvActivationMark& since);

CV_END_EXPORTS
