// Expectations inside a death test's new process, which ends with the verdict:
// each failed one is told on standard error, and end() exits with 0 when all
// held, 1 otherwise.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

struct ProcessExpectations {
    int failures = 0;
    void operator()(bool held, const std::string& what) {
        if (held) return;
        std::fprintf(stderr, "failed: %s\n", what.c_str());
        ++failures;
    }
    [[noreturn]] void end() { std::exit(failures == 0 ? 0 : 1); }
};
