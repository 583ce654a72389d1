#include "io/output_guard.h"

#include "io/folders.h"
#include "io/format.h"
#include "io/platform.h"

namespace vuk {

namespace {

// The code points of a UTF-8 name with letters of either case made one:
// ASCII and the cased letters of Latin-1, Latin Extended-A, Greek and
// Cyrillic. Folding more than a folder does is safe, since the folder's own
// listing decides; a byte that is no UTF-8 stays as it is.
std::u32string folded(const std::string& name) {
  std::u32string result;
  for (size_t i = 0; i < name.size();) {
    const auto lead = static_cast<unsigned char>(name[i]);
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    char32_t c = lead;
    bool valid = length != 0 && i + static_cast<size_t>(length) <= name.size();
    if (valid && length > 1) {
      c = lead & (0x7f >> length);
      for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(name[i + static_cast<size_t>(k)]);
        valid = valid && (next >> 6) == 2;
        c = (c << 6) | (next & 0x3f);
      }
    }
    if (!valid) {
      result.push_back(0xdc00 + lead);
      ++i;
      continue;
    }
    i += static_cast<size_t>(length);
    if ((c >= 'A' && c <= 'Z') || (c >= 0xc0 && c <= 0xde && c != 0xd7) || (c >= 0x391 && c <= 0x3ab) ||
        (c >= 0x410 && c <= 0x42f))
      c += 0x20;
    else if (c >= 0x400 && c <= 0x40f)
      c += 0x50;
    else if (c == 0x178)
      c = 0xff;
    else if ((c >= 0x100 && c <= 0x137) || (c >= 0x14a && c <= 0x177))
      c |= 1;
    else if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e))
      c += c & 1;
    result.push_back(c);
  }
  return result;
}

// The folder a path is in ("." for a bare name); path itself for a root.
std::string parentOf(std::string path) {
  while (path.size() > 1 && std::string(pathSeparators).find(path.back()) != std::string::npos) path.pop_back();
  const size_t slash = path.find_last_of(pathSeparators);
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash == 0 ? 1 : slash);
}

// Whether two paths on one volume lead to one entry, where one or both may
// spell a name (of the entry or of a folder above it) in another case than
// its folder stores it.
bool sameEntry(const std::string& a, const std::string& b) {
  EntryStatus first, second;
  if (!linkedStatus(a, first) || !linkedStatus(b, second) || first.volume != second.volume) return false;
  if (first.index == second.index) return true;
  const std::string nameA = baseName(a), nameB = baseName(b);
  if (folded(nameA) != folded(nameB)) return false;
  const std::string folderA = parentOf(a), folderB = parentOf(b);
  if (folderA == a || folderB == b || !sameEntry(folderA, folderB)) return false;
  return sameNameInFolder(nameA, nameB, [&](const std::string& name) { return folderLists(folderA, name); });
}

}  // namespace

bool sameNameInFolder(const std::string& a, const std::string& b,
                      const std::function<bool(const std::string&)>& listed) {
  if (a == b) return true;
  return folded(a) == folded(b) && (!listed(a) || !listed(b));
}

void OutputGuard::protect(const std::string& path) {
  EntryStatus status;
  if (!linkedStatus(path, status)) return;
  const std::string target = followLinks(path);
  protected_.push_back({status.volume, status.index, target.empty() ? path : target});
}

FileError OutputGuard::check(const std::string& path) {
  EntryStatus status;
  if (protected_.empty() || !linkedStatus(path, status)) return {};  // not there yet: no input
  const std::string target = followLinks(path);
  const std::u32string name = folded(baseName(target));
  for (const Input& input : protected_) {
    const bool same = input.device == status.volume &&
                      (input.inode == status.index ||
                       (!target.empty() && folded(baseName(input.path)) == name && sameEntry(target, input.path)));
    if (same) {
      countFailure();
      return FileError(FileFailure::outputIsInput, path);
    }
  }
  return {};
}

}  // namespace vuk
