// The stack scrub: zeros over the stack just below the caller and over a
// heap block.
#pragma once

namespace tarvek::util {

// Fills 65,536 bytes of its own frame, which lies directly below its
// caller's, and a 65,536-byte heap block with zeros, then frees the block.
// Without a block it still scrubs the stack.
void scrub_stack_and_heap() noexcept;

}  // namespace tarvek::util
