// Reading the cells of the user and group tables (two-dimensional VARIANT tables, row by row).
#pragma once

#include <Base/CString.h>
#include <Base/Types.h>

#include <Ccl/CcVariant.h>

// The text of a cell; empty when the cell is missing, empty or not text.
CString KsTableText(const CcVariant& table, LONG row, LONG column);
// A 32-bit integer cell; 0 when the cell is missing or of another type.
LONG KsTableNumber(const CcVariant& table, LONG row, LONG column);
