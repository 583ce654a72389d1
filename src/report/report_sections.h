// The sections of the information report, each in a file of its own, and
// what they share.
#pragma once

#include <string>

#include "img/img_file.h"
#include "io/messages.h"
#include "report/report.h"
#include "report/kept_bytes.h"
#include "report/report_facts.h"

namespace vuk::report {

// File name and length, and the note on format errors (header_lines.cpp).
void printFileLines(Messages& out, const ImgFile& file);

// Date, signature, version and product code of the container header, the
// mapset description and, verbose, the directory geometry (header_lines.cpp).
void printHeaderLines(Messages& out, const ImgFile& file, const ReportSettings& settings);

// One row per directory entry with the details of its subfile (verbose;
// subfile_list.cpp).
void printSubfileList(Messages& out, const ImgFile& file);

// One row per map (map_lines.cpp).
void printMapList(Messages& out, const ImgFile& file, const ReportSettings& settings);

// The line of an input that is a single subfile (standalone_lines.cpp).
void printStandaloneBlock(Messages& out, const ImgFile& file, const ReportSettings& settings);

// The records of the MPS subfile (mps_lines.cpp).
void printMpsRecords(Messages& out, const ImgFile& file, const ReportSettings& settings);

// The header details of one subfile, each on a line of its own that begins
// with a line feed and a tab (subfile_details.cpp).
void printSubfileDetails(Messages& out, const Subfile& subfile);

// Verbose ending of a map row and of an 'L' record: "  >third  >first",
// each "-" when it does not count, the first left out when both count and
// are equal (mps_lines.cpp).
void printThirdAndFirst(Messages& out, const MapTexts& texts);

}  // namespace vuk::report
