// PNG pictures in memory and their base64 text, for files that carry their
// pictures inside (the HTML report).
#pragma once

#include <string>
#include <vector>

// An 8-bit RGB PNG of width x height pixels (R G B, rows top first, packed);
// empty when the picture is empty or the encoder fails.
std::vector<unsigned char> encode_png(const unsigned char* pixels, int width, int height);

// Standard base64 with padding.
std::string base64(const std::vector<unsigned char>& bytes);
