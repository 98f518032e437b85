#pragma once
// Diagnostics of the library: one line per call on stderr, prefixed "MediaEncoder: ".
#include <string>

namespace media_encoder {

void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string errorText(int averror);

}  // namespace media_encoder
