// The process heap of the tool, set up once at start.
#pragma once

namespace vuk {

// Lets the heap grow in 2 MiB pages where the system offers them. Loading a
// container with tens of thousands of directory entries touches megabytes of
// fresh memory (the directory, the subfile headers, the model), and with
// 4 KiB pages every first touch costs a page fault: on a large directory
// that took longer than reading the file. Without such pages nothing
// changes.
void setUpHeap();

}  // namespace vuk
