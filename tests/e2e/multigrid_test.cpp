// tavelin-batch with --solver amg: the parameter line, the same resistance as
// the conjugate-gradient solver in far fewer iterations, nothing printed by
// the MPI start, and the plain solver when MPI cannot be started.
#include "support/program_driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Json = nlohmann::json;

// A 24-bit BMP of a copper sheet, 96 x 64 pixels, between a source column
// and a sink column, with two round holes.
std::string write_board(const std::string& dir) {
    const int w = 96, h = 64;
    const int row_size = (w * 3 + 3) & ~3;
    std::vector<unsigned char> file(54 + static_cast<std::size_t>(row_size) * h, 0);
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file[static_cast<std::size_t>(at + i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<std::uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    file[26] = 1;
    file[28] = 24;
    put32(34, static_cast<std::uint32_t>(row_size * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char rgb[3] = {255, 0, 0}; // copper
            if (x == 0) rgb[0] = 0, rgb[1] = 255;     // source
            if (x == w - 1) rgb[0] = 0, rgb[2] = 255; // sink
            if ((x - 30) * (x - 30) + (y - 30) * (y - 30) <= 100 || (x - 65) * (x - 65) + (y - 40) * (y - 40) <= 64)
                rgb[0] = rgb[1] = rgb[2] = 0; // substrate
            unsigned char* p = file.data() + 54 + static_cast<std::size_t>(h - 1 - y) * row_size + 3 * x;
            p[0] = rgb[2], p[1] = rgb[1], p[2] = rgb[0];
        }
    const std::string path = dir + "/board.bmp";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return path;
}

struct BatchRun {
    int status = -1;
    std::string out;
    std::string err;
};

// tavelin-batch with the test's environment plus `extra`, without a display.
BatchRun run_batch(const std::vector<std::string>& args, const std::string& dir, const std::vector<std::string>& extra = {}) {
    const std::string executable = driver::executable_path("tavelin-batch");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.push_back(*e);
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<std::string> all = args;
    all.insert(all.begin(), executable);
    std::vector<char*> argv, envp;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string out = dir + "/out.txt", err = dir + "/err.txt";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    BatchRun run;
    if (posix_spawn(&pid, executable.c_str(), &files, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        if (driver::eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 120)) {
            if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
        } else {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    posix_spawn_file_actions_destroy(&files);
    run.out = driver::read_file(out);
    run.err = driver::read_file(err);
    return run;
}

bool has_line(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

const std::string solver_line = "  Solver                    = Multigrid (AMG)";

} // namespace

TEST(MultigridBatch, AmgNamesItselfAndGivesTheResistanceOfTheConjugateGradientSolver) {
    const std::string dir = driver::make_temp_dir();
    const std::string board = write_board(dir);

    const BatchRun plain = run_batch({board, "--json", dir + "/cg.json"}, dir);
    ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
    EXPECT_FALSE(has_line(plain.out, solver_line));
    const BatchRun multigrid = run_batch({board, "--solver", "amg", "--json", dir + "/amg.json"}, dir);
    ASSERT_EQ(multigrid.status, 0) << multigrid.out << multigrid.err;
    EXPECT_EQ(multigrid.err, "");
    EXPECT_TRUE(has_line(multigrid.out, "  Cutoff                    = 1e-16\n" + solver_line)) << multigrid.out;

    const Json cg = Json::parse(driver::read_file(dir + "/cg.json"));
    const Json amg = Json::parse(driver::read_file(dir + "/amg.json"));
    EXPECT_EQ(cg["settings"]["solver"], "cg");
    EXPECT_EQ(amg["settings"]["solver"], "amg");
    // Both stop at the default cutoff: they agree well within what it allows.
    const double r = cg["resistance_ohm"].get<double>();
    EXPECT_NEAR(amg["resistance_ohm"].get<double>(), r, 1e-7 * r);
    EXPECT_LT(amg["iterations"].get<int>() * 10, cg["iterations"].get<int>());

    // Starting MPI prints nothing: a quiet run writes nothing at all.
    const BatchRun quiet = run_batch({board, "--solver", "amg", "--quiet"}, dir);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
}

TEST(MultigridBatch, WithoutMpiTheConjugateGradientSolverRuns) {
    const std::string dir = driver::make_temp_dir();
    const std::string board = write_board(dir);
    // An MPI component that does not exist: Open MPI cannot start.
    const BatchRun run = run_batch({board, "--solver", "amg", "--json", dir + "/run.json"}, dir, {"OMPI_MCA_pml=missing"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, ""); // Open MPI's complaint stays with the trial start
    EXPECT_TRUE(has_line(run.out, "Multigrid (AMG) solver unavailable: MPI could not be started (exit status 1)"))
        << run.out;
    EXPECT_TRUE(has_line(run.out, "Multigrid (AMG) solver unavailable: solving with the conjugate-gradient solver"))
        << run.out;
    EXPECT_FALSE(has_line(run.out, solver_line));
    const Json summary = Json::parse(driver::read_file(dir + "/run.json"));
    EXPECT_EQ(summary["converged"], true);
    EXPECT_EQ(summary["settings"]["solver"], "cg");
}
