#!/usr/bin/env python3
"""Checks what ships: the Windows zip or the installed tree.

  check_shipped.py zip ZIP --version V --debug-dir DIR --work DIR --objdump X --objcopy Y NAME=BUILT...
  check_shipped.py installed BUILD_DIR --cmake C --work DIR --objdump X --objcopy Y PATH=BUILT...

Each NAME=BUILT (a file in the zip's folder, or PATH relative to the
installed prefix) is a shipped binary and the build tree's binary it was
made from. A shipped binary carries no debug sections, names its debug file
in a .gnu_debuglink section whose CRC matches that file (gdb ignores a debug
file of another build), and keeps everything a loader reads exactly as the
build made it. The zip holds exactly the package's files.
"""
import argparse
import os
import shutil
import subprocess
import sys
import zipfile
import zlib

PACKAGE_FILES = ["README.txt", "Tarvek.def", "Tarvek.dll", "Tarvek.lib", "libTarvek.dll.a",
                 "TarvekImage.def", "TarvekImage.dll", "TarvekImage.lib", "libTarvekImage.dll.a",
                 "tarvek.exe", "tarvek.h", "tarvek_image.h"]

# objdump -p header fields that any rewrite of a PE file changes: the time
# stamp and checksum are made anew, dropped sections shrink the image and
# its headers, and a stripped symbol table is marked as such.
REWRITTEN_PE_FIELDS = ("Time/Date", "SizeOfImage", "SizeOfHeaders", "CheckSum", "Characteristics")


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def sections(objdump, binary):
    """{name: (size, vma, flags)} from objdump -h."""
    lines = run(objdump, "-h", binary).splitlines()
    found = {}
    for index, line in enumerate(lines):
        fields = line.split()
        if len(fields) == 7 and fields[0].isdigit():
            flags = lines[index + 1].strip() if index + 1 < len(lines) else ""
            found[fields[1]] = (fields[2], fields[3], flags)
    return found


def section_contents(objdump, binary, names):
    """objdump -s of the named sections, without the line naming the file."""
    if not names:
        return ""
    output = run(objdump, "-s", *[argument for name in names for argument in ("-j", name)], binary)
    return output[output.find("Contents of section"):]


def private_headers(objdump, binary):
    """objdump -p without the file's name and the PE fields any rewrite changes."""
    kept = []
    for line in run(objdump, "-p", binary).splitlines():
        field = line.split(maxsplit=1)[0] if line.strip() else ""
        if "file format" in line or line.strip() == "symbols stripped" or field in REWRITTEN_PE_FIELDS:
            continue
        kept.append(line)
    return kept


def debug_link(objcopy, binary, work):
    """(file name, CRC) that the binary's .gnu_debuglink names."""
    link = os.path.join(work, "debuglink.bin")
    run(objcopy, "--dump-section", ".gnu_debuglink=" + link, binary, os.path.join(work, "debuglink.copy"))
    with open(link, "rb") as data:
        content = data.read()
    return content.split(b"\0", 1)[0].decode(), int.from_bytes(content[-4:], "little")


def check_binary(tools, shipped, built, debug_dir, work):
    objdump, objcopy = tools
    problems = []
    shipped_sections = sections(objdump, shipped)
    debug_sections = sorted(name for name in shipped_sections if name.startswith((".debug", ".zdebug")))
    if debug_sections:
        problems.append("carries debug sections " + " ".join(debug_sections))

    if ".gnu_debuglink" not in shipped_sections:
        problems.append("has no .gnu_debuglink section")
    else:
        name, crc = debug_link(objcopy, shipped, work)
        expected = os.path.basename(shipped) + ".debug"
        debug_file = os.path.join(debug_dir, name)
        if name != expected:
            problems.append(f".gnu_debuglink names {name!r}, not {expected!r}")
        elif not os.path.isfile(debug_file):
            problems.append(f"its debug file {debug_file} is missing")
        else:
            with open(debug_file, "rb") as data:
                if zlib.crc32(data.read()) != crc:
                    problems.append(f".gnu_debuglink's CRC does not match {debug_file}")
            if ".debug_info" not in sections(objdump, debug_file):
                problems.append(f"{debug_file} has no .debug_info")

    # Exports, imports, resources, relocations, the DLL's characteristics and
    # the code and data that load: as the build made them.
    built_sections = sections(objdump, built)
    loaded = [name for name, (_, _, flags) in built_sections.items() if "ALLOC" in flags]
    for name in loaded:
        if shipped_sections.get(name) != built_sections[name]:
            problems.append(f"section {name} differs: {shipped_sections.get(name)} instead of "
                            f"{built_sections[name]}")
    if section_contents(objdump, shipped, loaded) != section_contents(objdump, built, loaded):
        problems.append("the contents of its loaded sections differ from " + built)
    shipped_headers, built_headers = private_headers(objdump, shipped), private_headers(objdump, built)
    if shipped_headers != built_headers:
        changed = [line for line in built_headers if line not in shipped_headers][:5]
        problems.append("objdump -p differs from " + built + "; lost or changed: " + repr(changed))
    return [f"{shipped}: {problem}" for problem in problems]


def pairs(arguments):
    return [argument.split("=", 1) for argument in arguments]


def check_zip(options):
    problems = []
    folder = os.path.splitext(os.path.basename(options.zip))[0]
    with zipfile.ZipFile(options.zip) as archive:
        files = sorted(name for name in archive.namelist() if not name.endswith("/"))
        expected = sorted(f"{folder}/{name}" for name in PACKAGE_FILES)
        if files != expected:
            problems.append(f"{options.zip} holds {files}, not {expected}")
        archive.extractall(options.work)
    package = os.path.join(options.work, folder)

    readme = os.path.join(package, "README.txt")
    if os.path.isfile(readme):
        with open(readme, encoding="ascii", errors="replace") as text:
            if options.version not in text.read():
                problems.append(f"{readme} does not name the version {options.version}")

    for name, built in pairs(options.binaries):
        problems += check_binary(options.tools, os.path.join(package, name), built, options.debug_dir,
                                 options.work)
    return problems


def check_installed(options):
    prefix = os.path.join(options.work, "prefix")
    installing = subprocess.run([options.cmake, "--install", options.build_dir, "--prefix", prefix],
                                capture_output=True, text=True)
    if installing.returncode != 0:
        return ["cmake --install failed:\n" + installing.stdout + installing.stderr]
    problems = []
    for path, built in pairs(options.binaries):
        shipped = os.path.join(prefix, path)
        debug_dir = os.path.join(os.path.dirname(shipped), ".debug")
        problems += check_binary(options.tools, shipped, built, debug_dir, options.work)
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    modes = parser.add_subparsers(dest="mode", required=True)
    zip_mode = modes.add_parser("zip")
    zip_mode.add_argument("zip")
    zip_mode.add_argument("--version", required=True)
    zip_mode.add_argument("--debug-dir", required=True)
    installed_mode = modes.add_parser("installed")
    installed_mode.add_argument("build_dir")
    installed_mode.add_argument("--cmake", required=True)
    for mode in (zip_mode, installed_mode):
        mode.add_argument("--work", required=True)
        mode.add_argument("--objdump", required=True)
        mode.add_argument("--objcopy", required=True)
        mode.add_argument("binaries", nargs="+", metavar="SHIPPED=BUILT")
    options = parser.parse_args()
    options.tools = (options.objdump, options.objcopy)

    shutil.rmtree(options.work, ignore_errors=True)
    os.makedirs(options.work)
    problems = check_zip(options) if options.mode == "zip" else check_installed(options)
    for problem in problems:
        print("check_shipped:", problem, file=sys.stderr)
    if not problems:
        print("check_shipped: every shipped binary is stripped and names its debug file")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
