// The layers depend in one direction: the engine and the toolkit-free layers
// build and run without the toolkit, and the batch tool builds on neither the
// window's code nor its toolkit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The name an include line names, with its opening '<' or '"' in front
// ("<FL/Fl.H" or "\"engine/run.h"); empty for any other line.
std::string included_name(const std::string& line) {
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return "";
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return "";
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || (line[at] != '<' && line[at] != '"')) return "";
    const std::size_t end = line.find(line[at] == '<' ? '>' : '"', at + 1);
    return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Every include line of the folder's files that names one of the prefixes.
// Counts the files it read into files.
std::vector<std::string> includes_of(const std::string& folder, const std::vector<std::string>& prefixes,
                                     int* files) {
    const std::filesystem::path root = std::filesystem::path(TAVELIN_SOURCE_DIR) / folder;
    std::vector<std::string> found;
    *files = 0;
    if (!std::filesystem::is_directory(root)) return found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        ++*files;
        std::ifstream in(entry.path());
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            const std::string name = included_name(line);
            const bool forbidden =
                !name.empty() &&
                std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
                    return name.compare(1, prefix.size(), prefix) == 0;
                });
            if (forbidden)
                found.push_back(entry.path().string() + ":" + std::to_string(number) + ": " + line);
        }
    }
    return found;
}

} // namespace

TEST(Layering, EachLayerIncludesOnlyWhatLiesBelowIt) {
    const struct {
        const char* folder;
        std::vector<std::string> forbidden;
    } layers[] = {
        {"engine", {"FL/", "render/", "io/", "ui/", "imaging/", "settings/", "figures/", "batch/"}},
        {"imaging", {"FL/", "render/", "io/", "ui/", "settings/", "figures/", "batch/"}},
        {"figures", {"FL/", "render/", "io/", "ui/", "settings/", "batch/"}},
        {"settings", {"FL/", "render/", "io/", "ui/", "batch/"}},
        {"batch", {"FL/", "render/", "io/", "ui/"}},
    };
    for (const auto& layer : layers) {
        SCOPED_TRACE(layer.folder);
        int files = 0;
        const std::vector<std::string> found = includes_of(layer.folder, layer.forbidden, &files);
        EXPECT_GT(files, 0);
        for (const std::string& line : found)
            ADD_FAILURE() << line;
    }
}

namespace {

// The engine's units (a header and its source file share a name) and the
// units each one includes.
std::map<std::string, std::set<std::string>> engine_unit_includes() {
    const std::filesystem::path root = std::filesystem::path(TAVELIN_SOURCE_DIR) / "engine";
    std::map<std::string, std::set<std::string>> units;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp") continue;
        const std::string unit = entry.path().stem().string();
        std::set<std::string>& used = units[unit];
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            // "engine/name.h" or "name.h": a unit of the engine.
            std::string name = included_name(line);
            if (name.empty() || name[0] != '"' || name.size() < 3 ||
                name.compare(name.size() - 2, 2, ".h") != 0)
                continue;
            name = name.substr(1, name.size() - 3);
            if (name.compare(0, 7, "engine/") == 0) name = name.substr(7);
            const bool word = !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
                return std::isalnum(c) || c == '_';
            });
            if (word && name != unit) used.insert(name);
        }
    }
    return units;
}

// A chain of units that leads back to its first one, or empty.
std::vector<std::string> find_circle(const std::map<std::string, std::set<std::string>>& units) {
    enum Mark { Unseen, OnPath, Done };
    std::map<std::string, Mark> mark;
    std::vector<std::string> path;
    std::vector<std::string> circle;
    std::function<bool(const std::string&)> visit = [&](const std::string& unit) {
        mark[unit] = OnPath;
        path.push_back(unit);
        const auto found = units.find(unit);
        if (found != units.end())
            for (const std::string& next : found->second) {
                if (mark[next] == OnPath) {
                    circle.assign(std::find(path.begin(), path.end(), next), path.end());
                    circle.push_back(next);
                    return true;
                }
                if (mark[next] == Unseen && visit(next)) return true;
            }
        path.pop_back();
        mark[unit] = Done;
        return false;
    };
    for (const auto& unit : units)
        if (mark[unit.first] == Unseen && visit(unit.first)) break;
    return circle;
}

} // namespace

TEST(Layering, TheEngineUnitsDependInOneDirection) {
    const auto units = engine_unit_includes();
    ASSERT_TRUE(units.count("run") && units.count("cg_solver") && units.count("network"));
    // The solvers build on the network; the run and the solver choice on the solvers.
    EXPECT_TRUE(units.at("cg_solver").count("network"));
    EXPECT_TRUE(units.at("multigrid_solver").count("network"));
    EXPECT_TRUE(units.at("solver_choice").count("multigrid_solver"));
    std::string chain;
    for (const std::string& unit : find_circle(units))
        chain += (chain.empty() ? "" : " -> ") + unit;
    EXPECT_EQ(chain, "") << "the engine's units include each other in a circle";

    // The find itself sees a circle of three.
    const std::map<std::string, std::set<std::string>> circle = {{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}};
    EXPECT_EQ(find_circle(circle).size(), 4u);
}
