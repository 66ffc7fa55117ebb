/*
 * Reads a Gerber layer into its apertures, dark flashes and extent, and answers which pad lies
 * under a point. read_gerber_file loads the bytes and read_gerber passes them through a Reader,
 * which splits them into % commands and ordinary blocks and carries position, aperture and modes
 * from one to the next. Format and units must be known before the first coordinate. Any failure
 * sets a message and ends the reading, and flash_at and flash_contains then work on the filled
 * layer alone.
 */
#include "gerber/gerber_layer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr double mm_per_inch = 25.4;
// Coordinates beyond this (in mm) are no board: ten metres.
constexpr double coordinate_limit_mm = 10000.0;

// State for one pass over one file. The first four members are filled by position in read_gerber,
// so their order matters, and layer and error refer to the caller's objects. Methods returning
// bool pass false straight up to run, which stops there.
struct Reader {
    const char* p;
    const char* end;
    GerberLayer& layer;
    std::string& error;

    // Coordinate format.
    bool have_format = false;
    bool trailing_zeros_kept = false; // omission of trailing zeros ("T")
    bool incremental = false;
    int integer_digits = 0, decimal_digits = 0;
    double unit_mm = 0; // 0 until %MO or G70/G71

    // Modal state.
    double x = 0, y = 0;
    // No D code can be -1, so until an aperture is selected every lookup finds nothing.
    int aperture = -1;
    bool dark = true;
    bool region = false;
    bool arc = false;
    int operation = 0; // last D01/D02/D03

    bool fail(const std::string& text) {
        error = text;
        return false;
    }

    void extend(double cx, double cy, double half_w, double half_h) {
        GerberLayer& l = layer;
        // The first point seeds all four bounds; otherwise the zeros they start with would pull
        // the origin into the extent. A first point at x = 50 with half width 1 gives 49 to 51.
        if (!l.has_extent) {
            l.min_x_mm = l.max_x_mm = cx;
            l.min_y_mm = l.max_y_mm = cy;
            l.has_extent = true;
        }
        l.min_x_mm = std::min(l.min_x_mm, cx - half_w);
        l.max_x_mm = std::max(l.max_x_mm, cx + half_w);
        l.min_y_mm = std::min(l.min_y_mm, cy - half_h);
        l.max_y_mm = std::max(l.max_y_mm, cy + half_h);
    }

    // Half the width and height of the current aperture; 0 when there is none.
    void aperture_half(double* hw, double* hh) const {
        *hw = *hh = 0;
        // An undefined aperture is no error: it counts as having no size, so the drawn point
        // itself still enters the extent.
        const auto found = layer.apertures.find(aperture);
        if (found == layer.apertures.end()) return;
        *hw = found->second.width_mm / 2;
        *hh = found->second.height_mm / 2;
    }

    // A decimal number of the aperture definitions: at most 32 characters.
    static bool parse_decimal(const std::string& text, double* value) {
        if (text.empty() || text.size() > 32) return false;
        // This filter keeps out what strtod would otherwise accept, such as exponents,
        // hexadecimal, "inf" and "nan".
        for (char c : text)
            if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+'))
                return false;
        char* stop = nullptr;
        errno = 0;
        const double v = std::strtod(text.c_str(), &stop);
        // The whole text must have been used, so "1.2.3" and a lone "-" are refused. The output is
        // written only on success.
        if (*stop != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
        *value = v;
        return true;
    }

    // One coordinate word's digits in the file's format, in mm.
    bool coordinate(const std::string& digits, double* mm) {
        if (!have_format || unit_mm == 0)
            return fail("a coordinate comes before the format (%FS) and units (%MO)");
        // The sign is taken off first so that it does not count as a digit when zeros are filled
        // in below.
        std::string d = digits;
        bool negative = false;
        if (!d.empty() && (d[0] == '+' || d[0] == '-')) {
            negative = d[0] == '-';
            d.erase(0, 1);
        }
        if (d.empty() || d.size() > 20)
            return fail("a coordinate \"" + digits.substr(0, 24) + "\" is not a number");
        double value = 0;
        // A number with an explicit decimal point is taken as written, and the digit counts of the
        // format do not apply.
        if (d.find('.') != std::string::npos) {
            if (!parse_decimal(d, &value))
                return fail("a coordinate \"" + digits.substr(0, 24) + "\" is not a number");
        } else {
            for (char c : d)
                if (!std::isdigit(static_cast<unsigned char>(c)))
                    return fail("a coordinate \"" + digits.substr(0, 24) + "\" is not a number");
            const int total = integer_digits + decimal_digits;
            // With trailing zeros omitted, the digits are aligned at the left and must be filled
            // up to full length. In a 2.4 format "015" becomes "015000", and divided by 10^4 that
            // is 1.5 units. With leading zeros omitted, "15000" gives the same 1.5 without
            // filling.
            if (trailing_zeros_kept && static_cast<int>(d.size()) < total) d.append(total - d.size(), '0');
            value = std::strtod(d.c_str(), nullptr) / std::pow(10.0, decimal_digits);
        }
        value *= unit_mm;
        if (negative) value = -value;
        // Written as a negated comparison so that NaN is refused too.
        if (!(std::fabs(value) <= coordinate_limit_mm)) return fail("a coordinate lies beyond 10 m");
        *mm = value;
        return true;
    }

    bool format(const std::string& body) {
        // FS L|T A|I X nn Y nn
        if (body.size() < 8 || body.compare(0, 2, "FS") != 0) return fail("the format (%FS) is not readable");
        // Only 'T' changes how digits are read later; 'D' is accepted and handled like 'L'.
        const char zeros = body[2], notation = body[3];
        if ((zeros != 'L' && zeros != 'T' && zeros != 'D') || (notation != 'A' && notation != 'I'))
            return fail("the format (%FS) is not readable");
        const std::size_t xp = body.find('X'), yp = body.find('Y');
        if (xp == std::string::npos || yp == std::string::npos || xp + 2 >= body.size() ||
            !std::isdigit(static_cast<unsigned char>(body[xp + 1])) ||
            !std::isdigit(static_cast<unsigned char>(body[xp + 2])))
            return fail("the format (%FS) is not readable");
        // Each count is a single digit: X24 means 2 integer and 4 decimal digits. The check above
        // made sure both characters exist and are digits.
        integer_digits = body[xp + 1] - '0';
        decimal_digits = body[xp + 2] - '0';
        if (integer_digits + decimal_digits == 0 || decimal_digits > 7)
            return fail("the format (%FS) has no usable number of digits");
        trailing_zeros_kept = zeros == 'T';
        incremental = notation == 'I';
        have_format = true;
        return true;
    }

    bool aperture_definition(const std::string& body) {
        // AD D nn <template> [, p X p X ...]
        std::size_t i = 3;
        if (body.size() < 4 || body[2] != 'D' || !std::isdigit(static_cast<unsigned char>(body[3])))
            return fail("an aperture definition (%AD) is not readable");
        // The loop stops once the code reaches nine digits, so the multiplication cannot overflow
        // an int; such codes are then refused. Codes below 10 are refused because they are
        // operations, not apertures.
        int code = 0;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i])) && code < 100000000)
            code = code * 10 + (body[i++] - '0');
        if (code < 10 || code >= 100000000) return fail("an aperture definition has an invalid D code");
        // At the limit a code that is already present can still be redefined, as that does not
        // grow the map.
        if (layer.apertures.size() >= 100000 && !layer.apertures.count(code))
            return fail("more than 100000 apertures");
        // The template name lies between the code and the comma. "ADD11R,0.060X0.040" gives code
        // 11, name "R" and two sizes, which in inches become 1.524 and 1.016 mm.
        const std::size_t comma = body.find(',', i);
        const std::string name = body.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
        std::vector<double> params;
        if (comma != std::string::npos) {
            std::size_t start = comma + 1;
            // start may equal the body's length, after a trailing comma or X. The piece is then
            // empty and parse_decimal refuses it.
            while (start <= body.size() && params.size() < 16) {
                const std::size_t x = body.find('X', start);
                double v = 0;
                if (!parse_decimal(body.substr(start, x == std::string::npos ? std::string::npos : x - start),
                                   &v) ||
                    v < 0 || v > coordinate_limit_mm)
                    return fail("aperture D" + std::to_string(code) + " has a size that is not a number");
                params.push_back(v * unit_mm);
                if (x == std::string::npos) break;
                start = x + 1;
            }
        }
        // Without units the sizes above were multiplied by 0, so they must not be stored. A
        // template without parameters needs no units and passes.
        if (unit_mm == 0 && !params.empty()) return fail("an aperture comes before the units (%MO)");
        GerberAperture a;
        // Only the sizes needed for the outline are used; further parameters, such as a hole, are
        // read and checked but dropped.
        if (name == "C" || name == "P") {
            if (params.empty()) return fail("aperture D" + std::to_string(code) + " has no diameter");
            a.shape = name == "C" ? ApertureShape::Circle : ApertureShape::Polygon;
            a.width_mm = a.height_mm = params[0];
        } else if (name == "R" || name == "O") {
            if (params.size() < 2)
                return fail("aperture D" + std::to_string(code) + " has no width and height");
            a.shape = name == "R" ? ApertureShape::Rectangle : ApertureShape::Obround;
            a.width_mm = params[0];
            a.height_mm = params[1];
        } else {
            // Width and height stay 0, so a flash of this aperture adds just its centre to the
            // extent.
            a.shape = ApertureShape::Macro; // extent and shape unknown
        }
        layer.apertures[code] = a;
        return true;
    }

    bool extended(const std::string& body) {
        // The body comes without its '*'. compare shortens its range to the text, so a body of
        // fewer than two characters just does not match.
        if (body.compare(0, 2, "FS") == 0) return format(body);
        if (body == "MOMM") {
            unit_mm = 1.0;
            return true;
        }
        if (body == "MOIN") {
            unit_mm = mm_per_inch;
            return true;
        }
        if (body.compare(0, 2, "AD") == 0) return aperture_definition(body);
        if (body == "IPNEG") layer.negative = true;
        if (body == "IPPOS") layer.negative = false;
        // Polarity decides whether a flash is stored; the extent grows for clear drawing as well.
        if (body == "LPD") dark = true;
        if (body == "LPC") dark = false;
        return true; // macros, attributes and the rest draw nothing by themselves
    }

    // One word block of the function codes: G, D, M codes and coordinates.
    bool block(const std::string& text) {
        // The words are collected first and the drawing is done after the loop, so the operation
        // may stand before or after its coordinates. An axis that is not given keeps its current
        // position.
        std::size_t i = 0;
        bool have_x = false, have_y = false;
        double nx = x, ny = y;
        double ci = 0, cj = 0;
        int op = 0;
        while (i < text.size()) {
            const char letter = text[i++];
            std::size_t j = i;
            while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '-' ||
                                       text[j] == '+' || text[j] == '.'))
                ++j;
            const std::string value = text.substr(i, j - i);
            i = j;
            if (letter == 'G') {
                // The rest of a comment is free text and must not be parsed as words, so the block
                // ends here without moving or drawing.
                if (value == "04" || value == "4") return true; // comment
                const int g = std::atoi(value.substr(0, 4).c_str());
                if (g == 1) arc = false;
                if (g == 2 || g == 3) arc = true;
                if (g == 36) region = true;
                if (g == 37) region = false;
                if (g == 70) unit_mm = mm_per_inch;
                if (g == 71) unit_mm = 1.0;
                if (g == 90) incremental = false;
                if (g == 91) incremental = true;
            } else if (letter == 'D') {
                // Nine digits at most keep the value within an int.
                if (value.empty() || value.size() > 9) return fail("a D code is not readable");
                const int d = std::atoi(value.c_str());
                // Codes from 10 up only select an aperture, while 1 to 3 are draw, move and flash.
                // Others have no effect.
                if (d >= 10)
                    aperture = d;
                else if (d >= 1 && d <= 3)
                    op = d;
            } else if (letter == 'X' || letter == 'Y' || letter == 'I' || letter == 'J') {
                double mm = 0;
                if (!coordinate(value, &mm)) return false;
                if (letter == 'X') {
                    // Incremental values count from the position before this block: at x = 5, a
                    // word of 2 mm leads to 7.
                    nx = incremental ? x + mm : mm;
                    have_x = true;
                } else if (letter == 'Y') {
                    ny = incremental ? y + mm : mm;
                    have_y = true;
                } else if (letter == 'I') {
                    ci = mm;
                } else {
                    cj = mm;
                }
                // coordinate limits each word, but incremental steps can add up beyond the limit,
                // so the sum is checked again.
                if (!(std::fabs(nx) <= coordinate_limit_mm && std::fabs(ny) <= coordinate_limit_mm))
                    return fail("a coordinate lies beyond 10 m");
            } else if (letter == 'M' || letter == 'N') {
                // M02 ends the file; line numbers draw nothing.
            } else if (std::isspace(static_cast<unsigned char>(letter))) {
            } else {
                return fail(
                    std::string("an unknown word '") +
                    (std::isprint(static_cast<unsigned char>(letter)) ? std::string(1, letter) : "?") +
                    "' in a command");
            }
        }
        // A block holding coordinates alone repeats the last operation, whereas one that only
        // selects an aperture or sets a mode leaves op at 0 and draws nothing.
        if (op == 0 && (have_x || have_y)) op = operation; // modal operation of old files
        if (op != 0) operation = op;
        double hw = 0, hh = 0;
        if (op == 1) {
            // Inside a region the strokes are the outline of a filled area, so the aperture's
            // width does not widen them.
            if (!region) aperture_half(&hw, &hh);
            extend(x, y, hw, hh);
            extend(nx, ny, hw, hh);
            if (arc) {
                // The whole circle the arc lies on bounds it.
                const double r = std::hypot(ci, cj);
                extend(x + ci, y + cj, r + hw, r + hh);
            }
        } else if (op == 3) {
            aperture_half(&hw, &hh);
            extend(nx, ny, hw, hh);
            // The extent has already been enlarged above, so a clear flash counts there but never
            // becomes a pad.
            if (dark) {
                if (layer.flashes.size() >= gerber_flash_limit) return fail("more than 4194304 flashes");
                layer.flashes.push_back({nx, ny, aperture});
            }
        }
        // The position moves for every operation, a plain move included, and only now because
        // drawing needed the old point as its start.
        x = nx;
        y = ny;
        return true;
    }

    bool run() {
        std::string command;
        while (p < end) {
            const char c = *p++;
            if (c == '%') {
                // Extended commands: %...*...*%
                std::string body;
                while (p < end && *p != '%') {
                    const char e = *p++;
                    if (e == '*') {
                        // Each '*' completes one command, so a single pair of % signs may hold
                        // several.
                        if (!extended(body)) return false;
                        body.clear();
                    } else if (e != '\n' && e != '\r') {
                        if (body.size() >= 4096)
                            return fail("an extended command is longer than 4096 characters");
                        body.push_back(e);
                    }
                }
                if (p >= end) return fail("an extended command (%) is not closed");
                ++p;
            } else if (c == '*') {
                if (!block(command)) return false;
                // Reading stops at the end command, and whatever follows it in the file is
                // ignored.
                if (command == "M02" || command == "M00") return true;
                // Line breaks are dropped and only '*' ends a command, so one may run over several
                // lines or share a line with others.
                command.clear();
            } else if (c != '\n' && c != '\r') {
                if (command.size() >= 4096) return fail("a command is longer than 4096 characters");
                command.push_back(c);
            }
        }
        // Running out of bytes without M02 is accepted; characters after the last '*' are not
        // carried out.
        return true;
    }
};

} // namespace

bool read_gerber(const char* data, std::size_t size, GerberLayer& layer, std::string& error) {
    // Clears what an earlier read left behind. After a failure the layer may hold the part read so
    // far, so callers must go by the return value.
    layer = GerberLayer{};
    if (size > gerber_size_limit) {
        error = "the file is larger than 256 MiB";
        return false;
    }
    Reader reader{data, data + size, layer, error};
    if (!reader.run()) return false;
    // Text with no commands the reader objects to can pass run, so a missing format is what marks
    // it as not being Gerber. This comes before the extent check to give the more telling message.
    if (!reader.have_format) {
        error = "no coordinate format (%FS): not an RS-274X Gerber file";
        return false;
    }
    if (!layer.has_extent) {
        error = "the layer draws nothing";
        return false;
    }
    return true;
}

bool read_gerber_file(const std::string& path, GerberLayer& layer, std::string& error) {
    // The file is closed on each way out, and unique_ptr does not call fclose for a null pointer.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        error = "Error! Cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string bytes;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        bytes.append(buffer, n);
        // Stops at most one buffer past the limit, which leaves the size too large and lets
        // read_gerber refuse it with its own message.
        if (bytes.size() > gerber_size_limit) break;
    }
    // fread returns 0 both at the end and on an error, so this must come before parsing, or a
    // partly read file would be taken as complete.
    if (std::ferror(file.get())) {
        error = "Error! Cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!read_gerber(bytes.data(), bytes.size(), layer, error)) {
        error = "Error! " + path + " is no readable Gerber layer: " + error;
        return false;
    }
    return true;
}

bool flash_contains(const GerberLayer& layer, const GerberFlash& flash, double x_mm, double y_mm) {
    const auto found = layer.apertures.find(flash.aperture);
    if (found == layer.apertures.end()) return false;
    const GerberAperture& a = found->second;
    // The shapes are symmetric about the flash point, so absolute distances reduce the test to one
    // quadrant. Points on the edge count as inside.
    const double dx = std::fabs(x_mm - flash.x_mm), dy = std::fabs(y_mm - flash.y_mm);
    const double hw = a.width_mm / 2, hh = a.height_mm / 2;
    switch (a.shape) {
    case ApertureShape::Circle:
    case ApertureShape::Polygon:
        return dx * dx + dy * dy <= hw * hw;
    case ApertureShape::Rectangle:
        return dx <= hw && dy <= hh;
    case ApertureShape::Obround: {
        // A rectangle with half-circle ends on its shorter sides.
        const double r = std::min(hw, hh);
        // ex and ey measure how far the point lies past the straight middle part. For a 4 by 2 mm
        // pad r is 1: a point at dx 1.8, dy 0.5 gives 0.64 + 0.25 = 0.89 and is inside, while dy
        // 0.8 gives 1.28 and is outside.
        const double ex = std::max(0.0, dx - (hw - r)), ey = std::max(0.0, dy - (hh - r));
        return ex * ex + ey * ey <= r * r;
    }
    case ApertureShape::Macro:
        return false;
    }
    return false;
}

int flash_at(const GerberLayer& layer, double x_mm, double y_mm) {
    // Testing before decrementing lets the unsigned index run down to 0 without wrapping, and an
    // empty list skips the loop. The index fits an int because the reader stores at most
    // gerber_flash_limit flashes.
    for (std::size_t i = layer.flashes.size(); i-- > 0;)
        if (flash_contains(layer, layer.flashes[i], x_mm, y_mm)) return static_cast<int>(i);
    return -1;
}
