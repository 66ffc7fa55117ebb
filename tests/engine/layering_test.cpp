// The layers depend in one direction: the engine and the toolkit-free layers
// build and run without the toolkit, and the batch tool builds on neither the
// window's code nor its toolkit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

// Every include line of the folder's files that names one of the prefixes.
// Counts the files it read into files.
std::vector<std::string> includes_of(const std::string& folder, const std::vector<std::string>& prefixes,
                                     int* files) {
    const std::filesystem::path root = std::filesystem::path(TAVELIN_SOURCE_DIR) / folder;
    std::vector<std::string> found;
    *files = 0;
    if (!std::filesystem::is_directory(root)) return found;
    std::string alternatives;
    for (const std::string& prefix : prefixes)
        alternatives += (alternatives.empty() ? "" : "|") + prefix;
    const std::regex include(R"(^\s*#\s*include\s*[<"]()" + alternatives + ")");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        ++*files;
        std::ifstream in(entry.path());
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            if (std::regex_search(line, include))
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
