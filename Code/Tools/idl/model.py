"""The parsed form of an IDL file. Emitters read only these classes."""

from dataclasses import dataclass, field
from typing import Optional


@dataclass
class Attr:
    name: str
    raw: Optional[str] = None  # text between the parentheses, as written

    def string(self):
        from .lexer import unquote
        raw = (self.raw or "").strip()
        return unquote(raw) if raw.startswith(('"', 'L"')) else raw


class Attrs(list):
    """Attribute list in source order; lookup by (case-sensitive) name."""

    def has(self, name):
        return any(a.name == name for a in self)

    def get(self, name):
        for a in self:
            if a.name == name:
                return a
        return None

    def value(self, name, default=None):
        a = self.get(name)
        return default if a is None else a.string()


@dataclass
class TypeRef:
    """A declared type: tokens as written (for C++), plus the analysed base name and pointer depth."""
    tokens: list            # e.g. ['const', 'OLECHAR', '*']
    base: str               # 'OLECHAR', 'unsigned long', 'SAFEARRAY(VARIANT)', 'IFoo'
    pointers: int = 0       # '*' count, plus one for each '[]' array suffix on a parameter
    const: bool = False
    safearray_of: Optional["TypeRef"] = None


@dataclass
class Param:
    name: str
    type: TypeRef
    attrs: Attrs
    array: Optional[str] = None  # fixed array size text of a struct field ("8"); "" for an open "[]"


@dataclass
class Method:
    name: str
    ret: TypeRef
    params: list
    attrs: Attrs
    line: int = 0


@dataclass
class Interface:
    name: str
    attrs: Attrs
    base: Optional[str]
    methods: list
    defined: bool = True     # False for a forward declaration "interface IFoo;"
    file: str = ""

    @property
    def uuid(self):
        return self.attrs.value("uuid")

    @property
    def dual(self):
        return self.attrs.has("dual")


@dataclass
class EnumMember:
    name: str
    raw: Optional[str]       # value expression as written, or None for "previous + 1"
    value: int = 0
    attrs: Attrs = field(default_factory=Attrs)


@dataclass
class Enum:
    name: str
    tag: Optional[str]
    members: list
    attrs: Attrs
    aliases: list = field(default_factory=list)  # extra typedef names: (name, pointer depth)
    file: str = ""


@dataclass
class Struct:
    name: str
    tag: Optional[str]
    fields: list             # Param
    attrs: Attrs
    is_union: bool = False
    aliases: list = field(default_factory=list)
    file: str = ""


@dataclass
class Typedef:
    name: str
    type: TypeRef
    attrs: Attrs
    file: str = ""


@dataclass
class Const:
    name: str
    type: TypeRef
    raw: str
    file: str = ""


@dataclass
class CppQuote:
    text: str


@dataclass
class Import:
    path: str                # as written in the import statement
    resolved: Optional[str] = None
    module: Optional["Module"] = None


@dataclass
class Coclass:
    name: str
    attrs: Attrs
    interfaces: list         # (interface name, Attrs) in declared order


@dataclass
class Library:
    name: str
    attrs: Attrs
    members: list            # names of interfaces/enums/structs/coclasses that the library describes, in order
    file: str = ""

    @property
    def uuid(self):
        return self.attrs.value("uuid")


@dataclass
class Module:
    """One IDL file: its items in source order and the modules it imports."""
    path: str
    name: str                # file stem, the generated header's name
    prefix: str              # include folder of the generated header: <prefix/name.h>
    items: list = field(default_factory=list)
    imports: list = field(default_factory=list)

    def all_modules(self):
        """This module and everything it imports, imported ones first, each once."""
        seen, order = set(), []

        def walk(m):
            if id(m) in seen:
                return
            seen.add(id(m))
            for imp in m.imports:
                if imp.module:
                    walk(imp.module)
            order.append(m)
        walk(self)
        return order


class Scope:
    """Name lookup across a module and its imports."""

    def __init__(self, module):
        self.interfaces, self.enums, self.structs, self.typedefs, self.coclasses = {}, {}, {}, {}, {}
        for m in module.all_modules():
            for it in m.items:
                if isinstance(it, Interface):
                    if it.defined or it.name not in self.interfaces:
                        self.interfaces[it.name] = it
                elif isinstance(it, Enum):
                    for n in [it.name, it.tag] + [a for a, _ in it.aliases]:
                        if n:
                            self.enums[n] = it
                elif isinstance(it, Struct):
                    for n in [it.name, it.tag] + [a for a, _ in it.aliases]:
                        if n:
                            self.structs[n] = it
                elif isinstance(it, Typedef):
                    self.typedefs[it.name] = it
                elif isinstance(it, Coclass):
                    self.coclasses[it.name] = it

    def interface_chain(self, iface):
        """Base-first list of the interfaces that iface derives from, iface itself last."""
        chain = []
        cur = iface
        while cur is not None:
            chain.append(cur)
            cur = self.interfaces.get(cur.base) if cur.base else None
        return list(reversed(chain))
