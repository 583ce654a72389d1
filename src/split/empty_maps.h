// -k: for every map of an input, a map source template of an empty map
// with the same ID, levels and bounding box (NAME.mp), and one list of the
// bounding boxes per input (its name with the ending .list).
#pragma once

#include "img/img_file.h"
#include "split/split_context.h"
#include "split/split_records.h"

namespace vuk {

// The per-input step. An output that cannot be made is passed over; a
// template or list that cannot be written fails the step.
bool splitInputEmptyMaps(const ImgFile& file, const SplitContext& context, InputSplitRecord& record);

}  // namespace vuk
