#include "cli/driver.h"

#include <cstdio>
#include <new>

#include "cli/command_line.h"
#include "cli/command_settings.h"
#include "cli/run_state.h"
#include "cli/usage.h"
#include "img/load.h"
#include "io/messages.h"
#include "modify/modify.h"
#include "report/report.h"
#include "split/split.h"
#include "join/join.h"

namespace vuk {

namespace {

bool anyChangeRequested(const RunOptions& o) {
  return o.refreshHeaderDate || o.priority != 255 || o.transparency != 0 || o.mapIdMode != 0 ||
         o.mapsetNameGiven || o.newMapNameGiven || o.typFixMask != 0 || o.mpsIdMask != 0 ||
         o.labelCase != 0 || o.versionMask != 0 || o.replaceTyp || o.treParamCount != 0;
}

int runCommands(std::vector<ImgFile>& files, RunOptions& options) {
  if (options.infoReport)
    for (const ImgFile& file : files) printReport(standardMessages(), file, ReportSettings{options.verbose});

  if (!options.joinCommand && options.splitMode == 0 && !options.infoReport && !options.writeCommand) {
    line("Nothing to do, use command -j, -s, -S, -g, -G, -w.");
    return exitDone;
  }
  if (options.joinCommand) {
    if (options.outputName.empty()) {
      line("Output file name missing.");
      return exitMissing;
    }
    const RunContext context{standardMessages(), runTime()};
    if (!joinFiles(files, joinSettingsOf(options), context)) return exitCommandFailed;
  } else if (options.writeCommand) {
    if (!anyChangeRequested(options)) {
      line("No changes for option -w.");
      return exitMissing;
    }
    // One file's failure does not stop the others nor change the exit code.
    for (ImgFile& file : files) modifyFile(file, files, options);
  } else if (options.splitMode != 0) {
    if (!options.outputName.empty()) {
      options.outputPath = options.outputName;
      options.outputPathLength = static_cast<uint32_t>(options.outputPath.size());
      options.outputName.clear();
    }
    const RunContext context{standardMessages(), runTime()};
    if (!splitFiles(files, splitSettingsOf(options), context)) return exitCommandFailed;
  }
  if (warningCount() != 0) {
    emptyLine();
    line("There were warnings, result can be faulty.");
  }
  return exitDone;
}

int runGivenCommand(const std::vector<std::string>& args) {
  startRun();
  if (args.empty()) {
    line("vuk v%s", versionText().c_str());
    emptyLine();
    printUsage(0, standardMessages());
    return exitUsage;
  }
  line("vuk v%s", versionText().c_str());
  emptyLine();

  RunOptions options;
  std::vector<std::string> inputPaths;
  if (int parsed = parseCommandLine(args, options, inputPaths, standardMessages()); parsed != 0) return parsed;
  if (inputPaths.empty()) {
    printUsage(0, standardMessages());
    line("Input files missing.");
    return exitMissing;
  }

  std::vector<ImgFile> files;
  try {
    files.reserve(inputPaths.size());
    for (std::string& path : inputPaths) files.emplace_back(std::move(path));
  } catch (const std::bad_alloc&) {
    outOfMemory();
    return exitInput;
  }
  const LoadSettings load{.verbose = options.verbose, .acceptOtherData = options.useOtherData};
  for (ImgFile& file : files)
    if (!loadImgFile(file, load, standardMessages())) return exitInput;

  return runCommands(files, options);
}

}  // namespace

int runVuk(const std::vector<std::string>& args) {
  const int exitCode = runGivenCommand(args);
  // Output that did not reach its place (a full disk, a closed pipe) makes
  // the run a failure, whatever the command did.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("Write error, standard output.\n", stderr);
    return exitCommandFailed;
  }
  return exitCode;
}

}  // namespace vuk
