// A token as bytes, for handles duplicated into another process (the handle table's transfer records). The
// decoder takes only what the encoder writes: every count and length is checked against the bytes left and every
// SID must be valid, so a damaged record gives no token rather than a wrong one.
#pragma once

#include "AccessToken.h"

#include <string>

namespace cvsec {

std::string EncodeToken(const AccessToken& token);
// Null for a record that is not exactly one encoded token.
std::shared_ptr<AccessToken> DecodeToken(const std::string& record);

}  // namespace cvsec
