// Configuration files that both front ends must refuse with the same message,
// and one they both accept. The window's test opens them through "Open
// configuration", the batch tool's test passes them to --config.
#pragma once

#include <string>
#include <vector>

// A configuration the window could have saved, valid in every line.
inline std::string valid_configuration_text() {
    return "0.2\n59.0319\n61.3497\n59.0319\n7.93651\n8\n1\n5000\n1e-16\n2\n20\n20";
}

struct RefusedConfiguration {
    const char* name;
    std::string text;
    std::string reason; // what follows "Error! Configuration file <path> refused: "
};

inline std::vector<RefusedConfiguration> refused_configurations() {
    const std::string separator(35, '-');
    return {
        {"a saved log",
         "Time: Wed Dec 16 05:39:09 2026\n" + separator + "\nTavelin Program\nVersion 0.3.2.1\n" + separator +
             "\nNumber of processors: 2\n",
         "line 1 (source voltage): \"Time: Wed Dec 16 05:39:09 2026\" is not a number"},
        {"a file cut after eleven lines",
         "0.2\n59.0319\n61.3497\n59.0319\n7.93651\n8\n1\n5000\n1e-16\n2\n20\n",
         "line 12 (pixel height) is missing: the file ends after line 11"},
        {"a pixel size beyond the command line's limit",
         "0.2\n59.0319\n61.3497\n59.0319\n7.93651\n8\n1\n5000\n1e-16\n2\n1e300\n20",
         "line 11 (pixel width): \"1e300\" is not a pixel size of at least 0.001 and at most 10000"},
        {"no threads", "0.2\n59.0319\n61.3497\n59.0319\n7.93651\n8\n0\n5000\n1e-16\n2\n20\n20",
         "line 7 (threads): \"0\" is not a whole number of threads of at least 1"},
    };
}
