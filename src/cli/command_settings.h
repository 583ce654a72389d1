// The settings each command takes, made from the options of the command
// line.
#pragma once

#include "cli/run_options.h"
#include "img/load.h"
#include "join/join.h"
#include "mapsource/mapsource_settings.h"
#include "modify/modify_settings.h"
#include "split/split_settings.h"
#include "writer/image_writer.h"

namespace vuk {

JoinSettings joinSettingsOf(const RunOptions& options);

LoadSettings loadSettingsOf(const RunOptions& options);

ModifySettings modifySettingsOf(const RunOptions& options);

// The split commands -s, -G, -g and -k; -o names the output folder.
SplitSettings splitSettingsOf(const RunOptions& options);

// -S: the split settings with the MapSource rules and the package settings.
SplitSettings mapSourceSplitSettingsOf(const RunOptions& options);

}  // namespace vuk
