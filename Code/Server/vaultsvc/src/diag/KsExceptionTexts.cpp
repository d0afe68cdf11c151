#include "diag/KsExceptionTexts.h"

#include <Base/Errors.h>

HRESULT KsDescribeAtlException(const CKsAtlException& e, std::string* text) {
  *text = "CAtlException at " + e.Function() + " line=" + std::to_string(e.Line()) + " " + e.File();
  return e.Code();
}

HRESULT KsDescribeBadAlloc(const std::bad_alloc& e, std::string* text) {
  *text = std::string("Standard C++ library exception bad_alloc: ") + e.what();
  return E_OUTOFMEMORY;
}

HRESULT KsDescribeStdException(const std::exception& e, std::string* text) {
  *text = std::string("Standard C++ library exception: ") + e.what();
  return E_UNEXPECTED;
}

HRESULT KsDescribeCurrentException(std::string* text) {
  // std::terminate may run without an exception in flight; rethrowing then would end the process at once.
  if (!std::current_exception()) {
    *text = "terminate called without an exception";
    return E_UNEXPECTED;
  }
  try {
    throw;
  } catch (const std::bad_alloc& e) {
    return KsDescribeBadAlloc(e, text);
  } catch (const std::exception& e) {
    return KsDescribeStdException(e, text);
  } catch (const CKsAtlException& e) {
    return KsDescribeAtlException(e, text);
  } catch (...) {
    *text = "unexpected C++ exception";
    return KS_E_UNEXPECTED_CPP_EXCEPTION;
  }
}
