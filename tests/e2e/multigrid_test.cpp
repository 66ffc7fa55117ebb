// tavelin-batch with --solver amg: the parameter line, the same resistance as
// the conjugate-gradient solver in far fewer iterations, nothing printed by
// the MPI start, and the plain solver when MPI cannot be started. MPI starts
// only for a multigrid solve, and the tool never connects to an X server, so
// a display that does not exist or goes away changes nothing.
#include "support/child_process.h"
#include "support/own_display.h"
#include "support/program_driver.h"
#include "support/test_images.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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

using BatchRun = driver::ChildProcess::Ended;

std::vector<std::string> batch_command(const std::vector<std::string>& args) {
    std::vector<std::string> command = {driver::executable_path("tavelin-batch")};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// tavelin-batch with the test's environment plus `extra`, without a display.
BatchRun run_batch(const std::vector<std::string>& args, const std::string& dir, const std::vector<std::string>& extra = {}) {
    return driver::ChildProcess(batch_command(args), dir, extra).wait(120);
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
    const std::vector<std::string> no_mpi = {"OMPI_MCA_pml=missing"};
    const BatchRun run = run_batch({board, "--solver", "amg", "--json", dir + "/run.json"}, dir, no_mpi);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, ""); // Open MPI's complaint stays with the trial start
    // The block names the solver asked for; the run says why another one solved.
    EXPECT_TRUE(has_line(run.out, solver_line)) << run.out;
    EXPECT_TRUE(has_line(run.out, "Multigrid (AMG) solver unavailable: MPI could not be started (exit status 1); "
                                  "solving with the conjugate-gradient solver"))
        << run.out;
    const Json summary = Json::parse(driver::read_file(dir + "/run.json"));
    EXPECT_EQ(summary["converged"], true);
    EXPECT_EQ(summary["settings"]["solver"], "cg");

    // The automatic choice on a small board never tries MPI: nothing to say.
    const BatchRun automatic = run_batch({board, "--json", dir + "/auto.json"}, dir, no_mpi);
    ASSERT_EQ(automatic.status, 0) << automatic.out << automatic.err;
    EXPECT_EQ(automatic.out.find("unavailable"), std::string::npos) << automatic.out;
    const Json auto_summary = Json::parse(driver::read_file(dir + "/auto.json"));
    EXPECT_EQ(auto_summary["settings"]["solver"], "cg");
    EXPECT_EQ(auto_summary["settings"]["solver_chosen_automatically"], true);
    EXPECT_EQ(auto_summary["resistance_ohm"], summary["resistance_ohm"]);
}

TEST(MultigridBatch, NoSolverConnectsToAnXServer) {
    if (std::system("strace -qq -e trace=none -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed or cannot trace here";
    const std::string dir = driver::make_temp_dir();
    const std::string board = write_board(dir);
    for (const char* solver : {"auto", "cg", "amg"}) {
        const std::string trace = dir + "/trace-" + solver + ".txt";
        std::vector<std::string> command = {"strace", "-f", "-qq", "-e", "trace=connect", "-o", trace};
        for (const std::string& part : batch_command({board, "--solver", solver, "--quiet"})) command.push_back(part);
        // A display to connect to, were the tool to look for one. The leak
        // checker of a sanitizer build cannot work under strace.
        const BatchRun run =
            driver::ChildProcess(command, dir,
                                 {"DISPLAY=" + std::string(std::getenv("DISPLAY")), "ASAN_OPTIONS=detect_leaks=0"})
                .wait(120);
        ASSERT_EQ(run.status, 0) << solver << ": " << run.err;
        const std::string connects = driver::read_file(trace);
        EXPECT_EQ(connects.find("X11-unix"), std::string::npos) << solver << ":\n" << connects;
    }
}

TEST(MultigridBatch, ADisplayThatDoesNotExistOrGoesAwayChangesNothing) {
    const std::string dir = driver::make_temp_dir();
    const std::string board = write_board(dir);
    int missing = 4000;
    while (access(("/tmp/.X11-unix/X" + std::to_string(missing)).c_str(), F_OK) == 0) ++missing;
    for (const char* solver : {"auto", "amg"}) {
        const BatchRun run =
            run_batch({board, "--solver", solver, "--quiet"}, dir, {"DISPLAY=:" + std::to_string(missing)});
        EXPECT_EQ(run.status, 0) << solver << ": " << run.err;
        EXPECT_EQ(run.err, "") << solver;
    }

    // An X server that ends while the run starts MPI: the run goes on.
    pid_t server = -1;
    const std::string display = driver::start_display_server(&server);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    driver::ChildProcess batch(batch_command({board, "--solver", "amg", "--json", dir + "/run.json"}), dir,
                               {"DISPLAY=" + display});
    ASSERT_GT(batch.pid(), 0);
    EXPECT_TRUE(driver::eventually([&] { return batch.out().find("Simulation parameters:") != std::string::npos; }, 60));
    driver::stop_display_server(server);
    const BatchRun run = batch.wait(120);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(Json::parse(driver::read_file(dir + "/run.json"))["settings"]["solver"], "amg");
}

namespace {

// The number after prefix on its log line (either decimal separator), or -1.
double logged_number(const std::string& log, const std::string& prefix) {
    const std::size_t at = log.find(prefix);
    if (at == std::string::npos) return -1;
    std::string number = log.substr(at + prefix.size(), 40);
    for (char& c : number)
        if (c == ',') c = '.';
    return std::strtod(number.c_str(), nullptr);
}

// Main window coordinates of the menu bar's "Options"; configuration panel
// coordinates of its "Solver" chooser and of its "Close Panel" button.
constexpr int solver_x = 160, solver_y = 309, close_x = 300, close_y = 372;

} // namespace

TEST(MultigridWindow, TheMultigridChoiceStartsMpiWithItsRunAndSolvesTheStrip) {
    constexpr int n = 20, rows = 3, width = n + 4, height = rows + 2;
    const std::string dir = driver::make_temp_dir();
    test_images::write_bmp(dir + "/strip.bmp", width, height, test_images::bordered_strip(width, height));

    driver::Session session(dir);
    ASSERT_NE(session.window, 0u) << "main window did not appear";
    // "Options" (Alt+O), "Configure", then "Multigrid (AMG)" below "Conjugate gradient".
    ASSERT_TRUE(session.key("alt+o"));
    driver::pause(0.3);
    ASSERT_TRUE(driver::xdotool("key Down Return"));
    const unsigned long panel = driver::find_window("Configuration Settings", 20);
    ASSERT_NE(panel, 0u) << "the configuration panel did not appear";
    const std::string in_panel = "mousemove --window " + std::to_string(panel) + " ";
    ASSERT_TRUE(driver::xdotool(in_panel + std::to_string(solver_x) + " " + std::to_string(solver_y) + " click 1"));
    driver::pause(0.4);
    ASSERT_TRUE(driver::xdotool("key Down Return"));
    driver::pause(0.3);
    ASSERT_TRUE(driver::xdotool(in_panel + std::to_string(close_x) + " " + std::to_string(close_y) + " click 1"));
    driver::pause(0.3);

    ASSERT_TRUE(session.open_and_analyse("strip.bmp"));
    const std::string log = session.quick_save_until("Finished in", 120);
    ASSERT_NE(log.find("Finished in"), std::string::npos) << log;
    EXPECT_NE(log.find("  Solver                    = Multigrid (AMG)"), std::string::npos) << log;
    EXPECT_EQ(log.find("unavailable"), std::string::npos) << log;
    EXPECT_EQ(log.find("Simulation failed/aborted"), std::string::npos) << log;
    const double sigma = 100 / 1.724 * 1e6;
    const double thickness = 34.057102904199995e-6;
    const double expected = (n + 1) / (rows * sigma * thickness);
    EXPECT_NEAR(logged_number(log, "  Effective DC resistance   = "), expected, expected * 1e-6);
    EXPECT_TRUE(driver::exited_with_zero(session.close(20)));
}
