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
  <id> DIALOG | DIALOGEX x, y, cx, cy [, help id]   options STYLE, EXSTYLE, CAPTION, FONT, CLASS, MENU,
                                        LANGUAGE, CHARACTERISTICS, VERSION; BEGIN controls END. Controls:
                                        CONTROL, LTEXT, RTEXT, CTEXT, EDITTEXT, PUSHBUTTON, DEFPUSHBUTTON,
                                        CHECKBOX, AUTOCHECKBOX, STATE3, AUTO3STATE, RADIOBUTTON,
                                        AUTORADIOBUTTON, GROUPBOX, COMBOBOX, LISTBOX, SCROLLBAR, ICON, each
                                        with its default style; a style may clear bits with NOT. Both kinds
                                        are stored in the extended template form (DLGTEMPLATEEX, items
                                        DLGITEMTEMPLATEEX, predefined classes as atoms 0x80-0x85).
  The window style names (WS_, DS_, BS_, ES_, SS_, LBS_, CBS_, SBS_ and the common controls' own) are
  known without a header; an #include of the platform's headers (windows.h, commctrl.h...) that is not
  found is skipped.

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
            if found is None and name.lower() in SYSTEM_HEADERS:
                return []  # the style names they define are built in (STYLE_CONSTANTS)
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


# ---------------------------------------------------------------- dialog templates

SYSTEM_HEADERS = {"windows.h", "winres.h", "winresrc.h", "winuser.h", "winuser.rh", "commctrl.h", "richedit.h",
                  "afxres.h", "dlgs.h", "winnt.h", "ntverp.h", "winver.h"}

STYLE_CONSTANTS = {
    # windows
    "WS_OVERLAPPED": 0x00000000, "WS_POPUP": 0x80000000, "WS_CHILD": 0x40000000, "WS_MINIMIZE": 0x20000000,
    "WS_VISIBLE": 0x10000000, "WS_DISABLED": 0x08000000, "WS_CLIPSIBLINGS": 0x04000000,
    "WS_CLIPCHILDREN": 0x02000000, "WS_MAXIMIZE": 0x01000000, "WS_CAPTION": 0x00C00000, "WS_BORDER": 0x00800000,
    "WS_DLGFRAME": 0x00400000, "WS_VSCROLL": 0x00200000, "WS_HSCROLL": 0x00100000, "WS_SYSMENU": 0x00080000,
    "WS_THICKFRAME": 0x00040000, "WS_GROUP": 0x00020000, "WS_TABSTOP": 0x00010000, "WS_MINIMIZEBOX": 0x00020000,
    "WS_MAXIMIZEBOX": 0x00010000, "WS_SIZEBOX": 0x00040000, "WS_OVERLAPPEDWINDOW": 0x00CF0000,
    "WS_POPUPWINDOW": 0x80880000, "WS_CHILDWINDOW": 0x40000000,
    "WS_EX_DLGMODALFRAME": 0x1, "WS_EX_NOPARENTNOTIFY": 0x4, "WS_EX_TOPMOST": 0x8, "WS_EX_ACCEPTFILES": 0x10,
    "WS_EX_TRANSPARENT": 0x20, "WS_EX_TOOLWINDOW": 0x80, "WS_EX_WINDOWEDGE": 0x100, "WS_EX_CLIENTEDGE": 0x200,
    "WS_EX_CONTEXTHELP": 0x400, "WS_EX_RIGHT": 0x1000, "WS_EX_STATICEDGE": 0x20000, "WS_EX_APPWINDOW": 0x40000,
    "WS_EX_CONTROLPARENT": 0x10000,
    # dialogs
    "DS_ABSALIGN": 0x1, "DS_SYSMODAL": 0x2, "DS_LOCALEDIT": 0x20, "DS_SETFONT": 0x40, "DS_MODALFRAME": 0x80,
    "DS_NOIDLEMSG": 0x100, "DS_SETFOREGROUND": 0x200, "DS_3DLOOK": 0x4, "DS_FIXEDSYS": 0x8,
    "DS_NOFAILCREATE": 0x10, "DS_CONTROL": 0x400, "DS_CENTER": 0x800, "DS_CENTERMOUSE": 0x1000,
    "DS_CONTEXTHELP": 0x2000, "DS_SHELLFONT": 0x48,
    # buttons
    "BS_PUSHBUTTON": 0x0, "BS_DEFPUSHBUTTON": 0x1, "BS_CHECKBOX": 0x2, "BS_AUTOCHECKBOX": 0x3,
    "BS_RADIOBUTTON": 0x4, "BS_3STATE": 0x5, "BS_AUTO3STATE": 0x6, "BS_GROUPBOX": 0x7, "BS_USERBUTTON": 0x8,
    "BS_AUTORADIOBUTTON": 0x9, "BS_OWNERDRAW": 0xB, "BS_LEFTTEXT": 0x20, "BS_ICON": 0x40, "BS_BITMAP": 0x80,
    "BS_LEFT": 0x100, "BS_RIGHT": 0x200, "BS_CENTER": 0x300, "BS_TOP": 0x400, "BS_BOTTOM": 0x800,
    "BS_VCENTER": 0xC00, "BS_PUSHLIKE": 0x1000, "BS_MULTILINE": 0x2000, "BS_NOTIFY": 0x4000, "BS_FLAT": 0x8000,
    # edits
    "ES_LEFT": 0x0, "ES_CENTER": 0x1, "ES_RIGHT": 0x2, "ES_MULTILINE": 0x4, "ES_UPPERCASE": 0x8,
    "ES_LOWERCASE": 0x10, "ES_PASSWORD": 0x20, "ES_AUTOVSCROLL": 0x40, "ES_AUTOHSCROLL": 0x80,
    "ES_NOHIDESEL": 0x100, "ES_OEMCONVERT": 0x400, "ES_READONLY": 0x800, "ES_WANTRETURN": 0x1000,
    "ES_NUMBER": 0x2000,
    # statics
    "SS_LEFT": 0x0, "SS_CENTER": 0x1, "SS_RIGHT": 0x2, "SS_ICON": 0x3, "SS_BLACKRECT": 0x4, "SS_GRAYRECT": 0x5,
    "SS_WHITERECT": 0x6, "SS_BLACKFRAME": 0x7, "SS_GRAYFRAME": 0x8, "SS_WHITEFRAME": 0x9, "SS_SIMPLE": 0xB,
    "SS_LEFTNOWORDWRAP": 0xC, "SS_OWNERDRAW": 0xD, "SS_BITMAP": 0xE, "SS_ENHMETAFILE": 0xF,
    "SS_ETCHEDHORZ": 0x10, "SS_ETCHEDVERT": 0x11, "SS_ETCHEDFRAME": 0x12, "SS_NOPREFIX": 0x80,
    "SS_NOTIFY": 0x100, "SS_CENTERIMAGE": 0x200, "SS_RIGHTJUST": 0x400, "SS_REALSIZEIMAGE": 0x800,
    "SS_SUNKEN": 0x1000, "SS_ENDELLIPSIS": 0x4000, "SS_PATHELLIPSIS": 0x8000, "SS_WORDELLIPSIS": 0xC000,
    # list boxes
    "LBS_NOTIFY": 0x1, "LBS_SORT": 0x2, "LBS_NOREDRAW": 0x4, "LBS_MULTIPLESEL": 0x8,
    "LBS_OWNERDRAWFIXED": 0x10, "LBS_OWNERDRAWVARIABLE": 0x20, "LBS_HASSTRINGS": 0x40,
    "LBS_USETABSTOPS": 0x80, "LBS_NOINTEGRALHEIGHT": 0x100, "LBS_MULTICOLUMN": 0x200,
    "LBS_WANTKEYBOARDINPUT": 0x400, "LBS_EXTENDEDSEL": 0x800, "LBS_DISABLENOSCROLL": 0x1000,
    "LBS_NOSEL": 0x4000, "LBS_STANDARD": 0x00A00003,
    # combo boxes
    "CBS_SIMPLE": 0x1, "CBS_DROPDOWN": 0x2, "CBS_DROPDOWNLIST": 0x3, "CBS_OWNERDRAWFIXED": 0x10,
    "CBS_OWNERDRAWVARIABLE": 0x20, "CBS_AUTOHSCROLL": 0x40, "CBS_OEMCONVERT": 0x80, "CBS_SORT": 0x100,
    "CBS_HASSTRINGS": 0x200, "CBS_NOINTEGRALHEIGHT": 0x400, "CBS_DISABLENOSCROLL": 0x800,
    "CBS_UPPERCASE": 0x2000, "CBS_LOWERCASE": 0x4000,
    # scroll bars
    "SBS_HORZ": 0x0, "SBS_VERT": 0x1, "SBS_TOPALIGN": 0x2, "SBS_LEFTALIGN": 0x2, "SBS_BOTTOMALIGN": 0x4,
    "SBS_RIGHTALIGN": 0x4, "SBS_SIZEBOX": 0x8, "SBS_SIZEGRIP": 0x10,
    # common controls
    "LVS_ICON": 0x0, "LVS_REPORT": 0x1, "LVS_SMALLICON": 0x2, "LVS_LIST": 0x3, "LVS_SINGLESEL": 0x4,
    "LVS_SHOWSELALWAYS": 0x8, "LVS_SORTASCENDING": 0x10, "LVS_SORTDESCENDING": 0x20, "LVS_SHAREIMAGELISTS": 0x40,
    "LVS_NOLABELWRAP": 0x80, "LVS_AUTOARRANGE": 0x100, "LVS_EDITLABELS": 0x200, "LVS_OWNERDATA": 0x1000,
    "LVS_NOSCROLL": 0x2000, "LVS_ALIGNLEFT": 0x800, "LVS_OWNERDRAWFIXED": 0x400, "LVS_NOCOLUMNHEADER": 0x4000,
    "LVS_NOSORTHEADER": 0x8000,
    "TVS_HASBUTTONS": 0x1, "TVS_HASLINES": 0x2, "TVS_LINESATROOT": 0x4, "TVS_EDITLABELS": 0x8,
    "TVS_DISABLEDRAGDROP": 0x10, "TVS_SHOWSELALWAYS": 0x20, "TVS_CHECKBOXES": 0x100, "TVS_FULLROWSELECT": 0x1000,
    "TCS_TABS": 0x0, "TCS_MULTILINE": 0x200, "TCS_BUTTONS": 0x100,
    "PBS_SMOOTH": 0x1, "PBS_VERTICAL": 0x4, "PBS_MARQUEE": 0x8,
    "TBS_AUTOTICKS": 0x1, "TBS_VERT": 0x2, "TBS_HORZ": 0x0, "TBS_BOTH": 0x8, "TBS_NOTICKS": 0x10,
    "UDS_WRAP": 0x1, "UDS_SETBUDDYINT": 0x2, "UDS_ALIGNRIGHT": 0x4, "UDS_ALIGNLEFT": 0x8,
    "UDS_AUTOBUDDY": 0x10, "UDS_ARROWKEYS": 0x20, "UDS_HORZ": 0x40, "UDS_NOTHOUSANDS": 0x80,
    "ACS_CENTER": 0x1, "ACS_TRANSPARENT": 0x2, "ACS_AUTOPLAY": 0x4,
    "DTS_UPDOWN": 0x1, "DTS_SHOWNONE": 0x2, "DTS_SHORTDATEFORMAT": 0x0, "DTS_LONGDATEFORMAT": 0x4,
    "DTS_TIMEFORMAT": 0x9,
    "IDOK": 1, "IDCANCEL": 2, "IDABORT": 3, "IDRETRY": 4, "IDIGNORE": 5, "IDYES": 6, "IDNO": 7, "IDCLOSE": 8,
    "IDHELP": 9, "IDC_STATIC": -1,
}

# The predefined window classes, stored as atoms as the platform's compiler stores them.
CLASS_ATOMS = {"BUTTON": 0x80, "EDIT": 0x81, "STATIC": 0x82, "LISTBOX": 0x83, "SCROLLBAR": 0x84, "COMBOBOX": 0x85}

WS_CHILD_VISIBLE = 0x50000000
WS_TABSTOP, WS_GROUP, WS_BORDER = 0x00010000, 0x00020000, 0x00800000

# statement -> (class, default style, takes a text); the default style always includes WS_CHILD | WS_VISIBLE.
CONTROL_STATEMENTS = {
    "LTEXT": ("STATIC", 0x0 | WS_GROUP, True), "RTEXT": ("STATIC", 0x2 | WS_GROUP, True),
    "CTEXT": ("STATIC", 0x1 | WS_GROUP, True), "ICON": ("STATIC", 0x3, True),
    "EDITTEXT": ("EDIT", WS_BORDER | WS_TABSTOP, False),
    "PUSHBUTTON": ("BUTTON", 0x0 | WS_TABSTOP, True), "DEFPUSHBUTTON": ("BUTTON", 0x1 | WS_TABSTOP, True),
    "CHECKBOX": ("BUTTON", 0x2 | WS_TABSTOP, True), "AUTOCHECKBOX": ("BUTTON", 0x3 | WS_TABSTOP, True),
    "STATE3": ("BUTTON", 0x5 | WS_TABSTOP, True), "AUTO3STATE": ("BUTTON", 0x6 | WS_TABSTOP, True),
    "RADIOBUTTON": ("BUTTON", 0x4, True), "AUTORADIOBUTTON": ("BUTTON", 0x9, True),
    "GROUPBOX": ("BUTTON", 0x7, True), "PUSHBOX": ("BUTTON", 0xA | WS_TABSTOP, True),
    "COMBOBOX": ("COMBOBOX", 0x1 | WS_TABSTOP, False), "LISTBOX": ("LISTBOX", 0x1 | WS_BORDER, False),
    "SCROLLBAR": ("SCROLLBAR", 0x0, False),
}


def style_value(tokens, default, extra):
    """A style expression: terms joined by |, + or -, each possibly preceded by NOT, which clears its bits
    from the default instead of adding them."""
    value = default
    op = "|"
    while True:
        negate = tokens.accept("NOT")
        term = tokens.term(extra) & 0xFFFFFFFF
        if negate:
            value &= ~term
        elif op == "-":
            value &= ~term
        else:
            value |= term
        if tokens.peek()[1] not in ("|", "+", "-"):
            return value & 0xFFFFFFFF
        op = tokens.next()[1]


def sz_or_ord(value):
    if isinstance(value, int):
        return struct.pack("<HH", 0xFFFF, value & 0xFFFF)
    return value.encode("utf-16-le") + b"\0\0"


def text_or_ordinal(tokens, extra, where):
    if tokens.peek()[0] == "str":
        text = unquote(tokens.next()[1], where)
        while tokens.peek()[0] == "str":
            text += unquote(tokens.next()[1], where)
        return text
    return tokens.number(extra) & 0xFFFF


def parse_control(tokens, extended, extra):
    kind, word, where = tokens.next()
    if word == "CONTROL":
        text = text_or_ordinal(tokens, extra, where)
        tokens.accept(",")
        cid = tokens.number(extra)
        tokens.accept(",")
        ckind, cvalue, cwhere = tokens.next()
        cls = unquote(cvalue, cwhere) if ckind == "str" else cvalue
        tokens.accept(",")
        style = style_value(tokens, WS_CHILD_VISIBLE, extra)
    elif word in CONTROL_STATEMENTS:
        cls, default, has_text = CONTROL_STATEMENTS[word]
        text = ""
        if has_text:
            text = text_or_ordinal(tokens, extra, where)
            tokens.accept(",")
        cid = tokens.number(extra)
        style = WS_CHILD_VISIBLE | default
    else:
        fail(where, f"unknown dialog control statement {word}")
    numbers = []
    for _ in range(4):
        if len(numbers) == 2 and word == "ICON" and tokens.peek()[1] != ",":
            numbers += [0, 0]  # an icon's size is its image's
            break
        tokens.accept(",")
        numbers.append(tokens.number(extra))
    exstyle, help_id = 0, 0
    if word != "CONTROL" and tokens.accept(","):
        if word == "COMBOBOX":
            style &= ~0x3  # a given style names the kind (CBS_DROPDOWN...) instead of CBS_SIMPLE
        style = style_value(tokens, style, extra)
    if tokens.accept(","):
        exstyle = style_value(tokens, 0, extra)
    if extended and tokens.accept(","):
        help_id = tokens.number(extra)
    data = b""
    if tokens.peek()[1] in ("BEGIN", "{"):  # creation data: words
        tokens.next()
        values = []
        while not tokens.is_end():
            values.append(tokens.number(extra))
            tokens.accept(",")
        tokens.next()
        data = b"".join(struct.pack("<H", v & 0xFFFF) for v in values)
    atom = CLASS_ATOMS.get(cls.upper())
    item = struct.pack("<IIIhhhhI", help_id & 0xFFFFFFFF, exstyle, style, *numbers, cid & 0xFFFFFFFF)
    item += sz_or_ord(atom if atom is not None else cls) + sz_or_ord(text)
    item += struct.pack("<H", len(data)) + data
    return item


def parse_dialog(tokens, extended, lang, defines, where):
    """Returns (language, DLGTEMPLATEEX bytes) of a DIALOG or DIALOGEX statement after its keyword."""
    extra = STYLE_CONSTANTS
    while tokens.peek()[1] in ("PRELOAD", "LOADONCALL", "MOVEABLE", "FIXED", "DISCARDABLE", "PURE", "IMPURE"):
        tokens.next()
    rect = [tokens.number(extra)]
    for _ in range(3):
        tokens.accept(",")
        rect.append(tokens.number(extra))
    help_id = 0
    if tokens.accept(","):
        help_id = tokens.number(extra)
    style, style_given, exstyle = 0x80880000, False, 0  # WS_POPUP | WS_BORDER | WS_SYSMENU
    caption, menu, window_class, font = "", 0, 0, None
    while tokens.peek()[1] not in ("BEGIN", "{"):
        kind, word, owhere = tokens.next()
        if word == "STYLE":
            style = style_value(tokens, 0, extra)
            style_given = True
        elif word == "EXSTYLE":
            exstyle = style_value(tokens, 0, extra)
        elif word == "CAPTION":
            caption = unquote(tokens.next()[1], owhere)
        elif word == "FONT":
            size = tokens.number(extra)
            tokens.accept(",")
            face = unquote(tokens.next()[1], owhere)
            weight, italic, charset = 0, 0, 1
            if tokens.accept(","):
                weight = tokens.number(extra)
                if tokens.accept(","):
                    italic = tokens.number(extra)
                    if tokens.accept(","):
                        charset = tokens.number(extra)
            font = (size, weight, italic, charset, face)
        elif word == "MENU":
            mkind, mvalue, mwhere = tokens.next()
            menu = resolve(mkind, mvalue, mwhere, defines) if mkind == "num" or mvalue in defines else mvalue
        elif word == "CLASS":
            ckind, cvalue, cwhere = tokens.next()
            window_class = unquote(cvalue, cwhere) if ckind == "str" else cvalue
        elif word == "LANGUAGE":
            primary = tokens.number(LANG_CONSTANTS)
            tokens.accept(",")
            lang = (tokens.number(LANG_CONSTANTS) << 10) | primary
        elif word in ("CHARACTERISTICS", "VERSION"):
            tokens.number(extra)
        else:
            fail(owhere, f"unknown dialog option {word}")
    if caption and not style_given:
        style |= 0x00C00000  # WS_CAPTION
    if font is not None:
        style |= 0x40  # DS_SETFONT
    tokens.expect_begin()
    items = []
    while not tokens.is_end():
        items.append(parse_control(tokens, extended, extra))
    tokens.next()
    out = bytearray(struct.pack("<HHIIIHhhhh", 1, 0xFFFF, help_id & 0xFFFFFFFF, exstyle, style, len(items),
                                *rect))
    out += sz_or_ord(menu) if menu else b"\0\0"
    out += sz_or_ord(window_class) if window_class else b"\0\0"
    out += caption.encode("utf-16-le") + b"\0\0"
    if style & 0x40:
        size, weight, italic, charset, face = font if font else (8, 0, 0, 1, "MS Shell Dlg")
        out += struct.pack("<HHBB", size, weight, italic, charset) + face.encode("utf-16-le") + b"\0\0"
    for item in items:
        out += b"\0" * (-len(out) % 4)
        out += item
    return lang, bytes(out)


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
        if tvalue in ("DIALOG", "DIALOGEX"):
            dialog_lang, data = parse_dialog(tokens, tvalue == "DIALOGEX", lang, self.pre.defines, where)
            self.add(RT["DIALOG"], name, dialog_lang, data, where)
            return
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
