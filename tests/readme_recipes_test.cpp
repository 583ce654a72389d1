// The task recipes of the README, run as a user would run them: every `sh`
// block of its Tasks section, in a folder of copies of the sample files with
// the tool on the PATH. Each command must succeed, and the `text` block
// after a recipe must be what it prints. POSIX only (a shell runs them).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using vuktest::TempDir;

struct Recipe {
  std::string heading;
  std::string commands;
  std::vector<std::string> printed;  // the text block after the recipe
  bool showsOutput = false;          // whether it has one
};

// The fenced blocks of the section "## Tasks", each `sh` block a recipe and
// a `text` block the output of the recipe before it.
std::vector<Recipe> taskRecipes(const std::string& readme) {
  std::ifstream in(readme);
  std::vector<Recipe> recipes;
  std::string line, heading, fence;
  bool inTasks = false;
  while (std::getline(in, line)) {
    if (fence.empty() && line.rfind("## ", 0) == 0) inTasks = line == "## Tasks";
    if (!inTasks) continue;
    if (fence.empty() && line.rfind("### ", 0) == 0) heading = line.substr(4);
    if (line.rfind("```", 0) == 0) {
      if (!fence.empty()) {
        fence.clear();
      } else {
        fence = line.substr(3);
        if (fence == "sh") recipes.push_back({heading, "", {}, false});
        if (fence == "text" && !recipes.empty()) recipes.back().showsOutput = true;
        if (fence.empty()) fence = "plain";
      }
      continue;
    }
    if (fence == "sh") recipes.back().commands += line + "\n";
    if (fence == "text" && !recipes.empty()) recipes.back().printed.push_back(line);
  }
  return recipes;
}

// A line as it is compared: runs of blanks and tabs as one blank, none at
// either end.
std::string normalised(const std::string& line) {
  std::string out;
  for (char c : line) {
    const bool blank = c == ' ' || c == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::vector<std::string> textLines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines)
    if (std::string n = normalised(line); !n.empty()) out.push_back(n);
  return out;
}

// Whether the output matches what the README shows; a shown line "..."
// stands for any one line.
bool matches(const std::vector<std::string>& shown, const std::vector<std::string>& got) {
  if (shown.size() != got.size()) return false;
  for (size_t i = 0; i < shown.size(); ++i)
    if (shown[i] != "..." && shown[i] != got[i]) return false;
  return true;
}

vuktest::RunResult runRecipe(const std::string& commands) {
  TempDir folder;
  for (const auto& entry : std::filesystem::directory_iterator(vuktest::dataPath(""))) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".img" || ext == ".typ") std::filesystem::copy_file(entry.path(), folder.file(entry.path().filename().string()));
  }
  std::filesystem::create_directory(folder.file("bin"));
  std::filesystem::create_symlink(std::filesystem::absolute(vuktest::vukBinary()), folder.file("bin/vuk"));
  std::ofstream(folder.file("recipe.sh")) << commands;
  return vuktest::shellOutput("cd '" + folder.path() + "' && PATH=\"$PWD/bin:$PATH\" sh -e recipe.sh </dev/null 2>&1");
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ReadmeRecipes, EveryTaskRunsAndPrintsWhatTheReadmeShows) {
  const std::vector<Recipe> recipes = taskRecipes(VUK_README);
  // The four tasks a newcomer meets first at least.
  ASSERT_GE(recipes.size(), 4u) << "the README's Tasks section has too few recipes";
  for (const Recipe& recipe : recipes) {
    SCOPED_TRACE(recipe.heading);
    const vuktest::RunResult ran = runRecipe(recipe.commands);
    EXPECT_EQ(ran.exitCode, 0) << recipe.commands << ran.output;
    if (recipe.showsOutput) {
      const std::vector<std::string> got = textLines(splitLines(ran.output));
      EXPECT_TRUE(matches(textLines(recipe.printed), got)) << recipe.commands << "printed:\n" << ran.output;
    }
  }
}

}  // namespace
