#!/usr/bin/env python3
"""Fails when a library of src/ reaches above its floor, or core reaches past Qt's Core and Sql.

Usage: check-layers.py <source tree> <Qt include folder>
       check-layers.py --self-test
The floors are the order of src/CMakeLists.txt (its mavo_folder lines, lowest first): a folder
includes only its own headers and those of the folders before it, and every folder with a
CMakeLists.txt is in that list. Core is the framework every folder stands on, so it includes Qt
headers of QtCore and QtSql only and links no other Qt module. The stand-ins and scripts of tools/
serve the program from outside: they neither include nor link the program itself (app). --self-test
plants each fault in a small tree and fails unless every one is caught."""
import pathlib
import re
import sys
import tempfile

FOLDER = re.compile(r"^\s*mavo_folder\(\s*([a-z_]+)\s*\)", re.M)
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"]+)[>"]', re.M)
QT_LINK = re.compile(r"\bQt6::(\w+)")
CORE_QT = {"QtCore", "QtSql"}
LINKS_APP = re.compile(r"\btarget_link_libraries\s*\([^)]*?\bapp\b[^)]*\)", re.S)


def floors(src):
    text = (src / "CMakeLists.txt").read_text(encoding="utf-8")
    return {name: n for n, name in enumerate(FOLDER.findall(text))}


def qt_module(header, qt_dir):
    """The Qt module folder a header belongs to, or None when it is no Qt header."""
    first, _, rest = header.partition("/")
    if rest and first.startswith("Qt") and (qt_dir / first).is_dir():
        return first
    if not header.startswith("Q"):
        return None
    for module in sorted(qt_dir.iterdir()):
        if (module / header).is_file():
            return module.name
    return None


def check(root, qt_dir):
    src = root / "src"
    order = floors(src)
    faults = []
    present = sorted(d.name for d in src.iterdir() if (d / "CMakeLists.txt").is_file())
    for name in present:
        if name not in order:
            faults.append(f"src/{name}: not in the order of src/CMakeLists.txt")
    for name in order:
        if name not in present:
            faults.append(f"src/CMakeLists.txt: {name} has no folder")
    for folder, floor in order.items():
        base = src / folder
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if path.suffix not in (".h", ".cpp") or not path.is_file():
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for match in INCLUDE.finditer(text):
                kind, header = match.groups()
                line = text.count("\n", 0, match.start()) + 1
                where = f"{path.relative_to(root)}:{line}"
                if kind == '"':
                    other = header.split("/", 1)[0]
                    if "/" in header and other in order and order[other] > floor:
                        faults.append(f'{where}: includes "{header}": {other} is above {folder}')
                elif folder == "core":
                    module = qt_module(header, qt_dir)
                    if module and module not in CORE_QT:
                        faults.append(f"{where}: includes <{header}> of {module}: core uses only {', '.join(sorted(CORE_QT))}")
    tools = root / "tools"
    if tools.is_dir():
        for path in sorted(tools.rglob("*")):
            if not path.is_file():
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            where = path.relative_to(root)
            if path.suffix in (".h", ".cpp"):
                for match in INCLUDE.finditer(text):
                    if match.group(1) == '"' and match.group(2).startswith("app/"):
                        line = text.count("\n", 0, match.start()) + 1
                        faults.append(f'{where}:{line}: includes "{match.group(2)}": tools/ stay off the program (app)')
            elif path.name == "CMakeLists.txt":
                for match in LINKS_APP.finditer(text):
                    line = text.count("\n", 0, match.start()) + 1
                    faults.append(f"{where}:{line}: links app: tools/ stay off the program")
    core_cmake = src / "core" / "CMakeLists.txt"
    if core_cmake.is_file():
        for module in QT_LINK.findall(core_cmake.read_text(encoding="utf-8")):
            if "Qt" + module not in CORE_QT:
                faults.append(f"src/core/CMakeLists.txt: links Qt6::{module}: core uses only {', '.join(sorted(CORE_QT))}")
    return faults


def self_test():
    base = {
        "src/CMakeLists.txt": "mavo_folder(core)   # the framework\nmavo_folder(ui)\nmavo_folder(sale)\n",
        "src/core/CMakeLists.txt": "mavo_library(core LIBS Qt6::Core Qt6::Sql)\n",
        "src/core/A.h": "#pragma once\n#include <QString>\n#include <QtSql/QSqlQuery>\n#include <vector>\n",
        "src/ui/CMakeLists.txt": "mavo_library(ui LIBS core Qt6::Widgets)\n",
        "src/ui/B.cpp": '#include "ui/B.h"\n#include "core/A.h"\n#include <QWidget>\n',
        "src/sale/CMakeLists.txt": "mavo_library(sale LIBS core ui)\n",
        "src/sale/C.cpp": '#include "core/A.h"\n#include "ui/B.h"\n#include "sale/C.h"\n#include "BuildInfo.h"\n',
        "tools/standin/CMakeLists.txt": "add_library(standin STATIC S.cpp)\ntarget_link_libraries(standin PUBLIC core sale apply)\n",
        "tools/standin/S.cpp": '#include "core/A.h"\n#include "sale/C.h"\n#include "apply/D.h"\n',
        "qt/QtCore/QString": "", "qt/QtSql/QSqlQuery": "", "qt/QtWidgets/QWidget": "",
        "qt/QtGui/QPixmap": "", "qt/QtNetwork/QNetworkReply": "",
    }
    cases = [
        ("a clean tree", {}, 0),
        ("core includes a Widgets header", {"src/core/D.cpp": "#include <QWidget>\n"}, 1),
        ("core includes a Network header by its module", {"src/core/D.cpp": "#include <QtNetwork/QNetworkReply>\n"}, 1),
        ("a core header includes a Gui header", {"src/core/sub/E.h": "#include <QPixmap>\n"}, 1),
        ("a lower folder includes a higher one", {"src/ui/F.h": '#include "sale/C.h"\n'}, 1),
        ("core includes a folder above it", {"src/core/G.cpp": '  #  include "ui/B.h"\n'}, 1),
        ("core links Widgets", {"src/core/CMakeLists.txt": "mavo_library(core LIBS Qt6::Core Qt6::Widgets)\n"}, 1),
        ("a folder left out of the order", {"src/extra/CMakeLists.txt": "mavo_library(extra)\n"}, 1),
        ("a stand-in includes the program", {"tools/standin/T.h": '#pragma once\n#include "app/FrmPrincipal.h"\n'}, 1),
        ("a stand-in links the program",
         {"tools/standin/CMakeLists.txt": "add_library(standin STATIC S.cpp)\ntarget_link_libraries(standin\n  PUBLIC core app)\n"}, 1),
    ]
    failures = 0
    for name, planted, expected in cases:
        with tempfile.TemporaryDirectory() as tmp:
            root = pathlib.Path(tmp)
            for rel, text in {**base, **planted}.items():
                (root / rel).parent.mkdir(parents=True, exist_ok=True)
                (root / rel).write_text(text, encoding="utf-8")
            found = check(root, root / "qt")
        if len(found) != expected:
            failures += 1
            print(f"{name}: expected {expected} fault(s), found {len(found)}: {found}")
    return 1 if failures else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    faults = check(pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
