// Which way the HEX reader scans text and decodes pairs: the plain scalar
// code, which is the reference, or SSE2 beside it where the processor has
// it. Both must give the same results byte for byte.
#pragma once

namespace tarvek::hexfile {

// Whether the SSE2 paths run: always on x86-64, on a 32-bit x86 build when
// cpuid says the processor has SSE2, never elsewhere; false while tests
// force the scalar paths.
bool sse2_paths_enabled() noexcept;

// For tests and fuzz targets: true makes every later read use the scalar
// paths, false gives the choice back to the processor check.
void force_scalar_paths(bool forced) noexcept;

}  // namespace tarvek::hexfile
