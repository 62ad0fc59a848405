#!/usr/bin/env python3
"""The agent's code reaches the operating system only through platform/.

Usage: layering_test.py FOLDER...

Fails, naming file and line, when a source of a folder includes a Linux or
POSIX system header or calls a system function in the global namespace
("::getpid(", "::close("): such calls belong behind the platform layer.
"""
import pathlib
import re
import sys

SYSTEM_HEADER = re.compile(
    r'#\s*include\s*<(?:(?:sys|linux|netinet|arpa|asm|bits|net)/[^>]+'
    r'|(?:unistd|fcntl|poll|pthread|dlfcn|spawn|signal|netdb|termios|dirent|sched|semaphore|ifaddrs)\.h)>')
GLOBAL_CALL = re.compile(r'(?<![\w:>)\]])::[a-z_][a-z0-9_]*\s*\(')


def faults_of(path):
    faults = []
    for number, line in enumerate(path.read_text(encoding='utf-8').splitlines(), 1):
        code = line.split('//', 1)[0]
        if SYSTEM_HEADER.search(code):
            faults.append(f'{path}:{number}: system header: {line.strip()}')
        elif GLOBAL_CALL.search(code):
            faults.append(f'{path}:{number}: system call: {line.strip()}')
    return faults


def main(folders):
    faults = []
    checked = 0
    for folder in folders:
        for path in sorted(pathlib.Path(folder).glob('*')):
            if path.suffix in ('.h', '.cpp'):
                checked += 1
                faults += faults_of(path)
    for fault in faults:
        print(fault)
    if checked == 0:
        print('no sources found in', ' '.join(folders))
        return 1
    print(f'{checked - len({f.split(":")[0] for f in faults})} passed, '
          f'{len({f.split(":")[0] for f in faults})} failed')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
