#include "cli/driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "cli/command_line.h"
#include "cli/command_settings.h"
#include "cli/commands.h"
#include "cli/run_state.h"
#include "cli/usage.h"
#include "img/load.h"
#include "io/file_lock.h"
#include "io/messages.h"
#include "io/output_guard.h"
#include "io/progress.h"
#include "io/write_behind.h"
#include "report/report.h"
#include "report/report_json.h"

namespace vuk {

namespace {

// VUK_THREADS: 1 keeps all work on one thread, 2 adds the second thread on
// any machine; anything else leaves the choice to the processor count.
ThreadUse threadUseOf(const char* setting) {
  if (setting == nullptr) return ThreadUse::automatic;
  if (std::strcmp(setting, "1") == 0) return ThreadUse::one;
  if (std::strcmp(setting, "2") == 0) return ThreadUse::two;
  return ThreadUse::automatic;
}

// What the loading of each input printed, line by line, for the JSON
// report.
using LoadLines = std::vector<std::vector<std::string>>;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// -i -J: one document on standard output, an object per input; failed: the
// last of them could not be loaded, and its last line tells why.
void printJsonReport(const std::vector<ImgFile>& files, const LoadLines& lines, bool failed) {
  JsonWriter json;
  json.beginObject();
  json.key("version").number(jsonReportVersion);
  json.key("files").beginArray();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string error;
    if (failed && i + 1 == lines.size()) error = lines[i].empty() ? "not loaded" : lines[i].back();
    writeJsonReport(json, files[i], lines[i], error);
  }
  json.endArray();
  json.endObject();
  std::fputs(json.document().c_str(), stdout);
  std::fputc('\n', stdout);
}

// Loads the inputs one by one, as without -J, and prints the document; the
// lines of the loading go to the messages (standard error) as well.
int reportAsJson(std::vector<ImgFile>& files, const LoadSettings& load, Messages& out) {
  LoadLines lines;
  for (ImgFile& file : files) {
    Messages loading;
    const bool loaded = loadImgFile(file, load, loading);
    lines.push_back(linesOf(loading.text()));
    out.absorb(loading);
    if (!loaded) {
      printJsonReport(files, lines, true);
      return exitInput;
    }
  }
  printJsonReport(files, lines, false);
  if (out.warningCount() != 0) {
    out.emptyLine();
    out.line("There were warnings, result can be faulty.");
  }
  return exitDone;
}

int runCommands(const Command* command, std::vector<ImgFile>& files, const std::vector<size_t>& firstOf,
                const RunOptions& options, const RunContext& context) {
  Messages& out = context.messages;
  if (options.infoReport) {
    for (const ImgFile& file : files) {
      Messages::Listing listing(out);
      printReport(out, file, ReportSettings{options.verbose});
    }
  }

  if (command == nullptr && !options.infoReport) {
    out.line("Nothing to do, use command -j, -s, -S, -g, -G, -w.");
    return exitDone;
  }
  if (command != nullptr) {
    if (int code = command->run(CommandInputs{files, firstOf, options, context}); code != exitDone) return code;
  }
  // Files passed over because they could not be made fail the run, once
  // the command has done what it could.
  if (context.outputs != nullptr && context.outputs->failures() != 0) return exitCommandFailed;
  // A command that had inputs but made no file says so, unless a warning
  // or an output that exists already has told why.
  if (command != nullptr && command->output == CommandOutput::newFiles && !files.empty() &&
      context.outputs != nullptr && context.outputs->made() == 0 && context.outputs->existing() == 0 &&
      out.warningCount() == 0)
    out.line("Nothing written: the input files hold nothing that -%c writes.", command->letter);
  if (out.warningCount() != 0) {
    out.emptyLine();
    out.line("There were warnings, result can be faulty.");
  }
  return exitDone;
}

// The run's messages and outputs go by the progress line while the object
// lives; it leaves the line erased, however the run ends.
class ProgressShown {
 public:
  ProgressShown(Messages& messages, OutputGuard& outputs, Progress* progress)
      : messages_(messages), outputs_(outputs), progress_(progress) {
    outputs_.showProgress(progress_);
    messages_.showProgress(progress_);
  }
  ~ProgressShown() {
    messages_.showProgress(nullptr);
    outputs_.showProgress(nullptr);
    if (progress_ != nullptr) progress_->erase();
  }
  ProgressShown(const ProgressShown&) = delete;
  ProgressShown& operator=(const ProgressShown&) = delete;

 private:
  Messages& messages_;
  OutputGuard& outputs_;
  Progress* progress_;
};

int runGivenCommand(const std::vector<std::string>& args, Messages& out) {
  startRun();
  // The banner and the lines of the command line wait until it is known
  // whether standard output carries a JSON document.
  Messages early;
  early.line("vuk v%s", versionText().c_str());
  early.emptyLine();

  RunOptions options;
  std::vector<std::string> inputPaths;
  const int parsed = parseCommandLine(args, options, inputPaths, early);
  if (options.jsonReport && parsed == 0) out.divert(stderr);
  out.absorb(early);
  if (parsed != 0) return parsed;
  if (inputPaths.empty()) {
    printUsage(0, out);
    out.line("Input files missing.");
    return exitMissing;
  }

  std::vector<ImgFile> files;
  try {
    files.reserve(inputPaths.size());
    for (std::string& path : inputPaths) files.emplace_back(std::move(path));
  } catch (const std::bad_alloc&) {
    out.outOfMemory();
    return exitInput;
  }
  // Every input is locked before it is read and stays locked until the run
  // ends: exclusively when the command changes it in place, shared when it
  // only reads it, so no run reads a file that another one is editing.
  const Command* command = findCommand(options.command);
  const bool inPlace = command != nullptr && command->output == CommandOutput::inputsInPlace;
  FileLocks locks;
  std::vector<size_t> firstOf;
  {
    std::vector<std::string> paths;
    for (const ImgFile& file : files) paths.push_back(file.path);
    firstOf = locks.lock(paths, !inPlace);
  }
  const LoadSettings load = loadSettingsOf(options);
  if (options.jsonReport) return reportAsJson(files, load, out);
  for (ImgFile& file : files)
    if (!loadImgFile(file, load, out)) return exitInput;

  // A long run of a command that writes new files shows its progress on a
  // terminal; the line outlives the second thread that also writes.
  std::unique_ptr<Progress> progress;
  Progress::Start start = Progress::Start::afterASecond;
  if (command != nullptr && command->output == CommandOutput::newFiles &&
      Progress::wanted(std::getenv("VUK_PROGRESS"), stderr, start)) {
    uint64_t expected = 0;
    for (const ImgFile& file : files) expected += file.fileSize;
    progress = std::make_unique<Progress>(stderr, start, expected);
  }
  // Labels and names are classified by code page 1252 until a command
  // chooses the code page of a map.
  // Commands that write images share their work with a second thread.
  std::unique_ptr<WriteBehind> writes;
  if (command != nullptr && command->output == CommandOutput::newFiles) {
    writes = WriteBehind::start(threadUseOf(std::getenv("VUK_THREADS")));
  }
  // No output of the run replaces one of its inputs, whatever its name.
  OutputGuard outputs;
  for (const ImgFile& file : files) outputs.protect(file.path);
  const RunContext context{out, runTime(), CodePage::select(1252).value_or(CodePage{}), writes.get(), &outputs};
  const ProgressShown shown(out, outputs, progress.get());
  return runCommands(command, files, firstOf, options, context);
}

}  // namespace

int runVuk(const std::vector<std::string>& args) {
  Messages out(stdout);
  int exitCode = exitCommandFailed;
  try {
    exitCode = runGivenCommand(args, out);
  } catch (const std::bad_alloc&) {
    out.outOfMemory();
  } catch (const std::exception& failure) {
    // A fault no operation expected, on either thread: the run fails with
    // its message instead of ending the process.
    out.line("%s", failure.what());
  }
  // Output that did not reach its place (a full disk, a closed pipe) makes
  // the run a failure, whatever the command did.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("Write error, standard output.\n", stderr);
    return exitCommandFailed;
  }
  return exitCode;
}

}  // namespace vuk
