// CvGetActivationMark / CvActivationChangedSince (see <ComRuntime/ActivationMark.h>).
#include <ComRuntime/ActivationMark.h>

#include "ApartmentState.h"
#include "ClassRegistrations.h"

#include <Registry/Registry.h>

HRESULT CvGetActivationMark(CvActivationMark* mark) {
  if (!mark) return E_POINTER;
  *mark = CvActivationMark{};
  CvApartment* caller = CvCurrentApartment();
  if (!caller) return CO_E_NOTINITIALIZED;
  CvActivationMark made;
  made.apartment = caller->Serial();
  made.registrations = CvClassRegistrationChanges();
  const LSTATUS status = CvRegGetChangeMark(HKEY_CLASSES_ROOT, &made.classes);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  *mark = made;
  return S_OK;
}

bool CvActivationChangedSince(const CvActivationMark& since) {
  CvActivationMark now;
  return since.apartment == 0 || FAILED(CvGetActivationMark(&now)) || now != since;
}
