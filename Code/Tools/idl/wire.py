"""Wire emitter: for every interface of the file that has a uuid and is not [local], the code that carries its
calls between processes (see Com/WireAbi.h): a proxy class that packs each call's [in] arguments into the wire's
value list and unpacks the [out] ones, and a stub that unpacks the values, calls the vtable method and packs the
results; both registered by IID. A method with a parameter the wire does not carry ([in, out] arrays and
structures, arrays sized by expressions other than a parameter's name, unions, [out] untyped pointers) is refused
when the file is compiled, naming the method and parameter: such an interface must be declared [local].

An [in] untyped pointer (PVOID, void*: a handle or address of the caller's process) crosses only as null; the
proxy answers E_INVALIDARG for any other. A method whose result is not an HRESULT (a scalar, or void) takes [in]
values only; its result comes back as the reply's one value, and a failed call gives the type's zero.

A structure travels as its fields, each one value of the list in field order (nested structures and fixed arrays
flattened the same way): scalars, GUIDs, BSTRs, zero-terminated texts (task memory on the receiving side),
interfaces and VARIANTs. An array of structures travels as one array value per field (see CvWxRecordShape); the
structure's shape is emitted once per file. An [out] array whose length_is names an [out] count comes back with
exactly that many elements; a count above the array's size is refused on both sides."""

from .cpptypes import cpp_decl, cpp_type, method_cpp_name
from .lexer import IdlError
from .model import Interface, Scope

# Scalar types: VARIANT type and field.
_SCALARS = {
    "LONG": ("VT_I4", "lVal"), "long": ("VT_I4", "lVal"), "signed long": ("VT_I4", "lVal"),
    "DISPID": ("VT_I4", "lVal"), "MEMBERID": ("VT_I4", "lVal"),
    "ULONG": ("VT_UI4", "ulVal"), "unsigned long": ("VT_UI4", "ulVal"), "DWORD": ("VT_UI4", "ulVal"),
    "LCID": ("VT_UI4", "ulVal"),
    "SHORT": ("VT_I2", "iVal"), "short": ("VT_I2", "iVal"),
    "USHORT": ("VT_UI2", "uiVal"), "unsigned short": ("VT_UI2", "uiVal"), "WORD": ("VT_UI2", "uiVal"),
    "WCHAR": ("VT_UI2", "uiVal"), "OLECHAR": ("VT_UI2", "uiVal"), "wchar_t": ("VT_UI2", "uiVal"),
    "CHAR": ("VT_I1", "cVal"), "char": ("VT_I1", "cVal"), "small": ("VT_I1", "cVal"),
    "BYTE": ("VT_UI1", "bVal"), "byte": ("VT_UI1", "bVal"), "unsigned char": ("VT_UI1", "bVal"),
    "BOOLEAN": ("VT_UI1", "bVal"), "boolean": ("VT_UI1", "bVal"),
    "INT": ("VT_INT", "intVal"), "int": ("VT_INT", "intVal"), "BOOL": ("VT_INT", "intVal"),
    "UINT": ("VT_UINT", "uintVal"), "unsigned int": ("VT_UINT", "uintVal"),
    "LONGLONG": ("VT_I8", "llVal"), "hyper": ("VT_I8", "llVal"), "__int64": ("VT_I8", "llVal"),
    "ULONGLONG": ("VT_UI8", "ullVal"), "unsigned hyper": ("VT_UI8", "ullVal"),
    "FLOAT": ("VT_R4", "fltVal"), "float": ("VT_R4", "fltVal"),
    "DOUBLE": ("VT_R8", "dblVal"), "double": ("VT_R8", "dblVal"),
    "DATE": ("VT_DATE", "date"), "CY": ("VT_CY", "cyVal"), "CURRENCY": ("VT_CY", "cyVal"),
    "VARIANT_BOOL": ("VT_BOOL", "boolVal"),
    "HRESULT": ("VT_ERROR", "scode"), "SCODE": ("VT_ERROR", "scode"),
}
_STRINGS = {"BSTR"}
_TEXTS = {"OLECHAR", "WCHAR", "wchar_t"}  # a pointer to one of these is a zero-terminated [in] string
_TEXT_NAMES = {"LPOLESTR", "LPCOLESTR", "LPWSTR", "LPCWSTR"}  # the same, by the platform's names
_VARIANTS = {"VARIANT", "VARIANTARG"}
_GUIDS = {"GUID", "IID", "CLSID", "UUID"}
_REF_GUIDS = {"REFIID", "REFCLSID", "REFGUID"}
_UNTYPED = {"PVOID", "LPVOID"}  # an address of the caller's process: nothing the callee could use


# Structures the platform declares in C++ rather than in IDL: their fields, in order.
_PLATFORM_STRUCTS = {
    "LARGE_INTEGER": [("QuadPart", "LONGLONG")],
    "ULARGE_INTEGER": [("QuadPart", "ULONGLONG")],
    "FILETIME": [("dwLowDateTime", "DWORD"), ("dwHighDateTime", "DWORD")],
    "STATSTG": [("pwcsName", "LPOLESTR"), ("type", "DWORD"), ("cbSize", "ULARGE_INTEGER"), ("mtime", "FILETIME"),
                ("ctime", "FILETIME"), ("atime", "FILETIME"), ("grfMode", "DWORD"), ("grfLocksSupported", "DWORD"),
                ("clsid", "CLSID"), ("grfStateBits", "DWORD"), ("reserved", "DWORD")],
}


class Leaf:
    """One field of a structure as it crosses: its access path, kind ('scalar', 'guid', 'bstr', 'text', 'itf',
    'variant'), value type and field, C++ type and (interfaces) the interface's IID."""

    def __init__(self, path, kind, vt=None, field=None, cpp=None, iid=None):
        self.path, self.kind, self.vt, self.field, self.cpp, self.iid = path, kind, vt, field, cpp, iid


# The most elements of a structure's fixed array that cross, each as a field of its own.
_MAX_FIXED = 64

# The shapes of the structures arrays of which cross: C++ name -> leaves (filled while the interfaces are
# emitted, written before them).
_shapes = {}


class Unsupported(Exception):
    pass


def emit(module, options):
    scope = Scope(module)
    ifaces = [it for it in module.items
              if isinstance(it, Interface) and it.defined and it.uuid and not it.attrs.has("local")]
    out = [f"// Generated by idlc from {module.name}.idl: calls between processes; edit the IDL file, not this one.",
           f"#include <{module.prefix}/{module.name}.h>",
           "#include <Com/WireAbi.h>", ""]
    if not ifaces:
        return "\n".join(out)
    out.append("namespace {")
    _shapes.clear()
    body = []
    for iface in ifaces:
        body.extend(_interface(iface, scope))
    for name, leaves in _shapes.items():
        out.extend(_shape(name, leaves))
    out.extend(body)
    out.append("const CvWxEntry cvWxEntries[] = {")
    for iface in ifaces:
        p = f"CvWx_{iface.name}"
        out.append(f"    {{&IID_{iface.name}, &CvWxMake<{p}>, &CvWxDestroy<{p}>, &CvWxStub_{iface.name}}},")
    out.append("};")
    out.append(f"CvWxTable cvWxTable{{cvWxEntries, {len(ifaces)}, nullptr}};")
    out.append("const CvWxLink cvWxLink(&cvWxTable);")
    out.append("}  // namespace")
    out.append("")
    return "\n".join(out)


def _methods(iface, scope):
    """(slot, method, owner) of every method after IUnknown's, in vtable order."""
    slot = 3
    for owner in scope.interface_chain(iface):
        if owner.name == "IUnknown":
            continue
        for m in owner.methods:
            yield slot, m, owner
            slot += 1


def _interface(iface, scope):
    lines = [f"struct CvWx_{iface.name} final : CvWxBase<{iface.name}> {{"]
    stub = [f"HRESULT CvWxStub_{iface.name}(IUnknown* object, unsigned method, const VARIANT* args, unsigned count,",
            "                       CvWxValues* results) {",
            f"  {iface.name}* t = nullptr;",
            f"  HRESULT hr = object->QueryInterface(IID_{iface.name}, reinterpret_cast<void**>(&t));",
            "  if (FAILED(hr)) return hr;",
            "  switch (method) {"]
    for slot, m, owner in _methods(iface, scope):
        if owner.name == "IDispatch":
            lines.extend(_dispatch_forward(m))
            continue
        params = []
        for p in m.params:
            try:
                params.append(_classify(p, m.params, scope))
            except Unsupported as e:
                raise _refusal(owner, m, f"parameter '{p.name}' ({e})")
        ret = _result(owner, m, params, scope)
        if ret is None:
            lines.extend(_proxy_method(iface, slot, m, params))
        else:
            lines.extend(_proxy_result_method(iface, slot, m, params, ret))
        stub.extend(_stub_case(slot, m, params, ret))
    lines.append("};")
    stub.append("    default: hr = kCvWxBadData; break;")
    stub.append("  }")
    stub.append("  t->Release();")
    stub.append("  return hr;")
    stub.append("}")
    return lines + stub


def _refusal(owner, m, what):
    return IdlError(owner.file or "?", m.line,
                    f"{owner.name}::{m.name}: {what} cannot cross processes; declare the interface [local] "
                    "if it is only called within one")


# The parameters a method with a result other than HRESULT may have: [in] values whose packing cannot fail
# (such a method has no way to say that its call failed, beyond a zero result).
_RESULT_PARAMS = {"scalar", "bstr", "text", "variant", "guid", "itf"}


def _result(owner, m, params, scope):
    """None for an HRESULT method; else (C++ type, value type, field) of its scalar result ("void": no value)."""
    ret = cpp_type(m.ret)
    if ret == "HRESULT":
        return None
    if any(q.is_out or q.kind not in _RESULT_PARAMS for q in params):
        raise _refusal(owner, m, f"a result of type {ret} beside [out], sized or untyped parameters")
    if ret == "void":
        return ("void", None, None)
    base, ptrs = _base(m.ret, scope)
    if ptrs == 0 and base in _SCALARS:
        return (ret,) + _SCALARS[base]
    if ptrs == 0 and base in scope.enums:
        return (ret, "VT_I4", "lVal")
    raise _refusal(owner, m, f"a result of type {ret}")


def _base(t, scope):
    """(name, pointer depth), following typedefs until a name the wire knows."""
    base, ptrs = t.base, t.pointers
    seen = set()
    while base not in seen:
        seen.add(base)
        if base in _SCALARS or base in _STRINGS or base in _VARIANTS or base in _GUIDS or base in _REF_GUIDS \
                or base in _TEXT_NAMES:
            break
        if base in scope.enums or base in scope.interfaces:
            break
        td = scope.typedefs.get(base)
        if td is None or t.safearray_of is not None:
            break
        base, ptrs = td.type.base, td.type.pointers + ptrs
    return base, ptrs


class P:
    """One parameter: its kind ('scalar', 'bstr', 'text', 'variant', 'guid', 'itf'), direction and C++ spelling."""

    def __init__(self, p, kind, ptrs, vt=None, field=None, iid=None, pointee=None):
        a = p.attrs
        self.name, self.kind, self.ptrs, self.vt, self.field, self.iid = p.name, kind, ptrs, vt, field, iid
        self.is_out = a.has("out")
        self.is_in = a.has("in") or not self.is_out
        self.unique = a.has("unique")
        self.retval = a.has("retval")
        self.pointee = pointee  # C++ type of the value behind an [out] pointer


def _classify(p, params, scope):
    a = p.attrs
    if p.type.safearray_of is not None:
        return _classify_safearray(p, scope)
    if a.has("size_is"):
        return _classify_array(p, params, scope)
    if a.has("length_is"):
        raise Unsupported("length_is")
    base, ptrs = _base(p.type, scope)
    out = a.has("out")
    depth = ptrs - (1 if out else 0)  # pointer depth of the value itself
    if a.has("iid_is"):
        if out and ptrs >= 1:
            return P(p, "itf", ptrs, iid=a.value("iid_is"), pointee="void*")
        if not out:
            return P(p, "itf", ptrs, iid=a.value("iid_is"), pointee=cpp_type(p.type))
        raise Unsupported("iid_is")
    if base in scope.enums and depth == 0:
        return P(p, "scalar", ptrs, "VT_I4", "lVal", pointee=cpp_type_name(p.type, out))
    if (base in _TEXTS and depth == 1 and not out) or (base in _TEXT_NAMES and depth == 0 and not out):
        return P(p, "text", ptrs)
    if out and not a.has("in") and ((base in _TEXTS and depth == 1) or (base in _TEXT_NAMES and depth == 0)):
        return P(p, "otext", ptrs)  # a text the callee makes in task memory
    if base in _SCALARS and depth == 0:
        vt, field = _SCALARS[base]
        return P(p, "scalar", ptrs, vt, field, pointee=cpp_type_name(p.type, out))
    if base in _STRINGS and depth == 0:
        return P(p, "bstr", ptrs)
    if base in _VARIANTS and depth == 0 and not out:
        return P(p, "variant", ptrs)
    if base in _VARIANTS and depth == 0 and out:
        return P(p, "variant", ptrs)
    if base in _VARIANTS and ptrs == 1 and not out:
        return P(p, "variant", ptrs)  # an [in] VARIANT passed by pointer
    if (base in _REF_GUIDS and ptrs == 0 and not out) or (base in _GUIDS and ptrs == 1 and not out):
        return P(p, "guid", ptrs)
    if base in _GUIDS and ptrs == 1 and out:
        return P(p, "guid", ptrs)
    if base in _GUIDS and ptrs == 0 and not out:
        return P(p, "guid", ptrs)
    if depth == 1 and (base == "IUnknown" or base in scope.interfaces):
        it = scope.interfaces.get(base)
        if base != "IUnknown" and (it is None or not it.uuid):
            raise Unsupported("interface without uuid")
        return P(p, "itf", ptrs, iid=f"IID_{base}", pointee=f"{base}*")
    if not out and not a.has("iid_is") and ((base in _UNTYPED and ptrs == 0) or (base == "void" and ptrs == 1)):
        return P(p, "null", ptrs)  # crosses only as null (a handle or address means nothing in another process)
    if (base in _PLATFORM_STRUCTS or base in scope.structs) and not (out and a.has("in")) \
            and ((out and ptrs == 1) or (not out and ptrs <= 1)):
        q = P(p, "struct", ptrs, pointee=_struct_cpp(base, scope))
        q.leaves = _leaves(base, "", scope, set())
        return q
    raise Unsupported(f"{'[in, out] ' if out and a.has('in') else ''}{cpp_type(p.type)}")


def _classify_safearray(p, scope):
    """SAFEARRAY(T) by value or pointer [in], or by pointer [out]: an array value of T's type."""
    a = p.attrs
    out = a.has("out")
    if (out and a.has("in")) or p.type.pointers > 1 or (out and p.type.pointers != 1):
        raise Unsupported("SAFEARRAY")
    base, ptrs = _base(p.type.safearray_of, scope)
    if ptrs == 0 and base in _SCALARS:
        vt = _SCALARS[base][0]
    elif ptrs == 0 and base in _STRINGS:
        vt = "VT_BSTR"
    elif ptrs == 0 and base in _VARIANTS:
        vt = "VT_VARIANT"
    elif ptrs == 1 and base in ("IUnknown", "IDispatch"):
        vt = "VT_UNKNOWN" if base == "IUnknown" else "VT_DISPATCH"
    else:
        raise Unsupported("SAFEARRAY element")
    return P(p, "safearray", p.type.pointers, vt=vt)


def _struct_cpp(base, scope):
    s = scope.structs.get(base)
    return s.name if s is not None and base not in _PLATFORM_STRUCTS else base


def _leaves(base, prefix, scope, seen):
    """The fields of structure base, nested structures flattened, each with its path from the structure."""
    if base in seen:
        raise Unsupported("recursive structure")
    seen = seen | {base}
    if base in _PLATFORM_STRUCTS:
        fields = _PLATFORM_STRUCTS[base]
    else:
        st = scope.structs[base]
        if st.is_union:
            raise Unsupported("union")
        fields = []
        for f in st.fields:
            if f.type.safearray_of is not None or f.attrs.has("size_is"):
                raise Unsupported("structure field")
            fb, fp = _base(f.type, scope)
            t = fb if fp == 0 else ("*" * fp) + fb
            if f.array is None:
                fields.append((f.name, t))
                continue
            n = _fixed_count(f.array)
            fields.extend((f"{f.name}[{i}]", t) for i in range(n))
    leaves = []
    for name, t in fields:
        path = f"{prefix}.{name}"
        if t in _PLATFORM_STRUCTS or t in scope.structs:
            leaves.extend(_leaves(t, path, scope, seen))
        elif t in _SCALARS:
            vt, field = _SCALARS[t]
            leaves.append(Leaf(path, "scalar", vt, field, t))
        elif t in scope.enums:
            leaves.append(Leaf(path, "scalar", "VT_I4", "lVal", t))
        elif t in _GUIDS:
            leaves.append(Leaf(path, "guid"))
        elif t in _STRINGS:
            leaves.append(Leaf(path, "bstr"))
        elif t in _TEXT_NAMES or (t.startswith("*") and t[1:] in _TEXTS):
            leaves.append(Leaf(path, "text"))
        elif t in _VARIANTS:
            leaves.append(Leaf(path, "variant"))
        elif t.startswith("*") and not t.startswith("**") and (t[1:] == "IUnknown" or t[1:] in scope.interfaces):
            it = scope.interfaces.get(t[1:])
            if t[1:] != "IUnknown" and (it is None or not it.uuid):
                raise Unsupported("interface without uuid")
            leaves.append(Leaf(path, "itf", cpp=f"{t[1:]}*", iid=f"IID_{t[1:]}"))
        else:
            raise Unsupported("structure field " + t)
    return leaves


def _fixed_count(text):
    try:
        n = int(text.strip(), 0)
    except ValueError:
        raise Unsupported("fixed array size")
    if n <= 0 or n > _MAX_FIXED:
        raise Unsupported("fixed array size")
    return n


def _shape(name, leaves):
    """A structure's shape for its arrays: where each field lies and how it crosses."""
    kinds = {"scalar": "kCvWxScalar", "guid": "kCvWxGuid", "bstr": "kCvWxBstr", "text": "kCvWxText",
             "itf": "kCvWxInterface", "variant": "kCvWxVariant"}
    lines = []
    for f in leaves:
        if f.kind == "scalar":
            lines.append(f"static_assert(sizeof(static_cast<{name}*>(nullptr)->{f.path[1:]}) == "
                         f"sizeof(static_cast<VARIANT*>(nullptr)->{f.field}), \"{name}{f.path}\");")
    lines.append(f"const CvWxField cvWxFields_{name}[] = {{")
    for f in leaves:
        vt = f.vt if f.kind == "scalar" else "VT_EMPTY"
        iid = f"&{f.iid}" if f.kind == "itf" else "nullptr"
        offset = f"offsetof({name}, {f.path[1:]})" if f.path else "0"
        lines.append(f"    {{{kinds[f.kind]}, {vt}, {offset}, {iid}}},")
    lines.append("};")
    lines.append(f"const CvWxRecordShape cvWxShape_{name}{{cvWxFields_{name}, {len(leaves)}, sizeof({name})}};")
    return lines


def _classify_array(p, params, scope):
    """A [size_is(n)] array: n a plain [in] parameter, length_is (for [out] arrays) *m of an [out] one."""
    a = p.attrs
    out = a.has("out")
    if out and (a.has("in")):
        raise Unsupported("an [in, out] sized array")
    size = a.value("size_is").strip()
    size_param = next((q for q in params if q.name == size), None)
    if size_param is None or size_param.attrs.has("out") or _base(size_param.type, scope)[1] != 0:
        raise Unsupported("size_is other than an [in] parameter's name")
    length = a.value("length_is")
    if length:
        length = length.strip()
        target = next((q for q in params if "*" + q.name == length.replace(" ", "")), None)
        if not out or target is None or not target.attrs.has("out"):
            raise Unsupported("length_is other than *name of an [out] count")
        length = target.name
    base, ptrs = _base(p.type, scope)
    depth = ptrs - 1  # of one element
    elem = cpp_type(p.type)[:-1].strip()
    if elem.startswith("const "):
        elem = elem[len("const "):]
    q = P(p, "array", ptrs)
    q.cpp = cpp_type(p.type)
    q.size, q.length, q.elem, q.elem_iid = size, length, elem, None
    if depth == 0 and (base in _SCALARS or base in scope.enums):
        q.vt = _SCALARS[base][0] if base in _SCALARS else "VT_I4"
        q.elem_kind = "plain"
    elif depth == 0 and base in _STRINGS:
        q.vt, q.elem_kind = "VT_BSTR", "plain"
    elif depth == 0 and base in _VARIANTS:
        q.vt, q.elem_kind = "VT_VARIANT", "plain"
    elif ((depth == 1 and base in _TEXTS) or (depth == 0 and base in _TEXT_NAMES)) and not out:
        q.vt, q.elem_kind = "VT_BSTR", "text"
    elif (depth == 1 and base in _TEXTS) or (depth == 0 and base in _TEXT_NAMES):
        # [out] texts in task memory: records of one text field
        q.elem_kind, q.elem, q.leaves = "record", "LPOLESTR", [Leaf("", "text")]
        q.shape = "cvWxShape_LPOLESTR"
        _shapes[q.elem] = q.leaves
    elif depth == 0 and (base in _GUIDS or base == "void"):
        q.vt, q.elem_kind = "VT_UI1", "bytes"
        if base == "void":
            q.elem = "BYTE"
    elif depth == 1 and (base == "IUnknown" or base in scope.interfaces):
        it = scope.interfaces.get(base)
        if base != "IUnknown" and (it is None or not it.uuid):
            raise Unsupported("interface without uuid")
        if not out and base != "IUnknown":
            raise Unsupported("[in] array of typed interfaces")
        q.vt, q.elem_kind, q.elem_iid = "VT_UNKNOWN", "itf", f"IID_{base}"
    elif depth == 0 and (base in _PLATFORM_STRUCTS or base in scope.structs):
        q.elem_kind, q.elem = "record", _struct_cpp(base, scope)
        q.leaves = _leaves(base, "", scope, set())
        q.shape = f"cvWxShape_{q.elem}"
        _shapes[q.elem] = q.leaves
    else:
        raise Unsupported("array element")
    return q


def cpp_type_name(t, out):
    text = cpp_type(t)
    return text[:-1] if out and text.endswith("*") else text


def _iid_expr(iid, params, by_name):
    """The C++ expression of the IID iid_is names on the proxy side (x, or *x when x is a pointer)."""
    q = by_name.get(iid)
    if q is not None and q.kind == "guid" and q.ptrs == 1:
        return f"*{iid}"
    return iid


def _dispatch_forward(m):
    """A dual interface's IDispatch methods go the late-bound way the remote proxy itself serves."""
    sig = ", ".join(cpp_decl(p.type, p.name) for p in m.params)
    names = ", ".join(p.name for p in m.params)
    return [f"  HRESULT {method_cpp_name(m)}({sig}) override {{",
            "    IDispatch* cv_d = nullptr;",
            "    HRESULT cv_h = s_->WxQueryInterface(IID_IDispatch, reinterpret_cast<void**>(&cv_d));",
            "    if (FAILED(cv_h)) return cv_h;",
            f"    cv_h = cv_d->{method_cpp_name(m)}({names});",
            "    cv_d->Release();",
            "    return cv_h;",
            "  }"]


def _proxy_result_method(iface, slot, m, params, ret):
    """A method whose result is a value: the stub sends it as the reply's only value; a call that fails
    (disconnected, damaged reply) gives the type's zero, the only failure such a method can show."""
    cpp, vt, field = ret
    sig = ", ".join(cpp_decl(p.type, p.name) for p in m.params)
    lines = [f"  {cpp} {method_cpp_name(m)}({sig}) override {{"]
    lines.extend(_proxy_pack_ins(params))
    n_in = sum(_width(q) for q in params)
    lines.append("    CvWxValues cv_r;")
    lines.append(f"    HRESULT cv_h = s_->WxCall(IID_{iface.name}, {slot}, {'cv_a' if params else 'nullptr'}, {n_in}, &cv_r);")
    if cpp == "void":
        lines.append("    (void)cv_h;")
    else:
        lines.append(f"    if (FAILED(cv_h) || cv_r.v.size() != 1 || !cv_r.Is(0, {vt})) return {cpp}{{}};")
        lines.append(f"    return static_cast<{cpp}>(cv_r.v[0].{field});")
    lines.append("  }")
    return lines


def _proxy_method(iface, slot, m, params):
    sig = ", ".join(cpp_decl(p.type, p.name) for p in m.params)
    lines = [f"  HRESULT {method_cpp_name(m)}({sig}) override {{"]
    by_name = {q.name: q for q in params}
    ins = [q for q in params if q.is_in]
    outs = [q for q in params if q.is_out]
    # A [retval] has somewhere to go; other [out] pointers may be null where the method allows it (a fetched
    # count of one element), and their values are dropped then.
    for q in outs:
        if q.retval or (q.kind == "array" and not q.unique):
            lines.append(f"    if (!{q.name}) return E_POINTER;")
    for q in params:
        if q.kind == "array" and not q.is_out:
            lines.append(f"    if (!{q.name} && {q.size}) return E_POINTER;")
        elif q.kind == "null":
            lines.append(f"    if ({q.name}) return E_INVALIDARG;  // an address of this process")
    for q in outs:
        if q.is_in:
            continue
        if q.kind == "array":
            lines.append(f"    __builtin_memset(static_cast<void*>({q.name}), 0, "
                         f"static_cast<unsigned long>({q.size}) * sizeof({q.elem}));")
            continue
        if q.kind == "variant":
            lines.append(f"    if ({q.name}) VariantInit({q.name});")
        elif q.kind == "guid":
            lines.append(f"    if ({q.name}) *{q.name} = GUID{{}};")
        else:
            lines.append(f"    if ({q.name}) *{q.name} = {{}};")
    n_in = sum(_width(q) for q in ins)
    lines.extend(_proxy_pack_ins(ins))
    lines.append("    CvWxValues cv_r;")
    lines.append(f"    HRESULT cv_h = s_->WxCall(IID_{iface.name}, {slot}, {'cv_a' if ins else 'nullptr'}, {n_in}, &cv_r);")
    if not outs:
        lines.append("    return cv_h;")
        lines.append("  }")
        return lines
    # A failed call's [out] values stay as cleared above ([in, out] ones as they were): the wire reads a reply's
    # values only when the call succeeded.
    lines.append("    if (FAILED(cv_h)) return cv_h;")
    lines.append(f"    if (cv_r.v.size() != {sum(_width(q) for q in outs)}) return kCvWxBadData;")
    out_at = _offsets(outs)
    for q in outs:
        if q.kind == "array":
            lines.extend(_proxy_check_array(q, out_at, by_name))
    for q in outs:
        dst, k = q.name, out_at[q.name]
        if q.kind == "struct":
            lines.extend(_proxy_unpack_struct(q, k))
            continue
        if q.kind == "array" and q.elem_kind == "record":
            lines.append(f"    {{")
            lines.append(f"      HRESULT cv_q = CvWxUnpackRecords(&cv_r.v[{k}], {q.shape}, {dst}, cv_n_{dst});")
            lines.append("      if (FAILED(cv_q)) return cv_q;")
            lines.append("    }")
            continue
        if q.kind == "array":
            count = f"static_cast<unsigned long>({q.size})"
            if q.elem_kind == "bytes":
                count += f" * sizeof({q.elem})"
            iid = f"&{q.elem_iid}" if q.elem_kind == "itf" else "nullptr"
            lines.append(f"    {{")
            lines.append(f"      HRESULT cv_q = CvWxUnpackArray(cv_r, {k}, {q.vt}, {dst}, {count}, {iid});")
            lines.append("      if (FAILED(cv_q)) return cv_q;")
            lines.append("    }")
            continue
        lines.append(f"    if ({dst}) {{")
        if q.kind == "scalar":
            lines.append(f"      if (!cv_r.Is({k}, {q.vt})) return kCvWxBadData;")
            lines.append(f"      *{dst} = static_cast<{q.pointee}>(cv_r.v[{k}].{q.field});")
        elif q.kind == "bstr":
            lines.append(f"      if (!cv_r.Is({k}, VT_BSTR)) return kCvWxBadData;")
            if q.is_in:
                lines.append(f"      SysFreeString(*{dst});")
            lines.append(f"      *{dst} = cv_r.v[{k}].bstrVal;")
            lines.append(f"      cv_r.v[{k}].vt = VT_EMPTY;")
        elif q.kind == "variant":
            lines.append(f"      if (cv_r.v[{k}].vt == VT_CLSID) return kCvWxBadData;")
            if q.is_in:
                lines.append(f"      VariantClear({dst});")
            lines.append(f"      *{dst} = cv_r.v[{k}];")
            lines.append(f"      cv_r.v[{k}].vt = VT_EMPTY;")
        elif q.kind == "safearray":
            lines.append(f"      if (!cv_r.Is({k}, VT_ARRAY | {q.vt})) return kCvWxBadData;")
            lines.append(f"      *{dst} = cv_r.v[{k}].parray;")
            lines.append(f"      cv_r.v[{k}].vt = VT_EMPTY;")
        elif q.kind == "otext":
            lines.append(f"      if (!cv_r.Is({k}, VT_BSTR) && !cv_r.Is({k}, VT_EMPTY)) return kCvWxBadData;")
            lines.append(f"      if (FAILED(CvWxTaskText(cv_r.v[{k}], {dst}))) return E_OUTOFMEMORY;")
        elif q.kind == "guid":
            lines.append(f"      if (!cv_r.Is({k}, VT_CLSID)) return kCvWxBadData;")
            lines.append(f"      *{dst} = *static_cast<const GUID*>(cv_r.v[{k}].byref);")
        elif q.kind == "itf":
            iid = _iid_expr(q.iid, params, by_name) if not q.iid.startswith("IID_") else q.iid
            if q.is_in:
                lines.append(f"      if (*{dst}) static_cast<IUnknown*>(*{dst})->Release();")
            lines.append(f"      HRESULT cv_q = CvWxTakeInterface(cv_r, {k}, {iid}, reinterpret_cast<void**>({dst}));")
            lines.append("      if (FAILED(cv_q)) cv_h = cv_q;")
        lines.append("    }")
    lines.append("    return cv_h;")
    lines.append("  }")
    return lines


def _proxy_pack_ins(ins):
    """The [in] values of a call into cv_a, in the order the stub reads them."""
    lines = []
    n_in = sum(_width(q) for q in ins)
    if ins:
        lines.append(f"    VARIANT cv_a[{n_in}] = {{}};")
    in_at = _offsets(ins)
    for i, q in enumerate(ins):
        v = f"cv_a[{in_at[q.name]}]"
        if q.kind == "struct":
            lines.extend(_proxy_pack_struct(q, in_at[q.name]))
            continue
        src = f"*{q.name}" if q.is_out else q.name
        if q.is_out:
            # an [in, out] value may be absent ([unique]): it goes as an empty value then
            lines.append(f"    {v}.vt = VT_EMPTY;")
            lines.append(f"    if ({q.name}) {{")
            ind = "      "
        else:
            ind = "    "
        if q.kind == "array" and q.elem_kind == "record":
            records = f"const_cast<void*>(static_cast<const void*>({q.name}))"
            lines.append(f"    HRESULT cv_p{i} = CvWxPackRecords(&{v}, {q.shape}, {records}, "
                         f"static_cast<unsigned long>({q.size}), false);")
            lines.append(f"    CvWxOwnedValues cv_o{i}{{&{v}, {_width(q)}}};")
            lines.append(f"    if (FAILED(cv_p{i})) return cv_p{i};")
        elif q.kind == "array":
            count = f"static_cast<unsigned long>({q.size})"
            if q.elem_kind == "text":
                lines.append(f"    HRESULT cv_p{i} = CvWxPackTexts(&{v}, {q.name}, {count});")
            elif q.elem_kind == "bytes":
                lines.append(f"    HRESULT cv_p{i} = CvWxPackArray(&{v}, VT_UI1, {q.name}, {count} * sizeof({q.elem}), false);")
            else:
                lines.append(f"    HRESULT cv_p{i} = CvWxPackArray(&{v}, {q.vt}, {q.name}, {count}, false);")
            lines.append(f"    CvWxOwned cv_o{i}{{&{v}}};")
            lines.append(f"    if (FAILED(cv_p{i})) return cv_p{i};")
        elif q.kind == "scalar":
            lines.append(f"{ind}{v}.vt = {q.vt};")
            lines.append(f"{ind}{v}.{q.field} = static_cast<decltype({v}.{q.field})>({src});")
        elif q.kind == "bstr":
            lines.append(f"{ind}{v}.vt = VT_BSTR;")
            lines.append(f"{ind}{v}.bstrVal = {src};")
        elif q.kind == "text":
            lines.append(f"{ind}{v}.vt = VT_LPWSTR;")
            lines.append(f"{ind}{v}.byref = const_cast<OLECHAR*>({src});")
        elif q.kind == "variant":
            if q.ptrs == 1 and not q.is_out:
                lines.append(f"{ind}if ({q.name}) {v} = *{q.name}; else {v}.vt = VT_EMPTY;")
            else:
                lines.append(f"{ind}{v} = {src};")
        elif q.kind == "guid":
            addr = f"&{q.name}" if q.ptrs == 0 else q.name
            lines.append(f"{ind}{v}.vt = VT_CLSID;")
            lines.append(f"{ind}{v}.byref = const_cast<GUID*>({addr});")
        elif q.kind == "itf":
            lines.append(f"{ind}{v}.vt = VT_UNKNOWN;")
            lines.append(f"{ind}{v}.punkVal = static_cast<IUnknown*>({src});")
        elif q.kind == "safearray":
            psa = q.name if q.ptrs == 0 else f"({q.name} ? *{q.name} : nullptr)"
            lines.append(f"{ind}HRESULT cv_p{i} = CvWxSafeArrayValue(&{v}, {q.vt}, {psa});")
            lines.append(f"{ind}if (FAILED(cv_p{i})) return cv_p{i};")
        if q.is_out:
            lines.append("    }")
    return lines


def _width(q):
    """How many values of the list a parameter takes."""
    if q.kind == "struct" or (q.kind == "array" and q.elem_kind == "record"):
        return len(q.leaves)
    return 1


def _proxy_check_array(q, out_at, by_name):
    """An [out] array's element count as it came (cv_n_<name>): at most its size, and what its length_is
    count says, before anything is unpacked."""
    k, n = out_at[q.name], f"cv_n_{q.name}"
    size = f"static_cast<unsigned long long>({q.size})"
    per = f" * sizeof({q.elem})" if q.elem_kind == "bytes" else ""
    if q.elem_kind == "record":
        lines = [f"    unsigned long {n} = 0;",
                 f"    if (FAILED(CvWxCountRecords(&cv_r.v[{k}], {q.shape}, &{n})) || {n} > {size}) return kCvWxBadData;"]
    else:
        lines = [f"    const unsigned long {n} = CvWxArrayCount(cv_r, {k});",
                 f"    if ({n} > {size}{per}) return kCvWxBadData;"]
    if q.length:
        c = by_name[q.length]
        kl = out_at[q.length]
        lines.append(f"    if (!cv_r.Is({kl}, {c.vt}) || "
                     f"static_cast<unsigned long long>(cv_r.v[{kl}].{c.field}){per} != {n}) return kCvWxBadData;")
    return lines


def _offsets(params):
    at, offsets = 0, {}
    for q in params:
        offsets[q.name] = at
        at += _width(q)
    return offsets


def _proxy_pack_struct(q, at):
    src = q.name if q.ptrs == 0 else f"(*{q.name})"
    lines = []
    if q.ptrs == 1:
        lines.append(f"    if (!{q.name}) return E_POINTER;")
    for j, f in enumerate(q.leaves):
        v, x = f"cv_a[{at + j}]", f"{src}{f.path}"
        if f.kind == "scalar":
            lines.append(f"    {v}.vt = {f.vt};")
            lines.append(f"    {v}.{f.field} = static_cast<decltype({v}.{f.field})>({x});")
        elif f.kind == "guid":
            lines.append(f"    {v}.vt = VT_CLSID;")
            lines.append(f"    {v}.byref = const_cast<GUID*>(&{x});")
        elif f.kind == "bstr":
            lines.append(f"    {v}.vt = VT_BSTR;")
            lines.append(f"    {v}.bstrVal = {x};")
        elif f.kind == "itf":
            lines.append(f"    {v}.vt = VT_UNKNOWN;")
            lines.append(f"    {v}.punkVal = static_cast<IUnknown*>({x});")
        elif f.kind == "variant":
            lines.append(f"    {v} = {x};")
        else:
            lines.append(f"    if ({x}) {{ {v}.vt = VT_LPWSTR; {v}.byref = const_cast<OLECHAR*>({x}); }}")
    return lines


def _leaf_check(f, v):
    """The C++ condition under which value v does not fit leaf f."""
    if f.kind == "scalar":
        return f"{v}.vt != {f.vt}"
    if f.kind == "guid":
        return f"{v}.vt != VT_CLSID"
    if f.kind == "bstr":
        return f"{v}.vt != VT_BSTR"
    if f.kind == "itf":
        return f"({v}.vt != VT_UNKNOWN && {v}.vt != VT_DISPATCH)"
    if f.kind == "variant":
        return f"({v}.vt == VT_CLSID || {v}.vt == VT_LPWSTR)"
    return f"({v}.vt != VT_BSTR && {v}.vt != VT_EMPTY)"


def _undo_leaf(f, x):
    return f" CoTaskMemFree({x}{f.path});" if f.kind == "text" else f" CvWxRelease({x}{f.path});"


def _proxy_unpack_struct(q, k):
    # Every field is checked before any is stored; texts and interfaces (which may fail) come next, and the
    # strings and VARIANTs move once nothing can fail any more.
    checks = " || ".join(_leaf_check(f, f"cv_r.v[{k + j}]") for j, f in enumerate(q.leaves))
    lines = [f"    if ({q.name}) {{",
             f"      if ({checks}) return kCvWxBadData;",
             f"      {q.pointee} cv_s{{}};"]
    fallible = []
    for j, f in enumerate(q.leaves):
        v = f"cv_r.v[{k + j}]"
        if f.kind == "scalar":
            lines.append(f"      cv_s{f.path} = static_cast<{f.cpp}>({v}.{f.field});")
        elif f.kind == "guid":
            lines.append(f"      cv_s{f.path} = *static_cast<const GUID*>({v}.byref);")
        elif f.kind in ("text", "itf"):
            fallible.append((f, v))
    for n, (f, v) in enumerate(fallible):
        undo = "".join(_undo_leaf(g, "cv_s") for g, _ in fallible[:n])
        if f.kind == "text":
            lines.append(f"      if (FAILED(CvWxTaskText({v}, &cv_s{f.path}))) {{{undo} return E_OUTOFMEMORY; }}")
        else:
            lines.append(f"      if ({v}.punkVal && FAILED({v}.punkVal->QueryInterface({f.iid}, "
                         f"reinterpret_cast<void**>(&cv_s{f.path})))) {{{undo} return E_NOINTERFACE; }}")
    for j, f in enumerate(q.leaves):
        if f.kind == "bstr":
            lines.append(f"      cv_s{f.path} = cv_r.v[{k + j}].bstrVal;")
            lines.append(f"      cv_r.v[{k + j}].vt = VT_EMPTY;")
        elif f.kind == "variant":
            lines.append(f"      cv_s{f.path} = cv_r.v[{k + j}];")
            lines.append(f"      cv_r.v[{k + j}].vt = VT_EMPTY;")
    lines.append(f"      *{q.name} = cv_s;")
    lines.append("    }")
    return lines


def _stub_struct_checks(q, at):
    return [f"({_leaf_check(f, f'args[{at + j}]')})" for j, f in enumerate(q.leaves)]


def _stub_struct_local(q, x, at):
    lines = [f"      {q.pointee} {x}{{}};"]
    if not q.is_in:
        return lines
    for j, f in enumerate(q.leaves):
        a = f"args[{at + j}]"
        if f.kind == "scalar":
            lines.append(f"      {x}{f.path} = static_cast<{f.cpp}>({a}.{f.field});")
        elif f.kind == "guid":
            lines.append(f"      {x}{f.path} = *static_cast<const GUID*>({a}.byref);")
        elif f.kind == "bstr":
            lines.append(f"      {x}{f.path} = {a}.bstrVal;")
        elif f.kind == "variant":
            lines.append(f"      {x}{f.path} = {a};  // borrowed: the call's values own it")
        elif f.kind == "text":
            lines.append(f"      {x}{f.path} = {a}.vt == VT_BSTR ? {a}.bstrVal : nullptr;")
        # interfaces are asked for with the parameters' own
    return lines


def _stub_struct_put(q, x):
    lines = []
    for f in q.leaves:
        if f.kind == "scalar":
            lines.append(f"      {{ VARIANT v; v.vt = {f.vt}; v.{f.field} = static_cast<decltype(v.{f.field})>({x}{f.path}); "
                         "results->Put(&v); }")
        elif f.kind == "guid":
            lines.append(f"      results->PutGuid({x}{f.path});")
        elif f.kind == "bstr":
            lines.append(f"      {{ VARIANT v; v.vt = VT_BSTR; v.bstrVal = {x}{f.path}; results->Put(&v); }}")
        elif f.kind == "itf":
            lines.append(f"      CvWxPutInterface(results, {x}{f.path});")
        elif f.kind == "variant":
            lines.append(f"      results->Put(&{x}{f.path});")
        else:
            lines.append(f"      CvWxPutTaskText(results, {x}{f.path});")
    return lines


def _stub_case(slot, m, params, ret=None):
    ins = [q for q in params if q.is_in]
    index = _offsets(ins)
    lines = [f"    case {slot}: {{  // {method_cpp_name(m)}",
             f"      if (count != {sum(_width(q) for q in ins)}) {{ hr = kCvWxBadData; break; }}"]
    # Every value is checked before anything is made of it, so a damaged call leaves nothing behind.
    checks = []
    for q in ins:
        a = f"args[{index[q.name]}]"
        empty_ok = f" && {a}.vt != VT_EMPTY" if q.is_out else ""
        if q.kind == "scalar":
            checks.append(f"({a}.vt != {q.vt}{empty_ok})")
        elif q.kind in ("bstr", "text"):
            checks.append(f"({a}.vt != VT_BSTR{empty_ok})")
        elif q.kind == "guid":
            checks.append(f"{a}.vt != VT_CLSID")
        elif q.kind == "variant":
            checks.append(f"{a}.vt == VT_CLSID || {a}.vt == VT_LPWSTR")
        elif q.kind == "itf":
            checks.append(f"({a}.vt != VT_UNKNOWN && {a}.vt != VT_DISPATCH{empty_ok})")
        elif q.kind == "safearray":
            checks.append(f"{a}.vt != (VT_ARRAY | {q.vt})")
        elif q.kind == "null":
            checks.append(f"{a}.vt != VT_EMPTY")
        elif q.kind == "struct":
            checks.extend(_stub_struct_checks(q, index[q.name]))
    if checks:
        lines.append(f"      if ({' || '.join(checks)}) {{ hr = kCvWxBadData; break; }}")
    args = []
    for q in params:
        x = f"cv_{q.name}"
        a = f"args[{index[q.name]}]" if q.name in index else None
        if q.kind == "scalar":
            if q.is_in and q.is_out:
                lines.append(f"      {q.pointee} {x} = {a}.vt == VT_EMPTY ? {q.pointee}{{}} : "
                             f"static_cast<{q.pointee}>({a}.{q.field});")
            elif q.is_in:
                lines.append(f"      {q.pointee} {x} = static_cast<{q.pointee}>({a}.{q.field});")
            else:
                lines.append(f"      {q.pointee} {x}{{}};")
        elif q.kind in ("bstr", "text"):
            if q.is_in and q.is_out:
                lines.append(f"      BSTR {x} = {a}.vt == VT_BSTR ? "
                             f"SysAllocStringLen({a}.bstrVal, SysStringLen({a}.bstrVal)) : nullptr;")
            elif q.is_in:
                lines.append(f"      BSTR {x} = {a}.bstrVal;")
            else:
                lines.append(f"      BSTR {x} = nullptr;")
        elif q.kind == "variant":
            lines.append(f"      VARIANT {x};")
            lines.append(f"      VariantInit(&{x});")
            if q.is_in and q.is_out:
                lines.append(f"      VariantCopy(&{x}, &{a});")
            elif q.is_in:
                lines.append(f"      {x} = {a};")
        elif q.kind == "guid" and q.is_in:
            lines.append(f"      GUID {x} = *static_cast<const GUID*>({a}.byref);")
        elif q.kind == "guid":
            lines.append(f"      GUID {x}{{}};")
        elif q.kind == "itf":
            lines.append(f"      {q.pointee} {x} = nullptr;")
        elif q.kind == "safearray":
            lines.append(f"      SAFEARRAY* {x} = {a + '.parray' if q.is_in else 'nullptr'};")
        elif q.kind == "otext":
            lines.append(f"      LPOLESTR {x} = nullptr;")
        elif q.kind == "array" and (q.is_out or q.elem_kind == "record"):
            store = "void*" if q.elem_kind == "itf" else q.elem
            lines.append(f"      std::vector<{store}> {x};")
        elif q.kind == "array":
            lines.append(f"      void* {x} = nullptr;")
        elif q.kind == "struct":
            lines.extend(_stub_struct_local(q, x, index.get(q.name)))
        args.append(_stub_arg(q, x))
    # Interfaces are asked for once every plain value has been read (an iid_is may name a later parameter).
    fetched = []  # statements that let go of what was asked for so far
    for q in params:
        if q.kind == "struct" and q.is_in:
            for f in q.leaves:
                if f.kind != "itf":
                    continue
                x, a = f"cv_{q.name}{f.path}", index[q.name] + q.leaves.index(f)
                undo = _stub_undo(fetched, params)
                lines.append(f"      hr = CvWxGetInterface(args, {a}, count, {f.iid}, reinterpret_cast<void**>(&{x}));")
                lines.append(f"      if (FAILED(hr)) {{{undo} break; }}")
                fetched.append(f"CvWxRelease({x});")
            continue
        if q.kind not in ("itf", "array") or (q.kind == "itf" and not q.is_in):
            continue
        x = f"cv_{q.name}"
        undo = _stub_undo(fetched, params)
        fail = f"{{ hr = kCvWxBadData;{undo} break; }}"
        count = f"static_cast<unsigned long>(cv_{q.size})" if q.kind == "array" else ""
        if q.kind == "array" and q.elem_kind == "bytes":
            count += f" * sizeof({q.elem})"
        if q.kind == "array" and q.is_out:
            # The room a peer may make a stub set aside is bounded in elements and in bytes.
            store = "void*" if q.elem_kind == "itf" else q.elem
            lines.append(f"      if ({count} > kCvWxMaxElements || "
                         f"static_cast<unsigned long long>({count}) * sizeof({store}) > kCvWxMaxBytes) {fail}")
            lines.append(f"      {x}.resize({count});")
            continue
        if q.kind == "array" and q.elem_kind == "record":
            a = f"&args[{index[q.name]}]"
            lines.append(f"      {{")
            lines.append(f"        unsigned long cv_n = 0;")
            lines.append(f"        if (FAILED(CvWxCountRecords({a}, {q.shape}, &cv_n)) || cv_n != {count}) {fail}")
            lines.append(f"      }}")
            lines.append(f"      {x}.resize({count});")
            lines.append(f"      hr = CvWxViewRecords({a}, {q.shape}, {x}.data(), {count});")
            lines.append(f"      if (FAILED(hr)) {{{undo} break; }}")
            fetched.append(f"CvWxReleaseRecordViews({q.shape}, {x}.data(), {count});")
            continue
        if q.kind == "array":
            lines.append(f"      if (!CvWxArrayData(args[{index[q.name]}], {q.vt}, {count}, &{x})) {fail}")
            continue
        iid = q.iid if q.iid.startswith("IID_") else f"cv_{q.iid}"
        lines.append(f"      hr = CvWxGetInterface(args, {index[q.name]}, count, {iid}, reinterpret_cast<void**>(&{x}));")
        lines.append(f"      if (FAILED(hr)) {{{undo} break; }}")
        fetched.append(f"CvWxRelease({x});")
    call = f"t->{method_cpp_name(m)}({', '.join(args)})"
    if ret is None:
        lines.append(f"      hr = {call};")
    elif ret[0] == "void":
        lines.append(f"      {call};")
        lines.append("      hr = S_OK;")
    else:
        lines.append(f"      {{ VARIANT v; v.vt = {ret[1]}; v.{ret[2]} = static_cast<decltype(v.{ret[2]})>({call}); "
                     "results->Put(&v); }")
        lines.append("      hr = S_OK;")
    for q in params:
        x = f"cv_{q.name}"
        if q.is_out:
            if q.kind == "scalar":
                lines.append(f"      {{ VARIANT v; v.vt = {q.vt}; v.{q.field} = static_cast<decltype(v.{q.field})>({x}); "
                             "results->Put(&v); }")
            elif q.kind == "bstr":
                lines.append(f"      {{ VARIANT v; v.vt = VT_BSTR; v.bstrVal = {x}; results->Put(&v); }}")
            elif q.kind == "variant":
                lines.append(f"      results->Put(&{x});")
            elif q.kind == "guid":
                lines.append(f"      results->PutGuid({x});")
            elif q.kind == "itf":
                lines.append(f"      CvWxPutInterface(results, {x});")
            elif q.kind == "safearray":
                lines.extend(_stub_put_safearray(q, x))
            elif q.kind == "otext":
                lines.append(f"      CvWxPutTaskText(results, {x});")
            elif q.kind == "struct":
                lines.extend(_stub_struct_put(q, x))
            elif q.kind == "array":
                vt = q.vt
                lines.append("      {")
                lines.extend(_stub_array_length(q, x))
                if q.elem_kind == "record":
                    lines.extend(_stub_put_records(q, x))
                    continue
                lines.append(f"        CvWxFreeElements({vt}, {x}.data() + n, static_cast<unsigned long>({x}.size() - n));")
                lines.append("        VARIANT v;")
                lines.append(f"        if (SUCCEEDED(CvWxPackArray(&v, {vt}, {x}.data(), static_cast<unsigned long>(n), true))) "
                             "results->Put(&v);")
                lines.append(f"        else {{ CvWxFreeElements({vt}, {x}.data(), static_cast<unsigned long>(n)); "
                             "hr = E_OUTOFMEMORY; }")
                lines.append("      }")
        elif q.kind == "itf":
            lines.append(f"      CvWxRelease({x});")
        elif q.kind == "struct":
            lines.extend(f"      CvWxRelease({x}{f.path});" for f in q.leaves if f.kind == "itf")
        elif q.kind == "array" and q.elem_kind == "record":
            lines.append(f"      CvWxReleaseRecordViews({q.shape}, {x}.data(), static_cast<unsigned long>({x}.size()));")
    lines.append("      break;")
    lines.append("    }")
    return lines


def _stub_put_safearray(q, x):
    # An array of another element type than declared would be read as what it is not: the call fails.
    return ["      {",
            "        VARIANT v;",
            f"        if (FAILED(CvWxSafeArrayValue(&v, {q.vt}, {x}))) {{",
            f"          SafeArrayDestroy({x});",
            f"          v.vt = VT_ARRAY | {q.vt};",
            "          v.parray = nullptr;",
            "          if (SUCCEEDED(hr)) hr = kCvWxBadData;",
            "        }",
            "        results->Put(&v);",
            "      }"]


def _stub_undo(fetched, params):
    undo = "".join(f" {u}" for u in fetched)
    undo += "".join(f" SysFreeString(cv_{p.name});" for p in params if p.kind == "bstr" and p.is_out and p.is_in)
    undo += "".join(f" VariantClear(&cv_{p.name});" for p in params if p.kind == "variant" and p.is_out and p.is_in)
    return undo


def _stub_array_length(q, x):
    """n: how many elements of an [out] array go back. A method that reports more than the array had room
    for has broken its contract: nothing goes back and the call fails."""
    if not q.length:
        return [f"        const size_t n = SUCCEEDED(hr) ? {x}.size() : 0;"]
    per = f" * sizeof({q.elem})" if q.elem_kind == "bytes" else ""
    return [f"        size_t n = 0;",
            f"        if (SUCCEEDED(hr) && static_cast<unsigned long long>(cv_{q.length}){per} > {x}.size()) "
            "hr = kCvWxBadData;",
            f"        else if (SUCCEEDED(hr)) n = static_cast<size_t>(cv_{q.length}){per};"]


def _stub_put_records(q, x):
    w = _width(q)
    total = f"static_cast<unsigned long>({x}.size())"
    return [f"        CvWxFreeRecords({q.shape}, {x}.data(), static_cast<unsigned long>(n), {total});",
            f"        VARIANT cv_c[{w}];",
            f"        if (SUCCEEDED(CvWxPackRecords(cv_c, {q.shape}, {x}.data(), static_cast<unsigned long>(n), true))) {{",
            f"          for (VARIANT& c : cv_c) results->Put(&c);",
            "        } else {",
            f"          CvWxFreeRecords({q.shape}, {x}.data(), 0, static_cast<unsigned long>(n));",
            "          hr = E_OUTOFMEMORY;",
            "        }",
            "      }"]


def _stub_arg(q, x):
    if q.kind == "null":
        return "nullptr"
    if q.kind == "array":
        data = ".data()" if q.is_out or q.elem_kind == "record" else ""
        return f"reinterpret_cast<{cpp_type_ptr(q)}>({x}{data})"
    if q.is_out:
        return f"&{x}"
    if q.kind in ("variant", "guid", "struct", "safearray") and q.ptrs == 1:
        return f"&{x}"
    return x


def cpp_type_ptr(q):
    return q.cpp
