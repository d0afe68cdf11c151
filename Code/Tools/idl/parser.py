"""Recursive-descent parser for the IDL subset: import, cpp_quote, typedef (enum, struct, union, alias),
const, interface (object/dual/local ...), library with coclass, importlib and member references."""

import os

from .cpptypes import guid_parts
from .lexer import IdlError, tokenize, unquote
from .model import (Attr, Attrs, Coclass, Const, CppQuote, Enum, EnumMember, Import, Interface, Library, Method,
                    Module, Param, Struct, TypeRef, Typedef)

# Multi-word and sized base types of the IDL language.
_TYPE_WORDS = {"unsigned", "signed", "long", "short", "int", "char", "hyper", "small", "__int64", "__int32",
               "double", "float", "boolean", "byte", "wchar_t", "void"}
_QUALIFIERS = {"const", "struct", "enum", "union", "volatile"}


class Parser:
    def __init__(self, text, path):
        self.path = path
        self.text = text
        self.toks = tokenize(text, path)
        self.i = 0

    # -- token helpers
    @property
    def tok(self):
        return self.toks[self.i]

    def peek(self, n=1):
        return self.toks[min(self.i + n, len(self.toks) - 1)]

    def error(self, msg, tok=None):
        raise IdlError(self.path, (tok or self.tok).line, msg)

    def next(self):
        t = self.tok
        if t.kind == "eof":
            self.error("unexpected end of file")
        self.i += 1
        return t

    def at(self, text):
        return self.tok.text == text and self.tok.kind in ("punct", "id")

    def accept(self, text):
        if self.at(text):
            return self.next()
        return None

    def expect(self, text):
        if not self.at(text):
            self.error(f"expected '{text}', found '{self.tok.text or 'end of file'}'")
        return self.next()

    def ident(self):
        if self.tok.kind != "id":
            self.error(f"expected a name, found '{self.tok.text or 'end of file'}'")
        return self.next().text

    def raw_until_close(self, close=")"):
        """Raw source text up to the matching close bracket (which is consumed)."""
        depth = 0
        start = self.tok.start
        opener = {")": "(", "]": "[", "}": "{"}[close]
        while True:
            t = self.tok
            if t.kind == "eof":
                self.error(f"missing '{close}'")
            if t.kind == "punct" and t.text == opener:
                depth += 1
            elif t.kind == "punct" and t.text == close:
                if depth == 0:
                    self.next()
                    return self.text[start:t.start].strip()
                depth -= 1
            self.next()

    # -- attributes
    def attrs(self):
        result = Attrs()
        while self.accept("["):
            if self.accept("]"):
                continue
            while True:
                name = self.ident()
                raw = None
                line = self.tok.line
                if self.accept("("):
                    raw = self.raw_until_close(")")
                if name in ("uuid", "async_uuid") and guid_parts(raw or "") is None:
                    raise IdlError(self.path, line, f"bad uuid '{raw}'")
                result.append(Attr(name, raw))
                if self.accept("]"):
                    break
                self.expect(",")
        return result

    # -- types
    def type_ref(self):
        """Type tokens up to (not including) the declarator name."""
        tokens = []
        base = None
        const = False
        pointers = 0
        sa = None
        while True:
            t = self.tok
            if t.kind == "id" and t.text in _QUALIFIERS:
                if t.text == "const":
                    const = const or base is None
                tokens.append(self.next().text)
                continue
            if t.kind == "id" and t.text in _TYPE_WORDS and (base is None or base.split()[-1] in _TYPE_WORDS):
                base = t.text if base is None else base + " " + t.text
                tokens.append(self.next().text)
                continue
            if t.kind == "id" and base is None:
                base = self.next().text
                tokens.append(base)
                if base == "SAFEARRAY" and self.at("("):
                    self.next()
                    sa = self.type_ref()
                    self.expect(")")
                    base = f"SAFEARRAY({' '.join(sa.tokens)})"
                    tokens[-1] = base
                continue
            if t.kind == "punct" and t.text == "*":
                pointers += 1
                tokens.append(self.next().text)
                continue
            break
        if base is None:
            self.error(f"expected a type, found '{self.tok.text}'")
        return TypeRef(tokens, base, pointers, const, sa)

    def declarator_suffix(self):
        """Optional array suffix after a name: returns None, '' for [] or the size text."""
        if self.at("["):
            self.next()
            return self.raw_until_close("]")
        return None

    # -- top level
    def module(self, module, loader):
        while self.tok.kind != "eof":
            self.item(module.items, module, loader, None)
        return module

    def item(self, out, module, loader, library):
        if self.accept(";"):
            return
        if self.at("import"):
            self.next()
            while True:
                if self.tok.kind != "str":
                    self.error("expected a file name after import")
                imp = Import(unquote(self.next().text))
                loader.resolve(imp, module, self.path)
                module.imports.append(imp)
                if not self.accept(","):
                    break
            self.expect(";")
            return
        if self.at("importlib"):
            self.next()
            self.expect("(")
            self.raw_until_close(")")
            self.accept(";")
            return
        if self.at("cpp_quote"):
            self.next()
            self.expect("(")
            if self.tok.kind != "str":
                self.error("cpp_quote takes a string")
            out.append(CppQuote(unquote(self.next().text)))
            self.expect(")")
            self.accept(";")
            return
        if self.at("midl_pragma"):
            self.next()
            while not self.accept(";"):
                self.next()
            return
        attrs = self.attrs()
        t = self.tok
        if self.accept("typedef"):
            out.extend(self.typedef(attrs, module))
        elif self.at("enum") and "{" in (self.peek().text, self.peek(2).text):
            self.next()
            out.append(self.enum_body(None, attrs, module))
            self.expect(";")
        elif (self.at("struct") or self.at("union")) and "{" in (self.peek().text, self.peek(2).text):
            out.append(self.struct_body(self.next().text == "union", None, attrs, module))
            self.expect(";")
        elif (self.at("enum") or self.at("struct") or self.at("union")) and self.peek(2).text == ";":
            # "enum Color;" inside a library: the library describes a type defined elsewhere
            self.next()
            name = self.ident()
            self.expect(";")
            if library is not None:
                library.members.append(name)
            return
        elif self.accept("const"):
            ty = self.type_ref()
            name = self.ident()
            self.expect("=")
            start = self.tok.start
            while not self.at(";"):
                self.next()
            out.append(Const(name, ty, self.text[start:self.tok.start].strip(), module.path))
            self.expect(";")
        elif self.at("interface") or self.at("dispinterface"):
            self.next()
            out.append(self.interface(attrs, module))
            if library is not None:
                library.members.append(out[-1].name)
        elif self.accept("library"):
            name = self.ident()
            lib = Library(name, attrs, [], module.path)
            self.expect("{")
            while not self.accept("}"):
                self.item(out, module, loader, lib)
            self.accept(";")
            out.append(lib)
        elif self.accept("coclass"):
            out.append(self.coclass(attrs))
            if library is not None:
                library.members.append(out[-1].name)
            return
        else:
            self.error(f"unexpected '{t.text}'", t)
        if library is not None and out and isinstance(out[-1], (Enum, Struct)) and out[-1].name not in library.members:
            library.members.append(out[-1].name)

    def typedef(self, attrs, module):
        attrs = Attrs(attrs + self.attrs())
        if self.at("enum") or self.at("struct") or self.at("union"):
            kw = self.next().text
            tag = None
            if self.tok.kind == "id":
                tag = self.next().text
            if self.at("{"):
                item = (self.enum_body(tag, attrs, module) if kw == "enum"
                        else self.struct_body(kw == "union", tag, attrs, module, have_keyword=True))
                names = self.declarator_names()
                item.name = names[0][0]
                item.aliases = names[1:]
                return [item]
            # typedef struct tag Name;  -> alias of an existing or forward tag
            ty = TypeRef([kw, tag], tag)
            names = self.declarator_names()
            return [Typedef(n, TypeRef(ty.tokens + ["*"] * p, tag, p), attrs, module.path) for n, p in names]
        ty = self.type_ref()
        names = self.declarator_names()
        result = []
        for n, p in names:
            t = TypeRef(ty.tokens + ["*"] * p, ty.base, ty.pointers + p, ty.const, ty.safearray_of)
            result.append(Typedef(n, t, attrs, module.path))
        return result

    def declarator_names(self):
        names = []
        while True:
            p = 0
            while self.accept("*"):
                p += 1
            names.append((self.ident(), p))
            if not self.accept(","):
                break
        self.expect(";")
        return names

    def enum_body(self, tag, attrs, module):
        if tag is None and self.tok.kind == "id":
            tag = self.next().text
        self.expect("{")
        members = []
        while not self.accept("}"):
            mattrs = self.attrs()
            name = self.ident()
            raw = None
            if self.accept("="):
                start = self.tok.start
                depth = 0
                while not (depth == 0 and (self.at(",") or self.at("}"))):
                    if self.at("("):
                        depth += 1
                    elif self.at(")"):
                        depth -= 1
                    self.next()
                raw = self.text[start:self.tok.start].strip()
            members.append(EnumMember(name, raw, 0, mattrs))
            if not self.accept(","):
                self.expect("}")
                break
        _evaluate_enum(members, self)
        return Enum(tag or "", tag, members, attrs, [], module.path)

    def struct_body(self, is_union, tag, attrs, module, have_keyword=False):
        if tag is None and self.tok.kind == "id":
            tag = self.next().text
        self.expect("{")
        fields = []
        while not self.accept("}"):
            fattrs = self.attrs()
            ty = self.type_ref()
            while True:
                p = 0
                while self.accept("*"):
                    p += 1
                name = self.ident()
                arr = self.declarator_suffix()
                fty = TypeRef(ty.tokens + ["*"] * p, ty.base, ty.pointers + p, ty.const, ty.safearray_of)
                fields.append(Param(name, fty, fattrs, arr))
                if not self.accept(","):
                    break
            self.expect(";")
        return Struct(tag or "", tag, fields, attrs, is_union, [], module.path)

    def interface(self, attrs, module):
        name = self.ident()
        if self.accept(";"):
            return Interface(name, attrs, None, [], False, module.path)
        base = None
        if self.accept(":"):
            base = self.ident()
        self.expect("{")
        methods = []
        while not self.accept("}"):
            mattrs = self.attrs()
            line = self.tok.line
            ret = self.type_ref()
            mname = self.ident()
            self.expect("(")
            params = []
            if self.at("void") and self.peek().text == ")":
                self.next()
            while not self.accept(")"):
                pattrs = self.attrs()
                pty = self.type_ref()
                pname = self.ident()
                arr = self.declarator_suffix()
                if arr is not None:
                    pty = TypeRef(pty.tokens + ["*"], pty.base, pty.pointers + 1, pty.const, pty.safearray_of)
                params.append(Param(pname, pty, pattrs, None))
                if not self.accept(","):
                    self.expect(")")
                    break
            self.expect(";")
            methods.append(Method(mname, ret, params, mattrs, line))
        self.accept(";")
        return Interface(name, attrs, base, methods, True, module.path)

    def coclass(self, attrs):
        name = self.ident()
        self.expect("{")
        ifaces = []
        while not self.accept("}"):
            iattrs = self.attrs()
            if not (self.accept("interface") or self.accept("dispinterface")):
                self.error("expected 'interface' in coclass")
            ifaces.append((self.ident(), iattrs))
            self.expect(";")
        self.accept(";")
        return Coclass(name, attrs, ifaces)


def _evaluate_enum(members, parser):
    """Values of enumerators: C integer expressions over literals and earlier enumerators."""
    env = {}
    nxt = 0
    for m in members:
        if m.raw is not None:
            try:
                m.value = _eval_int(m.raw, env)
            except Exception:
                parser.error(f"cannot evaluate enumerator value '{m.raw}'")
        else:
            m.value = nxt
        env[m.name] = m.value
        nxt = m.value + 1


def _eval_int(expr, env):
    import re
    py = re.sub(r"\b(0[xX][0-9A-Fa-f]+|\d+)[uUlL]*\b", lambda mm: str(int(mm.group(1), 0)), expr)
    py = py.replace("/", "//")
    value = eval(py, {"__builtins__": {}}, dict(env))  # names are earlier enumerators only
    value = int(value)
    if value >= 2 ** 31 and value < 2 ** 32:
        value -= 2 ** 32   # an enumerator is a 32-bit signed value
    return value


class Loader:
    """Parses files and their imports once each. search: list of (folder, include prefix)."""

    def __init__(self, search):
        self.search = search
        self.cache = {}
        self.deps = []

    def load(self, path, prefix):
        path = os.path.abspath(path)
        if path in self.cache:
            return self.cache[path]
        with open(path, encoding="utf-8") as f:
            text = f.read()
        self.deps.append(path)
        stem = os.path.splitext(os.path.basename(path))[0]
        module = Module(path, stem, prefix)
        self.cache[path] = module
        Parser(text, path).module(module, self)
        return module

    def resolve(self, imp, importer, from_path):
        here = os.path.dirname(from_path)
        candidates = [(here, importer.prefix)] + list(self.search)
        for folder, prefix in candidates:
            p = os.path.join(folder, imp.path)
            if os.path.isfile(p):
                imp.resolved = os.path.abspath(p)
                imp.module = self.load(p, prefix)
                return
        raise IdlError(from_path, 0, f"cannot find imported file '{imp.path}'")
