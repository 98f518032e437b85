#include "BgraConverter.h"

#include <emmintrin.h>

#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace media_encoder {
namespace {

// BT.709 limited range in 14-bit fixed point.
constexpr int S = 14;
constexpr double kKr = 0.2126, kKb = 0.0722, kKg = 1 - kKr - kKb;
constexpr int fx(double v) { return static_cast<int>(v * (1 << S) + (v < 0 ? -0.5 : 0.5)); }
constexpr int YR = fx(kKr * 219 / 255), YG = fx(kKg * 219 / 255), YB = fx(kKb * 219 / 255);
constexpr int UR = fx(-kKr / (2 * (1 - kKb)) * 224 / 255), UG = fx(-kKg / (2 * (1 - kKb)) * 224 / 255),
              UB = fx(0.5 * 224 / 255);
constexpr int VR = fx(0.5 * 224 / 255), VG = fx(-kKg / (2 * (1 - kKr)) * 224 / 255),
              VB = fx(-kKb / (2 * (1 - kKr)) * 224 / 255);

inline uint8_t lumaOf(uint32_t p) {
  int b = p & 255, g = (p >> 8) & 255, r = (p >> 16) & 255;
  return static_cast<uint8_t>((YR * r + YG * g + YB * b + (16 << S) + (1 << (S - 1))) >> S);
}

// Two source rows of `pairs` * 2 pixels: two luma rows and one row of each chroma plane. The pixels are
// read as little-endian words: B in the low byte, then G, R, A.
__attribute__((target_clones("avx2", "default"))) void rowPair(const uint32_t* __restrict s0,
                                                               const uint32_t* __restrict s1, int pairs,
                                                               uint8_t* __restrict y0, uint8_t* __restrict y1,
                                                               uint8_t* __restrict u, uint8_t* __restrict v) {
  const int w = pairs * 2;
  for (int x = 0; x < w; x++) {
    y0[x] = lumaOf(s0[x]);
    y1[x] = lumaOf(s1[x]);
  }
  for (int x = 0; x < pairs; x++) {
    uint32_t a = s0[2 * x], c = s0[2 * x + 1], d = s1[2 * x], e = s1[2 * x + 1];
    int b = (a & 255) + (c & 255) + (d & 255) + (e & 255);
    int g = ((a >> 8) & 255) + ((c >> 8) & 255) + ((d >> 8) & 255) + ((e >> 8) & 255);
    int r = ((a >> 16) & 255) + ((c >> 16) & 255) + ((d >> 16) & 255) + ((e >> 16) & 255);
    u[x] = static_cast<uint8_t>((UR * r + UG * g + UB * b + (128 << (S + 2)) + (1 << (S + 1))) >> (S + 2));
    v[x] = static_cast<uint8_t>((VR * r + VG * g + VB * b + (128 << (S + 2)) + (1 << (S + 1))) >> (S + 2));
  }
}

// The last (odd) column: its pixel stands in for the missing one.
inline void oddColumn(uint32_t p0, uint32_t p1, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v) {
  *y0 = y0[1] = lumaOf(p0);
  *y1 = y1[1] = lumaOf(p1);
  int b = 2 * ((p0 & 255) + (p1 & 255));
  int g = 2 * (((p0 >> 8) & 255) + ((p1 >> 8) & 255));
  int r = 2 * (((p0 >> 16) & 255) + ((p1 >> 16) & 255));
  *u = static_cast<uint8_t>((UR * r + UG * g + UB * b + (128 << (S + 2)) + (1 << (S + 1))) >> (S + 2));
  *v = static_cast<uint8_t>((VR * r + VG * g + VB * b + (128 << (S + 2)) + (1 << (S + 1))) >> (S + 2));
}

}  // namespace

void convertBgraRowPairs(const uint8_t* bgra, size_t bytesPerRow, int width, int height, uint8_t* y,
                         int yStride, uint8_t* u, int uStride, uint8_t* v, int vStride, int firstPair,
                         int lastPair) {
  const int pairs = width / 2;
  for (int p = firstPair; p < lastPair; p++) {
    const int r0 = 2 * p, r1 = r0 + 1 < height ? r0 + 1 : r0;
    // Rows are 4-byte aligned whenever bytesPerRow is a multiple of 4, which BGRA rows always are.
    auto s0 = reinterpret_cast<const uint32_t*>(bgra + bytesPerRow * r0);
    auto s1 = reinterpret_cast<const uint32_t*>(bgra + bytesPerRow * r1);
    uint8_t* y0 = y + static_cast<ptrdiff_t>(yStride) * r0;
    uint8_t* y1 = y + static_cast<ptrdiff_t>(yStride) * (r0 + 1);
    uint8_t* up = u + static_cast<ptrdiff_t>(uStride) * p;
    uint8_t* vp = v + static_cast<ptrdiff_t>(vStride) * p;
    rowPair(s0, s1, pairs, y0, y1, up, vp);
    if (width & 1) oddColumn(s0[width - 1], s1[width - 1], y0 + width - 1, y1 + width - 1, up + pairs, vp + pairs);
  }
}

void convertBgra(const uint8_t* bgra, size_t bytesPerRow, int width, int height, AVFrame* yuv) {
  convertBgraRowPairs(bgra, bytesPerRow, width, height, yuv->data[0], yuv->linesize[0], yuv->data[1],
                      yuv->linesize[1], yuv->data[2], yuv->linesize[2], 0, evenUp(height) / 2);
}

void copyStreaming(uint8_t* dst, const uint8_t* src, size_t n) {
  size_t head = (16 - (reinterpret_cast<uintptr_t>(dst) & 15)) & 15;
  if (n < 256 || head > n) {
    std::memcpy(dst, src, n);
    return;
  }
  std::memcpy(dst, src, head);
  size_t i = head;
  for (; i + 64 <= n; i += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 48));
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), a);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 16), b);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 32), c);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 48), d);
  }
  _mm_sfence();
  std::memcpy(dst + i, src + i, n - i);
}

ScalingConverter::~ScalingConverter() { sws_freeContext(ctx_); }

int ScalingConverter::convert(const uint8_t* bgra, size_t bytesPerRow, int width, int height, AVFrame* yuv) {
  ctx_ = sws_getCachedContext(ctx_, width, height, AV_PIX_FMT_BGRA, yuv->width, yuv->height, AV_PIX_FMT_YUV420P,
                              SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!ctx_) return -1;
  const int* coefs = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(ctx_, coefs, 1, coefs, 0, 0, 1 << 16, 1 << 16);
  const uint8_t* src[4] = {bgra, nullptr, nullptr, nullptr};
  const int srcStride[4] = {static_cast<int>(bytesPerRow), 0, 0, 0};
  return sws_scale(ctx_, src, srcStride, 0, height, yuv->data, yuv->linesize) > 0 ? 0 : -1;
}

}  // namespace media_encoder
