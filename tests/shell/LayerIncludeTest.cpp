// The layers hold: every #include under src/ names the file's own layer or
// one below it (the order of QIHENG_LAYERS in CMakeLists.txt), never a
// header in another layer's internal/ folder; SDL and cairo only in the
// platform layer, and pxlib nowhere in the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace qh::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = QIHENG_SOURCE_DIR;

// Returns the layers lowest first, from the first line that matches. The whole set(...) call has
// to stand on one line, since the pattern sees one line at a time and needs the closing bracket.
// An unreadable file or no match gives an empty list, which the test's size check reports.
std::vector<std::string> LayerOrder() {
  std::ifstream cmake(kSource / "CMakeLists.txt");
  const std::regex line(R"(^\s*set\(QIHENG_LAYERS\s+([^)]*)\))");
  for (std::string text; std::getline(cmake, text);) {
    std::smatch match;
    if (!std::regex_search(text, match, line)) continue;
    std::istringstream names(match[1].str());
    std::vector<std::string> layers;
    for (std::string name; names >> name;) layers.push_back(name);
    return layers;
  }
  return {};
}

struct Include {
  std::string file;  // relative to src/
  int line;
  std::string target;
  bool angled;
};

std::vector<Include> IncludesUnderSrc() {
  // Group 1 is the opening delimiter and group 2 the target. Only blanks may come before the #, so
  // a directive behind // is not collected.
  const std::regex directive(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<Include> includes;
  for (const auto& entry : fs::recursive_directory_iterator(kSource / "src")) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    std::ifstream in(entry.path());
    int number = 0;
    for (std::string text; std::getline(in, text);) {
      ++number;
      std::smatch match;
      if (!std::regex_search(text, match, directive)) continue;
      // The path is made relative to src/ and written with forward slashes, because LayerOf cuts
      // at the first '/'.
      includes.push_back({fs::relative(entry.path(), kSource / "src").generic_string(), number,
                          match[2].str(), match[1].str() == "<"});
    }
  }
  return includes;
}

// The layer a path under src/ belongs to: its first folder; "" for a file
// directly in src/ (the program's main, above every layer).
std::string LayerOf(const std::string& path) {
  const size_t slash = path.find('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// The message for an include that breaks the order, or "" when it holds.
std::string Violation(const Include& include, const std::vector<std::string>& layers) {
  const std::string from = LayerOf(include.file);
  // Position in the order, 0 for the lowest layer, -1 for a name that is not a layer.
  const auto rank = [&](const std::string& layer) {
    const auto at = std::find(layers.begin(), layers.end(), layer);
    return at == layers.end() ? -1 : static_cast<int>(at - layers.begin());
  };
  // Angled includes are not ranked: apart from the libraries named here, they pass.
  if (include.angled) {
    const bool platformOnly =
        include.target.starts_with("SDL") || include.target.starts_with("cairo");
    if (platformOnly && from != "platform") return "SDL and cairo belong to the platform layer";
    if (include.target == "paradox.h") return "pxlib is for tests and benchmarks only";
    return "";
  }
  const std::string to = LayerOf(include.target);
  // A quoted target without a folder has layer "" and rank -1, so it is refused too: quoted
  // includes must be spelled from src/.
  if (rank(to) < 0) return "includes \"" + include.target + "\", which is in no layer";
  if (include.target.find("/internal/") != std::string::npos && to != from) {
    return "reaches into the internal folder of " + to;
  }
  // A file directly in src/ also ranks -1 and would lose against every layer, hence the test for
  // an empty name. With the order of the second test, store (1) including screen (2) is refused,
  // while screen including store holds.
  if (!from.empty() && rank(to) > rank(from)) return "includes the higher layer " + to;
  return "";
}

TEST(LayerIncludeTest, EveryIncludePointsDownOrWithinItsLayer) {
  const std::vector<std::string> layers = LayerOrder();
  // Without these two size checks, a wrong source path would leave nothing to loop over and the
  // test would pass unnoticed.
  ASSERT_GE(layers.size(), 5u) << "QIHENG_LAYERS not found in CMakeLists.txt";
  const std::vector<Include> includes = IncludesUnderSrc();
  ASSERT_GT(includes.size(), 100u) << "the sources under " << kSource << " were not read";
  for (const Include& include : includes) {
    const std::string problem = Violation(include, layers);
    EXPECT_EQ(problem, "") << "src/" << include.file << ":" << include.line;
  }
}

// The cases include main.cpp, which may use any layer but no internal folder.
TEST(LayerIncludeTest, TheRuleCatchesWhatBreaksTheOrder) {
  const std::vector<std::string> layers = {"platform", "store", "screen", "forms", "shell"};
  struct Case {
    Include include;
    bool holds;
  } cases[] = {
      {{"forms/Form.cpp", 1, "screen/Window.h", false}, true},
      {{"forms/Form.cpp", 1, "forms/Grid.h", false}, true},
      {{"store/internal/File.cpp", 1, "store/internal/Lock.h", false}, true},
      {{"store/Table.cpp", 1, "store/internal/Lock.h", false}, true},
      {{"main.cpp", 1, "shell/Startup.h", false}, true},
      {{"platform/Window.cpp", 1, "SDL2/SDL.h", true}, true},
      {{"screen/Window.cpp", 1, "store/TableStore.h", false}, true},
      {{"store/Table.cpp", 1, "screen/Window.h", false}, false},
      {{"forms/Form.cpp", 1, "store/internal/Lock.h", false}, false},
      {{"main.cpp", 1, "store/internal/Lock.h", false}, false},
      {{"forms/Form.cpp", 1, "nowhere/Thing.h", false}, false},
      {{"screen/Surface.cpp", 1, "SDL2/SDL.h", true}, false},
      {{"store/Table.cpp", 1, "paradox.h", true}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Violation(c.include, layers).empty(), c.holds)
        << c.include.file << " -> " << c.include.target;
  }
}

}  // namespace
}  // namespace qh::test
