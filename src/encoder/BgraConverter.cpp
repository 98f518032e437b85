#include "BgraConverter.h"

#include <immintrin.h>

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
void rowPairScalar(const uint32_t* __restrict s0, const uint32_t* __restrict s1, int pairs, uint8_t* __restrict y0,
                   uint8_t* __restrict y1, uint8_t* __restrict u, uint8_t* __restrict v) {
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

// The same arithmetic, 16 columns of both rows a step, without widening shuffles: a pixel word masked with
// 0x00ff00ff holds B and R as 16-bit halves, shifted right by 8 G and A, so that one pmaddwd each gives
// YB * B + YR * R and YG * G (and the 2x2 sums for chroma, the two rows added first). The same bytes.
__attribute__((target("avx2"))) void rowPairAvx2(const uint32_t* __restrict s0, const uint32_t* __restrict s1,
                                                 int pairs, uint8_t* __restrict y0, uint8_t* __restrict y1,
                                                 uint8_t* __restrict u, uint8_t* __restrict v) {
  auto pairOf = [](int low, int high) { return static_cast<int>((uint32_t(uint16_t(high)) << 16) | uint16_t(low)); };
  const __m256i mask = _mm256_set1_epi32(0x00ff00ff);
  const __m256i ybr = _mm256_set1_epi32(pairOf(YB, YR)), yg = _mm256_set1_epi32(pairOf(YG, 0));
  const __m256i ubr = _mm256_set1_epi32(pairOf(UB, UR)), ug = _mm256_set1_epi32(pairOf(UG, 0));
  const __m256i vbr = _mm256_set1_epi32(pairOf(VB, VR)), vg = _mm256_set1_epi32(pairOf(VG, 0));
  const __m256i yAdd = _mm256_set1_epi32((16 << S) + (1 << (S - 1)));
  const __m256i cAdd = _mm256_set1_epi32((128 << (S + 2)) + (1 << (S + 1)));
  const __m256i inOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  // Per lane: U0 V0 U1 V1 U2 V2 U3 V3 (bytes) to U0 U1 U2 U3 V0 V1 V2 V3.
  const __m256i split = _mm256_setr_epi8(0, 2, 4, 6, 1, 3, 5, 7, 8, 10, 12, 14, 9, 11, 13, 15, 0, 2, 4, 6, 1, 3, 5, 7, 8,
                                         10, 12, 14, 9, 11, 13, 15);
  const int w = pairs * 2;
  int x = 0;
  for (; x + 16 <= w; x += 16) {
    __m256i br[4], ga[4], ys[4];
    const __m256i px[4] = {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s0 + x)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s0 + x + 8)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s1 + x)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s1 + x + 8))};
    for (int i = 0; i < 4; i++) {
      br[i] = _mm256_and_si256(px[i], mask);
      ga[i] = _mm256_and_si256(_mm256_srli_epi32(px[i], 8), mask);
      const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(br[i], ybr), _mm256_madd_epi16(ga[i], yg));
      ys[i] = _mm256_srai_epi32(_mm256_add_epi32(sum, yAdd), S);
    }
    // Row 0 pixels 0-3, 8-11, row 1 0-3, 8-11 | row 0 4-7, 12-15, row 1 4-7, 12-15: in order once permuted.
    const __m256i yBytes = _mm256_permutevar8x32_epi32(
        _mm256_packus_epi16(_mm256_packs_epi32(ys[0], ys[1]), _mm256_packs_epi32(ys[2], ys[3])), inOrder);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + x), _mm256_castsi256_si128(yBytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + x), _mm256_extracti128_si256(yBytes, 1));
    __m256i uv[2];
    for (int i = 0; i < 2; i++) {
      const __m256i brSum = _mm256_add_epi16(br[i], br[i + 2]), gaSum = _mm256_add_epi16(ga[i], ga[i + 2]);
      __m256i us = _mm256_add_epi32(_mm256_madd_epi16(brSum, ubr), _mm256_madd_epi16(gaSum, ug));
      __m256i vs = _mm256_add_epi32(_mm256_madd_epi16(brSum, vbr), _mm256_madd_epi16(gaSum, vg));
      // Each pixel pair's sum in the low word of its 64 bits; V moved into the high word beside its U.
      us = _mm256_add_epi32(us, _mm256_srli_epi64(us, 32));
      vs = _mm256_add_epi32(vs, _mm256_srli_epi64(vs, 32));
      const __m256i both = _mm256_blend_epi32(us, _mm256_slli_epi64(vs, 32), 0xAA);
      uv[i] = _mm256_srai_epi32(_mm256_add_epi32(both, cAdd), S + 2);
    }
    // U0 V0 .. U3 V3 | U4 V4 .. U7 V7 as 16 bits, then bytes split into U and V within each lane, then
    // U0-3 U4-7 V0-3 V4-7.
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(uv[0], uv[1]), 0xD8);
    const __m256i bytes = _mm256_shuffle_epi8(_mm256_packus_epi16(words, words), split);
    const __m128i out = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, inOrder));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x / 2), out);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x / 2), _mm_unpackhi_epi64(out, out));
  }
  if (x < w) rowPairScalar(s0 + x, s1 + x, (w - x) / 2, y0 + x, y1 + x, u + x / 2, v + x / 2);
}


void rowPair(const uint32_t* s0, const uint32_t* s1, int pairs, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2)
    rowPairAvx2(s0, s1, pairs, y0, y1, u, v);
  else
    rowPairScalar(s0, s1, pairs, y0, y1, u, v);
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
