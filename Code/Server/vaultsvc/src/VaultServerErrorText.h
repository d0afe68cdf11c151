// What the log says of a failed call: the calling thread's error information, which names what failed (a path, a
// data store), beside the code.
#pragma once

#include <Base/Types.h>

#include <string>

// The description of the calling thread's error information; empty when it has none.
std::string VaultServerErrorDescription();

// The code as the log shows it, followed by the description of the calling thread's error information where it has
// one: "0x800406E3 (The file ... could not be made.)".
std::string VaultServerFailure(HRESULT hr);
