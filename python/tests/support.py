"""What the Python suites share: the tarvek command, the corpus, temporary
folders and python3-intelhex where it is installed."""
import csv
import os
import shutil
import subprocess
import tempfile
import unittest

try:
    import intelhex
except ImportError:  # the tests against it are skipped
    intelhex = None

SOURCE_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
HEADER = os.path.join(SOURCE_DIR, "include", "tarvek.h")
DEF_FILE = os.path.join(SOURCE_DIR, "module", "Tarvek.def")
CORPUS_DIR = os.environ.get("TARVEK_CORPUS_DIR") or os.path.join(SOURCE_DIR, "..", "shared", "corpus")


def command_path():
    path = os.environ.get("TARVEK_COMMAND") or shutil.which("tarvek")
    if not path:
        raise unittest.SkipTest("no tarvek command (TARVEK_COMMAND)")
    return path


def run_command(*arguments, check=True):
    """The tarvek command's exit status and standard output."""
    done = subprocess.run([command_path(), *map(str, arguments)], capture_output=True, text=True)
    if check and done.returncode != 0:
        raise AssertionError(f"tarvek {' '.join(map(str, arguments))}: {done.returncode} {done.stderr}")
    return done


def corpus_files():
    """The corpus's HEX files as MANIFEST.tsv lists them; skips without it."""
    manifest = os.path.join(CORPUS_DIR, "MANIFEST.tsv")
    if not os.path.isfile(manifest):
        raise unittest.SkipTest(f"no corpus at {CORPUS_DIR}")
    with open(manifest, newline="") as table:
        rows = list(csv.DictReader(table, delimiter="\t"))
    return [os.path.join(CORPUS_DIR, row["file"]) for row in rows]


def needs_intelhex(test):
    return unittest.skipIf(intelhex is None, "python3-intelhex is not installed")(test)


class TemporaryFolder(unittest.TestCase):
    """A test case with a fresh folder, removed afterwards."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tarvek-python-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def write_text(self, name, text):
        path = self.path(name)
        with open(path, "w", newline="") as file:
            file.write(text)
        return path

    def read_bytes(self, path):
        with open(path, "rb") as file:
            return file.read()
