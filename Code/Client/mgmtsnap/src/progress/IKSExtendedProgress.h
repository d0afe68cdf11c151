// The extended progress sink (IKSProgress with the steps of a consistency check) is declared with IKSProgress in
// the engine's interface definitions, so that a check running in the vault server can call a sink of the console.
#pragma once

#include <Engine/EngineServer.h>
