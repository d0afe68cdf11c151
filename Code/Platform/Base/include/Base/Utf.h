// UTF-8 <-> UTF-16 conversion at the edges (files, console, syslog, sockets). Ill-formed input becomes U+FFFD.
#pragma once

#include <Base/Export.h>
#include <string>
#include <string_view>

CV_BEGIN_EXPORTS

std::u16string Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::u16string_view wide);
// A null pointer gives the empty text.
std::u16string Utf8ToWide(const char* utf8);
std::string WideToUtf8(const char16_t* wide);

CV_END_EXPORTS
