#!/usr/bin/env python3
"""Checks the document model's rooms against the layers README.md draws.

Each folder of src/ is a room; its public face is include/<room>/. A room's files name another room's header as
"<room>/<header>", and only a header of that room's public face. The README's table orders the rooms from the lowest
to the highest: an include that reaches a room further down the table is an arrow that runs back up, allowed only
where the README names it with its reason. Prints each fault and exits 1 if there is one; --graph prints the arrows.
"""
import collections
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
TABLE_ROW = re.compile(r'^\|\s*`([a-z]+)`\s*\|\s*([a-z]+)\s*\|')
BACK_ARROW = re.compile(r'^- `([a-z]+)` -> `([a-z]+)`:\s*\S')


def read_readme(path):
    order, layers, named = [], {}, set()
    for line in open(path, encoding='utf-8'):
        row = TABLE_ROW.match(line)
        if row:
            order.append(row.group(1))
            layers[row.group(1)] = row.group(2)
        arrow = BACK_ARROW.match(line)
        if arrow:
            named.add((arrow.group(1), arrow.group(2)))
    return order, layers, named


def room_files(base, room):
    """The room's own files: its folder's top level under src/ and its public face (programs and tests below a room's
    folder are not the room)."""
    for folder in (os.path.join(base, 'src', room), os.path.join(base, 'include', room)):
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if name.endswith(('.h', '.cpp')):
                yield os.path.join(folder, name)


def headers_of(folder):
    return {n for n in os.listdir(folder) if n.endswith('.h')} if os.path.isdir(folder) else set()


def main():
    base = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 and not sys.argv[1].startswith('--') else
                           os.path.join(os.path.dirname(__file__), '..'))
    rooms = sorted(d for d in os.listdir(os.path.join(base, 'src')) if os.path.isdir(os.path.join(base, 'src', d)))
    order, layers, named = read_readme(os.path.join(base, 'README.md'))
    faults = []
    for room in rooms:
        if room not in order:
            faults.append(f'room "{room}" is not in the table of README.md')
    for room in order:
        if room not in rooms:
            faults.append(f'README.md names a room "{room}" that src/ does not hold')
    public = {room: headers_of(os.path.join(base, 'include', room)) for room in rooms}
    private = {room: headers_of(os.path.join(base, 'src', room)) for room in rooms}
    owner = {}
    for room in rooms:
        for header in public[room] | private[room]:
            owner[header] = room
    arrows = collections.defaultdict(set)
    for room in rooms:
        for path in room_files(base, room):
            rel = os.path.relpath(path, base)
            for number, line in enumerate(open(path, encoding='utf-8', errors='replace'), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                name = match.group(1)
                where = f'{rel}:{number}: "{name}"'
                if '..' in name.split('/') or name.startswith(('src/', 'include/')):
                    faults.append(f'{where}: a room names another room\'s header as "<room>/<header>"')
                    continue
                parts = name.split('/')
                if len(parts) == 1:
                    if parts[0] in owner and owner[parts[0]] != room:
                        faults.append(f'{where}: another room\'s header is named by "<room>/<header>"')
                    continue
                target, header = parts[0], '/'.join(parts[1:])
                if target not in rooms:
                    continue
                if header not in public[target]:
                    faults.append(f'{where}: not in the public face of "{target}" (include/{target}/)')
                if target != room:
                    arrows[(room, target)].add(rel)
    position = {room: i for i, room in enumerate(order)}
    back = {a for a in arrows if a[0] in position and a[1] in position and position[a[1]] > position[a[0]]}
    for arrow in sorted(back - named):
        faults.append(f'"{arrow[0]}" reaches up into "{arrow[1]}" ({", ".join(sorted(arrows[arrow]))}): an arrow '
                      'that runs back up, not named in README.md')
    for arrow in sorted(named - back):
        faults.append(f'README.md names an arrow "{arrow[0]}" -> "{arrow[1]}" that no longer runs back up: remove it')
    if '--graph' in sys.argv:
        for (source, target), files in sorted(arrows.items()):
            mark = ' (back up)' if (source, target) in back else ''
            print(f'{source} -> {target}{mark}: {len(files)} files')
        print(f'{len(arrows)} arrows, {len(back)} run back up')
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
