"""Tokeniser for the IDL subset. Keeps source offsets so that attribute arguments such as
uuid(00000000-0000-0000-C000-000000000046) can be read back as raw text."""

import re
from dataclasses import dataclass


class IdlError(Exception):
    def __init__(self, path, line, message):
        super().__init__(f"{path}:{line}: error: {message}")


@dataclass
class Token:
    kind: str  # 'id', 'num', 'str', 'punct', 'eof'
    text: str
    start: int
    end: int
    line: int


_TOKEN = re.compile(
    r"""(?P<ws>[ \t\r\f\v]+)
      | (?P<nl>\n)
      | (?P<lc>//[^\n]*)
      | (?P<bc>/\*.*?\*/)
      | (?P<pp>\#[^\n]*)
      | (?P<str>L?"(?:[^"\\\n]|\\.)*")
      | (?P<chr>'(?:[^'\\\n]|\\.)*')
      | (?P<num>[0-9][0-9A-Za-z_.]*)
      | (?P<id>[A-Za-z_][A-Za-z_0-9]*)
      | (?P<punct><<|>>|[{}()\[\];,*=:<>|&+\-~!/%^.?])
    """,
    re.VERBOSE | re.DOTALL,
)


def tokenize(text, path):
    tokens = []
    pos = 0
    line = 1
    while pos < len(text):
        m = _TOKEN.match(text, pos)
        if not m:
            raise IdlError(path, line, f"unexpected character {text[pos]!r}")
        kind = m.lastgroup
        value = m.group()
        if kind in ("str", "chr", "num", "id", "punct"):
            tokens.append(Token("str" if kind == "chr" else kind, value, m.start(), m.end(), line))
        line += value.count("\n")
        pos = m.end()
    tokens.append(Token("eof", "", len(text), len(text), line))
    return tokens


def unquote(literal):
    """Value of a C string literal (with or without the L prefix)."""
    body = literal[2:-1] if literal.startswith("L") else literal[1:-1]
    return body.encode("latin-1", "backslashreplace").decode("unicode_escape") if "\\" in body else body
