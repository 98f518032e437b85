#pragma once
// Reads media files back with libavformat/libavcodec for the encoder tests.
#include <optional>
#include <string>
#include <vector>

namespace mediaprobe {

struct Stream {
  std::string type;   // "video" or "audio"
  std::string codec;  // "h264", "aac", "mp3", "pcm_s16le", ...
  int width = 0, height = 0;
  int sampleRate = 0, channels = 0;
  int packets = 0;
  int64_t headerFrames = 0;  // the frame count the header gives (0 when none)
  double start = 0;  // seconds: earliest packet time
  double span = 0;   // seconds from the earliest packet time to the end of the latest packet
};

struct Info {
  bool opened = false;
  std::string error;
  double duration = 0;  // the container's duration, seconds (0 when it gives none)
  std::vector<Stream> streams;
  const Stream* video() const;
  const Stream* audio() const;
  // The longer of the container's duration and the streams' packet spans.
  double length() const;
};

// The four-letter types of the file's top-level boxes (MP4 family): "ftyp", "moov", "moof", "mdat", ...
std::vector<std::string> topLevelBoxes(const std::string& path);

// The length an FLV file's header (onMetaData "duration") gives, seconds; nullopt when it has none.
std::optional<double> flvHeaderSeconds(const std::string& path);

// Opens the file and reads every packet.
Info probe(const std::string& path);

struct Yuv {
  int y = 0, u = 0, v = 0;
};
struct Decoded {
  bool opened = false;
  int frames = 0;   // video frames the decoder gave out (the demuxer's edit lists applied)
  int errors = 0;   // decoding errors (failed calls and errors the decoder logged)
  double firstPts = 0, lastPts = 0;  // seconds, presentation order
  std::vector<double> pts;           // presentation times of the frames, seconds, in decode output order
};
// Decodes every video frame of the file.
Decoded decodeVideo(const std::string& path);
// Seeks to `seconds` and decodes the first video frame from there: its time, or nullopt.
std::optional<double> seekAndDecode(const std::string& path, double seconds);

// Decodes the first video frame and answers its samples at pixel (x, y), with the frame's size.
std::optional<Yuv> firstFrameSample(const std::string& path, int x, int y, int* width = nullptr, int* height = nullptr);

// Colour tags as libav gives them: AVColorRange, AVColorPrimaries, AVColorTransferCharacteristic, AVColorSpace.
struct ColourTags {
  int range = 0, primaries = 0, transfer = 0, matrix = 0;
  bool operator==(const ColourTags&) const = default;
};
struct Rgb {
  int r = 0, g = 0, b = 0;
};
// Decodes the first video frame and answers pixel (x, y) as a player shows it: converted to RGB with the
// matrix and range the frame's tags name. Also the stream's and the frame's tags.
std::optional<Rgb> firstFrameRgb(const std::string& path, int x, int y, ColourTags* stream = nullptr,
                                 ColourTags* frame = nullptr);

}  // namespace mediaprobe
