/*
 * Fits a board rectangle to a frame of whole pixels and has gerbv render a layer in it as a PNG.
 * frame_covering fixes the origin and size; gerbv_arguments hands both to gerbv, and pixel_centre
 * maps a pixel back to the board from the same numbers, so picture and geometry agree. run_gerbv
 * starts the program directly, waits for it, and only then reads its log, since the exit status
 * alone does not settle success.
 */
#include "gerber/gerbv_render.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

// A number in the C locale with the given decimals.
std::string c_number(double value, int decimals) {
    char text[64];
    // to_chars ignores the locale, so the decimal point cannot turn into a comma: 2.5 with 3
    // decimals gives "2.500".
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, end.ptr);
}

std::string hex_colour(std::uint32_t colour, bool with_alpha) {
    char text[16];
    // The shift drops the unused low byte: 0xFF800000 gives "#FF8000", or "#FF8000FF" with alpha.
    std::snprintf(text, sizeof text, with_alpha ? "#%06XFF" : "#%06X", static_cast<unsigned>(colour >> 8));
    return text;
}

// A path that begins with '-' would read as an option.
std::string file_argument(const std::string& path) {
    return !path.empty() && path[0] == '-' ? "./" + path : path;
}

} // namespace

bool frame_covering(double min_x, double min_y, double max_x, double max_y, double dpi, BoardFrame* frame,
                    std::string& error) {
    // The comparisons are written negated so that a NaN fails them too.
    if (!(dpi > 0 && std::isfinite(dpi)) || !(max_x > min_x) || !(max_y > min_y)) {
        error = "the frame is empty";
        return false;
    }
    const double mm = 25.4 / dpi;
    // gerbv takes the origin with a few digits only: it lies on whole micrometres.
    min_x = std::floor(min_x * 1000 + 1e-6) / 1000;
    // The 1e-6 keeps a coordinate already on a micrometre from falling a step lower through
    // rounding. The corner moves before the size is taken, so the frame still reaches max_x and
    // max_y.
    min_y = std::floor(min_y * 1000 + 1e-6) / 1000;
    // A side past a whole pixel count by rounding alone (a frame written out and read back) keeps that count.
    const double w = std::max(1.0, std::ceil((max_x - min_x) / mm - 1e-3));
    // At 254 dpi a pixel is 0.1 mm: a side of 100.0005 pixels stays 100, one of 100.002 becomes
    // 101.
    const double h = std::max(1.0, std::ceil((max_y - min_y) / mm - 1e-3));
    // Compared while still doubles: an infinite side, or one too large for an int, is refused
    // before the casts below.
    if (!(w <= frame_side_limit && h <= frame_side_limit)) {
        error = "the frame is larger than " + std::to_string(frame_side_limit) + " pixels on a side at " +
                c_number(dpi, 0) + " dpi";
        return false;
    }
    *frame = BoardFrame{min_x, min_y, static_cast<int>(w), static_cast<int>(h), dpi};
    return true;
}

std::string frame_option_text(const BoardFrame& f) {
    // Three decimals hold the origin exactly, as it lies on whole micrometres. The far corner
    // falls on any multiple of 25.4 / dpi and needs more digits to give the same pixel count when
    // read back.
    return c_number(f.min_x_mm, 3) + "," + c_number(f.min_y_mm, 3) + "," + c_number(f.max_x_mm(), 9) + "," +
           c_number(f.max_y_mm(), 9) + "mm";
}

// Row 0 is the top of the picture while board y grows upwards, so rows count down from max_y_mm.
void pixel_centre(const BoardFrame& f, int column, int row, double* x_mm, double* y_mm) {
    *x_mm = f.min_x_mm + (column + 0.5) * f.pixel_mm();
    *y_mm = f.max_y_mm() - (row + 0.5) * f.pixel_mm();
}

std::vector<std::string> gerbv_arguments(const GerbvRequest& r) {
    const BoardFrame& f = r.frame;
    std::vector<std::string> args = {
        r.program,
        "--export=png",
        "--output=" + r.png_path,
        "--dpi=" + c_number(f.dpi, 6),
        "--border=0",
        "--units=mm",
        "--origin=" + c_number(f.min_x_mm, 3) + "x" + c_number(f.min_y_mm, 3),
        "--window=" + std::to_string(f.width_px) + "x" + std::to_string(f.height_px),
        "--background=" + hex_colour(r.background_colour, false),
    };
    // Colours pair with files by position, so this condition must match the one that adds the
    // drill file below.
    if (!r.drill_path.empty()) args.push_back("--foreground=" + hex_colour(r.background_colour, true));
    args.push_back("--foreground=" + hex_colour(r.copper_colour, true));
    args.push_back("--");
    if (!r.drill_path.empty()) args.push_back(file_argument(r.drill_path));
    args.push_back(file_argument(r.layer_path));
    return args;
}

bool run_gerbv(const GerbvRequest& request, std::string& error) {
    std::vector<std::string> args = gerbv_arguments(request);
    std::vector<char*> argv;
    // By reference: argv points into the strings of args, which must stay unchanged until the
    // spawn.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // gerbv reads its numbers in the C locale: none of the user's settings reach it.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The LANG prefix covers LANGUAGE as well.
        if (entry.rfind("LC_", 0) == 0 || entry.rfind("LANG", 0) == 0) continue;
        env.push_back(entry);
    }
    env.push_back("LC_ALL=C");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, request.log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the opening of descriptor 1, or errors would go to the caller's output instead
    // of the log.
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = -1;
    const int spawned =
        posix_spawnp(&pid, request.program.c_str(), &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    // posix_spawnp returns the error number itself, so errno is not consulted here.
    if (spawned != 0) {
        error = "Error! Cannot start " + request.program + ": " + std::strerror(spawned) +
                " (install the Debian package gerbv)";
        return false;
    }
    int status = 0;
    // A signal may interrupt the wait; it is then resumed, so that the child is still reaped.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            error = "Error! Waiting for " + request.program + " failed: " + std::strerror(errno);
            return false;
        }
    }
    std::ifstream log(request.log_path);
    std::ostringstream said;
    // An empty or unopened log only sets a fail bit here and leaves output empty.
    said << log.rdbuf();
    const std::string output = said.str();
    // gerbv ends with status 0 even when it could not read a file: its message tells.
    const std::size_t unread = output.find("Could not read");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && unread == std::string::npos) return true;
    // Quotes from the "Could not read" message if there is one, otherwise from the start of the
    // log, up to the line's end or 300 characters.
    std::string first = output.substr(unread == std::string::npos ? 0 : unread);
    first = first.substr(0, std::min(first.find('\n'), std::size_t{300}));
    error = "Error! " + request.program + " could not render " + request.layer_path;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        error += " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    else if (WIFSIGNALED(status))
        error += " (ended by signal " + std::to_string(WTERMSIG(status)) + ")";
    if (!first.empty()) error += ": " + first;
    return false;
}
