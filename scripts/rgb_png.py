"""A plain 24-bit RGB PNG from rows of pixels, standard library only: the
writer of the scripts that draw example and benchmark boards."""
import struct
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_rgb_png(path, width, height, rows, level=9):
    """Writes `height` rows of `width` RGB pixels (each row 3 * width bytes,
    top row first) to path, compressed at zlib `level`."""
    raw = b"".join(b"\0" + row for row in rows)
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, level))
           + chunk(b"IEND", b""))
    with open(path, "wb") as out:
        out.write(png)
