// What a new IMG file may hold. The planners refuse a file beyond these
// limits before anything is created, and the writer holds to the same ones.
#pragma once

#include <cstdint>

namespace vuk {

// Blocks of a file, the header area included. Block numbers are 16 bits and
// 0xffff ends a block list, so 0 to 0xfffe could be named; the planners have
// always stopped at 0xfff8 blocks (numbers 0 to 0xfff7), which keeps the
// block size they choose, and with it every file they plan, as it was.
constexpr uint32_t maxImageBlocks = 0xfff8;  // 65528

// Largest block size: block exponent 11 in the header.
constexpr uint32_t maxBlockSize = 1u << 20;

// Data of at most 2^27 sectors of 512 bytes (64 GiB) is planned at all.
constexpr uint64_t maxImageSectors = 1ull << 27;

// The entries of one subfile are numbered in one byte: part 256 would read
// as part 0. A subfile may take at most 256 entries of 240 blocks.
constexpr uint32_t maxEntriesPerSubfile = 256;

// A directory entry states the size of its subfile in 32 bits.
constexpr uint64_t maxSubfileSize = 0xffffffffull;

}  // namespace vuk
