// The process-wide write barrier: the heavy side of a pair of fences whose other side, on a hot path, is only a
// compiler barrier.
#pragma once

// Makes every store that any thread of the process has made visible to all of them before it returns. Costs
// microseconds; meant for the rare side of a protocol (replacing a list that a data thread reads).
void FlushProcessWriteBuffers();
