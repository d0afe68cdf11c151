#!/usr/bin/env python3
"""Checks the document model's rooms against the layers README.md draws.

Each folder of src/ is a room; its public face is include/<room>/. A room's files name another room's header as
"<room>/<header>", and only a header of that room's public face. The README's table orders the rooms from the lowest
to the highest: an include that reaches a room further down the table is an arrow that runs back up, allowed only
where the README names it with its reason. A class header ("C<Name>.h") is in a public face only where the README
names it, with the rooms that include it from outside its own room (or "server", the files around the rooms; "*":
every room) and why: other rooms reach a room's objects through its interfaces and the functions it offers, not its
classes. Prints each fault and exits 1 if there is one; --graph prints the arrows.
"""
import collections
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
TABLE_ROW = re.compile(r'^\|\s*`([a-z]+)`\s*\|\s*([a-z]+)\s*\|')
BACK_ARROW = re.compile(r'^- `([a-z]+)` -> `([a-z]+)`:\s*\S')
PUBLIC_CLASS = re.compile(r'^- `([a-z]+/C[A-Z]\w*\.h)` \(([^)]*)\):\s*\S')
CLASS_HEADER = re.compile(r'^C[A-Z]\w*\.h$')
SERVER = 'server'


def read_readme(path):
    order, named, classes = [], set(), {}
    for line in open(path, encoding='utf-8'):
        public_class = PUBLIC_CLASS.match(line)
        if public_class:
            classes[public_class.group(1)] = {r.strip() for r in public_class.group(2).split(',') if r.strip()}
        row = TABLE_ROW.match(line)
        if row:
            order.append(row.group(1))
        arrow = BACK_ARROW.match(line)
        if arrow:
            named.add((arrow.group(1), arrow.group(2)))
    return order, named, classes


def room_files(base, room):
    """The room's own files: its folder's top level under src/ and its public face (programs and tests below a room's
    folder are not the room)."""
    for folder in (os.path.join(base, 'src', room), os.path.join(base, 'include', room)):
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if name.endswith(('.h', '.cpp')):
                yield os.path.join(folder, name)


def server_files(base):
    """The files around the rooms: the top level of src/ (the server's registration of the rooms' classes) and the
    program's main/."""
    for folder in (os.path.join(base, 'src'), os.path.join(base, 'main')):
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if name.endswith(('.h', '.cpp')):
                yield os.path.join(folder, name)


def includes_of(path):
    for number, line in enumerate(open(path, encoding='utf-8', errors='replace'), 1):
        match = INCLUDE.match(line)
        if match:
            yield number, match.group(1)


def check_public_classes(base, rooms, public, classes, faults):
    """A class header in a public face is named in README.md with the rooms that include it from outside."""
    users = collections.defaultdict(set)
    files = [(room, path) for room in rooms for path in room_files(base, room)]
    files += [(SERVER, path) for path in server_files(base)]
    for room, path in files:
        rel = os.path.relpath(path, base)
        for number, name in includes_of(path):
            parts = name.split('/')
            if len(parts) != 2 or parts[0] not in rooms or parts[0] == room or not CLASS_HEADER.match(parts[1]):
                continue
            if parts[1] not in public[parts[0]]:
                continue  # refused already as a private header
            allowed = classes.get(name)
            if allowed is None or not ('*' in allowed or room in allowed):
                faults.append(f'{rel}:{number}: "{name}": another room\'s class; make its objects through the room\'s '
                              'makers or the creation table and use them through their interfaces, or name the room '
                              'with the class in README.md')
            users[name].add(room)
    for room in rooms:
        for header in sorted(public[room]):
            name = f'{room}/{header}'
            if CLASS_HEADER.match(header) and name not in classes:
                faults.append(f'include/{name}: a class header in a public face, not named in README.md')
    for name, allowed in sorted(classes.items()):
        room, header = name.split('/', 1)
        if room not in rooms or header not in public[room]:
            faults.append(f'README.md names a public class "{name}" that is not in a public face: remove it')
            continue
        for user in sorted(allowed - users[name] - {'*'}):
            faults.append(f'README.md names "{user}" as a user of "{name}", which it no longer includes: remove it')


def headers_of(folder):
    return {n for n in os.listdir(folder) if n.endswith('.h')} if os.path.isdir(folder) else set()


def main():
    base = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 and not sys.argv[1].startswith('--') else
                           os.path.join(os.path.dirname(__file__), '..'))
    rooms = sorted(d for d in os.listdir(os.path.join(base, 'src')) if os.path.isdir(os.path.join(base, 'src', d)))
    order, named, classes = read_readme(os.path.join(base, 'README.md'))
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
            for number, name in includes_of(path):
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
    check_public_classes(base, rooms, public, classes, faults)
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
