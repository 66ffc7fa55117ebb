// The file a fuzz target writes each input to, to run it through a reader
// that takes a path: one file in memory for the whole run, reached by its
// descriptor's name: a regular file as the readers demand, with no disk to
// wait for and nothing left behind however the run ends.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline const std::string& scratch_path() {
    static const std::string path = [] {
        const int fd = memfd_create("tavelin_fuzz", 0);
        if (fd < 0) std::abort();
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
