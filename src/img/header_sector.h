// Offsets of the fields in the 512-byte header sector of a container.
#pragma once

#include <cstdint>

#include "io/byte_patches.h"

namespace vuk::headersector {

constexpr uint32_t scrambleByte = 0x00;
constexpr uint32_t versionMajor = 0x08;
constexpr uint32_t versionMinor = 0x09;
constexpr uint32_t updateMonth = 0x0a;
constexpr uint32_t updateYear = 0x0b;
constexpr uint32_t mapSourceFlag = 0x0e;
constexpr uint32_t checksum = checksumPosition;  // the byte the patch applier keeps right
constexpr uint32_t signatureDisk = 0x10;  // "DSKIMG" (also read: "DSDIMG")
constexpr uint32_t geometryMarker = 0x17;
constexpr uint32_t sectorsPerTrack = 0x18;
constexpr uint32_t heads = 0x1a;
constexpr uint32_t cylinders = 0x1c;
constexpr uint32_t productCode = 0x30;    // 12 characters packed into 9 bytes
constexpr uint32_t creationDate = 0x39;   // u16 year, month, day, hour, minute, second
constexpr uint32_t directorySector = 0x40;
constexpr uint32_t signatureGarmin = 0x41;  // "GARMIN"
constexpr uint32_t descriptionFirst = 0x49;
constexpr uint32_t descriptionFirstLength = 20;
constexpr uint32_t headsCopy = 0x5d;
constexpr uint32_t sectorsCopy = 0x5f;
constexpr uint32_t blockExponent1 = 0x61;
constexpr uint32_t blockExponent2 = 0x62;
constexpr uint32_t totalSectorsShifted = 0x63;
constexpr uint32_t descriptionSecond = 0x65;
constexpr uint32_t descriptionSecondLength = 30;
constexpr uint32_t partitionStartSector = 0x1c0;
constexpr uint32_t partitionEndHead = 0x1c3;
constexpr uint32_t partitionEndSector = 0x1c4;
constexpr uint32_t partitionEndCylinder = 0x1c5;
constexpr uint32_t totalSectors = 0x1ca;
constexpr uint32_t bootSignature = 0x1fe;  // 0x55, 0xaa

}  // namespace vuk::headersector
