// Helpers of the in-place modification tests: comparing bytes, crafted TYP
// and MPS subfiles, and mkgmap as a judge of an edited file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image_view.h"
#include "little_endian.h"
#include "test_support.h"
#include "workspace.h"

namespace vuktest {

// Empty when the two are equal; else their sizes or the first differing
// offsets with both values, for a readable failure.
std::string differences(const Bytes& actual, const Bytes& expected);

// expected with the header dates of actual: an edit or a split stamps the
// time of its run there.
Bytes withDatesOf(Bytes expected, const Bytes& actual);

// Sum of all bytes modulo 256.
uint8_t byteSum(const Bytes& bytes);

// The text of a run: the banner and the lines given.
std::string output(const std::string& lines);

// A TYP header of size bytes (at least 160) with code page, Family and
// Product ID; the bytes behind the header follow a pattern of seed.
Bytes typFile(uint32_t size, uint16_t familyId, uint16_t productId, uint16_t codePage, uint8_t seed = 1);

// An MPS subfile with an 'L' record for each of the map numbers, an 'F'
// record and a 'V' record.
Bytes mpsWith(const std::vector<uint32_t>& mapNumbers, uint16_t familyId, uint16_t productId,
              const std::string& product = "PRODUCT", const std::string& mapset = "MAPSET");

// True when mkgmap is installed; the interop tests skip without it.
bool haveMkgmap();
// Runs mkgmap --gmapsupp on the files of the workspace; returns its log,
// empty when it failed.
bool mkgmapReads(const Workspace& space, const std::vector<std::string>& names, std::string& log);

}  // namespace vuktest
