"""Every export declared with the types of its pointer type in tarvek.h,
and the package's constants and version as the header has them."""
import ctypes
import os
import re
import subprocess
import sys
import unittest

import support
import tarvek
from tarvek import _image_library, _library, hexfile, host

# The header's C types as ctypes spells them.
C_TYPES = {
    "void": None,
    "uint8_t": ctypes.c_uint8,
    "uint16_t": ctypes.c_uint16,
    "uint32_t": ctypes.c_uint32,
    "int32_t": ctypes.c_int32,
    "const char *": ctypes.c_char_p,
    "char *": ctypes.POINTER(ctypes.c_char),
    "uint8_t *": ctypes.POINTER(ctypes.c_uint8),
    "const uint8_t *": ctypes.POINTER(ctypes.c_uint8),
    "uint32_t *": ctypes.POINTER(ctypes.c_uint32),
    "void *": ctypes.c_void_p,
}


def header_text():
    with open(support.HEADER) as header:
        return header.read()


def header_pointer_types():
    """{name: (result, [argument types])} from the tarvek_<name>_fn typedefs."""
    found = {}
    pattern = re.compile(r"typedef\s+([\w\s]+?\*?)\s*\(TARVEK_CALL\s*\*tarvek_(\w+)_fn\)\s*\(([^)]*)\)")
    for result, name, arguments in pattern.findall(header_text()):
        types = []
        for argument in arguments.split(","):
            argument = " ".join(argument.split())
            if argument == "void":
                continue
            # The type is all but the parameter's name.
            declared = re.match(r"(.*?)(\w+)$", argument).group(1).strip()
            types.append(" ".join(declared.replace("*", " *").split()))
        found[name] = (" ".join(result.replace("*", " *").split()), types)
    return found


def header_macro(name):
    return re.search(rf"#define {name} (\S+)", header_text()).group(1)


class Declarations(unittest.TestCase):
    def test_every_export_has_the_header_types(self):
        declared = header_pointer_types()
        with open(support.DEF_FILE) as definitions:
            exported = {line.strip() for line in definitions
                        if line.startswith("    ") and not line.strip().startswith(";")}
        self.assertEqual(len(exported), 45)
        self.assertEqual(set(declared), exported)
        self.assertEqual(set(_library.EXPORTS), exported)
        for name, (result, arguments) in declared.items():
            with self.subTest(export=name):
                function = getattr(_library.library, name)
                self.assertIs(function.restype, C_TYPES[result])
                self.assertEqual(function.argtypes, [C_TYPES[argument] for argument in arguments])

    def test_results_are_read_at_their_widths(self):
        # ctypes' default int result would give -2147483648 and cut pointers.
        cases = [
            (lambda: tarvek.reverse32(1), 0x80000000),
            (lambda: tarvek.reverse32_bytes(0x000000FF), 0xFF000000),
            (lambda: tarvek.reverse16(1), 0x8000),
            (lambda: tarvek.reverse8(1), 0x80),
        ]
        for index, (call, expected) in enumerate(cases):
            with self.subTest(case=index):
                self.assertEqual(call(), expected)

    def test_constants_and_version_match_the_header(self):
        self.assertEqual(tarvek.__version__, header_macro("TARVEK_VERSION_STRING").strip('"'))
        self.assertEqual(tarvek.version(), tarvek.__version__)
        self.assertEqual(host.PATH_SIZE, int(header_macro("TARVEK_DLL_PATH_SIZE")))
        self.assertEqual(hexfile.MESSAGE_SIZE, int(header_macro("HEXFILE_MESSAGE_SIZE")))
        for name in ("OK", "INTERNAL_ERROR", "OPEN_FAILED", "NO_DATA"):
            with self.subTest(code=name):
                self.assertEqual(getattr(tarvek, name), int(header_macro("HEXFILE_" + name)))


# The image header's C types as ctypes spells them.
IMAGE_C_TYPES = {
    "void": None,
    "uint8_t": ctypes.c_uint8,
    "int32_t": ctypes.c_int32,
    "uint32_t": ctypes.c_uint32,
    "uint64_t": ctypes.c_uint64,
    "const char *": ctypes.c_char_p,
    "tarvek_image *": ctypes.c_void_p,
    "const tarvek_image *": ctypes.c_void_p,
    "tarvek_image * *": ctypes.POINTER(ctypes.c_void_p),
    "uint8_t *": ctypes.POINTER(ctypes.c_uint8),
    "uint32_t *": ctypes.POINTER(ctypes.c_uint32),
    "uint64_t *": ctypes.POINTER(ctypes.c_uint64),
    "const uint8_t * *": ctypes.POINTER(ctypes.POINTER(ctypes.c_uint8)),
    "const uint8_t *": ctypes.POINTER(ctypes.c_uint8),
    "const tarvek_image *const *": ctypes.POINTER(ctypes.c_void_p),
    "const uint32_t *": ctypes.POINTER(ctypes.c_uint32),
    "int64_t": ctypes.c_int64,
}


class ImageLibraryDeclarations(unittest.TestCase):
    def test_every_export_has_the_header_types(self):
        with open(os.path.join(support.SOURCE_DIR, "include", "tarvek_image.h")) as header:
            text = header.read()
        pattern = re.compile(r"typedef\s+([\w\s]+?\*?)\s*\(TARVEK_IMAGE_CALL\s*\*(tarvek_image_\w+)_fn\)\s*\(([^)]*)\)")
        declared = {}
        for result, name, arguments in pattern.findall(text):
            types = [" ".join(re.match(r"(.*?)(\w+)$", " ".join(argument.split())).group(1).replace("*", " *").split())
                     for argument in arguments.split(",")]
            declared[name] = (" ".join(result.replace("*", " *").split()), types)
        with open(os.path.join(support.SOURCE_DIR, "image_module", "TarvekImage.def")) as definitions:
            exported = {line.strip() for line in definitions
                        if line.startswith("    ") and not line.strip().startswith(";")}
        self.assertEqual(set(declared), exported)
        self.assertEqual(set(_image_library.EXPORTS), exported)
        for name, (result, arguments) in declared.items():
            with self.subTest(export=name):
                self.assertIs(_image_library.EXPORTS[name][0], IMAGE_C_TYPES[result])
                self.assertEqual(_image_library.EXPORTS[name][1], [IMAGE_C_TYPES[argument] for argument in arguments])
                if _image_library.library is not None:
                    self.assertIs(getattr(_image_library.library, name).restype, IMAGE_C_TYPES[result])

    def test_codes_match_the_header(self):
        with open(os.path.join(support.SOURCE_DIR, "include", "tarvek_image.h")) as header:
            text = header.read()
        for name in ("OK", "CANNOT_OPEN", "CANNOT_READ", "OUT_OF_MEMORY", "DATA_CUT_SHORT", "BAD_ARGUMENT",
                     "OUT_OF_RANGE", "CANNOT_CREATE", "CANNOT_WRITE", "CONFLICT", "BAD_START_TYPE", "BAD_RANGE",
                     "ADDRESS_TOO_LARGE", "HEADER_TOO_LONG", "FORMAT_UNKNOWN", "FORMAT_IHEX", "FORMAT_SREC"):
            with self.subTest(code=name):
                self.assertEqual(getattr(_image_library, name),
                                 int(re.search(rf"#define TARVEK_IMAGE_{name} (\S+)", text).group(1)))
        for name, code in _image_library.CRC_ALGORITHMS.items():
            with self.subTest(algorithm=name):
                macro = "SUM8" if name == "sum8" else name.upper().replace("-", "_")
                self.assertEqual(code, int(re.search(rf"#define TARVEK_IMAGE_{macro} (\S+)", text).group(1)))


class Loading(unittest.TestCase):
    def import_with(self, library):
        environment = dict(os.environ, TARVEK_LIBRARY=library)
        return subprocess.run([sys.executable, "-B", "-c", "import tarvek; print(tarvek.library_path())"],
                              env=environment, capture_output=True, text=True)

    def test_the_named_library_is_loaded(self):
        done = self.import_with(os.environ["TARVEK_LIBRARY"])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(os.path.samefile(done.stdout.strip(), os.environ["TARVEK_LIBRARY"]))

    def test_a_missing_library_is_an_import_error(self):
        done = self.import_with("/nonexistent/libtarvek.so.1")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("ImportError: tarvek: the library cannot be loaded", done.stderr)
        self.assertIn("/nonexistent/libtarvek.so.1", done.stderr)


if __name__ == "__main__":
    unittest.main()
