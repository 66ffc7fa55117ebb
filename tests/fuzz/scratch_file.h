// The file a fuzz target writes each input to, to run it through a reader
// that takes a path: one unlinked temporary file for the whole run, reached by
// its descriptor's name, so nothing is left behind however the run ends.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline const std::string& scratch_path() {
    static const std::string path = [] {
        char name[] = "/tmp/tavelin_fuzz_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        unlink(name);
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

// Replaces the scratch file's content with the input; false if it cannot.
inline bool write_scratch(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(scratch_path().c_str(), "wb");
    if (!file) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}
