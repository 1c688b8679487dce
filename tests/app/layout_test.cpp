// The folders under src/ keep to their roles: no folder includes one it must never include, and
// the graph of folders (a -> b when a file in a includes a file of b) has no cycle. In the
// listener, a transport is its row of the port table and its own files: none is named in the
// code of more than three of the listener's files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace quorvex {
namespace {

namespace fs = std::filesystem;

/// One include of a file under src/ from a file in another folder.
struct Edge {
  std::string from;  // folder
  std::string to;    // folder
  std::string file;  // the including file, from src/
  std::string include;
};

/// Every #include "..." that names a file under root in another folder.
std::vector<Edge> folderEdges(const fs::path& root) {
  std::vector<Edge> edges;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string folder = fs::relative(entry.path().parent_path(), root).string();
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      const std::string directive = "#include \"";
      if (!line.starts_with(directive)) continue;
      size_t end = line.find('"', directive.size());
      if (end == std::string::npos) continue;
      std::string include = line.substr(directive.size(), end - directive.size());
      if (!fs::exists(root / include)) continue;
      std::string to = fs::path(include).parent_path().string();
      if (to == folder) continue;
      edges.push_back({folder, to, fs::relative(entry.path(), root).string(), include});
    }
  }
  return edges;
}

const std::set<std::string> kModule{"viewer", "config", "host"};
const std::set<std::string> kTransports{"line", "telnet", "web", "proxy", "ssh"};
const std::set<std::string> kForms{"local", "door", "node", "listener"};

bool in(const std::set<std::string>& set, const std::string& folder) {
  return set.contains(folder);
}

/// Why from may never include to, or empty when it may.
std::string forbidden(const std::string& from, const std::string& to) {
  if (to == "app") return "nothing includes the program";
  if (in(kModule, from) && !in(kModule, to)) return "the module uses nothing of the host";
  bool aboveTheLine = to == "caller" || to == "visit" || to == "login" || to == "accounts";
  if (in(kTransports, from) && (aboveTheLine || in(kForms, to))) {
    return "a line or transport knows nothing above it";
  }
  if (from == "accounts" &&
      (to == "caller" || to == "visit" || to == "login" || to == "options" || in(kForms, to))) {
    return "accounts are storage only, told what they need by plain values";
  }
  if ((from == "caller" || from == "visit") &&
      (to == "accounts" || to == "login" || in(kForms, to))) {
    return "a visit runs the same with or without accounts, in every form";
  }
  // The listener is the parent of the node processes, so it alone starts another form.
  if (in(kForms, from) && in(kForms, to) && !(from == "listener" && to == "node")) {
    return "one form does not use another";
  }
  return "";
}

/// Each forbidden include, one line each.
std::vector<std::string> forbiddenIncludes(const std::vector<Edge>& edges) {
  std::vector<std::string> found;
  for (const Edge& edge : edges) {
    std::string why = forbidden(edge.from, edge.to);
    if (!why.empty()) found.push_back(edge.file + " includes " + edge.include + ": " + why);
  }
  std::sort(found.begin(), found.end());
  return found;
}

/// The pairs of folders that reach each other, "a <-> b" with a before b.
std::vector<std::string> cycles(const std::vector<Edge>& edges) {
  std::map<std::string, std::set<std::string>> next;
  for (const Edge& edge : edges) next[edge.from].insert(edge.to);
  auto reaches = [&](const std::string& start) {
    std::set<std::string> seen;
    std::vector<std::string> stack{start};
    while (!stack.empty()) {
      std::string folder = stack.back();
      stack.pop_back();
      for (const std::string& to : next[folder]) {
        if (seen.insert(to).second) stack.push_back(to);
      }
    }
    return seen;
  };
  std::map<std::string, std::set<std::string>> reach;
  for (const auto& [folder, _] : next) reach[folder] = reaches(folder);
  std::vector<std::string> found;
  for (const auto& [a, fromA] : reach) {
    for (const std::string& b : fromA) {
      if (a < b && reach[b].contains(a)) found.push_back(a + " <-> " + b);
    }
  }
  return found;
}

/// text with its comments and the insides of its string and character literals blanked out:
/// what names things in code.
std::string codeOf(const std::string& text) {
  std::string code;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "//") == 0) {
      i = std::min(text.find('\n', i), text.size());
    } else if (text.compare(i, 2, "/*") == 0) {
      size_t end = text.find("*/", i + 2);
      i = end == std::string::npos ? text.size() : end + 2;
    } else if (text.compare(i, 3, "R\"(") == 0) {
      size_t end = text.find(")\"", i + 3);
      i = end == std::string::npos ? text.size() : end + 2;
      code += ' ';
    } else if ((text[i] == '"' || text[i] == '\'') &&
               !(text[i] == '\'' && i > 0 &&
                 std::isalnum(static_cast<unsigned char>(text[i - 1])))) {
      const char quote = text[i];
      for (++i; i < text.size() && text[i] != quote && text[i] != '\n'; ++i) {
        if (text[i] == '\\') ++i;
      }
      ++i;
      code += ' ';
    } else {
      code += text[i++];
    }
  }
  return code;
}

/// The words in an identifier that name each transport.
const std::map<std::string, std::vector<std::string>> kTransportWords{
    {"ssh", {"ssh", "Ssh", "SSH"}},
    {"telnet", {"telnet", "Telnet", "TELNET"}},
    {"web", {"web", "Web", "WEB", "browser", "Browser", "BROWSER"}},
};

/// For each transport, the C++ files directly in folder whose code has an identifier naming
/// it.
std::map<std::string, std::set<std::string>> filesNamingTransports(const fs::path& folder) {
  std::map<std::string, std::set<std::string>> naming;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
    std::ifstream in(entry.path());
    std::string code = codeOf(std::string(std::istreambuf_iterator<char>(in), {}));
    auto isWordChar = [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    };
    for (size_t i = 0; i < code.size();) {
      if (!isWordChar(code[i])) {
        ++i;
        continue;
      }
      size_t end = i;
      while (end < code.size() && isWordChar(code[end])) ++end;
      const std::string identifier = code.substr(i, end - i);
      for (const auto& [transport, words] : kTransportWords) {
        for (const std::string& word : words) {
          if (identifier.find(word) != std::string::npos) {
            naming[transport].insert(entry.path().filename().string());
          }
        }
      }
      i = end;
    }
  }
  return naming;
}

/// The files of the listener that may name one transport: its row in the table, and its own.
constexpr size_t kMostListenerFilesNamingATransport = 3;

/// Each transport named in more than most files, with the files, one line each.
std::vector<std::string> transportsSpread(
    const std::map<std::string, std::set<std::string>>& naming, size_t most) {
  std::vector<std::string> found;
  for (const auto& [transport, files] : naming) {
    if (files.size() <= most) continue;
    std::string line = transport + " is named in " + std::to_string(files.size()) + " files:";
    for (const std::string& file : files) line += " " + file;
    found.push_back(line);
  }
  return found;
}

/// The folders that see the command line's options whole: the program reads them into
/// HostOptions, options/ declares them. Below them each form takes its own settings.
const std::set<std::string> kSeeTheWholeOptions{"app", "options"};

/// Each file under root outside kSeeTheWholeOptions that includes options/host_options.h
/// or names HostOptions in its code, one line each.
std::vector<std::string> filesSeeingTheWholeOptions(const fs::path& root) {
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
    const fs::path file = fs::relative(entry.path(), root);
    if (kSeeTheWholeOptions.contains(file.begin()->string())) continue;
    std::ifstream in(entry.path());
    const std::string text(std::istreambuf_iterator<char>(in), {});
    if (text.find("#include \"options/host_options.h\"") != std::string::npos) {
      found.push_back(file.string() + " includes options/host_options.h");
    }
    const std::string code = codeOf(text);
    auto isWordChar = [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    };
    const std::string name = "HostOptions";
    for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
      const size_t end = at + name.size();
      if ((at > 0 && isWordChar(code[at - 1])) || (end < code.size() && isWordChar(code[end]))) {
        continue;
      }
      found.push_back(file.string() + " names HostOptions");
      break;
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST(Layout, NoFolderIncludesOneItMustNot) {
  for (const std::string& fault :
       forbiddenIncludes(folderEdges(fs::path(QUORVEX_SOURCE_DIR) / "src"))) {
    ADD_FAILURE() << fault;
  }
}

TEST(Layout, TheFolderGraphHasNoCycle) {
  for (const std::string& cycle : cycles(folderEdges(fs::path(QUORVEX_SOURCE_DIR) / "src"))) {
    ADD_FAILURE() << "folders that include each other: " << cycle;
  }
}

TEST(Layout, FindsAForbiddenIncludeAndACycleInATree) {
  testing::TempDir dir;
  fs::path root(dir.path);
  auto write = [&](const std::string& file, const std::string& text) {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
  };
  write("accounts/store.h", "#include \"caller/line_caller.h\"\n");
  write("caller/line_caller.h", "#include \"visit/call.h\"\n#include <string>\n");
  write("visit/call.h", "#include \"caller/line_caller.h\"\n#include \"visit/trace.h\"\n");
  write("visit/trace.h", "#include \"gone/missing.h\"\n");
  write("listener/listener.cpp", "#include \"node/node.h\"\n");
  write("node/node.h", "#include \"door/door_call.h\"\n");
  write("door/door_call.h", "");

  std::vector<Edge> edges = folderEdges(root);
  EXPECT_EQ(edges.size(), 5u);
  EXPECT_EQ(
      forbiddenIncludes(edges),
      (std::vector<std::string>{
          "accounts/store.h includes caller/line_caller.h: accounts are storage only, told what "
          "they need by plain values",
          "node/node.h includes door/door_call.h: one form does not use another"}));
  EXPECT_EQ(cycles(edges), std::vector<std::string>{"caller <-> visit"});
}

TEST(Layout, NoTransportIsNamedInTheCodeOfMoreThanThreeListenerFiles) {
  const fs::path listener = fs::path(QUORVEX_SOURCE_DIR) / "src" / "listener";
  for (const std::string& fault :
       transportsSpread(filesNamingTransports(listener), kMostListenerFilesNamingATransport)) {
    ADD_FAILURE() << "src/listener: " << fault
                  << " (a transport is its row in listening_ports.h and its own files)";
  }
}

TEST(Layout, FindsATransportNamedInTooManyFilesButNotInCommentsOrTexts) {
  testing::TempDir dir;
  fs::path root(dir.path);
  auto write = [&](const std::string& file, const std::string& text) {
    std::ofstream(root / file) << text;
  };
  write("ports.h", "struct SshPort; struct WebPort;\n");
  write("ssh_port.cpp", "int runSshNode(); // telnet\n");
  write("accept.cpp", "void f(CallerPort port) { if (port == CallerPort::Ssh) g(); }\n");
  write("start.cpp",
        "/* web, Web\n browser */ const char* a = \"--listen-web \\\" web\"; char b = 'w';\n"
        "int sshListening = 1'000; const char* c = R\"(telnet)\";\n");
  write("log.cpp", "#include \"web/web_tls.h\"\nvoid log(); // ssh\n");
  write("CMakeLists.txt", "quorvex_web quorvex_ssh\n");

  std::map<std::string, std::set<std::string>> naming = filesNamingTransports(root);
  EXPECT_EQ(naming, (std::map<std::string, std::set<std::string>>{
                        {"ssh", {"accept.cpp", "ports.h", "ssh_port.cpp", "start.cpp"}},
                        {"web", {"ports.h"}},
                    }));
  EXPECT_EQ(transportsSpread(naming, 3),
            std::vector<std::string>{
                "ssh is named in 4 files: accept.cpp ports.h ssh_port.cpp start.cpp"});
}

TEST(Layout, NoFormBelowTheProgramSeesTheWholeOptions) {
  for (const std::string& fault :
       filesSeeingTheWholeOptions(fs::path(QUORVEX_SOURCE_DIR) / "src")) {
    ADD_FAILURE() << "src/" << fault << ": below the program a form takes its own settings";
  }
}

TEST(Layout, FindsTheWholeOptionsBelowTheProgramButNotInCommentsOrTexts) {
  testing::TempDir dir;
  fs::path root(dir.path);
  auto write = [&](const std::string& file, const std::string& text) {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
  };
  write("app/main.cpp", "#include \"options/host_options.h\"\nHostOptions options;\n");
  write("options/host_options.h", "struct HostOptions : DoorOptions {};\n");
  write("door/door_settings.h", "#include \"options/door_options.h\"\nDoorOptions door;\n");
  write("door/door_call.h", "#include \"options/host_options.h\"\n");
  write("local/local_call.cpp", "int run(const quorvex::HostOptions& options);\n");
  write("visit/trace.cpp",
        "// not HostOptions\nconst char* a = \"HostOptions\";\nstruct HostOptionsPart; int "
        "myHostOptions;\n");
  write("node/CMakeLists.txt", "HostOptions\n");

  EXPECT_EQ(filesSeeingTheWholeOptions(root),
            (std::vector<std::string>{"door/door_call.h includes options/host_options.h",
                                      "local/local_call.cpp names HostOptions"}));
}

}  // namespace
}  // namespace quorvex
