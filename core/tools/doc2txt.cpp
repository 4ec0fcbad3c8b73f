/// @brief doc2txt: writes the text of a Word 97 document or an RTF file in
/// UTF-8, for the document reader.
///
///   doc2txt [-O] [-q] <input> [<output>]
///
/// -O writes the text to a file: <output> when it is given, else the input's
/// name with ".doc", ".rtf", ".DOC" and ".RTF" replaced by ".txt" (refused
/// when that is the input's own name). Without -O the text goes to standard
/// output. -q says nothing on standard error.
///
/// The kind is told by the file's first bytes, not its name: an OLE compound
/// file is read with antiword, an RTF file with catdoc. antiword refuses a
/// document whose text is very short; catdoc then reads it. The exit status
/// is 0 when a text was written, 1 when the document could not be read, 2
/// for a wrong command line.
#include "platform/Process.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kAntiword = "/usr/bin/antiword";
constexpr const char* kCatdoc = "/usr/bin/catdoc";

bool g_quiet = false;

void Say(const char* what, const std::string& detail) {
  if (!g_quiet) std::fprintf(stderr, "doc2txt: %s%s\n", what, detail.c_str());
}

std::string DefaultOutput(const std::string& input) {
  std::string name = input;
  for (const char* ending : {".doc", ".rtf", ".DOC", ".RTF"}) {
    std::string from = ending;
    for (std::size_t at; (at = name.find(from)) != std::string::npos;) name.replace(at, from.size(), ".txt");
  }
  return name;
}

std::string FirstBytes(const std::string& path, std::size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(n, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(n));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// Runs the tool with its standard output into the file; true when it
// succeeded and, for a file of its own, wrote something.
bool RunInto(const std::vector<std::string>& argv, const std::string& output, bool toFile) {
  yv::ProcessOptions options;
  options.stdoutPath = output;
  options.ownProcessGroup = false;  // a kill of doc2txt's group reaches the tool too
  yv::ProcessResult r = yv::RunProcess(argv, options);
  if (!r.started) Say("cannot run ", argv[0]);
  if (r.exited && r.exitCode == 0) {
    if (!toFile) return true;
    std::ifstream in(output, std::ios::binary | std::ios::ate);
    if (in && in.tellg() > 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  bool toFile = false;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-O") {
      toFile = true;
    } else if (a == "-q") {
      g_quiet = true;
    } else if (!a.empty() && a[0] == '-' && a.size() > 1) {
      Say("unknown option ", a);
      return 2;
    } else {
      names.push_back(a);
    }
  }
  if (names.empty() || names.size() > 2 || (!toFile && names.size() == 2)) {
    Say("usage: doc2txt [-O] [-q] <input> [<output>]", "");
    return 2;
  }
  const std::string& input = names[0];
  std::string output = toFile ? (names.size() == 2 ? names[1] : DefaultOutput(input)) : "/dev/stdout";
  if (output == input) {
    Say("the output would replace the input: ", input);
    return 2;
  }

  std::string head = FirstBytes(input, 8);
  bool ole = head == std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  bool rtf = head.compare(0, 5, "{\\rtf") == 0;
  if (!ole && !rtf) {
    Say("neither a Word document nor an RTF file: ", input);
    return 1;
  }
  bool ok = false;
  if (ole) ok = RunInto({kAntiword, "-m", "UTF-8.txt", input}, output, toFile);
  if (!ok) ok = RunInto({kCatdoc, "-d", "utf-8", input}, output, toFile);
  if (!ok) {
    if (toFile) unlink(output.c_str());
    Say("no text read from ", input);
    return 1;
  }
  return 0;
}
