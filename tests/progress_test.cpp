// The progress line of writing commands: drawn in a real terminal (tmux)
// and erased at the end, never on a pipe, from the first byte on when asked.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "test_support.h"

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#endif

namespace {

using vuktest::runVuk;

// Sets an environment variable while the object lives.
class Setting {
 public:
  Setting(const char* name, const char* value) : name_(name) { vuktest::setEnvironment(name, value); }
  ~Setting() { vuktest::setEnvironment(name_, nullptr); }

 private:
  const char* name_;
};

const std::vector<std::string> joinArgs(const std::string& output) {
  return {"-j", "-o", output, vuktest::dataPath("map1252.img"), vuktest::dataPath("mapdem.img")};
}

// On a pipe nothing of the line appears, and VUK_PROGRESS=0 keeps it off
// anywhere; VUK_PROGRESS=1 draws it from the first byte and erases it, and
// nothing else of the run changes.
TEST(Progress, NeverOnAPipeAndFromTheFirstByteWhenAsked) {
  vuktest::TempDir dir;
  const Setting unset("VUK_PROGRESS", nullptr);
  const vuktest::RunResult plain = runVuk(joinArgs(dir.file("plain.img")));
  EXPECT_EQ(plain.exitCode, 0);
  EXPECT_EQ(plain.errors, "");
  {
    Setting off("VUK_PROGRESS", "0");
    EXPECT_EQ(runVuk(joinArgs(dir.file("off.img"))).errors, "");
  }
  Setting on("VUK_PROGRESS", "1");
  const vuktest::RunResult shown = runVuk(joinArgs(dir.file("shown.img")));
  EXPECT_EQ(shown.exitCode, 0);
  EXPECT_EQ(shown.output, plain.output);
  // The same file but for the time it was made (and the checksum byte that
  // follows it).
  const auto undated = [&](const std::string& name) {
    std::vector<uint8_t> bytes = vuktest::readFile(dir.file(name));
    if (bytes.size() > 0x40) {
      bytes[0x0f] = 0;
      std::fill(bytes.begin() + 0x39, bytes.begin() + 0x40, 0);
    }
    return bytes;
  };
  EXPECT_EQ(undated("shown.img"), undated("plain.img"));
  // Each drawing starts at the line's start and clears what is left of it;
  // the last erases it.
  static const std::regex drawings("(\r[0-9.]+ (B|KiB|MiB) of [0-9.]+ (B|KiB|MiB)  [0-9]+%  [^\r]*shown\\.img\x1b\\[K"
                                   "(\r\x1b\\[K)?)+\r\x1b\\[K");
  EXPECT_TRUE(std::regex_match(shown.errors, drawings)) << shown.errors;
  // A command that reads only prints no line.
  EXPECT_EQ(runVuk({"-i", vuktest::dataPath("map1252.img")}).errors, "");
}

#ifndef _WIN32
std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
  }
  return out;
}

// A tmux server of the test's own, ended with the object.
class Terminal {
 public:
  Terminal() : socket_("vuk-test-" + std::to_string(getpid())) {}
  ~Terminal() { commandOutput(tmux("kill-server") + " 2>/dev/null"); }
  std::string tmux(const std::string& args) const { return "tmux -L " + socket_ + " " + args; }
  bool start(const std::string& command) const {
    return vuktest::shellExitCode(tmux("new-session -d -x 200 -y 50 " + shellQuoted(command))) == 0;
  }
  // The screen, without the empty lines below the text.
  std::string screen() const {
    std::string text = commandOutput(tmux("capture-pane -p"));
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // Waits up to ten seconds for text to show.
  bool waitFor(const std::string& text) const {
    for (int i = 0; i < 2000; ++i) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  std::string socket_;
};

// The progress line on a screen: the bytes written and expected.
std::smatch progressLine(const std::string& screen) {
  static const std::regex line("([0-9.]+ MiB) of ([0-9.]+ MiB)  ([0-9]+)%  [0-9.]+ [KMG]?i?B/s.*joined\\.img");
  std::smatch match;
  std::regex_search(screen, match, line);
  return match;
}

// A join of half a gigabyte in a real terminal: the line shows once the
// run has gone on for a second, moves, and is gone at the end, where the
// screen holds exactly what the run prints on a pipe. The test holds the
// run with SIGSTOP to read the screen, so no speed of the machine makes the
// run too short to watch.
TEST(Progress, DrawnInATerminalAndGoneAtTheEnd) {
  if (vuktest::shellExitCode("command -v tmux >/dev/null") != 0) GTEST_SKIP() << "tmux is not installed";
  vuktest::TempDir dir;
  std::vector<std::string> args = {"-j", "-a", "-o", "joined.img"};
  for (int i = 1; i <= 8; ++i) {
    const std::string name = "data" + std::to_string(i) + ".dat";
    std::filesystem::resize_file((std::ofstream(dir.file(name)), dir.file(name)), 64 << 20);
    args.push_back(name);
  }
  const vuktest::RunResult piped = runVuk(
      [&] {
        std::vector<std::string> copy = args;
        copy[3] = "piped.img";
        return copy;
      }(),
      dir.path());
  ASSERT_EQ(piped.exitCode, 0) << piped.output;

  std::string command =
      "unset VUK_PROGRESS; cd " + shellQuoted(dir.path()) + " || exit; " + shellQuoted(vuktest::vukBinary());
  for (size_t i = 0; i < args.size(); ++i) command += " " + args[i];
  command += " & echo $! > pid; wait $!; echo exit=$?; sleep 60";
  Terminal terminal;
  ASSERT_TRUE(terminal.start("sh -c " + shellQuoted(command)));
  pid_t pid = 0;
  for (int i = 0; i < 2000 && pid == 0; ++i) {
    std::ifstream(dir.file("pid")) >> pid;
    if (pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(pid, 0) << terminal.screen();
  // The run goes in short steps with pauses between them, in which the
  // screen is read, until the line has been seen at two different counts.
  ASSERT_EQ(kill(pid, SIGSTOP), 0) << "the run ended before the test could hold it";
  std::vector<std::string> counts;
  std::string seen;
  for (int step = 0; step < 1000 && counts.size() < 2; ++step) {
    kill(pid, SIGCONT);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    kill(pid, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::string screen = terminal.screen();
    if (screen.find("exit=") != std::string::npos) break;
    const std::smatch line = progressLine(screen);
    if (line.empty()) continue;
    EXPECT_EQ(line[2], "512.0 MiB") << screen;
    if (counts.empty() || counts.back() != line[1]) counts.push_back(line[1]);
    seen = screen;
  }
  kill(pid, SIGCONT);
  ASSERT_TRUE(terminal.waitFor("exit="));
  const std::string last = terminal.screen();
  EXPECT_EQ(counts.size(), 2u) << "the line did not show and move: " << seen;
  // Only the run's own lines stay, as a pipe gets them.
  std::string expected = piped.output;
  while (!expected.empty() && expected.back() == '\n') expected.pop_back();
  EXPECT_EQ(last, expected + "\nexit=0");
}
#endif

}  // namespace
