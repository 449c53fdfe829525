#pragma once
// Process-wide settings of the memory allocator, made once at the start of a
// program (and of a benchmark that stands for one).

namespace orvx {

// Freed memory stays with the process, up to 64 MB at the top of the heap,
// and blocks up to 16 MB come from the heap rather than from pages of their
// own. Receiving and sorting take and free buffers of a mail's size mail
// after mail; handing those pages back to the system and faulting them in
// again at once cost more than the work on them.
void keepFreedMemoryAtHand();

}  // namespace orvx
