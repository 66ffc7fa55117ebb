#include "ui/command_line.h"

#include "engine/messages.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Exit status of a bad command line, as the batch tool uses.
constexpr int usage_status = 64;

void print_help(std::FILE* out) {
    std::fputs("Usage: tavelin [OPTION]... [IMAGE]\n"
               "Computes the DC current distribution in a copper layer of a printed circuit board,\n"
               "given as a 24-bit BMP or PNG image, in a window. IMAGE is opened at start-up as\n"
               "\"Open image\" opens it.\n"
               "\n"
               "      --help        show this help and exit\n"
               "      --version     show the version and exit\n"
               "\n"
               "Window options (the part in brackets may be left out):\n",
               out);
    std::fputs(Fl::help, out);
    std::fputs("\n\nThe analysis without a window: tavelin-batch --help.\n", out);
}

std::string absolute_path(const char* text) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(text, error);
    return error ? std::string(text) : path.string();
}

} // namespace

CommandLine parse_command_line(int argc, char** argv, std::FILE* out, std::FILE* err) {
    CommandLine result;
    // The windows' class names the program to the desktop, which matches it to
    // its menu entry (-name still chooses another).
    Fl_Window::default_xclass("tavelin");
    const char* image = nullptr;
    bool options_ended = false;
    int i = 1;
    while (i < argc) {
        const char* arg = argv[i];
        if (!options_ended && std::strcmp(arg, "--help") == 0) {
            print_help(out);
            result.exit_status = 0;
            return result;
        }
        if (!options_ended && std::strcmp(arg, "--version") == 0) {
            std::fprintf(out, "tavelin %s\n", program_version);
            result.exit_status = 0;
            return result;
        }
        if (!options_ended && std::strcmp(arg, "--") == 0) {
            options_ended = true;
            ++i;
            continue;
        }
        const bool option = !options_ended && arg[0] == '-' && arg[1] != '\0';
        if (option) {
            // The toolkit's parser consumes the option and its value, or
            // nothing when it knows no such option or the value is missing.
            if (Fl::arg(argc, argv, i) != 0) continue;
            std::fprintf(err, "tavelin: unknown option or missing value: %s\n", arg);
            std::fputs("Try 'tavelin --help'.\n", err);
            result.exit_status = usage_status;
            return result;
        }
        if (image) {
            std::fprintf(err, "tavelin: only one image can be opened, not also %s\n", arg);
            std::fputs("Try 'tavelin --help'.\n", err);
            result.exit_status = usage_status;
            return result;
        }
        image = arg;
        ++i;
    }
    // Marks the command line as parsed even when it held no window option, so
    // the main window's show() applies the options above and never parses argv
    // itself (the toolkit's own parser takes an image for a bad option).
    int none = 0;
    Fl::args(1, argv, none);
    if (image) result.image_path = absolute_path(image);
    return result;
}
