// The engine's folders include only those below them: every quoted #include line in src/ is read
// and one that reaches a folder at its own level or above is named.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

// Each folder's level, lowest first; a folder includes its own headers and those of lower levels.
// web (the browser build's entry and GL layer) stands where main.cpp does.
const std::map<std::string, int> LAYERS = {
    {"base", 0},   {"gfx", 1},     {"sound", 1},  {"toolkit", 2},
    {"kernel", 3}, {"effects", 4}, {"scenes", 4}, {"main.cpp", 5}, {"web", 5},
};

struct Include {
    std::string file;   // relative to src/
    int line;
    std::string target; // as written
};

// The folder of a path under src/ ("gfx/font.h" -> "gfx"); src/main.cpp is a level of its own.
std::string folderOf(const std::string &path) {
    const size_t slash = path.find('/');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

std::vector<Include> readIncludes(const std::filesystem::path &src) {
    const std::regex quoted(R"(^\s*#\s*include\s*"([^"]*)\")");
    std::vector<Include> found;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(src)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".in")) continue;
        std::ifstream in(entry.path());
        std::string text;
        int number = 0;
        while (std::getline(in, text)) {
            number++;
            std::smatch m;
            if (std::regex_search(text, m, quoted))
                found.push_back({std::filesystem::relative(entry.path(), src).generic_string(), number, m[1]});
        }
    }
    return found;
}

TEST(Layers, NoIncludeRunsUpOrSideways) {
    const std::filesystem::path src = std::filesystem::path(ZELBAR_SOURCE_DIR) / "src";
    const std::vector<Include> includes = readIncludes(src);
    std::map<std::string, int> seen;     // includes read per level folder: the walk found the tree
    std::string wrong;
    for (const Include &inc : includes) {
        const std::string from = folderOf(inc.file), to = folderOf(inc.target);
        const std::string where = "src/" + inc.file + ":" + std::to_string(inc.line) + " includes \"" + inc.target + "\": ";
        auto f = LAYERS.find(from), t = LAYERS.find(to);
        if (f == LAYERS.end()) {
            wrong += where + "the folder " + from + " has no level\n";
            continue;
        }
        seen[from]++;
        if (t == LAYERS.end() || inc.target.find('/') == std::string::npos) {
            wrong += where + "not a header of a folder with a level\n";
            continue;
        }
        if (from == to) continue;
        if (t->second >= f->second)
            wrong += where + from + (t->second == f->second ? " is beside " : " is below ") + to + "\n";
    }
    EXPECT_EQ(wrong, "");
    for (const auto &layer : LAYERS) EXPECT_GT(seen[layer.first], 0) << "no include read in src/" << layer.first;
}

} // namespace
