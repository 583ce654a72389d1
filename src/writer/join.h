// Joining every input into one new IMG file (-j): the maps and data subfiles
// of the containers and the stand-alone subfile files, written category by
// category across all inputs, with one new MPS subfile listing every map.
// The family files of -G reuse the category passes for one input at a time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cli/run_options.h"
#include "img/img_file.h"
#include "writer/image_layout.h"
#include "writer/image_writer.h"

namespace vuk {

bool joinFiles(std::vector<ImgFile>& files, const RunOptions& options);

// Prints the warning about maps that carry the same map number, once per
// neighbouring pair in map number order.
void warnRepeatedMapNumbers(std::span<const ImgFile> inputs);

// Refuses an output that is one of the inputs (the same file, also through
// another name or a link): writing it would destroy the input before it is
// read.
bool outputIsNoInput(const std::string& output, std::span<const ImgFile> inputs);

// Writes what one input holds of the classes in classMask: its maps in
// directory order, or the stand-alone file itself, with the map records.
bool writeInputClasses(ImgFile& file, uint32_t classMask, ImageWriter& writer, const RunOptions& options,
                       MapSelection selection = nullptr);

// The category passes "indexes", "data MD2", "data TRF", "data TYP",
// "data MMR", "maps NT", "maps MPC", then "other" for any class present and
// not written yet, each across all inputs in run order.
bool writeCategoryPasses(std::span<ImgFile> inputs, uint32_t presentClasses, ImageWriter& writer,
                         const RunOptions& options, MapSelection selection = nullptr);

}  // namespace vuk
