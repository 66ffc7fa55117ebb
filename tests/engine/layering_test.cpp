// The engine is plain C++: it must build and run without the toolkit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

TEST(Layering, EngineIncludesNoToolkitHeader) {
    const std::filesystem::path engine = std::filesystem::path(TAVELIN_SOURCE_DIR) / "engine";
    ASSERT_TRUE(std::filesystem::is_directory(engine));
    const std::regex toolkit_include(R"(^\s*#\s*include\s*[<"]FL/)");
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(engine)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            EXPECT_FALSE(std::regex_search(line, toolkit_include)) << entry.path() << ":" << number << ": " << line;
        }
    }
    EXPECT_GT(files, 0);
}
