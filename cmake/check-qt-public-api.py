#!/usr/bin/env python3
"""Fails when the program's sources reach into the private layout of Qt's containers.

Usage: check-qt-public-api.py <source folder>
Qt's shared string and array data (the header block, its reference count, the private
constructors taking it) may change with any Qt release without notice; code that builds on it
compiles and then corrupts memory. The sources keep to Qt's public API."""
import pathlib
import re
import sys

PRIVADO = re.compile(r"\bQ(?:Typed)?ArrayData\b|\bQArrayDataPointer\b|\bQStringPrivate\b|\bQByteArrayData\b|\bref_\s*\.|\bdata_ptr\s*\(")


def main():
    raiz = pathlib.Path(sys.argv[1])
    faltas = []
    for arquivo in sorted(raiz.rglob("*")):
        if arquivo.suffix not in (".h", ".cpp"):
            continue
        for n, linha in enumerate(arquivo.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            if PRIVADO.search(linha):
                faltas.append(f"{arquivo.relative_to(raiz.parent)}:{n}: {linha.strip()}")
    for falta in faltas:
        print(falta)
    return 1 if faltas else 0


if __name__ == "__main__":
    sys.exit(main())
