// Folders the outputs go to.
#pragma once

#include <string>

namespace vuk {

// True when path names a folder (links followed).
bool isFolder(const std::string& path);

// Makes the folder path with every missing folder above it; false, with the
// system's error in error, when one cannot be made or a part of the path is
// no folder.
bool createFolders(const std::string& path, int& error);

}  // namespace vuk
