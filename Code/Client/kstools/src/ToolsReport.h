// The report of an operation that tells its caller more than its success (what a repair mended, what a recovery log
// left out): handed out as the error object that comes with the success, whose description the caller shows.
#pragma once

#include <string>

struct IErrorInfo;

// A new error object with report as its description into *error (what it held released); nothing without error.
void KsToolsHandOutReport(const std::u16string& report, IErrorInfo** error);
