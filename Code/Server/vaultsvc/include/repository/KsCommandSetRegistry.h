// Where the command-set classes of this server are listed, below the product's machine key: one subkey per class,
// named by its class ID in brace form. The server's registration makes the key; the registration of a module that
// brings a command set adds its class there. The key lives under the machine's keys, which only administrators
// write, so listing a class is an administrator's decision.
#pragma once

#include <Base/Types.h>

inline constexpr OLECHAR kKsCommandSetsKey[] = u"\\Server\\CommandSets";
