// The process heap of the tool, set up once at start.
#pragma once

namespace vuk {

// Lets the heap grow in 2 MiB pages where the system offers them. Loading a
// container with tens of thousands of directory entries touches megabytes of
// fresh memory (the directory, the subfile headers, the model), and with
// 4 KiB pages every first touch costs a page fault: on a large directory
// that took longer than reading the file. Without such pages nothing
// changes.
//
// It relies on where the C library places a freed block, and keeps up to
// 128 MiB of freed memory for later blocks instead of handing it back to
// the system. The environment variable VUK_HEAP_SETUP=0 turns it off; the
// tool works the same, only slower on large directories.
void setUpHeap();

}  // namespace vuk
