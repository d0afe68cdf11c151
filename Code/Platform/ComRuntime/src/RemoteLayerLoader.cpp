#include "RemoteLayerLoader.h"

#include <Base/RemoteLayer.h>

const CvRemoteHooks* CvRemoteHooksLoadingTheLayer() {
  if (const CvRemoteHooks* hooks = CvGetRemoteHooks()) return hooks;
  CvLoadRemoteLayer();
  return CvGetRemoteHooks();
}
