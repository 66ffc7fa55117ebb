// The batch tool's --solver option: auto, cg and amg, the automatic choice
// without it, and a usage message for anything else.
#include "batch/batch_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

// Accepted rows are followed past the parser: the parsed options are applied to start-up settings,
// and the solver is read from what analysis_settings hands to the analysis. An option that parses
// but gets lost on the way would fail here.
TEST(SolverOption, NamesTheRunsSolverOrIsRefused) {
    struct Case {
        std::vector<std::string> args;
        int status;
        SolverKind solver;
        std::string err;
    };
    // In the refused rows the solver member is a filler that is not compared, and err is a piece
    // of text looked up in the message. Giving the option twice is refused rather than letting the
    // last one win.
    const Case cases[] = {
        {{}, ParseContinue, SolverKind::Automatic, ""},
        {{"--solver", "auto"}, ParseContinue, SolverKind::Automatic, ""},
        {{"--solver", "cg"}, ParseContinue, SolverKind::ConjugateGradient, ""},
        {{"--solver", "amg"}, ParseContinue, SolverKind::Multigrid, ""},
        {{"--solver=amg", "--solver=cg"}, ExitUsage, SolverKind::ConjugateGradient, "--solver"},
        {{"--solver", "AMG"}, ExitUsage, SolverKind::ConjugateGradient,
         "Error! --solver: \"AMG\" is none of auto, cg and amg\nRun with --help for more information.\n"},
        {{"--solver"}, ExitUsage, SolverKind::ConjugateGradient, "--solver"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // With program name and image in front, a row's own first argument sits at index 2, where
        // the failure label below looks for it.
        args.insert(args.begin(), {"tavelin-batch", "layer.png"});
        // These pointers refer into the strings of args, so args must stay unchanged until the
        // parser returns.
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        BatchOptions options;
        std::ostringstream out, err;
        const int status = parse_batch_options(static_cast<int>(argv.size()), argv.data(), options, out, err);
        const std::string what = args.size() > 2 ? args[2] : "no option";
        EXPECT_EQ(status, c.status) << what << ": " << err.str();
        if (c.status == ParseContinue) {
            BatchSettings settings = startup_settings(2);
            apply_options(options, settings);
            EXPECT_EQ(analysis_settings(settings).solver, c.solver) << what;
        } else {
            EXPECT_NE(err.str().find(c.err), std::string::npos) << what << ": " << err.str();
        }
    }
}

TEST(SolverOption, HelpNamesTheSolversAndWhatAutoDoes) {
    const char* argv[] = {"tavelin-batch", "--help"};
    BatchOptions options;
    std::ostringstream out, err;
    EXPECT_EQ(parse_batch_options(2, argv, options, out, err), ExitSuccess);
    EXPECT_NE(out.str().find("--solver auto|cg|amg"), std::string::npos) << out.str();
    // The threshold comes from the constant, so the help text has to follow when the constant
    // changes.
    EXPECT_NE(out.str().find("auto (default), the multigrid solver for a board of more than " +
                             std::to_string(default_multigrid_threshold) + " conductor pixels"),
              std::string::npos)
        << out.str();
}
