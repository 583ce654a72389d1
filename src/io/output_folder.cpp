/*
 * Builds a folder of files under a temporary name and swaps it in for the target by renames. A
 * create that succeeds comes first; makeFolder and createFile then fill the folder, and commit or
 * discard ends it. A non-empty temporary_ marks an output as pending, and the same folder stays
 * registered for removal on a signal until it is renamed or removed. Errors name the target, not
 * the temporary folder.
 */
#include "io/output_folder.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "io/output_file.h"
#include "io/platform.h"
#include "io/temporary_files.h"

namespace vuk {

namespace {

constexpr int temporaryNameAttempts = 100;

// A name beside target that nothing has: ".<name>.<process>-<n><ending>".
std::string besideTarget(const std::string& target, int attempt, const char* ending) {
  // The name stays in the target's own folder, so the later rename moves nothing between file
  // systems. For out/My.gmap, process 4711, attempt 0 and ".tmp" this gives
  // out/.My.gmap.4711-0.tmp.
  const size_t slash = target.find_last_of(pathSeparators);
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%ld-%d%s", processNumber(), attempt, ending);
  return folder + "." + name + suffix;
}

// The first file under folder that the guard keeps outputs off; empty when
// none (links are not followed out of the folder).
std::string protectedFileIn(const std::string& folder, OutputGuard& guard, int depth = 0) {
  std::vector<std::string> names;
  if (depth > 32 || !folderNames(folder, names)) return std::string();
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    EntryStatus status;
    if (!entryStatus(path, status)) continue;
    if (status.kind == EntryStatus::Kind::folder) {
      std::string found = protectedFileIn(path, guard, depth + 1);
      if (!found.empty()) return found;
    } else if (status.kind == EntryStatus::Kind::file && guard.check(path).failed()) {
      return path;
    }
  }
  return std::string();
}

}  // namespace

FileError OutputFolder::createFailed(int error) {
  if (guard_ != nullptr) guard_->countFailure();
  return FileError(FileFailure::create, target_, error);
}

FileError OutputFolder::create(const std::string& target) {
  discard();
  // "out/My.gmap/" names the folder out/My.gmap.
  target_ = target;
  // With a separator left at the end, besideTarget would find an empty name and place the
  // temporary folder inside the target. The size test keeps a bare "/" whole.
  while (target_.size() > 1 && std::string(pathSeparators).find(target_.back()) != std::string::npos)
    target_.pop_back();
  // check has already counted the refusal, so the error is built here directly; createFailed would
  // count it twice.
  if (guard_ != nullptr && (guard_->check(target_).failed() ||
                            (isFolderEntry(target_) && !protectedFileIn(target_, *guard_).empty())))
    return FileError(FileFailure::outputIsInput, target_);
  for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt) {
    const std::string name = besideTarget(target_, attempt, ".tmp");
    if (!vuk::makeFolder(name)) {
      // Only a taken name is worth another number; any other reason ends the attempts at once.
      if (errno == EEXIST) continue;
      return createFailed(errno);
    }
    temporary_ = name;
    if (!rememberTemporaryFolder(temporary_)) {
      // Without a place a signal could not remove it.
      removeFolderTree(temporary_);
      temporary_.clear();
      return createFailed(0);
    }
    return FileError();
  }
  return createFailed(EEXIST);
}

FileError OutputFolder::makeFolder(const std::string& name) const {
  const std::string path = joinOutputPath(temporary_, name);
  // An entry already there counts as success, so the same folder may be asked for again.
  if (vuk::makeFolder(path) || errno == EEXIST) return FileError();
  return FileError(FileFailure::create, joinOutputPath(target_, name), errno);
}

FileError OutputFolder::createFile(OutputFile& file, const std::string& name) const {
  // With an empty directory joinOutputPath returns the bare name, which would put the file in the
  // current folder.
  if (temporary_.empty()) return FileError(FileFailure::create, joinOutputPath(target_, name));
  return file.createNew(joinOutputPath(temporary_, name), joinOutputPath(target_, name));
}

FileError OutputFolder::commit() {
  if (temporary_.empty()) return createFailed(0);
  // An existing folder steps aside first and goes only once the new one
  // holds the name; when the new one cannot take it, the old one returns.
  std::string aside;
  if (isFolderEntry(target_)) {
    for (int attempt = 0; attempt < temporaryNameAttempts && aside.empty(); ++attempt) {
      const std::string name = besideTarget(target_, attempt, ".old");
      EntryStatus status;
      if (!entryStatus(name, status)) aside = name;
    }
    if (aside.empty() || !renameOver(target_, aside)) {
      // Kept before discard, whose own calls may change errno.
      const int error = errno;
      discard();
      return createFailed(error);
    }
  }
  if (!renameOver(temporary_, target_)) {
    const int error = errno;
    if (!aside.empty()) renameOver(aside, target_);
    discard();
    return createFailed(error);
  }
  // Forgotten only after the rename: a signal in between finds nothing under the old name, while
  // the other order could leave the folder behind.
  forgetTemporaryFolder();
  temporary_.clear();
  if (!aside.empty()) removeFolderTree(aside);
  return FileError();
}

void OutputFolder::discard() {
  if (temporary_.empty()) return;
  // Removed before it is forgotten, so a signal during the removal still cleans up the rest.
  removeFolderTree(temporary_);
  forgetTemporaryFolder();
  temporary_.clear();
}

bool OutputFolder::isFolderEntry(const std::string& path) {
  EntryStatus status;
  return entryStatus(path, status) && status.kind == EntryStatus::Kind::folder;
}

}  // namespace vuk
