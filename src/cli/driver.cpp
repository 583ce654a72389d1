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
#include "io/write_behind.h"
#include "report/report.h"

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
  if (out.warningCount() != 0) {
    out.emptyLine();
    out.line("There were warnings, result can be faulty.");
  }
  return exitDone;
}

int runGivenCommand(const std::vector<std::string>& args, Messages& out) {
  startRun();
  out.line("vuk v%s", versionText().c_str());
  out.emptyLine();
  if (args.empty()) {
    printUsage(0, out);
    return exitUsage;
  }

  RunOptions options;
  std::vector<std::string> inputPaths;
  if (int parsed = parseCommandLine(args, options, inputPaths, out); parsed != 0) return parsed;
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
  for (ImgFile& file : files)
    if (!loadImgFile(file, load, out)) return exitInput;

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
