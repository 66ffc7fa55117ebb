// Fuzz target: the configuration reader on any bytes, from memory and
// through a file. Besides the sanitizers' findings it traps on a broken
// promise: an accepted configuration with a value its setting cannot use, a
// refusal without its message or with bytes of the file in it that a log line
// cannot show, values changed by a refusal, or a file whose verdict differs
// from the same bytes in memory.
#include "scratch_file.h"
#include "settings/configuration.h"
#include "settings/setting_rules.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void check(bool kept) {
    if (!kept) __builtin_trap();
}

bool usable(SettingKind kind, double value) {
    return setting_usable(kind, value);
}
bool usable_or_none(SettingKind kind, double value) {
    return value == -1 || setting_usable(kind, value);
}

void check_accepted(const ConfigurationValues& v) {
    check(usable(SettingKind::Voltage, v.voltage));
    for (double c : v.conductivity)
        check(usable(SettingKind::Conductivity, c));
    check(usable_or_none(SettingKind::ThicknessIndex, v.thickness_index));
    check(usable(SettingKind::Threads, v.threads));
    check(usable(SettingKind::MaxIterations, v.max_iterations));
    check(usable(SettingKind::Cutoff, v.cutoff));
    check(usable_or_none(SettingKind::ColormapIndex, v.colormap_index));
    check(usable(SettingKind::PixelSize, v.pixel_x));
    check(usable(SettingKind::PixelSize, v.pixel_y));
}

// Printable ASCII only: the message goes into the log and an alert box.
void check_message(const std::string& message) {
    check(!message.empty());
    for (char c : message)
        check(c >= 0x20 && c < 0x7F);
}

// A value no accepted file gives, to see that a refusal changes nothing.
ConfigurationValues marked_values() {
    ConfigurationValues v{};
    v.voltage = -7;
    v.thickness_index = -7;
    v.pixel_y = -7;
    return v;
}

bool unchanged(const ConfigurationValues& v) {
    return v.voltage == -7 && v.thickness_index == -7 && v.pixel_y == -7;
}

bool same_values(const ConfigurationValues& a, const ConfigurationValues& b) {
    for (int k = 0; k < 4; ++k)
        if (a.conductivity[k] != b.conductivity[k]) return false;
    return a.voltage == b.voltage && a.thickness_index == b.thickness_index && a.threads == b.threads &&
           a.max_iterations == b.max_iterations && a.cutoff == b.cutoff &&
           a.colormap_index == b.colormap_index && a.pixel_x == b.pixel_x && a.pixel_y == b.pixel_y;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    ConfigurationValues from_memory = marked_values();
    std::string memory_error;
    const int memory_result = parse_configuration(text, size, from_memory, memory_error);
    if (memory_result == 0) {
        check(memory_error.empty());
        check_accepted(from_memory);
    } else {
        check(memory_result == -1);
        check(unchanged(from_memory));
        check_message(memory_error);
    }

    if (!write_scratch(data, size)) return 0;
    ConfigurationValues from_file = marked_values();
    std::string file_error;
    const ConfigurationReadResult file_result =
        read_configuration_file(scratch_path().c_str(), from_file, file_error);
    if (size > max_configuration_bytes) {
        // Refused, for the first bad line within the bytes read or for its length.
        check(file_result == ConfigurationRefused);
    } else if (memory_result == 0) {
        check(file_result == ConfigurationRead);
        check(same_values(from_file, from_memory));
    } else {
        check(file_result == ConfigurationRefused);
        check(file_error == "Error! Configuration file " + scratch_path() + " refused: " + memory_error);
    }
    if (file_result != ConfigurationRead) {
        check(unchanged(from_file));
        check_message(file_error);
    }
    return 0;
}
