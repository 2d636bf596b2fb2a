"""The types the package's signatures name."""
from __future__ import annotations

import os
from typing import Union

# A file name: str, bytes or a path object of either.
PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
# A buffer of bytes; the functions take any contiguous buffer, these are the usual ones.
BytesLike = Union[bytes, bytearray, memoryview]
