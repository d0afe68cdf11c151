// Texts of the remote schema's messages: UTF-16 code units, little-endian, in a Data field.
#pragma once

#include <capnp/blob.h>
#include <kj/array.h>

#include <string>

// The text of data; false for an odd count of bytes or an embedded NUL.
bool WireText(capnp::Data::Reader data, std::u16string* text);
// text as the wire's bytes.
kj::Array<kj::byte> WireTextBytes(const std::u16string& text);
