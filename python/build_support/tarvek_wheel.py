"""The package's build backend (PEP 517): a wheel of the package's sources
with the build's two libraries inside it, as ctypes-based wheels carry
theirs, so that a virtual environment holds everything it imports.

It needs nothing but the standard library: pip builds the wheel offline,
in an isolated environment or not, with no setuptools or wheel package in
the target environment. The libraries are copied from TARVEK_LIBRARY_DIR
when it is set, else from the native build of this source tree
(build/native/bin); a build without them is refused, since a wheel
without its libraries could not be imported.
"""
import base64
import hashlib
import os
import re
import sys
import sysconfig
import zipfile

NAME = "tarvek"
SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
PACKAGE = os.path.join(SOURCE, NAME)
LIBRARY_DIR_VARIABLE = "TARVEK_LIBRARY_DIR"

if sys.platform == "win32":
    LIBRARIES = ("Tarvek.dll", "TarvekImage.dll")
else:
    LIBRARIES = ("libtarvek.so.1", "libtarvek_image.so.1")


def _version():
    with open(os.path.join(PACKAGE, "__init__.py"), encoding="utf-8") as source:
        return re.search(r'^__version__ = "([^"]+)"', source.read(), re.M).group(1)


def _library_dir():
    return os.environ.get(LIBRARY_DIR_VARIABLE) or os.path.join(SOURCE, "..", "build", "native", "bin")


def _platform_tag():
    return re.sub(r"[-.]", "_", sysconfig.get_platform())


def _package_files():
    """(name in the wheel, file, mode): the sources as they are, the
    libraries as the files their names lead to."""
    files = []
    for name in sorted(os.listdir(PACKAGE)):
        # _location.py is cmake --install's alone: a wheel finds its
        # libraries beside the package.
        if name.endswith(".py") and name != "_location.py" or name == "py.typed":
            files.append((f"{NAME}/{name}", os.path.join(PACKAGE, name), 0o644))
    folder = _library_dir()
    for name in LIBRARIES:
        path = os.path.realpath(os.path.join(folder, name))
        if not os.path.isfile(path):
            raise RuntimeError(f"{name} is not in {os.path.abspath(folder)}: build the library first, "
                               f"or set {LIBRARY_DIR_VARIABLE} to the folder that holds it")
        files.append((f"{NAME}/{name}", path, 0o755))
    return files


def _metadata(version):
    return (f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {version}\n"
            "Summary: Intel HEX images, bits and the rest of the Tarvek library, over ctypes\n"
            "Requires-Python: >=3.7\n")


def _digest(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()


def get_requires_for_build_wheel(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    version = _version()
    tag = f"py3-none-{_platform_tag()}"
    info = f"{NAME}-{version}.dist-info"
    wheel_name = f"{NAME}-{version}-{tag}.whl"
    entries = []
    for name, path, mode in _package_files():
        with open(path, "rb") as file:
            entries.append((name, file.read(), mode))
    entries.append((f"{info}/METADATA", _metadata(version).encode(), 0o644))
    entries.append((f"{info}/WHEEL", (f"Wheel-Version: 1.0\nGenerator: {NAME}_wheel\nRoot-Is-Purelib: false\n"
                                      f"Tag: {tag}\n").encode(), 0o644))
    entries.append((f"{info}/top_level.txt", f"{NAME}\n".encode(), 0o644))
    record = "".join(f"{name},{_digest(data)},{len(data)}\n" for name, data, _ in entries) + f"{info}/RECORD,,\n"
    entries.append((f"{info}/RECORD", record.encode(), 0o644))
    # Written under another name and renamed when complete.
    target = os.path.join(wheel_directory, wheel_name)
    partial = target + ".part"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, data, mode in entries:
            entry = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            entry.external_attr = (0o100000 | mode) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(entry, data)
    os.replace(partial, target)
    return wheel_name
