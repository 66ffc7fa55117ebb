// Fuzz target: the image decoder on any bytes, from memory and through a
// file. Besides the sanitizers' findings it traps on a broken promise: an
// accepted image whose size and pixels disagree, a refusal without its
// message, or a file whose result differs from the same bytes in memory.
#include "imaging/image_file.h"
#include "scratch_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void check(bool kept) {
    if (!kept) __builtin_trap();
}

void check_result(int result, const RgbImage& image, const std::string& error) {
    if (result == ImageLoaded) {
        check(image.width > 0 && image.height > 0);
        check(image.pixels.size() == static_cast<std::size_t>(image.width) * image.height * 3);
    } else {
        check(result == ImageNotDecoded || result == ImageUnsupportedDepth || result == ImageTooLarge ||
              result == ImageOutOfMemory);
        check(image.pixels.empty() && image.width == 0);
        check(!error.empty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RgbImage from_memory;
    std::string memory_error;
    const int memory_result = decode_image(data, size, from_memory, memory_error);
    check_result(memory_result, from_memory, memory_error);

    if (!write_scratch(data, size)) return 0;
    RgbImage from_file;
    std::string file_error;
    const int file_result = decode_image_file(scratch_path().c_str(), from_file, file_error);
    check(file_result == memory_result && file_error == memory_error);
    check(from_file.width == from_memory.width && from_file.height == from_memory.height);
    check(from_file.pixels == from_memory.pixels);
    return 0;
}
