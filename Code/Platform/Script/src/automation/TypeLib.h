// The type library of the control's automation face, compiled from idl/ScriptControl.idl into this module.
#pragma once

#include <Com/TypeInfo.h>

extern "C" const CvTypeLibTable* CvTypeLib_ScriptControlLib();
