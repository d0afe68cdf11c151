// Ordering of two values for the system's own sorting and duplicate checks. VarCmp refuses some integer types
// as the platform does (I1, UI2, UI4, UI8, UINT); code of ours that sorts or compares stored values must still
// order them by value.
#pragma once

#include <Base/Export.h>
#include <Com/OleAuto.h>

CV_BEGIN_EXPORTS

// VarCmp's answer (VARCMP_LT, VARCMP_EQ, VARCMP_GT, VARCMP_NULL or its failure), with operands of the integer
// types VarCmp refuses ordered by value as any other number. The operands are only read.
HRESULT CvCompareValues(const VARIANT& left, const VARIANT& right, LCID lcid, ULONG flags);

CV_END_EXPORTS
