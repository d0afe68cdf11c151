"""C++ spelling of IDL types, and GUID literals."""

import re

# IDL's sized base types: 'long' is 32 bits in IDL but 64 bits in the Linux C++ data model, so every IDL
# integer word maps to the fixed-size platform name.
BASE_TO_CPP = {
    "long": "LONG", "signed long": "LONG", "long int": "LONG", "unsigned long": "ULONG", "unsigned long int": "ULONG",
    "short": "SHORT", "signed short": "SHORT", "unsigned short": "USHORT", "short int": "SHORT",
    "int": "INT", "signed int": "INT", "signed": "INT", "unsigned int": "UINT", "unsigned": "UINT",
    "char": "CHAR", "signed char": "signed char", "unsigned char": "BYTE", "byte": "BYTE", "small": "CHAR",
    "unsigned small": "BYTE", "hyper": "LONGLONG", "__int64": "LONGLONG", "unsigned hyper": "ULONGLONG",
    "unsigned __int64": "ULONGLONG", "__int32": "INT", "unsigned __int32": "UINT",
    "boolean": "BOOLEAN", "wchar_t": "WCHAR", "double": "DOUBLE", "float": "FLOAT", "void": "void",
}


def cpp_type(t):
    """The C++ declaration text of a TypeRef (without a declarator name)."""
    if t.safearray_of is not None:
        base, extra = "SAFEARRAY", 1
    else:
        base, extra = BASE_TO_CPP.get(t.base, t.base), 0
    return ("const " if t.const else "") + base + "*" * (t.pointers + extra)


def cpp_decl(t, name, array=None):
    text = cpp_type(t)
    suffix = "" if array is None else f"[{array}]"
    return f"{text} {name}{suffix}"


_GUID = re.compile(r"^\{?([0-9A-Fa-f]{8})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{12})\}?$")


def guid_parts(text):
    m = _GUID.match(text.strip().strip('"'))
    if not m:
        return None
    d4 = m.group(4) + m.group(5)
    return (int(m.group(1), 16), int(m.group(2), 16), int(m.group(3), 16),
            [int(d4[i:i + 2], 16) for i in range(0, 16, 2)])


def guid_literal(text):
    d1, d2, d3, d4 = guid_parts(text)
    return "{0x%08X, 0x%04X, 0x%04X, {%s}}" % (d1, d2, d3, ", ".join("0x%02X" % b for b in d4))


def method_cpp_name(method):
    """Property accessors take the get_/put_/putref_ prefix in the C++ class."""
    a = method.attrs
    if a.has("propget"):
        return "get_" + method.name
    if a.has("propput"):
        return "put_" + method.name
    if a.has("propputref"):
        return "putref_" + method.name
    return method.name
