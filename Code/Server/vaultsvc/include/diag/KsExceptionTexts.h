// Texts of the C++ exceptions that the vault server's entry points catch; each returns the HRESULT to report.
#pragma once

#include "CKsAtlException.h"

#include <Base/Types.h>

#include <exception>
#include <new>
#include <string>

// The result of an exception that is none of the known kinds ("unexpected C++ exception"). Not 0x80040205: that
// code is the engine's "already connected", and a report would name that error for an unknown exception.
constexpr HRESULT KS_E_UNEXPECTED_CPP_EXCEPTION = static_cast<HRESULT>(0x8000FFFF);  // E_UNEXPECTED

HRESULT KsDescribeAtlException(const CKsAtlException& e, std::string* text);
HRESULT KsDescribeBadAlloc(const std::bad_alloc& e, std::string* text);
HRESULT KsDescribeStdException(const std::exception& e, std::string* text);
// Describes the exception in flight (called inside a catch block or a terminate handler), in the order the entry
// points catch: out of memory, standard library, the server's own, anything else.
HRESULT KsDescribeCurrentException(std::string* text);
