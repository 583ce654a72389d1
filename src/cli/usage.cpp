#include "cli/usage.h"

#include <vector>

#include "io/messages.h"

namespace vuk {

namespace {

using Lines = std::vector<const char*>;

// One entry of the help: a command's title and synopsis, and its option list.
struct CommandText {
  char letter;
  Lines synopsis;
  Lines options;
};

const Lines kOptionHead = {"", "\t-i - information", "\t-v - verbose", ""};

const Lines kTail = {"", "You can provide input file list using option -@ list.txt.", ""};

const std::vector<CommandText>& commandTexts() {
  static const std::vector<CommandText> texts = {
      {'i',
       {"Information about files (-i):", "  vuk -i [-v] file..."},
       {"", "\t-v - verbose"}},
      {'j',
       {"Join maps (-j):",
        "  vuk -j [-v] [-i] [-a] [-b block] [-c no.no[,ms[,prod]]] [-f FID[,PID]]",
        "         [-h] [-l|-n] [-m map] [-o output_file] [-q]",
        "         [-x] [-z] file..."},
       {"\t-a - use other data", "\t-b - block size kB",
        "\t-c - map version, Mapsource flag, product code in header", "\t-f - Family ID and Product ID",
        "\t-h - short header img", "\t-l - use name BLUCHART.MPS", "\t-m - mapset name",
        "\t-n - use name MAPSOURC.MPS", "\t-o - output file name", "\t-q - map without autorouting and DEM data",
        "\t-x - do not create MPS subfile", "\t-z - convert int NT-like format"}},
      {'S',
       {"Split maps for Mapsource (-S):",
        "  vuk -S [-v] [-i] [-c CodePage] [-f FID[,PID]] [-h] [-m map] [-L]",
        "         [-l] [-n name] [-o path] [-q] [-r] [-t] [-3] file..."},
       {"\t-c - CodePage for mapset", "\t-f - Family ID and Product ID", "\t-h - short header img",
        "\t-L - limit map longitude to 178.5", "\t-l - limit longitude in preview map to 178.5",
        "\t-m - mapset name", "\t-n - mapset files name", "\t-o - output path", "\t-q - add empty DEM",
        "\t-r - create TDB for marine map", "\t-t - create split.lst", "\t-3 - create TDB version 3, if possible"}},
      {'s',
       {"Split maps (-s):", "  vuk -s [-v] [-i] [-h] [-m map] [-o path] [-t] [-x] file.img..."},
       {"\t-h - short header img", "\t-m - mapset name", "\t-o - output path", "\t-t - create split.lst",
        "\t-x - save TYP files only"}},
      {'G',
       {"Split mapsets by FID(-G):", "  vuk -G [-v] [-i] [-h] [-l|-n] [-o path] file.img..."},
       {"\t-h - short header img", "\t-l - use name BLUCHART.MPS", "\t-n - use name MAPSOURC.MPS",
        "\t-o - output path"}},
      {'g',
       {"Split into subfiles (-g):", "  vuk -g [-v] [-i] [-o path] [-t] file.img..."},
       {"\t-o - output path", "\t-t - create split.lst"}},
      {'k',
       {"Split into empty maps (-k):", "  vuk -k [-v] [-i] [-o path] file.img..."},
       {"\t-o - output path"}},
      {'w',
       {"Write changes into oryginal files (-w):",
        "  vuk -w [-i] [-v] [-c no.no[,ms[,prod]]] [-e [+|-]map_id] [-f FID[,PID]] ",
        "         [-h] [-L|-l|-1] [-m map] [-n|-t] [-q t1,t2,t3[,t4]] [-p priority]",
        "         [-r name] [-x] [-y FID[,PID[,CP]]] [-z FID[,PID]] file..."},
       {"\t-c - map version, mapsource flag, product code in header", "\t-e - new map ID number",
        "\t-f - Family ID and Product ID", "\t-h - refresh header date", "\t-L - upper case labels",
        "\t-l - lower case labels", "\t-m - mapset name", "\t-n - non-transparent map", "\t-p - map priority",
        "\t-q - parameters TRE", "\t-r - map name", "\t-t - transparent map",
        "\t-x - repleace TYP file in img file", "\t-y - correct TYP Family ID, Product ID and CodePage",
        "\t-z - change Family ID, Product ID in *.MPS", "\t-1 - first character upper case in labels"}},
  };
  return texts;
}

void printLines(const Lines& lines, Messages& messages) {
  for (const char* text : lines) messages.line("%s", text);
}

// The option list of a command; -i has no options of its own beside -v.
void printOptionList(const CommandText& command, Messages& messages) {
  if (command.letter != 'i') printLines(kOptionHead, messages);
  printLines(command.options, messages);
}

}  // namespace

void printUsage(char command, Messages& messages) {
  if (command == 0) {
    messages.line("usage:");
    for (const CommandText& text : commandTexts()) {
      messages.emptyLine();
      printLines(text.synopsis, messages);
    }
    printLines({"", "Use command with -? to get dscription of its options, example:", "  vuk -j?"}, messages);
    printLines(kTail, messages);
    return;
  }
  for (const CommandText& text : commandTexts()) {
    if (text.letter != command) continue;
    messages.emptyLine();
    printLines(text.synopsis, messages);
    printOptionList(text, messages);
    printLines(kTail, messages);
    return;
  }
  printUsage(0, messages);
}

void printFullHelp(Messages& messages) {
  messages.line("usage:");
  for (const CommandText& text : commandTexts()) {
    messages.emptyLine();
    printLines(text.synopsis, messages);
    printOptionList(text, messages);
  }
  printLines(kTail, messages);
}

}  // namespace vuk
