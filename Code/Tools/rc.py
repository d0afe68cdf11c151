#!/usr/bin/env python3
"""Resource compiler: turns resource scripts into a C++ source that places the module's resource
directory in the read-only ELF section ".cvrsrc" under the exported symbol CvResourceDirectory.

Usage: rc.py [-I dir]... [-D NAME[=value]]... -o out.cpp [--depfile out.d] script.rc [script.rc ...]

The script subset understood:
  #define NAME value, #undef, #include "file" (headers with numeric ids), #ifdef/#ifndef/#else/#endif;
  // and /* */ comments.
  LANGUAGE <primary>, <sub>            language of the statements that follow (default neutral)
  STRINGTABLE [options] BEGIN id, "text" ... END      (also "{ }"; the comma is optional)
  <id> MESSAGETABLE "file.mc"           message file: MessageId, Severity, Facility, SymbolicName,
                                        Language, text lines ended by a line holding only "."
  <id> VERSIONINFO fixed-fields BEGIN BLOCK "StringFileInfo" ... BLOCK "VarFileInfo" ... END
  <name> <TYPE> "file"                  custom resource: the file's bytes (RCDATA, TYPELIB, REGISTRY...)

Message files: ids are MessageId | Facility << 16 | Severity << 30 with Severity and Facility 0 unless
given on that message (a MessageId above 0xFFFF is taken as the full id). A MessageId without value is
the previous one plus 1. Each text line ends in CR LF, as the platform's message compiler writes it.

Directory layout (little endian), read by Code/Platform/Resources:
  header  u32 magic 'CVRS' (0x53525643), u32 version 1, u32 entry count, u32 reserved
  entry   u32 type, u32 name (an id below 0x10000, or 0x80000000 | offset of an upper-case
          NUL-terminated UTF-16 name), u16 language, u16 reserved, u32 data offset, u32 data size,
          u32 reserved; entries sorted by type, name, language
  then the names and the data, each 8-byte aligned. Offsets count from the directory's start.
"""
import argparse
import os
import re
import struct
import sys

RT = {"CURSOR": 1, "BITMAP": 2, "ICON": 3, "MENU": 4, "DIALOG": 5, "STRING": 6, "FONTDIR": 7, "FONT": 8,
      "ACCELERATOR": 9, "RCDATA": 10, "MESSAGETABLE": 11, "GROUP_CURSOR": 12, "GROUP_ICON": 14,
      "VERSION": 16, "HTML": 23, "MANIFEST": 24}

LANG_CONSTANTS = {
    "LANG_NEUTRAL": 0x00, "LANG_ARABIC": 0x01, "LANG_CHINESE": 0x04, "LANG_CZECH": 0x05, "LANG_DANISH": 0x06,
    "LANG_GERMAN": 0x07, "LANG_GREEK": 0x08, "LANG_ENGLISH": 0x09, "LANG_SPANISH": 0x0A, "LANG_FINNISH": 0x0B,
    "LANG_FRENCH": 0x0C, "LANG_HEBREW": 0x0D, "LANG_HUNGARIAN": 0x0E, "LANG_ITALIAN": 0x10,
    "LANG_JAPANESE": 0x11, "LANG_KOREAN": 0x12, "LANG_DUTCH": 0x13, "LANG_NORWEGIAN": 0x14, "LANG_POLISH": 0x15,
    "LANG_PORTUGUESE": 0x16, "LANG_RUSSIAN": 0x19, "LANG_SWEDISH": 0x1D, "LANG_TURKISH": 0x1F,
    "SUBLANG_NEUTRAL": 0x00, "SUBLANG_DEFAULT": 0x01, "SUBLANG_SYS_DEFAULT": 0x02,
    "SUBLANG_ENGLISH_US": 0x01, "SUBLANG_ENGLISH_UK": 0x02, "SUBLANG_GERMAN": 0x01, "SUBLANG_FRENCH": 0x01,
    "SUBLANG_SPANISH": 0x01, "SUBLANG_ITALIAN": 0x01, "SUBLANG_DUTCH": 0x01, "SUBLANG_JAPANESE_JAPAN": 0x01,
    "SUBLANG_PORTUGUESE_BRAZILIAN": 0x01, "SUBLANG_PORTUGUESE": 0x02,
}

VERSION_FIXED = ["FILEVERSION", "PRODUCTVERSION", "FILEFLAGSMASK", "FILEFLAGS", "FILEOS", "FILETYPE",
                 "FILESUBTYPE"]


class RcError(Exception):
    pass


def fail(where, message):
    raise RcError(f"{where}: {message}")


# ---------------------------------------------------------------- preprocessing

def strip_comments(text):
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '"':
            j = i + 1
            while j < n and text[j] != '"' and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            if j < n and text[j] == '"':
                j += 1
            out.append(text[i:j])
            i = j
        elif text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
        else:
            out.append(c)
            i += 1
    return "".join(out)


class Preprocessor:
    def __init__(self, include_dirs, defines):
        self.include_dirs = include_dirs
        self.defines = dict(defines)
        self.deps = []

    def find(self, name, base_dir):
        for d in [base_dir] + self.include_dirs:
            path = os.path.join(d, name)
            if os.path.isfile(path):
                return os.path.abspath(path)
        return None

    def run(self, path):
        """Returns the lines of path with directives applied, as (file, line number, text)."""
        self.deps.append(os.path.abspath(path))
        with open(path, encoding="utf-8-sig") as f:
            text = strip_comments(f.read())
        lines, active = [], [True]
        for number, line in enumerate(text.split("\n"), 1):
            where = f"{path}:{number}"
            stripped = line.strip()
            if stripped.startswith("#"):
                lines.extend(self.directive(stripped[1:].strip(), active, where, os.path.dirname(path)))
            elif all(active):
                lines.append((path, number, line))
        return lines

    def directive(self, body, active, where, base_dir):
        word, _, rest = body.partition(" ")
        rest = rest.strip()
        if word in ("ifdef", "ifndef"):
            active.append((rest in self.defines) == (word == "ifdef"))
        elif word == "else":
            active[-1] = not active[-1]
        elif word == "endif":
            if len(active) == 1:
                fail(where, "#endif without #if")
            active.pop()
        elif word == "if":
            active.append(rest.strip() not in ("0", ""))
        elif not all(active):
            pass
        elif word == "define":
            name, _, value = rest.partition(" ")
            self.defines[name.strip()] = value.strip()
        elif word == "undef":
            self.defines.pop(rest, None)
        elif word == "include":
            name = rest.strip('"<>')
            found = self.find(name, base_dir)
            if found is None:
                fail(where, f"cannot find include file {name}")
            return self.run(found)
        elif word != "pragma":
            fail(where, f"unsupported directive #{word}")
        return []


# ---------------------------------------------------------------- tokens

TOKEN = re.compile(r'\s*(?:(L?"(?:[^"\\]|\\.|"")*")|(0[xX][0-9a-fA-F]+[lLuU]*|\d+[lLuU]*)|([A-Za-z_][\w.]*)|(\S))')


def unquote(token, where):
    body = token[2:-1] if token.startswith("L") else token[1:-1]
    out, i = [], 0
    simple = {"n": "\n", "t": "\t", "r": "\r", "a": "\a", "\\": "\\", '"': '"', "0": "\0"}
    while i < len(body):
        c = body[i]
        if c == '"' and body[i:i + 2] == '""':
            out.append('"')
            i += 2
        elif c == "\\" and i + 1 < len(body):
            e = body[i + 1]
            if e in "xX":
                m = re.match(r"[0-9a-fA-F]{1,4}", body[i + 2:])
                if not m:
                    fail(where, "bad \\x escape")
                out.append(chr(int(m.group(0), 16)))
                i += 2 + len(m.group(0))
                continue
            out.append(simple.get(e, "\\" + e))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


class Tokens:
    def __init__(self, lines, defines):
        self.items = []
        self.defines = defines
        for path, number, line in lines:
            pos = 0
            while pos < len(line):
                m = TOKEN.match(line, pos)
                if not m:
                    break
                pos = m.end()
                kind = "str" if m.group(1) else "num" if m.group(2) else "word" if m.group(3) else "punct"
                self.items.append((kind, m.group(m.lastindex), f"{path}:{number}"))
        self.pos = 0

    def peek(self, offset=0):
        i = self.pos + offset
        return self.items[i] if i < len(self.items) else ("eof", "", "end of input")

    def next(self):
        item = self.peek()
        if item[0] == "eof":
            fail(item[2], "unexpected end of input")
        self.pos += 1
        return item

    def at_end(self):
        return self.pos >= len(self.items)

    def accept(self, value):
        if self.peek()[1] == value:
            self.pos += 1
            return True
        return False

    def expect_begin(self):
        kind, value, where = self.next()
        if value not in ("BEGIN", "{"):
            fail(where, f"expected BEGIN, found {value}")

    def is_end(self):
        return self.peek()[1] in ("END", "}")

    def number(self, extra=None):
        """A numeric expression: terms joined by | + -, a term a number, a #define or an extra name."""
        total = self.term(extra)
        while self.peek()[1] in ("|", "+", "-"):
            op = self.next()[1]
            value = self.term(extra)
            total = total | value if op == "|" else total + value if op == "+" else total - value
        return total

    def term(self, extra):
        kind, value, where = self.next()
        if value == "(":
            inner = self.number(extra)
            if not self.accept(")"):
                fail(where, "expected )")
            return inner
        if value == "-":
            return -self.term(extra)
        return resolve(kind, value, where, self.defines, extra)


def resolve(kind, value, where, defines, extra=None, depth=0):
    if kind == "num":
        return int(value.rstrip("lLuU"), 0)
    if extra and value in extra:
        return extra[value]
    if kind == "word" and value in defines and depth < 16:
        text = defines[value].strip().strip("()")
        m = TOKEN.match(text)
        if m:
            k = "num" if m.group(2) else "word" if m.group(3) else "other"
            return resolve(k, m.group(m.lastindex), where, defines, extra, depth + 1)
    fail(where, f"expected a number, found {value}")


# ---------------------------------------------------------------- message files

def parse_mc(path, default_lang):
    """Returns {language: {full id: text}} from a message file."""
    severities = {"Success": 0, "Informational": 1, "Warning": 2, "Error": 3}
    facilities = {"System": 0x0FF, "Application": 0xFFF}
    languages = {"English": 0x409, "Neutral": 0}
    tables, last_id = {}, -1
    with open(path, encoding="utf-8-sig") as f:
        lines = f.read().split("\n")
    i, current = 0, {}
    while i < len(lines):
        where = f"{path}:{i + 1}"
        line = lines[i].strip()
        i += 1
        if not line or line.startswith(";"):
            continue
        key, eq, value = line.partition("=")
        key, value = key.strip(), value.strip()
        if not eq:
            fail(where, f"expected a Keyword=value line, found {line}")
        if key in ("SeverityNames", "FacilityNames", "LanguageNames"):
            target = {"SeverityNames": severities, "FacilityNames": facilities, "LanguageNames": languages}[key]
            for name, number in re.findall(r"(\w+)\s*=\s*(0[xX][0-9a-fA-F]+|\d+)", value):
                target[name] = int(number, 0)
        elif key == "MessageId":
            current = {"id": int(value, 0) if value and not value.startswith("+") else
                       last_id + (int(value[1:], 0) if value else 1)}
            last_id = current["id"]
        elif key == "Severity":
            current["severity"] = severities.get(value, None)
            if current["severity"] is None:
                fail(where, f"unknown severity {value}")
        elif key == "Facility":
            current["facility"] = facilities[value] if value in facilities else int(value, 0)
        elif key == "Language":
            if "id" not in current:
                fail(where, "Language before MessageId")
            lang = languages.get(value)
            if lang is None:
                fail(where, f"unknown language {value}")
            text = []
            while i < len(lines) and lines[i].rstrip("\r") != ".":
                text.append(lines[i].rstrip("\r") + "\r\n")
                i += 1
            if i >= len(lines):
                fail(where, "message text not ended by a line with a single '.'")
            i += 1
            full = current["id"]
            if full <= 0xFFFF:
                full |= current.get("facility", 0) << 16 | current.get("severity", 0) << 30
            tables.setdefault(lang, {})[full & 0xFFFFFFFF] = "".join(text)
        elif key not in ("SymbolicName", "MessageIdTypedef", "OutputBase"):
            fail(where, f"unsupported keyword {key}")
    return tables


def message_table_bytes(messages):
    """MESSAGE_RESOURCE_DATA: blocks of consecutive ids, each entry u16 length, u16 flags 1, UTF-16 text."""
    ids = sorted(messages)
    blocks = []
    for mid in ids:
        if blocks and blocks[-1][1] + 1 == mid:
            blocks[-1][1] = mid
        else:
            blocks.append([mid, mid])
    header_size = 4 + 12 * len(blocks)
    entries, offsets = bytearray(), []
    for low, high in blocks:
        offsets.append(header_size + len(entries))
        for mid in range(low, high + 1):
            text = messages[mid].encode("utf-16-le") + b"\0\0"
            text += b"\0" * (-(len(text) + 4) % 4)
            entries += struct.pack("<HH", len(text) + 4, 1) + text
    out = bytearray(struct.pack("<I", len(blocks)))
    for (low, high), offset in zip(blocks, offsets):
        out += struct.pack("<III", low, high, offset)
    return bytes(out + entries)


# ---------------------------------------------------------------- version information

def version_node(key, value=b"", text=False, children=()):
    value_length = len(value) // 2 if text else len(value)
    body = bytearray(struct.pack("<HHH", 0, value_length, 1 if text else 0))
    body += key.encode("utf-16-le") + b"\0\0"
    body += b"\0" * (-len(body) % 4)
    body += value
    for child in children:
        body += b"\0" * (-len(body) % 4)
        body += child
    struct.pack_into("<H", body, 0, len(body))
    return bytes(body)


def parse_version(tokens, where):
    fixed = {}
    while tokens.peek()[1] in VERSION_FIXED:
        name = tokens.next()[1]
        if name in ("FILEVERSION", "PRODUCTVERSION"):
            parts = [tokens.number()]
            while tokens.accept(","):
                parts.append(tokens.number())
            parts = (parts + [0, 0, 0, 0])[:4]
            fixed[name] = ((parts[0] << 16) | parts[1], (parts[2] << 16) | parts[3])
        else:
            fixed[name] = tokens.number()
    tokens.expect_begin()
    children = []
    while not tokens.is_end():
        children.append(parse_version_block(tokens))
    tokens.next()
    fv = fixed.get("FILEVERSION", (0, 0))
    pv = fixed.get("PRODUCTVERSION", (0, 0))
    ffi = struct.pack("<13I", 0xFEEF04BD, 0x00010000, fv[0], fv[1], pv[0], pv[1],
                      fixed.get("FILEFLAGSMASK", 0x3F), fixed.get("FILEFLAGS", 0), fixed.get("FILEOS", 0x40004),
                      fixed.get("FILETYPE", 2), fixed.get("FILESUBTYPE", 0), 0, 0)
    return version_node("VS_VERSION_INFO", ffi, False, children)


def parse_version_block(tokens):
    kind, word, where = tokens.next()
    if word == "BLOCK":
        name = unquote(tokens.next()[1], where)
        tokens.expect_begin()
        children = []
        while not tokens.is_end():
            children.append(parse_version_block(tokens))
        tokens.next()
        return version_node(name, b"", True, children)
    if word != "VALUE":
        fail(where, f"expected BLOCK or VALUE, found {word}")
    name = unquote(tokens.next()[1], where)
    values = []
    while tokens.accept(","):
        if tokens.peek()[0] == "str":
            values.append(unquote(tokens.next()[1], where))
        else:
            values.append(tokens.number())
    if values and all(isinstance(v, int) for v in values):
        return version_node(name, b"".join(struct.pack("<H", v & 0xFFFF) for v in values), False)
    text = "".join(str(v) for v in values)
    return version_node(name, text.encode("utf-16-le") + b"\0\0", True)


# ---------------------------------------------------------------- scripts

class Compiler:
    def __init__(self, include_dirs, defines):
        self.pre = Preprocessor(include_dirs, defines)
        self.resources = {}  # (type, name, lang) -> bytes
        self.strings = {}    # lang -> {id: text}

    def add(self, rtype, name, lang, data, where):
        key = (rtype, name, lang)
        if key in self.resources:
            fail(where, f"duplicate resource {rtype} {name} language {lang:#x}")
        self.resources[key] = data

    def compile(self, path):
        tokens = Tokens(self.pre.run(path), self.pre.defines)
        base_dir = os.path.dirname(os.path.abspath(path))
        lang = 0
        while not tokens.at_end():
            kind, word, where = tokens.peek()
            if word == "LANGUAGE":
                tokens.next()
                primary = tokens.number(LANG_CONSTANTS)
                tokens.accept(",")
                lang = (tokens.number(LANG_CONSTANTS) << 10) | primary
            elif word == "STRINGTABLE":
                tokens.next()
                self.string_table(tokens, lang)
            else:
                self.named_resource(tokens, lang, base_dir)

    def string_table(self, tokens, lang):
        while tokens.peek()[1] not in ("BEGIN", "{"):
            tokens.next()  # memory options such as DISCARDABLE
        tokens.expect_begin()
        table = self.strings.setdefault(lang, {})
        while not tokens.is_end():
            where = tokens.peek()[2]
            sid = tokens.number()
            tokens.accept(",")
            kind, value, where = tokens.next()
            if kind != "str":
                fail(where, "expected a string")
            text = unquote(value, where)
            while tokens.peek()[0] == "str":
                text += unquote(tokens.next()[1], where)
            if sid in table:
                fail(where, f"duplicate string id {sid}")
            table[sid & 0xFFFF] = text
        tokens.next()

    def name_of(self, kind, value, where):
        try:
            return resolve(kind, value, where, self.pre.defines)
        except RcError:
            if kind == "str":
                return unquote(value, where).upper()
            return value.upper()

    def named_resource(self, tokens, lang, base_dir):
        kind, value, where = tokens.next()
        name = self.name_of(kind, value, where)
        tkind, tvalue, _ = tokens.next()
        if tvalue == "VERSIONINFO":
            self.add(RT["VERSION"], name, lang, parse_version(tokens, where), where)
            return
        rtype = RT.get(tvalue.upper()) if tkind == "word" else None
        if rtype is None:
            rtype = self.name_of(tkind, tvalue, where)
        while tokens.peek()[1] in ("PRELOAD", "LOADONCALL", "MOVEABLE", "FIXED", "DISCARDABLE", "PURE",
                                   "IMPURE", "SHARED", "NONSHARED"):
            tokens.next()
        fkind, fvalue, fwhere = tokens.next()
        if fkind not in ("str", "word"):
            fail(fwhere, "expected a file name")
        file_name = unquote(fvalue, fwhere) if fkind == "str" else fvalue
        found = self.pre.find(file_name.replace("\\", "/"), base_dir)
        if found is None:
            fail(fwhere, f"cannot find resource file {file_name}")
        self.pre.deps.append(found)
        if rtype == RT["MESSAGETABLE"]:
            for mlang, messages in parse_mc(found, lang).items():
                self.add(rtype, name, mlang, message_table_bytes(messages), where)
        else:
            with open(found, "rb") as f:
                self.add(rtype, name, lang, f.read(), where)

    def finish(self):
        for lang, table in self.strings.items():
            for block in sorted({sid >> 4 for sid in table}):
                data = bytearray()
                for sid in range(block << 4, (block << 4) + 16):
                    text = table.get(sid, "").encode("utf-16-le")
                    data += struct.pack("<H", len(text) // 2) + text
                self.add(RT["STRING"], block + 1, lang, bytes(data), "string table")
        return directory_bytes(self.resources)


def sort_key(value):
    return (1, value) if isinstance(value, str) else (0, value)


def directory_bytes(resources):
    keys = sorted(resources, key=lambda k: (sort_key(k[0]), sort_key(k[1]), k[2]))
    tail = bytearray()
    base = 16 + 24 * len(keys)
    names = {}

    def place(blob):
        tail.extend(b"\0" * (-(base + len(tail)) % 8))
        offset = base + len(tail)
        tail.extend(blob)
        return offset

    def ident(value):
        if isinstance(value, int):
            if not 0 <= value <= 0xFFFF:
                fail("directory", f"resource id {value} out of range")
            return value
        if value not in names:
            names[value] = place(value.encode("utf-16-le") + b"\0\0")
        return 0x80000000 | names[value]

    entries = bytearray(struct.pack("<4I", 0x53525643, 1, len(keys), 0))
    for rtype, name, lang in keys:
        data = resources[(rtype, name, lang)]
        entries += struct.pack("<IIHHIII", ident(rtype), ident(name), lang, 0, place(data), len(data), 0)
    return bytes(entries + tail)


def emit_cpp(blob, sources):
    lines = ["// Generated by rc.py from " + ", ".join(os.path.basename(s) for s in sources) + "; do not edit.",
             "// The module's resource directory, found by the loader through its symbol or its section.",
             'extern "C" __attribute__((section(".cvrsrc"), used, visibility("default"), aligned(16)))',
             f"const unsigned char CvResourceDirectory[{len(blob)}] = {{"]
    for i in range(0, len(blob), 24):
        lines.append("  " + ",".join(str(b) for b in blob[i:i + 24]) + ",")
    lines.append("};")
    return "\n".join(lines) + "\n"


def main(argv):
    parser = argparse.ArgumentParser(description="Compile resource scripts into a C++ source.")
    parser.add_argument("scripts", nargs="+")
    parser.add_argument("-o", "--output", required=True)
    parser.add_argument("-I", dest="include_dirs", action="append", default=[])
    parser.add_argument("-D", dest="defines", action="append", default=[])
    parser.add_argument("--depfile")
    args = parser.parse_args(argv)
    defines = dict((d.split("=", 1) + ["1"])[:2] for d in args.defines)
    compiler = Compiler(args.include_dirs, defines)
    try:
        for script in args.scripts:
            compiler.compile(script)
        blob = compiler.finish()
    except (RcError, OSError) as e:
        print(f"rc.py: error: {e}", file=sys.stderr)
        return 1
    text = emit_cpp(blob, args.scripts)
    old = None
    if os.path.exists(args.output):
        with open(args.output) as f:
            old = f.read()
    if old != text:
        with open(args.output, "w") as f:
            f.write(text)
    if args.depfile:
        with open(args.depfile, "w") as f:
            deps = " ".join(d.replace(" ", "\\ ") for d in sorted(set(compiler.pre.deps)))
            f.write(f"{args.output}: {deps}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
