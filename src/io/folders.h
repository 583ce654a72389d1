// Folders the outputs go to.
#pragma once

#include <string>

namespace vuk {

// The folder part of path with its last separator ("out/" of "out/a.img"),
// empty when path has none.
std::string folderOf(const std::string& path);

// The file a path ends at when its symbolic links are followed; the path
// itself when it is no link. Empty when the links do not end.
std::string followLinks(const std::string& path);

// True when path names a folder (links followed).
bool isFolder(const std::string& path);

// Makes the folder path with every missing folder above it; false, with the
// system's error in error, when one cannot be made or a part of the path is
// no folder.
bool createFolders(const std::string& path, int& error);

}  // namespace vuk
