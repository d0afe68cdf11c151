// Splits a work item's parameters into arguments as the platform's command-line rules do: white space
// separates; double quotes group; 2n backslashes before a quote give n backslashes and the quote groups, 2n+1
// give n backslashes and a literal quote; "" inside quotes is a literal quote; other backslashes are literal.
#pragma once

#include <Base/Export.h>

#include <string>
#include <vector>

CV_BEGIN_EXPORTS

std::vector<std::u16string> CvSplitCommandLine(const std::u16string& line);

CV_END_EXPORTS
