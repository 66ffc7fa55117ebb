#!/usr/bin/env python3
"""Writes the seed corpus of the image fuzz target into corpus/image/.

A few valid 24-bit BMPs and RGB PNGs for the fuzzer to start from, and one
file of every broken or hostile shape that a decoder of these formats must
refuse with a message: other formats under an image's name, other depths,
headers that promise more pixels than the file holds, sizes that overflow,
truncated files. The replay test runs the decoder over each of them.
"""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "image")


def sample(x, y, c):
    return (40 * x + 7 * y + 90 * c) & 0xFF


def bmp(width, height, info_size=40, bits=24, compression=0, colours_used=0, planes=1,
        pixels=True, gap=0, offset=None, extra=b""):
    """A BMP with the given header fields; pixels rows of sample() colours."""
    if info_size == 12:
        info = struct.pack("<IHHHH", 12, width & 0xFFFF, height & 0xFFFF, planes, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", info_size, width, height, planes, bits, compression, 0,
                           2835, 2835, colours_used, 0)
        info += bytes(info_size - len(info))
    data_offset = 14 + info_size + gap if offset is None else offset
    head = b"BM" + struct.pack("<IHHI", 0, 0, 0, data_offset) + info + b"\xEE" * gap
    body = b""
    if pixels:
        rows = abs(height)
        stride = (width * 3 + 3) // 4 * 4
        for i in range(rows):
            y = i if height < 0 else rows - 1 - i
            row = bytes(sample(x, y, c) for x in range(width) for c in (2, 1, 0))
            body += row + bytes(stride - len(row))
    return head + body + extra


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, colour_type=2, depth=8, raw=None, interlace=0, extra_chunks=b""):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    if raw is None:
        rowbytes = (width * channels * depth + 7) // 8
        raw = b"".join(b"\0" + bytes(sample(i // channels, y, i % channels) for i in range(rowbytes))
                       for y in range(height))
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace)
    plte = chunk(b"PLTE", bytes(range(48))) if colour_type == 3 else b""
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + plte + extra_chunks +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def adam7_raw(width, height):
    """Filtered rows of an interlaced 8-bit RGB image, pass by pass."""
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    raw = b""
    for x0, y0, dx, dy in passes:
        xs = list(range(x0, width, dx))
        if not xs:
            continue
        for y in range(y0, height, dy):
            raw += b"\0" + bytes(sample(x, y, c) for x in xs for c in range(3))
    return raw


def main():
    os.makedirs(HERE, exist_ok=True)
    valid_bmp = bmp(9, 6)
    files = {
        # Valid images.
        "bmp24_bottom_up_5x3.bmp": bmp(5, 3),
        "bmp24_top_down_3x2.bmp": bmp(3, -2),
        "bmp24_os2_core_header_3x2.bmp": bmp(3, 2, info_size=12),
        "bmp24_v5_header_palette_gap_2x2.bmp": bmp(2, 2, info_size=124, colours_used=2, gap=8),
        "bmp24_last_row_unpadded_3x2.bmp": bmp(3, 2)[:-3],
        "png_rgb_4x3.png": png(4, 3),
        "png_rgb_interlaced_5x5.png": png(5, 5, raw=adam7_raw(5, 5), interlace=1),
        "png_rgb_transparent_colour_3x2.png": png(3, 2, extra_chunks=chunk(b"tRNS", b"\0\0\0\0\0\0")),
        # Other formats under an image's name.
        "empty.bmp": b"",
        "text.png": b"just text\n",
        "gif_tiny.png": b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00\x00\x00\x00\x01\x00"
                        b"\x01\x00\x00\x02\x02D\x01\x00;",
        "gif_34_bytes_endless_lzw.png": (b"GIF89a\x10\x00\x10\x00\x00\x00\x00,\x00\x00\x00\x00\x10\x00\x10\x00"
                                         b"\x00\x0c\x03\xff\xff\xff\x00;")[:34],
        "gif_heap_overflow.bmp": b"GIF87a\x01\x00\x01\x00\x87\x00\x00" + bytes(24) +
                                 b",\x00\x00\x00\x00\xff\x7f\xff\x7f\x00\x08\x01\x00\x00;",
        "xbm.png": b"#define i_width 8\n#define i_height 2\nstatic char i_bits[] = {0x00, 0xff};\n",
        "xpm.bmp": b"/* XPM */\nstatic char *i[] = {\"2 1 1 1\", \"a c #000000\", \"aa\"};\n",
        "pnm_p6.png": b"P6\n2 1\n255\n\x01\x02\x03\x04\x05\x06",
        "jpeg_header.png": b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xd9",
        # Short and broken BMP headers.
        "bm_2_bytes.bmp": b"BM",
        "bmp_20_bytes.bmp": bmp(4, 4, pixels=False)[:20],
        "bmp_unknown_info_size.bmp": bmp(2, 2, info_size=44),
        "bmp_zero_width.bmp": bmp(0, 2),
        "bmp_two_planes.bmp": bmp(2, 2, planes=2),
        "bmp_pixels_inside_header.bmp": bmp(2, 2, offset=20),
        "bmp_7_bits.bmp": bmp(2, 2, bits=7, pixels=False),
        "bmp24_compressed.bmp": bmp(2, 2, compression=4),
        # Other depths.
        "bmp8_palette.bmp": bmp(2, 2, bits=8, colours_used=256, pixels=False) + bytes(1024 + 8),
        "bmp8_colours_used_100000.bmp": bmp(4, 4, bits=8, colours_used=100000, pixels=False) + bytes(64),
        "bmp8_rle8_palette_index_minus_1.bmp": bmp(8, 2, bits=8, compression=1, colours_used=1, pixels=False)
                                               + b"\0\0\0\0" + b"\x04\x00\x00\x02\x00\x00\x00\x01",
        "bmp32.bmp": bmp(2, 2, bits=32, pixels=False) + bytes(16),
        "bmp_slow_102_bytes.bmp": (bmp(16384, 16384, bits=4, compression=2, pixels=False) + b"\0" * 48)[:102],
        # Headers that promise more than the file holds, or more than fits.
        "bmp24_row_pointer_wraps.bmp": bmp(1431655766, 2, pixels=False) + bytes(24),
        "bmp24_54_bytes_30000x30000.bmp": bmp(30000, 30000, pixels=False),
        "bmp24_54_bytes_20000x20000.bmp": bmp(20000, 20000, pixels=False),
        "bmp24_54_bytes_20000x-20000.bmp": bmp(20000, -20000, pixels=False),
        "bmp24_os2_38036x38036.bmp": bmp(38036, 38036, info_size=12, pixels=False) + bytes(16),
        "bmp24_100000x100000.bmp": bmp(100000, 100000, pixels=False),
        "bmp24_lowest_height.bmp": bmp(1, -2147483648, pixels=False),
        "bmp24_truncated_9x6.bmp": valid_bmp[:len(valid_bmp) // 2],
        "png_ihdr_100000x100000.png": png(100000, 100000, raw=b"\0"),
        "png_ihdr_40000x40000_small_file.png": png(40000, 40000, raw=b"\0"),
        "png_ihdr_above_libpng_limits.png": png(0x7FFFFFFF, 1, raw=b"\0"),
        # Broken PNGs and other PNG depths.
        "png_truncated.png": png(30, 20)[:150],
        "png_ihdr_crc_error.png": (lambda b: b[:18] + b"\x01" + b[19:])(png(4, 4)),
        "png_not_enough_data.png": png(200, 200, raw=b"\0" * 10),
        "png_grey.png": png(3, 2, colour_type=0),
        "png_grey_alpha.png": png(3, 2, colour_type=4),
        "png_rgba.png": png(3, 2, colour_type=6),
        "png_palette.png": png(3, 2, colour_type=3),
        "png_rgb_16_bit.png": png(3, 2, depth=16),
    }
    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
