// tavelin-batch started by mpirun: one analysis over 1, 2 or 3 processes
// gives the figures of a plain run, with one log and one summary (rank 0
// alone prints); an interrupt to the ranks or to mpirun ends every rank; a
// rank that cannot hold its share ends the job with an error naming it; the
// conjugate-gradient solver is refused in a job of several processes.
#include "support/child_process.h"
#include "support/program_driver.h"
#include "support/test_images.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;
using driver::ChildProcess;

const std::string mpirun = TAVELIN_MPIRUN;

// Each mpirun keeps its session files in the test's folder, away from the
// other programs started at the same time, and its hardware survey leaves
// the X displays alone: it would connect to every display on the machine
// (the test programs' own among them) and end when one of them goes away.
// In the sanitizer build the leak
// checker needs its slow unwinder to see the suppressed records of Open
// MPI's progress thread (tests/lsan.supp).
std::vector<std::string> job_environment(const std::string& dir) {
    const char* leaks = std::getenv("LSAN_OPTIONS");
    const std::string options =
        leaks && *leaks ? std::string(leaks) + ":" : "suppressions=" TAVELIN_SOURCE_DIR "/tests/lsan.supp:";
    return {"OMPI_MCA_orte_tmpdir_base=" + dir, "HWLOC_COMPONENTS=-gl",
            "LSAN_OPTIONS=" + options + "fast_unwind_on_malloc=0"};
}

std::vector<std::string> batch_args(const std::vector<std::string>& args) {
    std::vector<std::string> command = {driver::executable_path("tavelin-batch")};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// mpirun of `processes` tavelin-batch processes (more than the machine's
// cores when asked).
std::vector<std::string> job_command(int processes, const std::vector<std::string>& args) {
    std::vector<std::string> command = {mpirun, "--oversubscribe", "-np", std::to_string(processes)};
    for (const std::string& part : batch_args(args))
        command.push_back(part);
    return command;
}

// The same with each rank wrapped in a shell that keeps its exit status in
// dir/status.RANK; with wrapped_environment, mpirun waits for every rank
// rather than ending the others at the first status that is not 0.
std::vector<std::string> wrapped_job_command(int processes, const std::string& dir,
                                             const std::vector<std::string>& args) {
    std::vector<std::string> command = {mpirun,
                                        "--oversubscribe",
                                        "-np",
                                        std::to_string(processes),
                                        "sh",
                                        "-c",
                                        "\"$0\" \"$@\"; s=$?; echo $s > \"" + dir +
                                            "/status.$OMPI_COMM_WORLD_RANK\"; exit $s"};
    for (const std::string& part : batch_args(args))
        command.push_back(part);
    return command;
}

std::vector<std::string> wrapped_environment(const std::string& dir) {
    std::vector<std::string> environment = job_environment(dir);
    environment.push_back("OMPI_MCA_orte_abort_on_non_zero_status=0");
    return environment;
}

// The statuses the wrapped ranks kept, in rank order.
std::vector<std::string> rank_statuses(const std::string& dir, int processes) {
    std::vector<std::string> statuses;
    for (int rank = 0; rank < processes; ++rank)
        statuses.push_back(driver::read_file(dir + "/status." + std::to_string(rank)));
    return statuses;
}

// How often `part` occurs in text.
int count(const std::string& text, const std::string& part) {
    int found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++found;
    return found;
}

// The keys that differ between two runs of the same analysis by nature: the
// clock, the processes, their memory and the iterations the preconditioner
// needed.
bool varies_by_run(const std::string& key) {
    return key == "elapsed_s" || key == "ranks" || key == "peak_memory_bytes_per_rank" ||
           key == "iterations" || key == "solver_chosen_automatically";
}

// Compares two summaries figure by figure: numbers to 1e-9 relative (of the
// larger), everything else exactly. Adds a failure naming the path.
void expect_same_figures(const Json& expected, const Json& actual, const std::string& path) {
    if (expected.is_object()) {
        ASSERT_TRUE(actual.is_object()) << path;
        EXPECT_EQ(expected.size(), actual.size()) << path;
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            if (varies_by_run(it.key())) continue;
            ASSERT_TRUE(actual.contains(it.key())) << path << "/" << it.key();
            expect_same_figures(it.value(), actual[it.key()], path + "/" + it.key());
        }
    } else if (expected.is_array()) {
        ASSERT_TRUE(actual.is_array()) << path;
        ASSERT_EQ(expected.size(), actual.size()) << path;
        for (std::size_t k = 0; k < expected.size(); ++k)
            expect_same_figures(expected[k], actual[k], path + "/" + std::to_string(k));
    } else if (expected.is_number_float()) {
        ASSERT_TRUE(actual.is_number()) << path;
        const double a = expected.get<double>(), b = actual.get<double>();
        EXPECT_LE(std::fabs(a - b), 1e-9 * std::max(std::fabs(a), std::fabs(b)))
            << path << ": " << a << " " << b;
    } else {
        EXPECT_EQ(expected, actual) << path;
    }
}

class MpiBatch : public ::testing::Test {
  protected:
    void SetUp() override {
        if (mpirun.empty()) GTEST_SKIP() << "mpirun was not found when the tests were configured";
        dir = driver::make_temp_dir();
        ASSERT_FALSE(dir.empty());
    }

    // Runs the command to its end (two minutes at most).
    ChildProcess::Ended run(const std::vector<std::string>& command, const std::string& name) {
        ChildProcess child(command, dir, job_environment(dir), name);
        EXPECT_GT(child.pid(), 0) << command[0];
        return child.wait(120);
    }

    std::string dir;
};

// A board, the options of its analysis and the job sizes to run it with.
struct JobCase {
    const char* what;
    int width, height;
    test_images::Painter painter;
    std::vector<int> processes;
};

} // namespace

// Every run solves to a cutoff far below the default, so that solves of
// the same network agree to 1e-9 whatever their preconditioner's split.
TEST_F(MpiBatch, OneTwoAndThreeProcessesGiveTheFiguresOfOneProcess) {
    using namespace test_images;
    const std::vector<JobCase> cases = {
        {"random board", 61, 47, random_board(61, 47, 3), {1, 2, 3}},
        // A random board in the top rows only: the lower bands hold no conductor.
        {"empty bands",
         40,
         30,
         [top = random_board(40, 8, 5)](int x, int y) { return y < 8 ? top(x, y) : fr4_rgb; },
         {2, 3}},
        // Fewer rows than processes; every pixel conducts (a dead end's current,
        // 0, would come out as rounding noise).
        {"two rows",
         30,
         2,
         [board = random_board(30, 2, 9)](int x, int y) {
             const Rgb c = board(x, y);
             return c == fr4_rgb || c == unknown_rgb ? copper_rgb : c;
         },
         {3}},
    };
    const std::vector<std::string> options = {"--pixel-x", "12.5",  "--pixel-y",        "20",
                                              "--cutoff",  "1e-30", "--max-iterations", "100000",
                                              "--threads", "1"};
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string board = dir + "/board.bmp";
        write_bmp(board, c.width, c.height, c.painter);
        std::vector<std::string> args = {board, "--solver", "amg", "--json", "-"};
        args.insert(args.end(), options.begin(), options.end());

        const ChildProcess::Ended plain = run(batch_args(args), "plain");
        ASSERT_EQ(plain.status, 0) << plain.err;
        const Json expected = Json::parse(plain.out);
        ASSERT_EQ(expected["converged"], true);
        EXPECT_EQ(expected["ranks"], 1);
        EXPECT_EQ(expected["peak_memory_bytes_per_rank"].size(), 1u);

        for (const int n : c.processes) {
            SCOPED_TRACE(std::to_string(n) + " processes");
            // Two processes with the automatic choice: the multigrid solver, chosen.
            std::vector<std::string> job_args = args;
            if (n == 2) job_args[2] = "auto";
            const ChildProcess::Ended job = run(job_command(n, job_args), "job");
            ASSERT_EQ(job.status, 0) << job.err;
            // Standard output holds one summary and nothing else; the log, on
            // standard error, is rank 0's alone.
            Json summary;
            ASSERT_NO_THROW(summary = Json::parse(job.out)) << job.out;
            EXPECT_EQ(count(job.err, "Simulation parameters:"), 1) << job.err;
            EXPECT_EQ(count(job.err, "\n  Processes                 = " + std::to_string(n) + "\n"), 1)
                << job.err;
            EXPECT_EQ(count(job.err, "Error!"), 0) << job.err;
            EXPECT_EQ(summary["settings"]["solver"], "amg");
            EXPECT_EQ(summary["settings"]["solver_chosen_automatically"], n == 2);
            EXPECT_EQ(summary["ranks"], n);
            ASSERT_EQ(summary["peak_memory_bytes_per_rank"].size(), static_cast<std::size_t>(n));
            for (const Json& bytes : summary["peak_memory_bytes_per_rank"])
                EXPECT_GT(bytes.get<double>(), 1e6);
            expect_same_figures(expected, summary, "");
        }
    }
}

// A failure every process sees is said once, by rank 0, and every process
// ends with its status.
TEST_F(MpiBatch, AFailureEveryRankSeesIsSaidOnce) {
    const std::string board = dir + "/board.bmp";
    test_images::write_bmp(board, 12, 6, test_images::bordered_strip(12, 6));
    struct Refusal {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::vector<Refusal> refusals = {
        {{board, "--solver", "cg"},
         64,
         "Error! The conjugate-gradient solver runs in one process only: use --solver amg (or auto) in a job "
         "of "
         "several processes\n"},
        {{dir + "/missing.bmp"},
         66,
         "Error! Open " + dir + "/missing.bmp failed: No such file or directory\n"},
    };
    for (Refusal r : refusals) {
        r.args.push_back("--quiet");
        const ChildProcess::Ended job = run(job_command(2, r.args), "job");
        EXPECT_EQ(job.status, r.status) << job.err;
        EXPECT_EQ(count(job.err, r.message), 1) << job.err;
        EXPECT_EQ(count(job.err, "Error!"), 1) << job.err;
        EXPECT_EQ(job.out, "");
    }
}

// Rank 1 is given an image that does not exist: it says so, naming
// itself, and rank 0 ends with it instead of waiting for it.
TEST_F(MpiBatch, AFailureOnOneRankEndsEveryRankAndNamesIt) {
    const std::string board = dir + "/board.bmp";
    test_images::write_bmp(board, 12, 6, test_images::bordered_strip(12, 6));
    std::vector<std::string> command = {mpirun, "--oversubscribe", "-np", "1"};
    for (const std::string& part : batch_args({board, "--json", dir + "/run.json"}))
        command.push_back(part);
    for (const char* part : {":", "-np", "1"})
        command.push_back(part);
    for (const std::string& part : batch_args({dir + "/missing.bmp", "--json", dir + "/run.json"}))
        command.push_back(part);
    const ChildProcess::Ended job = run(command, "job");
    EXPECT_EQ(job.status, 66) << job.err;
    EXPECT_EQ(
        count(job.err, "Error! Rank 1: Open " + dir + "/missing.bmp failed: No such file or directory\n"), 1)
        << job.err;
    EXPECT_EQ(count(job.err, "Error!"), 1) << job.err;
    EXPECT_EQ(job.out.find("Error!"), std::string::npos) << job.out;
    EXPECT_EQ(driver::read_file(dir + "/run.json"), "");
}

// Rank 0 alone finds the figures and the limit check: every rank ends with
// its status.
TEST_F(MpiBatch, ADensityOverTheLimitEndsEveryRankWithStatus1) {
    const std::string board = dir + "/board.bmp";
    test_images::write_bmp(board, 30, 10, test_images::bordered_strip(30, 10));
    const ChildProcess::Ended job =
        driver::ChildProcess(wrapped_job_command(2, dir, {board, "--solver", "amg", "--limit-density", "1"}),
                             dir, wrapped_environment(dir), "job")
            .wait(120);
    EXPECT_EQ(rank_statuses(dir, 2), std::vector<std::string>(2, "1\n")) << job.err;
}

TEST_F(MpiBatch, ASweepRunsItsTableOnEveryRankAndRankZeroWritesTheArray) {
    const std::string board = dir + "/board.bmp";
    test_images::write_bmp(board, 30, 10, test_images::bordered_strip(30, 10));
    std::ofstream(dir + "/sweep.csv") << "thickness,temperature\n1,20\n3,85\n";
    const ChildProcess::Ended job =
        run(job_command(2, {board, "--quiet", "--sweep", dir + "/sweep.csv"}), "job");
    ASSERT_EQ(job.status, 0) << job.err;
    Json all;
    ASSERT_NO_THROW(all = Json::parse(job.out)) << job.out;
    ASSERT_EQ(all.size(), 2u);
    for (const Json& one : all) {
        EXPECT_EQ(one["converged"], true);
        EXPECT_EQ(one["ranks"], 2);
    }
    EXPECT_NE(all[0]["resistance_ohm"], all[1]["resistance_ohm"]);
}

namespace {

// A board whose multigrid solve runs until it is stopped: its cutoff is
// below anything the residual reaches.
std::vector<std::string> endless_args(const std::string& dir) {
    const std::string board = dir + "/sheet.bmp";
    test_images::write_bmp(board, 600, 600, [](int x, int y) {
        if ((x - 200) * (x - 200) + (y - 300) * (y - 300) < 90 * 90) return test_images::fr4_rgb;
        return x == 0 ? test_images::source_rgb : x == 599 ? test_images::sink_rgb : test_images::copper_rgb;
    });
    return {board,    "--solver",        "amg",       "--cutoff", "1e-300", "--max-iterations", "100000000",
            "--json", dir + "/run.json", "--threads", "1"};
}

// Waits until rank 0 has logged the start of the solve (its parameter
// block ends with the processes), then gives the others time to start theirs.
bool solving(const ChildProcess& job) {
    const bool started = driver::eventually(
        [&] { return job.out().find("  Processes                 = ") != std::string::npos; }, 120);
    driver::pause(2);
    return started;
}

} // namespace

// Once an interrupt as mpirun runs a job, which ends the others at the
// first rank's status that is not 0; once a termination (what mpirun sends
// its ranks when it is interrupted) with mpirun waiting for every rank, each
// wrapped in a shell that keeps its exit status.
TEST_F(MpiBatch, AnInterruptOrTerminationOfTheRanksEndsEveryRankWithStatus70) {
    for (const bool wrapped : {false, true}) {
        SCOPED_TRACE(wrapped ? "every rank's status" : "mpirun's status");
        const std::vector<std::string> command =
            wrapped ? wrapped_job_command(3, dir, endless_args(dir)) : job_command(3, endless_args(dir));
        const std::vector<std::string> environment =
            wrapped ? wrapped_environment(dir) : job_environment(dir);
        ChildProcess job(command, dir, environment, "job");
        ASSERT_TRUE(solving(job)) << job.err();
        std::vector<pid_t> ranks = driver::children_of(job.pid());
        if (wrapped) {
            std::vector<pid_t> shells;
            shells.swap(ranks);
            for (const pid_t shell : shells)
                for (const pid_t rank : driver::children_of(shell))
                    ranks.push_back(rank);
        }
        ASSERT_EQ(ranks.size(), 3u);
        for (const pid_t rank : ranks)
            kill(rank, wrapped ? SIGTERM : SIGINT);

        const ChildProcess::Ended ended = job.wait(120);
        if (wrapped)
            EXPECT_EQ(rank_statuses(dir, 3), std::vector<std::string>(3, "70\n"));
        else
            EXPECT_EQ(ended.status, 70) << ended.err;
        const Json summary = Json::parse(driver::read_file(dir + "/run.json"));
        EXPECT_EQ(summary["failure"], "aborted");
        EXPECT_EQ(summary["interrupted"], true);
        EXPECT_EQ(count(ended.out, "Simulation failed/aborted"), 1) << ended.out;
    }
}

TEST_F(MpiBatch, AnInterruptToMpirunEndsTheJob) {
    ChildProcess job(job_command(2, endless_args(dir)), dir, job_environment(dir), "job");
    ASSERT_TRUE(solving(job)) << job.err();
    const std::vector<pid_t> ranks = driver::children_of(job.pid());
    ASSERT_EQ(ranks.size(), 2u);
    kill(job.pid(), SIGINT);

    const ChildProcess::Ended ended = job.wait(120);
    EXPECT_NE(ended.status, 0);
    EXPECT_NE(ended.status, -1) << "mpirun did not end";
    for (const pid_t rank : ranks)
        EXPECT_TRUE(driver::eventually([rank] { return !driver::process_alive(rank); }, 60))
            << "rank " << rank;
}

// Rank 1 runs under an address-space limit that its share of the multigrid
// hierarchy does not fit into; rank 0 has no limit.
TEST_F(MpiBatch, ARankThatCannotHoldItsShareEndsTheJobWithAnErrorNamingIt) {
    const std::string board = dir + "/sheet.bmp";
    test_images::write_bmp(board, 1200, 1200, [](int x, int) {
        return x == 0 ? test_images::source_rgb : x == 1199 ? test_images::sink_rgb : test_images::copper_rgb;
    });
    const std::vector<std::string> args = {board,    "--solver",       "amg", "--threads", "1",
                                           "--json", dir + "/run.json"};
    std::vector<std::string> command = {mpirun, "--oversubscribe", "-np", "1"};
    for (const std::string& part : batch_args(args))
        command.push_back(part);
    for (const char* part : {":", "-np", "1", "prlimit", "--as=400000000"})
        command.push_back(part);
    for (const std::string& part : batch_args(args))
        command.push_back(part);

    ChildProcess job(command, dir, job_environment(dir), "job");
    const ChildProcess::Ended ended = job.wait(300);
    ASSERT_NE(ended.status, -1) << "the job did not end";
    EXPECT_NE(ended.status, 0) << ended.err;
#ifndef __SANITIZE_ADDRESS__ // the address sanitizer itself needs more address space than the limit
    // Said by rank 1 ("Error! Rank 1: ..."), or by rank 0 naming it when the
    // solve found it out on every rank.
    std::string err = ended.err;
    std::transform(err.begin(), err.end(), err.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(err.find("rank 1"), std::string::npos) << ended.err;
    EXPECT_EQ(ended.status, 70);
    const Json summary = Json::parse(driver::read_file(dir + "/run.json"));
    EXPECT_EQ(summary["converged"], false);
    EXPECT_EQ(summary["failure"], "out_of_memory");
#endif
}
