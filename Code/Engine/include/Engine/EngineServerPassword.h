// The stored form of a database server account's password, as the engine library exports it: the data store
// parameters of the object layer write "<prefix><server>_Password" in this form and the engine reads it back
// (the form, the password protected with the machine's data protection, is described in the engine's
// ServerPasswordProtection.h). Callers that load the engine library find the functions by these names (dlsym); the
// typedefs give their types.
//
// kind: kEngineServerKindSql or kEngineServerKindOracle (both kinds store the same form).
// Sizes go in and out: *size / *chars on entry is the buffer's capacity (bytes / UTF-16 code units, the
// terminator included), on return what the whole answer needs. A null buffer or one too small ->
// HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) with the size needed set and nothing written; a null size -> E_POINTER;
// an unknown kind -> E_INVALIDARG. Protecting fails with the data protection's error (the machine key may not be
// made or read by this process); a stored form that is not the protected one (the old form is read only by the
// engine itself, from the registry) -> E_INVALIDARG, one that cannot be unprotected -> the data protection's error.
#pragma once

#include <Base/Errors.h>

#include <cstdint>

constexpr int32_t kEngineServerKindSql = 0;
constexpr int32_t kEngineServerKindOracle = 1;

extern "C" {
// The stored form of the NUL-terminated password (a new protection each call: two calls give different bytes).
HRESULT EngineServerPasswordEncipher(int32_t kind, const char16_t* password, uint8_t* stored, uint32_t* size);
// The password of a stored form, NUL-terminated.
HRESULT EngineServerPasswordDecipher(int32_t kind, const uint8_t* stored, uint32_t size, char16_t* password,
                                     uint32_t* chars);
}

using EngineServerPasswordEncipherFn = HRESULT (*)(int32_t, const char16_t*, uint8_t*, uint32_t*);
using EngineServerPasswordDecipherFn = HRESULT (*)(int32_t, const uint8_t*, uint32_t, char16_t*, uint32_t*);
