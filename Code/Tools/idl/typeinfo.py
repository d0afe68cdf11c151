"""Type-information emitter: for each library block, a CvTypeLibTable (see <Com/TypeInfo.h>) with one entry per
interface, coclass, enum and struct the library names or references, one invoker per method, and the exported
`extern "C" const CvTypeLibTable* CvTypeLib_<Library>()`."""

from dataclasses import replace

from .cpptypes import cpp_type, guid_parts, method_cpp_name
from .lexer import IdlError
from .model import Coclass, Enum, Interface, Library, Scope, Struct

# Base names with a fixed VARTYPE. Pointer-consuming names (IUnknown*, OLECHAR*) are handled in _map_type.
_VT = {
    "BSTR": "VT_BSTR", "VARIANT": "VT_VARIANT", "VARIANTARG": "VT_VARIANT",
    "long": "VT_I4", "LONG": "VT_I4", "signed long": "VT_I4", "INT": "VT_INT", "int": "VT_INT", "BOOL": "VT_I4",
    "DISPID": "VT_I4", "MEMBERID": "VT_I4", "HRESULT": "VT_HRESULT", "SCODE": "VT_ERROR",
    "short": "VT_I2", "SHORT": "VT_I2", "unsigned short": "VT_UI2", "USHORT": "VT_UI2", "WORD": "VT_UI2",
    "char": "VT_I1", "CHAR": "VT_I1", "small": "VT_I1", "unsigned char": "VT_UI1", "BYTE": "VT_UI1",
    "byte": "VT_UI1", "boolean": "VT_UI1", "BOOLEAN": "VT_UI1",
    "unsigned long": "VT_UI4", "ULONG": "VT_UI4", "DWORD": "VT_UI4", "LCID": "VT_UI4",
    "unsigned int": "VT_UINT", "UINT": "VT_UINT", "unsigned": "VT_UINT",
    "hyper": "VT_I8", "__int64": "VT_I8", "LONGLONG": "VT_I8", "unsigned hyper": "VT_UI8",
    "ULONGLONG": "VT_UI8", "float": "VT_R4", "FLOAT": "VT_R4", "double": "VT_R8", "DOUBLE": "VT_R8",
    "DATE": "VT_DATE", "CY": "VT_CY", "CURRENCY": "VT_CY", "DECIMAL": "VT_DECIMAL",
    "VARIANT_BOOL": "VT_BOOL", "void": "VT_VOID", "LPOLESTR": "VT_LPWSTR", "LPCOLESTR": "VT_LPWSTR",
    "LPWSTR": "VT_LPWSTR", "LPCWSTR": "VT_LPWSTR", "LPSTR": "VT_LPSTR", "LPCSTR": "VT_LPSTR",
    "INT_PTR": "VT_INT_PTR", "UINT_PTR": "VT_UINT_PTR", "LONG_PTR": "VT_INT_PTR", "ULONG_PTR": "VT_UINT_PTR",
}
_TEXT_UNITS = {"OLECHAR": "VT_LPWSTR", "WCHAR": "VT_LPWSTR", "wchar_t": "VT_LPWSTR"}
# Value types wider than a VARIANT's 8-byte value slot that no invoker can pass by value.
_WIDE_BY_VALUE = {"GUID", "IID", "CLSID", "FMTID"}
_AUTO_DISPID = 0x60020000
_VAR_MEMID = 0x40000000


class _Lib:
    def __init__(self, lib, scope, module):
        self.lib, self.scope, self.module = lib, scope, module
        self.types = []       # model objects in table order
        self.index = {}

    def add(self, item):
        if item.name not in self.index:
            self.index[item.name] = len(self.types)
            self.types.append(item)
        return self.index[item.name]

    def lookup(self, name):
        s = self.scope
        for table in (s.interfaces, s.enums, s.structs, s.coclasses):
            if name in table and (not isinstance(table[name], Interface) or table[name].defined):
                return table[name]
        return None


def _wstr(text):
    if text is None:
        return "nullptr"
    out = []
    for ch in text:
        o = ord(ch)
        if ch in '"\\':
            out.append("\\" + ch)
        elif 32 <= o < 127:
            out.append(ch)
        elif o < 0x10000:
            out.append("\\u%04X" % o)
        else:
            out.append("\\U%08X" % o)
    return 'u"' + "".join(out) + '"'


def _guid(text):
    if not text:
        return "{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}"
    parts = guid_parts(text)
    if parts is None:
        raise ValueError(text)
    d1, d2, d3, d4 = parts
    return "{0x%08X, 0x%04X, 0x%04X, {%s}}" % (d1, d2, d3, ", ".join("0x%02X" % b for b in d4))


def _map_type(t, ctx):
    """(vt, elemVt, typeIndex, indirections, invokable) of a TypeRef."""
    ptr, base, sa = t.pointers, t.base, t.safearray_of
    seen = set()
    while base in ctx.scope.typedefs and base not in seen and sa is None:
        seen.add(base)
        td = ctx.scope.typedefs[base].type
        ptr += td.pointers
        base, sa = td.base, td.safearray_of
    if sa is not None:
        evt, _, eidx, eind, _ = _map_type(sa, ctx)
        return ("VT_SAFEARRAY", evt if eind == 0 else "VT_PTR", eidx, ptr, eind == 0)
    if base in ("IUnknown", "IDispatch") and ptr >= 1:
        return ("VT_UNKNOWN" if base == "IUnknown" else "VT_DISPATCH", "VT_EMPTY", -1, ptr - 1, True)
    if base in _TEXT_UNITS and ptr >= 1:
        return (_TEXT_UNITS[base], "VT_EMPTY", -1, ptr - 1, True)
    if base in ("char", "CHAR") and ptr >= 1:
        return ("VT_LPSTR", "VT_EMPTY", -1, ptr - 1, True)
    if base in _VT:
        return (_VT[base], "VT_EMPTY", -1, ptr, True)
    item = ctx.lookup(base)
    if item is not None and not isinstance(item, Coclass):
        idx = ctx.add(item)
        by_value_ok = ptr > 0 or isinstance(item, Enum)
        return ("VT_USERDEFINED", "VT_EMPTY", idx, ptr, by_value_ok)
    return ("VT_VOID", "VT_EMPTY", -1, ptr, ptr > 0 and base not in _WIDE_BY_VALUE)


def _tdesc(m):
    vt, evt, idx, ind, _ = m
    return "{%s, %s, %d, %d}" % (vt, evt, idx, ind)


def _number(raw):
    raw = raw.strip()
    try:
        return ("VT_I4", int(raw.rstrip("uUlL"), 0), 0.0, None)
    except ValueError:
        pass
    try:
        return ("VT_R8", 0, float(raw.rstrip("fFlL")), None)
    except ValueError:
        return None


def _default_value(attr, enums):
    raw = (attr.raw or "").strip()
    if raw.startswith(('"', 'L"')):
        return ("VT_BSTR", 0, 0.0, attr.string())
    if raw in ("TRUE", "VARIANT_TRUE", "true"):
        return ("VT_I4", -1 if raw == "VARIANT_TRUE" else 1, 0.0, None)
    if raw in ("FALSE", "VARIANT_FALSE", "false", "NULL", "0"):
        return ("VT_I4", 0, 0.0, None)
    num = _number(raw)
    if num is not None:
        return num
    for e in enums.values():
        for m in e.members:
            if m.name == raw:
                return ("VT_I4", m.value, 0.0, None)
    return None


def _slots_before(iface, ctx):
    chain = ctx.scope.interface_chain(iface)[:-1]
    if chain and chain[0].name != "IUnknown" and not chain[0].defined:
        raise IdlError(iface.file, 0, f"base interface of {iface.name} is not defined")
    return sum(len(i.methods) for i in chain)


def _derives_from(iface, name, ctx):
    return any(i.name == name for i in ctx.scope.interface_chain(iface)[:-1])


def _param_flags(p):
    a = p.attrs
    flags = []
    if a.has("in") or not a.has("out"):
        flags.append("PARAMFLAG_FIN")
    if a.has("out"):
        flags.append("PARAMFLAG_FOUT")
    if a.has("lcid"):
        flags.append("PARAMFLAG_FLCID")
    if a.has("retval"):
        flags.append("PARAMFLAG_FRETVAL")
    if a.has("optional") or a.has("defaultvalue"):
        flags.append("PARAMFLAG_FOPT")
    if a.has("defaultvalue"):
        flags.append("PARAMFLAG_FHASDEFAULT")
    return " | ".join(flags) if flags else "PARAMFLAG_NONE"


# Plain values that an argument of exactly the declared VARTYPE reaches the method as, unconverted.
_DIRECT_VTS = {"VT_I1", "VT_UI1", "VT_I2", "VT_UI2", "VT_I4", "VT_UI4", "VT_I8", "VT_UI8", "VT_R4", "VT_R8",
               "VT_CY", "VT_DATE", "VT_BSTR", "VT_BOOL", "VT_DECIMAL", "VT_UNKNOWN", "VT_DISPATCH"}
# What a [retval] pointer to the VARTYPE hands back (INT and UINT travel as I4 and UI4).
_DIRECT_RET = {vt: vt for vt in _DIRECT_VTS - {"VT_DECIMAL"}} | {"VT_INT": "VT_I4", "VT_UINT": "VT_UI4"}


def _direct_result(m, ret, ctx):
    """(retval VARTYPE, retval C++ type) for the direct invoker, ("", "") for none, or None when the method's
    result does not fit it."""
    params = list(m.params)
    is_hr = m.ret.base == "HRESULT" and m.ret.pointers == 0
    is_void = m.ret.base == "void" and m.ret.pointers == 0
    if params and params[-1].attrs.has("retval"):
        t = params[-1].type
        vt, _, _, ind, _ = _map_type(t, ctx)
        if not is_hr or ind != 1 or t.pointers != 1 or vt not in _DIRECT_RET:
            return None
        return _DIRECT_RET[vt], cpp_type(replace(t, pointers=0))
    if is_hr or is_void:
        return "", ""
    if ret[3] == 0 and ret[0] in _DIRECT_RET:
        return ret[0], None
    return None


def _emit_direct(m, name, call_prefix, ret, ctx, out):
    """The CvDirectInvoker of a method (see <Com/TypeInfo.h>): checks that every argument came positional and
    of its declared by-value type, then calls the method with them. Returns its name, or "nullptr" when the
    method's parameters or result need the general rules."""
    result = _direct_result(m, ret, ctx)
    params = [p for p in m.params if not p.attrs.has("retval")]
    if result is None or len(params) > 8:
        return "nullptr"
    n = len(params)
    checks = [f"d->cArgs != {n}", "d->cNamedArgs != 0"] + (["!a"] if n else [])
    args = []
    for j, p in enumerate(params):
        vt, _, _, ind, _ = _map_type(p.type, ctx)
        if ind != 0 or vt not in _DIRECT_VTS:
            return "nullptr"
        k = n - 1 - j   # positional arguments arrive last first
        checks.append(f"a[{k}].vt != {vt}")
        args.append(_invoker_arg(p, k, ctx))
    ret_vt, ret_cpp = result
    is_hr = m.ret.base == "HRESULT" and m.ret.pointers == 0
    out.append(f"bool {name}(void* p, const DISPPARAMS* d, VARIANT* r, HRESULT* hr) {{")
    if n:
        out.append("  const VARIANTARG* a = d->rgvarg;")
    out.append(f"  if ({' || '.join(checks)}) return false;")
    if ret_cpp:
        out.append(f"  {ret_cpp} v{{}};")
        out.append(f"  *hr = {call_prefix}({', '.join(args + ['&v'])});")
        out.append(f"  CvTakeRetval(*hr, r, {ret_vt}, v);")
    elif ret_vt:
        out.append("  *hr = S_OK;")
        out.append(f"  CvTakeRetval(S_OK, r, {ret_vt}, {call_prefix}({', '.join(args)}));")
    else:
        call = f"{call_prefix}({', '.join(args)})"
        out.append(f"  *hr = {call};" if is_hr else f"  {call};\n  *hr = S_OK;")
        out.append("  CvTakeNoResult(*hr, r);")
    out.append("  return true;")
    out.append("}")
    return name


def _invoker_arg(p, i, ctx):
    mapped = _map_type(p.type, ctx)
    if not mapped[4]:
        return None
    if p.type.pointers == 0 and p.type.safearray_of is None:
        base = p.type.base
        if base in ("VARIANT", "VARIANTARG"):
            return f"a[{i}]"
        if base == "DECIMAL":
            return f"a[{i}].decVal"
    return f"CvArg<{cpp_type(p.type)}>(a[{i}])"


def _emit_interface(iface, tix, ctx, out, tables):
    lib = ctx.lib.name
    base_slots = _slots_before(iface, ctx)
    memids = {}
    funcs = []
    for k, m in enumerate(iface.methods):
        if m.attrs.get("id") is not None:
            try:
                memid = int(m.attrs.value("id").rstrip("uUlL"), 0)
            except ValueError:
                raise IdlError(iface.file, m.line, f"bad id '{m.attrs.value('id')}'")
        elif any(m.attrs.has(x) for x in ("propget", "propput", "propputref")):
            memid = memids.setdefault(m.name, _AUTO_DISPID + k)
        else:
            memid = _AUTO_DISPID + k
        if memid >= 2 ** 31:
            memid -= 2 ** 32
        memids.setdefault(m.name, memid)
        invkind = ("INVOKE_PROPERTYGET" if m.attrs.has("propget") else "INVOKE_PROPERTYPUT" if m.attrs.has("propput")
                   else "INVOKE_PROPERTYPUTREF" if m.attrs.has("propputref") else "INVOKE_FUNC")
        for j, p in enumerate(m.params):
            if p.attrs.has("retval") and j != len(m.params) - 1:
                raise IdlError(iface.file, m.line, f"{m.name}: the retval parameter must be the last one")
        pname = f"P_{lib}_{tix}_{k}"
        prows = []
        n_opt = 0
        for j, p in enumerate(m.params):
            dflt = "nullptr"
            if p.attrs.has("defaultvalue"):
                dv = _default_value(p.attrs.get("defaultvalue"), ctx.scope.enums)
                if dv is None:
                    raise IdlError(iface.file, m.line, f"unsupported defaultvalue({p.attrs.get('defaultvalue').raw})")
                dname = f"D_{lib}_{tix}_{k}_{j}"
                out.append(f"const CvDefaultValue {dname} = {{{dv[0]}, {dv[1]}LL, {dv[2]!r}, {_wstr(dv[3])}}};")
                dflt = "&" + dname
            elif p.attrs.has("optional"):
                n_opt += 1
            prows.append(f"    {{{_wstr(p.name)}, {_tdesc(_map_type(p.type, ctx))}, "
                         f"static_cast<USHORT>({_param_flags(p)}), {dflt}}},")
        if prows:
            out.append(f"const CvParamDesc {pname}[] = {{")
            out.extend(prows)
            out.append("};")
        # Invoker
        args = [_invoker_arg(p, j, ctx) for j, p in enumerate(m.params)]
        ret = _map_type(m.ret, ctx)
        invoker = direct = "nullptr"
        is_hr = m.ret.base == "HRESULT" and m.ret.pointers == 0
        is_void = m.ret.base == "void" and m.ret.pointers == 0
        # Other return values go to the result slot when they fit a VARIANT's 8-byte value.
        scalar = ret[3] == 0 and ret[0] not in ("VT_VOID", "VT_USERDEFINED", "VT_VARIANT", "VT_DECIMAL",
                                                "VT_SAFEARRAY", "VT_LPWSTR", "VT_LPSTR")
        if all(a is not None for a in args) and (is_hr or is_void or scalar):
            iname = f"Inv_{lib}_{tix}_{k}"
            call = f"static_cast<{iface.name}*>(p)->{method_cpp_name(m)}({', '.join(args)})"
            out.append(f"HRESULT {iname}(void* p, VARIANTARG* a, VARIANT* r) {{")
            if is_hr:
                out.append(f"  return {call};")
            elif is_void:
                out.append(f"  {call};\n  return S_OK;")
            else:
                out.append(f"  CvSetResult(r, {ret[0]}, {call});\n  return S_OK;")
            out.append("}")
            invoker = iname
            direct = _emit_direct(m, f"Dir_{lib}_{tix}_{k}", f"static_cast<{iface.name}*>(p)->{method_cpp_name(m)}",
                                  ret, ctx, out)
        slot = base_slots + k
        funcs.append(f"    {{{_wstr(m.name)}, {memid}, {invkind}, {slot * 8}, {len(m.params)}, {n_opt}, "
                     f"{pname if prows else 'nullptr'}, {_tdesc(ret)}, 0, {_wstr(m.attrs.value('helpstring'))}, "
                     f"{invoker}, {direct}}},")
    if funcs:
        out.append(f"const CvFuncDesc F_{lib}_{tix}[] = {{")
        out.extend(funcs)
        out.append("};")
    flags = []
    dispatchable = _derives_from(iface, "IDispatch", ctx)
    if iface.dual:
        flags += ["TYPEFLAG_FDUAL", "TYPEFLAG_FOLEAUTOMATION"]
    if iface.attrs.has("oleautomation"):
        flags.append("TYPEFLAG_FOLEAUTOMATION")
    if dispatchable:
        flags.append("TYPEFLAG_FDISPATCHABLE")
    if iface.attrs.has("hidden"):
        flags.append("TYPEFLAG_FHIDDEN")
    impls = "nullptr"
    n_impls = 0
    if iface.base:
        base = ctx.scope.interfaces.get(iface.base)
        if base is None or not base.defined:
            raise IdlError(iface.file, 0, f"base interface {iface.base} of {iface.name} is not defined")
        if iface.base in ("IUnknown", "IDispatch"):
            bidx, biid = -1, f"&IID_{iface.base}"
        else:
            bidx, biid = ctx.add(base), f"&IID_{iface.base}"
        out.append(f"const CvImplTypeDesc I_{lib}_{tix}[] = {{{{{bidx}, {biid}, 0}}}};")
        impls, n_impls = f"I_{lib}_{tix}", 1
    tables.append((iface, "TKIND_INTERFACE", _flags(flags), f"F_{lib}_{tix}" if funcs else "nullptr", len(funcs),
                   "nullptr", 0, impls, n_impls, (base_slots + len(iface.methods)) * 8, "sizeof(void*)",
                   "alignof(void*)"))


def _flags(flags):
    return f"static_cast<WORD>({' | '.join(flags)})" if flags else "0"


def _emit_enum(e, tix, ctx, out, tables):
    lib = ctx.lib.name
    rows = [f"    {{{_wstr(m.name)}, {_VAR_MEMID + i}, VAR_CONST, {{VT_I4, VT_EMPTY, -1, 0}}, {m.value}, 0, "
            f"{_wstr(m.attrs.value('helpstring'))}}}," for i, m in enumerate(e.members)]
    if rows:
        out.append(f"const CvVarDesc V_{lib}_{tix}[] = {{")
        out.extend(rows)
        out.append("};")
    tables.append((e, "TKIND_ENUM", "0", "nullptr", 0, f"V_{lib}_{tix}" if rows else "nullptr", len(rows),
                   "nullptr", 0, 0, "sizeof(LONG)", "alignof(LONG)"))


def _emit_struct(s, tix, ctx, out, tables):
    lib = ctx.lib.name
    rows = []
    for i, f in enumerate(s.fields):
        rows.append(f"    {{{_wstr(f.name)}, {_VAR_MEMID + i}, VAR_PERINSTANCE, {_tdesc(_map_type(f.type, ctx))}, 0, "
                    f"static_cast<ULONG>(offsetof({s.name}, {f.name})), nullptr}},")
    if rows:
        out.append(f"const CvVarDesc V_{lib}_{tix}[] = {{")
        out.extend(rows)
        out.append("};")
    kind = "TKIND_UNION" if s.is_union else "TKIND_RECORD"
    tables.append((s, kind, "0", "nullptr", 0, f"V_{lib}_{tix}" if rows else "nullptr", len(rows), "nullptr", 0, 0,
                   f"sizeof({s.name})", f"alignof({s.name})"))


def _emit_coclass(c, tix, ctx, out, tables):
    lib = ctx.lib.name
    rows = []
    for name, attrs in c.interfaces:
        flags = [f for a, f in (("default", "IMPLTYPEFLAG_FDEFAULT"), ("source", "IMPLTYPEFLAG_FSOURCE"),
                                ("restricted", "IMPLTYPEFLAG_FRESTRICTED")) if attrs.has(a)]
        if name in ("IUnknown", "IDispatch"):
            idx = -1
        else:
            item = ctx.lookup(name)
            if item is None:
                raise IdlError(ctx.module.path, 0, f"coclass {c.name} names unknown interface {name}")
            idx = ctx.add(item)
        rows.append(f"    {{{idx}, &IID_{name}, {' | '.join(flags) if flags else '0'}}},")
    if rows:
        out.append(f"const CvImplTypeDesc I_{lib}_{tix}[] = {{")
        out.extend(rows)
        out.append("};")
    flags = [] if c.attrs.has("noncreatable") else ["TYPEFLAG_FCANCREATE"]
    tables.append((c, "TKIND_COCLASS", _flags(flags), "nullptr", 0, "nullptr", 0,
                   f"I_{lib}_{tix}" if rows else "nullptr", len(rows), 0, "0", "0"))


def _version(attrs):
    v = attrs.value("version") or "0.0"
    major, _, minor = v.partition(".")
    return int(major or 0), int(minor or 0)


def _emit_library(lib, module, scope):
    ctx = _Lib(lib, scope, module)
    for name in lib.members:
        item = ctx.lookup(name)
        if item is None:
            raise IdlError(module.path, 0, f"library {lib.name} names unknown type {name}")
        ctx.add(item)
    out = []
    tables = []
    i = 0
    while i < len(ctx.types):   # emitting a type may reference (and add) more types
        item = ctx.types[i]
        emitter = {Interface: _emit_interface, Enum: _emit_enum, Struct: _emit_struct, Coclass: _emit_coclass}
        emitter[type(item)](item, i, ctx, out, tables)
        i += 1
    rows = []
    for (item, kind, flags, funcs, nf, vars_, nv, impls, ni, vft, size, align) in tables:
        major, minor = _version(item.attrs)
        try:
            guid = _guid(item.attrs.value("uuid"))
        except ValueError:
            raise IdlError(module.path, 0, f"bad uuid on {item.name}")
        rows.append(f"    {{{_wstr(item.name)}, {_wstr(item.attrs.value('helpstring'))}, {guid}, {kind}, {flags}, "
                    f"{major}, {minor}, {funcs}, {nf}, {vars_}, {nv}, {impls}, {ni}, {vft}, {size}, {align}}},")
    out.append(f"const CvTypeInfoTable T_{lib.name}[] = {{")
    out.extend(rows)
    out.append("};")
    major, minor = _version(lib.attrs)
    lcid = lib.attrs.value("lcid") or "0"
    out.append(f"const CvTypeLibTable L_{lib.name} = {{{_wstr(lib.name)}, {_wstr(lib.attrs.value('helpstring'))}, "
               f"{_guid(lib.uuid)}, {major}, {minor}, {lcid}, T_{lib.name}, {len(rows)}}};")
    return out


def emit(module, options):
    libs = [it for it in module.items if isinstance(it, Library)]
    head = [f"// Generated by idlc from {module.name}.idl; edit the IDL file, not this one."]
    if not libs:
        head.append("// No library block: nothing to describe.")
        return "\n".join(head) + "\n"
    scope = Scope(module)
    head += ["#include <Com/TypeInfo.h>", f"#include <{module.prefix}/{module.name}.h>", "", "#include <cstddef>",
             "", "namespace {", ""]
    body = []
    for lib in libs:
        body += _emit_library(lib, module, scope)
    tail = ["", "}  // namespace", ""]
    for lib in libs:
        tail.append(f'extern "C" __attribute__((visibility("default"))) const CvTypeLibTable* CvTypeLib_{lib.name}() {{')
        tail.append(f"  return &L_{lib.name};")
        tail.append("}")
    return "\n".join(head + body + tail) + "\n"
