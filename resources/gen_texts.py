#!/usr/bin/env python3
"""Turns resources/texts.txt (UTF-8) into a header of code page 932 byte strings."""
import sys


def escape(data: bytes) -> str:
    out = []
    for b in data:
        if 0x20 <= b < 0x7F and b not in (0x22, 0x5C, 0x3F):
            out.append(chr(b))
        else:
            out.append('\\x%02X""' % b)
    return '"' + ''.join(out) + '"'


def main(src: str, dst: str) -> None:
    lines = []
    with open(src, encoding='utf-8') as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip('\n')
            if not line.strip() or line.startswith('#'):
                continue
            name, sep, text = line.partition(' = ')
            if not sep or not name.isidentifier():
                sys.exit(f'{src}:{number}: expected "name = text"')
            text = text.replace('\\r', '\r').replace('\\n', '\n')
            data = text.encode('cp932')
            lines.append(f'inline constexpr char {name}[] = {escape(data)};')
    body = '\n'.join(lines)
    content = ('// Generated from resources/texts.txt; do not edit.\n'
               '// The program\'s texts as code page 932 bytes.\n#pragma once\n\n' + body + '\n')
    try:
        with open(dst, encoding='utf-8') as f:
            if f.read() == content:
                return
    except FileNotFoundError:
        pass
    with open(dst, 'w', encoding='utf-8') as f:
        f.write(content)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
