// The layers depend in one direction: the engine and the toolkit-free modules
// build and run without the toolkit and without the window's code, and the
// batch tool, once the toolkit-free settings exist, without the window's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct LayerRule {
    const char* folder;
    std::set<std::string> forbidden; // first path parts of an include
    const char* only_when;           // a folder that must exist for the rule to apply, or nullptr
};

// The first path part of the file an #include line names ("" for none, or
// for a line that is no include), leading "../" skipped.
std::string included_top(const std::string& line) {
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return "";
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return "";
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) return "";
    ++at;
    while (line.compare(at, 3, "../") == 0) at += 3;
    const std::size_t slash = line.find('/', at);
    return slash == std::string::npos ? "" : line.substr(at, slash - at);
}

// Every include line of the folder's files whose first path part is forbidden.
std::vector<std::string> forbidden_includes(const fs::path& folder, const std::set<std::string>& forbidden,
                                            int* files) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        ++*files;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number)
            if (forbidden.count(included_top(line)))
                found.push_back(entry.path().string() + ":" + std::to_string(number) + ": " + line);
    }
    return found;
}

} // namespace

TEST(Layering, NoLayerIncludesFromTheLayersAboveIt) {
    const fs::path source(TAVELIN_SOURCE_DIR);
    const LayerRule rules[] = {
        {"engine", {"FL", "render", "io", "ui", "batch"}, nullptr},
        {"settings", {"FL", "render", "io", "ui", "batch"}, nullptr},
        {"imaging", {"FL", "render", "io", "ui", "batch"}, nullptr},
        // The batch tool leaves the window's code once the settings it shares
        // with the window have their own toolkit-free layer.
        {"batch", {"FL", "ui"}, "settings"},
    };
    for (const LayerRule& rule : rules) {
        if (!fs::is_directory(source / rule.folder)) continue; // a layer this tree does not have
        if (rule.only_when && !fs::is_directory(source / rule.only_when)) continue;
        int files = 0;
        for (const std::string& include : forbidden_includes(source / rule.folder, rule.forbidden, &files))
            ADD_FAILURE() << rule.folder << " includes from a layer above it: " << include;
        EXPECT_GT(files, 0) << rule.folder;
    }
    EXPECT_TRUE(fs::is_directory(source / "engine"));
}

TEST(Layering, TheCheckFindsAForbiddenInclude) {
    const fs::path folder = fs::temp_directory_path() / ("layering-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "a.cpp") << "#include \"engine/solver.h\"\n#include <FL/Fl.H>\n"
                                    << "  #  include \"../ui/windows.h\"\n// #include \"ui/x.h\" in a comment\n"
                                    << "#include \"uiwidgets/x.h\"\n";
    int files = 0;
    const std::vector<std::string> found = forbidden_includes(folder, {"FL", "ui"}, &files);
    fs::remove_all(folder);
    EXPECT_EQ(files, 1);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NE(found[0].find(":2: #include <FL/Fl.H>"), std::string::npos) << found[0];
    EXPECT_NE(found[1].find(":3:"), std::string::npos) << found[1];
}
