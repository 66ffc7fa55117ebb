#include "imaging/image_file.h"

#include "engine/messages.h"
#include "engine/simulation_state.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

const char* const not_decoded = "Error loading image";

// ------------------------------------------------------------------ sources

// The bytes of an image, read front to back. Nothing is read past the size
// known when the source was made, so a file that grows while it is read
// cannot make the reader run on.
class ByteSource {
  public:
    explicit ByteSource(std::uint64_t size) : size_(size) {}
    virtual ~ByteSource() = default;

    std::uint64_t size() const { return size_; }
    std::uint64_t position() const { return position_; }

    // Reads exactly n bytes; false when the source ends or fails first.
    bool read(unsigned char* to, std::size_t n) {
        if (n > size_ - position_) return false;
        if (n > 0 && !fetch(to, n)) return false;
        position_ += n;
        return true;
    }

    // Moves forward to offset; false when offset lies behind or past the end.
    bool skip_to(std::uint64_t offset) {
        if (offset < position_ || offset > size_) return false;
        if (offset != position_ && !seek(offset)) return false;
        position_ = offset;
        return true;
    }

  protected:
    virtual bool fetch(unsigned char* to, std::size_t n) = 0;
    virtual bool seek(std::uint64_t offset) = 0;

  private:
    std::uint64_t size_;
    std::uint64_t position_ = 0;
};

class MemorySource : public ByteSource {
  public:
    MemorySource(const unsigned char* data, std::size_t size) : ByteSource(size), data_(data) {}

  protected:
    bool fetch(unsigned char* to, std::size_t n) override {
        std::memcpy(to, data_ + position(), n);
        return true;
    }
    bool seek(std::uint64_t) override { return true; }

  private:
    const unsigned char* data_;
};

class FileSource : public ByteSource {
  public:
    FileSource(std::FILE* file, std::uint64_t size) : ByteSource(size), file_(file) {}

  protected:
    bool fetch(unsigned char* to, std::size_t n) override { return std::fread(to, 1, n, file_) == n; }
    bool seek(std::uint64_t offset) override {
        return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
    }

  private:
    std::FILE* file_;
};

// ------------------------------------------------------------------ messages

int fail(int result, std::string& error, std::string message) {
    error = std::move(message);
    return result;
}

int unsupported_depth(std::string& error) {
    return fail(ImageUnsupportedDepth, error, "Error! Unsupported color depth. Only 24-bit images.");
}

int too_large(std::int64_t width, std::int64_t height, std::string& error) {
    return fail(ImageTooLarge, error,
                format_message("Error! Image of %lld x %lld pixels is too large to analyse.",
                               static_cast<long long>(width), static_cast<long long>(height)));
}

int truncated(std::string& error) {
    return fail(ImageNotDecoded, error, std::string(not_decoded) + ": the file is truncated");
}

int out_of_memory(std::int64_t width, std::int64_t height, std::string& error) {
    return fail(ImageOutOfMemory, error,
                format_message("Error! Not enough memory to load an image of %lld x %lld pixels.",
                               static_cast<long long>(width), static_cast<long long>(height)));
}

// Makes room for the pixels of a width x height image whose size the caller
// has checked against the grid and the file; false when memory runs out.
bool allocate_pixels(RgbImage& image, std::int64_t width, std::int64_t height) {
    try {
        image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    image.width = static_cast<std::int32_t>(width);
    image.height = static_cast<std::int32_t>(height);
    return true;
}

// ------------------------------------------------------------------ BMP

std::uint32_t le16(const unsigned char* p) {
    return p[0] | static_cast<std::uint32_t>(p[1]) << 8;
}
std::uint32_t le32(const unsigned char* p) {
    return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[3]) << 24;
}

constexpr std::uint32_t bmp_file_header = 14;
constexpr std::uint32_t bmp_largest_info = 124; // the version 5 header

bool known_info_size(std::uint32_t size) {
    // OS/2 1.x core header, Windows 3 info header and its extensions, OS/2 2.x.
    switch (size) {
    case 12:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124:
        return true;
    default:
        return false;
    }
}

bool known_bmp_depth(std::uint32_t bits) {
    switch (bits) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}

// head holds the first `known` bytes (at most 8), which begin with "BM".
int decode_bmp(ByteSource& source, const unsigned char* head, std::size_t known, RgbImage& image,
               std::string& error) {
    unsigned char header[bmp_file_header + bmp_largest_info];
    std::memcpy(header, head, known);
    // File header and the size of the info header that follows it.
    if (!source.read(header + known, bmp_file_header + 4 - known))
        return fail(ImageNotDecoded, error, not_decoded);
    const std::uint32_t pixel_offset = le32(header + 10);
    const std::uint32_t info_size = le32(header + 14);
    if (!known_info_size(info_size)) return fail(ImageNotDecoded, error, not_decoded);
    if (!source.read(header + bmp_file_header + 4, info_size - 4))
        return fail(ImageNotDecoded, error, not_decoded);

    const unsigned char* info = header + bmp_file_header;
    std::int64_t width, height;
    std::uint32_t planes, bits, compression;
    bool top_down = false;
    if (info_size == 12) {
        width = le16(info + 4);
        height = le16(info + 6);
        planes = le16(info + 8);
        bits = le16(info + 10);
        compression = 0;
    } else {
        width = static_cast<std::int32_t>(le32(info + 4));
        height = static_cast<std::int32_t>(le32(info + 8));
        planes = le16(info + 12);
        bits = le16(info + 14);
        compression = le32(info + 16);
        // A negative height stores the rows top first.
        if (height < 0) {
            top_down = true;
            height = -height;
        }
    }
    if (width <= 0 || height <= 0 || planes != 1 || !known_bmp_depth(bits))
        return fail(ImageNotDecoded, error, not_decoded);
    if (bits != 24) return unsupported_depth(error);
    if (compression != 0)
        return fail(ImageNotDecoded, error, std::string(not_decoded) + ": compressed BMP pixels");
    if (!grid_size_fits(width, height)) return too_large(width, height, error);
    if (pixel_offset < source.position()) return fail(ImageNotDecoded, error, not_decoded);

    // Every row but the last must carry its padding to four bytes; a last row
    // without it still has all its pixels.
    const std::uint64_t row_bytes = static_cast<std::uint64_t>(width) * 3;
    const std::uint64_t stride = (row_bytes + 3) / 4 * 4;
    const std::uint64_t end = pixel_offset + stride * static_cast<std::uint64_t>(height - 1) + row_bytes;
    if (end > source.size()) return truncated(error);

    RgbImage decoded;
    std::vector<unsigned char> row;
    if (!allocate_pixels(decoded, width, height)) return out_of_memory(width, height, error);
    try {
        row.resize(stride);
    } catch (const std::bad_alloc&) {
        return out_of_memory(width, height, error);
    }
    if (!source.skip_to(pixel_offset)) return truncated(error);
    for (std::int64_t y = 0; y < height; ++y) {
        if (!source.read(row.data(), y + 1 < height ? stride : row_bytes)) return truncated(error);
        const std::int64_t picture_row = top_down ? y : height - 1 - y;
        unsigned char* to = decoded.pixels.data() + static_cast<std::size_t>(picture_row) * row_bytes;
        for (std::uint64_t i = 0; i < row_bytes; i += 3) {
            to[i] = row[i + 2];
            to[i + 1] = row[i + 1];
            to[i + 2] = row[i];
        }
    }
    image = std::move(decoded);
    return ImageLoaded;
}

// ------------------------------------------------------------------ PNG

// Deflate expands no stream more than about 1032 times, so a file can hold at
// most this many bytes of pixels per byte of its own (with a margin for tiny
// files). A header that promises more is refused before anything is allocated.
constexpr std::uint64_t png_largest_expansion = 1032;
constexpr std::uint64_t png_expansion_margin = 65536;

// Ancillary chunks a file may carry, and the largest chunk libpng will hold.
constexpr png_uint_32 png_chunk_cache = 128;
constexpr png_alloc_size_t png_chunk_bytes = 8 * 1024 * 1024;

struct PngContext {
    ByteSource* source;
    char message[200];
};

// libpng reports errors by a long jump back into png_read_header, png_start_rows
// or png_read_pixels: those hold no C++ object, and neither do the callbacks
// that jump, so no destructor is skipped.
void png_failed(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    std::snprintf(context->message, sizeof context->message, "%s", message ? message : "");
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

void png_read_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    if (!context->source->read(data, length)) png_error(png, "the file is truncated");
}

bool png_read_header(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    return true;
}

bool png_start_rows(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

bool png_read_pixels(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

// The signature's eight bytes have been read.
int decode_png(ByteSource& source, RgbImage& image, std::string& error) {
    PngContext context{&source, {}};
    PngReader reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, png_failed, png_warned);
    if (!reader.png) return fail(ImageOutOfMemory, error, "Error! Not enough memory to load an image.");
    reader.info = png_create_info_struct(reader.png);
    if (!reader.info) return fail(ImageOutOfMemory, error, "Error! Not enough memory to load an image.");
    png_set_read_fn(reader.png, &context, png_read_bytes);
    png_set_sig_bytes(reader.png, 8);
    // No side longer than the analysis grid can take at a height of one row.
    const png_uint_32 longest_side = (INT32_MAX / 3) - 2;
    png_set_user_limits(reader.png, longest_side, longest_side);
    png_set_chunk_cache_max(reader.png, png_chunk_cache);
    png_set_chunk_malloc_max(reader.png, png_chunk_bytes);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // A fuzzer cannot mend checksums: its inputs go past them to the checks
    // behind. Never in a build for use.
    png_set_crc_action(reader.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
    png_set_option(reader.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
#endif

    auto library_error = [&]() {
        return fail(ImageNotDecoded, error, std::string(not_decoded) + ": " + context.message);
    };
    if (!png_read_header(reader.png, reader.info)) return library_error();

    const std::int64_t width = png_get_image_width(reader.png, reader.info);
    const std::int64_t height = png_get_image_height(reader.png, reader.info);
    if (png_get_color_type(reader.png, reader.info) != PNG_COLOR_TYPE_RGB ||
        png_get_bit_depth(reader.png, reader.info) != 8)
        return unsupported_depth(error);
    if (!grid_size_fits(width, height)) return too_large(width, height, error);
    const std::uint64_t pixel_bytes =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 3;
    if (pixel_bytes > source.size() * png_largest_expansion + png_expansion_margin) return truncated(error);

    if (!png_start_rows(reader.png, reader.info)) return library_error();
    const std::uint64_t row_bytes = static_cast<std::uint64_t>(width) * 3;
    if (png_get_rowbytes(reader.png, reader.info) != row_bytes)
        return fail(ImageNotDecoded, error, not_decoded);

    RgbImage decoded;
    std::vector<png_bytep> rows;
    if (!allocate_pixels(decoded, width, height)) return out_of_memory(width, height, error);
    try {
        rows.resize(static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        return out_of_memory(width, height, error);
    }
    for (std::int64_t y = 0; y < height; ++y)
        rows[static_cast<std::size_t>(y)] = decoded.pixels.data() + static_cast<std::size_t>(y) * row_bytes;
    if (!png_read_pixels(reader.png, rows.data())) return library_error();
    image = std::move(decoded);
    return ImageLoaded;
}

// ------------------------------------------------------------------ either

int decode_source(ByteSource& source, RgbImage& image, std::string& error) {
    unsigned char head[8] = {};
    const std::size_t known =
        source.size() < sizeof head ? static_cast<std::size_t>(source.size()) : sizeof head;
    if (!source.read(head, known)) return fail(ImageNotDecoded, error, not_decoded);
    if (known >= 2 && head[0] == 'B' && head[1] == 'M') return decode_bmp(source, head, known, image, error);
    if (known == sizeof head && png_sig_cmp(head, 0, sizeof head) == 0)
        return decode_png(source, image, error);
    return fail(ImageNotDecoded, error, not_decoded);
}

std::string open_failed(const char* path, const char* reason) {
    return std::string("Error! Open ") + path + " failed: " + reason;
}

} // namespace

// ------------------------------------------------------------------ public

ImageFile::~ImageFile() {
    if (file_) std::fclose(file_);
}

int ImageFile::open(const char* path, std::string& error) {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    size_ = 0;
    if (!path) path = "";

    // Only a regular file is opened: opening a FIFO would wait for a writer,
    // and a device or a folder holds no image. The path is looked at first,
    // and the opened file once more, in case the path changed in between.
    struct stat st;
    if (::stat(path, &st) != 0) return fail(ImageCannotOpen, error, open_failed(path, std::strerror(errno)));
    if (!S_ISREG(st.st_mode))
        return fail(ImageCannotOpen, error,
                    open_failed(path, S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "Not a regular file"));
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(ImageCannotOpen, error, open_failed(path, std::strerror(errno)));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int reason = errno;
        ::close(fd);
        return fail(ImageCannotOpen, error,
                    open_failed(path, S_ISREG(st.st_mode) ? std::strerror(reason) : "Not a regular file"));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file_ = ::fdopen(fd, "rb");
    if (!file_) {
        const int reason = errno;
        ::close(fd);
        return fail(ImageCannotOpen, error, open_failed(path, std::strerror(reason)));
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    return ImageLoaded;
}

int ImageFile::decode(RgbImage& image, std::string& error) {
    if (!file_ || fseeko(file_, 0, SEEK_SET) != 0) return fail(ImageNotDecoded, error, not_decoded);
    FileSource source(file_, size_);
    return decode_source(source, image, error);
}

int decode_image_file(const char* path, RgbImage& image, std::string& error) {
    ImageFile file;
    const int opened = file.open(path, error);
    if (opened != ImageLoaded) return opened;
    return file.decode(image, error);
}

int decode_image(const unsigned char* data, std::size_t size, RgbImage& image, std::string& error) {
    if (!data) size = 0;
    MemorySource source(data, size);
    return decode_source(source, image, error);
}

int load_input_image(const char* path, RgbImage& image, SimulationState& s) {
    if (!path) path = "";
    std::string error;
    ImageFile file;
    if (file.open(path, error) != ImageLoaded) {
        log_error("%s", error.c_str());
        return ImageCannotOpen;
    }
    log_message("Reading image:");
    log_message("%s", path);

    RgbImage decoded;
    const int result = file.decode(decoded, error);
    if (result != ImageLoaded) {
        log_error("%s", error.c_str());
        return result;
    }
    image = std::move(decoded);
    AnalysisGrid& grid = s.grid;
    grid.image_width = image.width;
    grid.image_height = image.height;
    grid.image_depth = 3;
    s.input_pixels = image.pixels.data();
    log_message("Image pixel dimensions: %i wide x %i high", grid.image_width, grid.image_height);
    return ImageLoaded;
}

int read_input_pixel(const RgbImage& image, const SimulationState& s, int x, int y, unsigned char* r,
                     unsigned char* g, unsigned char* b) {
    const unsigned char* pixels = s.input_pixels;
    const AnalysisGrid& grid = s.grid;
    if (image.pixels.empty() || !pixels || x < 0 || x >= grid.image_width || y < 0 || y >= grid.image_height)
        return -1;
    const unsigned char* p =
        pixels + (static_cast<std::size_t>(y) * static_cast<std::size_t>(grid.image_width) + x) * 3;
    *r = p[0];
    *g = p[1];
    *b = p[2];
    return 0;
}
