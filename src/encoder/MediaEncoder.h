#ifndef MEDIA_ENCODER_H
#define MEDIA_ENCODER_H
/*
 * libMediaEncoder: records BGRA frames and 32-bit PCM sound into one media file (or a series of files).
 *
 * Call order for one recording:
 *   h = apiEncoderCreate();
 *   apiEncoderSetOutputPath(h, path);                 container from the extension
 *   apiEncoderSetAudioSrcContext / SetAudioBitrate / SetAudioEncodeContext   (a recording with sound)
 *   apiEncoderSetImageSize / SetImageFormat / SetOutputSize / SetFps / SetVideoBitrate   (with pictures)
 *   apiEncoderSetLimitTime / SetLimitSize;            split limits, 0 = none
 *   apiEncoderEncode(h);                              opens the file; pushes are accepted from now on
 *   apiEncoderPushVideo / apiEncoderPushAudio ...     from any thread, never two calls on one handle at once
 *   apiEncodePushVideoTrailer(h); apiEncodePushAudioTrailer(h);
 *   while (apiEncodeIsDone(h) != 1) sleep 1 ms;
 *   apiEncoderClose(h);
 *
 * Results: 0 or more = success (the two limit calls and a finished apiEncodeIsDone answer exactly 1),
 * negative = failure, one of the MEDIA_ENCODER_E* codes below. The library writes its own diagnostics to
 * stderr, prefixed "MediaEncoder: "; FFmpeg's own log level is lowered to errors at the first
 * apiEncoderCreate, unless the process has already changed it.
 *
 * Containers, by the output path's extension (any letter case):
 *   .mov .mp4 .m4v   H.264 + AAC      .flv  H.264 + AAC      .avi  H.264 + MP3
 *   .m4a             AAC              .mp3  MP3              .wav  PCM signed 16-bit
 * A stream is written when its settings were given: pictures once the image size is set (video containers
 * only), sound once the sound source format is set. Any other extension, or a folder that cannot be written,
 * is refused (MEDIA_ENCODER_EPATH).
 *
 * Pictures: frames are 32-bit BGRA with premultiplied alpha (rows top to bottom); they are written as if
 * over black (alpha is not otherwise used), converted to 4:2:0 BT.709 limited range. H.264 4:2:0 needs even
 * sizes: an odd width or height is padded by one pixel, repeating the last column or row (1281x721 is
 * written as 1282x722). A frame whose size differs from the image size is scaled to the output size.
 * Time stamps are milliseconds of presentation time from the start of the recording, the origin of the
 * sound too: the file's timing follows them exactly, so stretches left out of the stamps (a pause) leave no
 * gap. A stamp at or before the previous one is moved to 1 ms after it; in AVI, whose frames come at the set
 * rate, a frame that falls on a frame slot already taken is dropped and a longer stretch repeats the frame
 * before. A negative stamp, or a forward jump the container cannot hold (AVI: about 60000 frames; FLV:
 * 32-bit milliseconds; MP4 family: 2^32 ticks of the track), refuses that frame with MEDIA_ENCODER_EARG and
 * the recording goes on. Frame rates from 1 to 240 are accepted.
 *
 * Sound: interleaved 32-bit signed PCM (sample-format code 2), placed by the order and amount of the bytes
 * pushed, starting at time 0. The sound bit rate argument is in units of 10 bit/s: 12800 gives a
 * 128 kbit/s track; 0 gives 128 kbit/s. The video bit rate is in kbit/s (8000 = 8 Mbit/s).
 *
 * Pushes copy what they keep and return at once: a frame of the set size (output not scaled) is converted
 * to 4:2:0 while it is copied in, with the help of two threads, and waits as 1.5 bytes a pixel; other frames
 * wait as BGRA. Encoding and writing run on the library's own threads, scheduled as batch work (SCHED_BATCH)
 * so that they do not preempt the pushing thread. Frames wait in a queue bounded in bytes (about 128 MB, at
 * least 3 frames of the set size, frames larger than the set size counted by their size); a frame that finds
 * it full is dropped, counted and the push answers 1. The count is logged when the handle closes. Sound
 * waits in a queue of up to 60 s; beyond, it is dropped the same way.
 * The x264 preset is chosen when the encoder opens, so that encoding runs at least 1.5 x real time: with
 * n = the CPUs of the process's affinity mask, x264 runs min(n, 8) threads and is counted on n - 1 of them
 * (at most 8; all where n <= 2), at 21, 64 and 120 million pixels a second each for "veryfast",
 * "superfast" and "ultrafast"; the slowest (best) preset whose capacity covers 1.5 x width x height x fps
 * is taken ("veryfast" for 1080p30 on 6 CPUs or more, "superfast" for 1080p60 on 8 and 4K30 on 8 or
 * more). What x264 holds inside (a frame per thread beyond the first, its b-frames and look-ahead) is lost
 * if the process is killed: it is kept within 0.3 s of frames, with fewer threads where needed (the preset
 * is then chosen again for them) and a shorter look-ahead. The choice is logged. A key frame comes at least
 * every 2 s.
 *
 * Crash safety: MP4, MOV, M4V and M4A are written as fragmented files while recording (a fragment every
 * 0.1 s, each stream written as it comes out of its encoder), so a file cut short by a crash stays readable
 * up to about half a second before the crash (see apiEncoderRecoverFolder below to finish it).
 * When a file ends, it is finished in place: a normal index is written after the last whole fragment and
 * the fragment headers become free space, so the finish takes milliseconds and no free disk beyond the
 * index; the file is readable at every step. FLV, MP3 and WAV are readable as written; AVI gets its index
 * when the file ends (a cut-short AVI is readable by index-less readers). FLV's header duration and AVI's
 * header frame counts are brought up to date about every second of media, so that a file cut short shows
 * its length. A hidden ".<name>.finishing"
 * left by earlier versions of the library is removed at the next recording into its folder once <name> is
 * there and readable.
 *
 * Splitting: apiEncoderSetLimitTime takes seconds, apiEncoderSetLimitSize megabytes (1,000,000 bytes). A
 * file with pictures ends at a key frame forced where the limit is reached (for the size limit, where the
 * encoder's pending output is expected to reach it); a sound-only file ends at the packet that reaches it.
 * Recording goes on without a gap in further files in the same folder, named from the first file's stem:
 * "/v/rec.mp4" continues in "/v/rec_part2.mp4", "/v/rec_part3.mp4", ...; a name that already exists gets
 * "_1", "_2", ... appended before the extension ("/v/rec_part2_1.mp4"). Each file starts at time 0.
 *
 * Disk space is reserved ahead of the writes (fallocate, file size unchanged): room for the frames accepted
 * and not yet written (the encoder may be behind) and for the index, and on top of that 1.5 to 3 seconds at
 * the rate the recording is measured to write (its latest seconds of media), at least 0.5 MB. When the disk
 * cannot give that much, the recording ends: from that push on the pushes answer MEDIA_ENCODER_EWRITE, what
 * was accepted before is still encoded and written into the reserve, and the file is finished as usual. Other
 * write errors also make the pushes answer MEDIA_ENCODER_EWRITE, logged once; the file written so far stays
 * readable. A file that writing failed to give one whole frame (no picture or sound of it decodes cleanly) is
 * removed when it ends, with a log line. A file that loses its name while recording (its folder removed) ends
 * the recording the same way with MEDIA_ENCODER_EPATH; what it holds is then copied from the still open file
 * to its path again (the folder made anew) or, where that fails, into the rescue folder
 * (apiEncoderSetRescueFolder; by default $XDG_CACHE_HOME, or ~/.cache), and a log line names where it went;
 * apiEncoderGetOutputPath then answers that place. In every case apiEncodeIsDone still comes to 1.
 *
 * Recordings cut short: while MP4, MOV, M4V or M4A files are written, a hidden ".<first file's name>.recording"
 * beside the first file marks the recording (its files, and how to finish them), locked by the recording
 * process; the recording's end removes it. A process killed (or a power cut) leaves the mark and fragmented
 * files. apiEncoderRecoverFolder finishes in place each recording so marked in the folder that no running
 * process records and calls back once per recording with its first file still there, the seconds of all
 * its files together, the bytes of that file and whether it has pictures (1) or not (0); the mark goes after
 * the call, so that a process that ends during it finds the recording again (finished already). A
 * mark whose files are all gone is removed; a mark that cannot be read is left alone; a file that holds no
 * whole fragment (killed before its first) is removed; each case is logged. Answers how many recordings
 * were called back, or MEDIA_ENCODER_EARG without a folder.
 *
 * apiEncoderGetEncodedTimestamp: milliseconds of media handed to the encoders so far, all files of the
 * recording together. apiEncoderGetFileSize: bytes that reached the files so far, all files together.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MEDIA_ENCODER_API __attribute__((visibility("default")))

typedef struct MediaEncoder MediaEncoder; /* opaque handle */

enum {
  MEDIA_ENCODER_IMAGE_FORMAT_BGRA = 1000, /* apiEncoderSetImageFormat: frames are BGRA */
  MEDIA_ENCODER_PIXEL_FORMAT_BGRA = 1005, /* VIDEO_PACKET.format (1000 is taken as the same) */
  MEDIA_ENCODER_SAMPLE_FORMAT_S32 = 2     /* apiEncoderSetAudioSrcContext: interleaved int32 samples */
};

enum {
  MEDIA_ENCODER_EHANDLE = -1,   /* no handle, or one already closed */
  MEDIA_ENCODER_EARG = -2,      /* an argument out of range */
  MEDIA_ENCODER_ESTATE = -3,    /* the call does not fit the handle's state (a setting after the start) */
  MEDIA_ENCODER_EPATH = -4,     /* unknown extension, the folder cannot be written, or the file was removed */
  MEDIA_ENCODER_EOPEN = -5,     /* the output file or an encoder could not be opened */
  MEDIA_ENCODER_EWRITE = -6,    /* writing the output failed or the disk is full; recording ended */
  MEDIA_ENCODER_ENOSTREAM = -7, /* a push for a stream the recording does not have */
  MEDIA_ENCODER_ENOMEM = -8
};

/* One frame (32 bytes). The pixels are copied before the push returns. */
typedef struct VIDEO_PACKET {
  int32_t format;      /* MEDIA_ENCODER_PIXEL_FORMAT_BGRA */
  int32_t width;       /* pixels */
  int32_t height;      /* pixels */
  int32_t bytesPerRow; /* at least width * 4 */
  uint8_t* data;       /* first byte of the top row */
  int32_t size;        /* bytes at data: at least bytesPerRow * (height - 1) + width * 4 */
  int32_t reserved;
} VIDEO_PACKET;

/* One sound buffer (16 bytes). The bytes are copied before the push returns. */
typedef struct EncoderAudioFrame {
  uint8_t* buffer; /* interleaved int32 samples */
  int32_t size;    /* bytes at buffer */
  int32_t reserved;
} EncoderAudioFrame;

MEDIA_ENCODER_API MediaEncoder* apiEncoderCreate(void);
MEDIA_ENCODER_API int32_t apiEncoderSetOutputPath(MediaEncoder* h, const char* utf8Path);
MEDIA_ENCODER_API int32_t apiEncoderSetImageSize(MediaEncoder* h, int32_t width, int32_t height);
MEDIA_ENCODER_API int32_t apiEncoderSetImageFormat(MediaEncoder* h, int32_t format);
MEDIA_ENCODER_API int32_t apiEncoderSetOutputSize(MediaEncoder* h, int32_t width, int32_t height);
MEDIA_ENCODER_API int32_t apiEncoderSetFps(MediaEncoder* h, double fps);
MEDIA_ENCODER_API int32_t apiEncoderSetVideoBitrate(MediaEncoder* h, double kbitPerSecond);
MEDIA_ENCODER_API int32_t apiEncoderSetAudioSrcContext(MediaEncoder* h, int32_t channels, int32_t sampleRate,
                                                       int32_t sampleFormat);
MEDIA_ENCODER_API int32_t apiEncoderSetAudioBitrate(MediaEncoder* h, double tensOfBitPerSecond);
MEDIA_ENCODER_API int32_t apiEncoderSetAudioEncodeContext(MediaEncoder* h, int32_t channels, int32_t sampleRate);
MEDIA_ENCODER_API int32_t apiEncoderSetLimitTime(MediaEncoder* h, int32_t seconds);
MEDIA_ENCODER_API int32_t apiEncoderSetLimitSize(MediaEncoder* h, int32_t megabytes);
MEDIA_ENCODER_API int32_t apiEncoderEncode(MediaEncoder* h);
MEDIA_ENCODER_API int32_t apiEncoderPushVideo(MediaEncoder* h, const VIDEO_PACKET* packet, int64_t ptsMs);
MEDIA_ENCODER_API int32_t apiEncoderPushAudio(MediaEncoder* h, const EncoderAudioFrame* frame);
MEDIA_ENCODER_API int32_t apiEncodePushVideoTrailer(MediaEncoder* h);
MEDIA_ENCODER_API int32_t apiEncodePushAudioTrailer(MediaEncoder* h);
MEDIA_ENCODER_API int32_t apiEncodeIsDone(MediaEncoder* h);
/* Releases the handle. Input still queued is dropped; the file is finished with what was written. */
MEDIA_ENCODER_API int32_t apiEncoderClose(MediaEncoder* h);
MEDIA_ENCODER_API int64_t apiEncoderGetEncodedTimestamp(MediaEncoder* h);
MEDIA_ENCODER_API int64_t apiEncoderGetFileSize(MediaEncoder* h);
/* Where a file that lost its folder is saved when the folder cannot be made again. Before apiEncoderEncode. */
MEDIA_ENCODER_API int32_t apiEncoderSetRescueFolder(MediaEncoder* h, const char* utf8Path);
/* Where the recording's latest file is now (after a rescue, where it was saved): copied into buf with its
 * terminating 0 when it fits in size bytes; answers the path's length in bytes (0 before a file was opened). */
MEDIA_ENCODER_API int32_t apiEncoderGetOutputPath(MediaEncoder* h, char* buf, int32_t size);

typedef void (*EncoderRecoveredCallback)(void* context, const char* utf8Path, double seconds, int64_t bytes,
                                         int32_t hasVideo);
MEDIA_ENCODER_API int32_t apiEncoderRecoverFolder(const char* utf8Folder, EncoderRecoveredCallback callback,
                                                  void* context);

#ifdef __cplusplus
}
#endif

#endif
