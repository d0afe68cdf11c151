#!/usr/bin/env python3
"""Interface compiler: reads an IDL file (the subset described in cmake/Idl.cmake) and writes

  --header FILE    the C++ header (abstract classes, IIDs, CLSIDs, LIBIDs, enums, structs, traits)
  --typeinfo FILE  the C++ source with the type-library tables and per-method invokers of each library block
  --proxy FILE     the C++ source with the cross-apartment proxies of the file's non-local interfaces
  --wire FILE     the C++ source with the wire proxies and stubs of the same interfaces (calls between processes)
  --stubs FILE     the C++ header with a class per interface answering every operation with E_NOTIMPL
  --depfile FILE   a Makefile-style dependency list (the IDL file and everything it imports)

--prefix AREA is the include folder of the generated header (<AREA/Name.h>); --import DIR=AREA (repeatable)
adds a folder searched for imported files together with the include folder of their headers.
Exit status 0 on success, 1 with a "file:line: error: ..." message on bad input.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # the build runs us from the source tree; leave no __pycache__ there
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from idl import header, proxy, stubs, typeinfo, wire  # noqa: E402
from idl.lexer import IdlError  # noqa: E402
from idl.parser import Loader  # noqa: E402


def _write_if_changed(path, text):
    # Unchanged outputs keep their time stamps, so dependent objects are not rebuilt.
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("idl")
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--import", dest="imports", action="append", default=[], metavar="DIR=AREA")
    ap.add_argument("--header")
    ap.add_argument("--typeinfo")
    ap.add_argument("--proxy")
    ap.add_argument("--stubs")
    ap.add_argument("--wire")
    ap.add_argument("--depfile")
    args = ap.parse_args(argv)
    search = []
    for spec in args.imports:
        folder, _, prefix = spec.partition("=")
        search.append((folder, prefix or args.prefix))
    loader = Loader(search)
    try:
        module = loader.load(args.idl, args.prefix)
        options = {"prefix": args.prefix}
        if args.header:
            _write_if_changed(args.header, header.emit(module, options))
        if args.typeinfo:
            _write_if_changed(args.typeinfo, typeinfo.emit(module, options))
        if args.proxy:
            _write_if_changed(args.proxy, proxy.emit(module, options))
        if args.wire:
            _write_if_changed(args.wire, wire.emit(module, options))
        if args.stubs:
            _write_if_changed(args.stubs, stubs.emit(module, options))
    except IdlError as e:
        print(e, file=sys.stderr)
        return 1
    if args.depfile:
        target = args.header or args.typeinfo
        deps = " ".join(d.replace(" ", "\\ ") for d in loader.deps)
        _write_if_changed(args.depfile, f"{target}: {deps}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
