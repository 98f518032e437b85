#include "InPlaceIndex.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
}

namespace media_encoder {
namespace {

constexpr uint32_t fourcc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

uint32_t rd32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint64_t rd64(const uint8_t* p) { return uint64_t(rd32(p)) << 32 | rd32(p + 4); }

void put32(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x >> 24));
  v.push_back(uint8_t(x >> 16));
  v.push_back(uint8_t(x >> 8));
  v.push_back(uint8_t(x));
}
void set32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = uint8_t(x >> 24);
  v[at + 1] = uint8_t(x >> 16);
  v[at + 2] = uint8_t(x >> 8);
  v[at + 3] = uint8_t(x);
}
void put64(std::vector<uint8_t>& v, uint64_t x) {
  put32(v, uint32_t(x >> 32));
  put32(v, uint32_t(x));
}

int preadAll(int fd, void* buf, size_t n, int64_t off) {
  auto* p = static_cast<uint8_t*>(buf);
  while (n > 0) {
    ssize_t r = ::pread(fd, p, n, off);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return AVERROR(errno);
    if (r == 0) return AVERROR_INVALIDDATA;
    p += r;
    n -= size_t(r);
    off += r;
  }
  return 0;
}

int pwriteAll(int fd, const void* buf, size_t n, int64_t off) {
  auto* p = static_cast<const uint8_t*>(buf);
  while (n > 0) {
    ssize_t r = ::pwrite(fd, p, n, off);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return AVERROR(errno);
    p += r;
    n -= size_t(r);
    off += r;
  }
  return 0;
}

// A box of the index, held whole: containers by their children, the others by their payload.
struct Box {
  uint32_t type = 0;
  std::vector<uint8_t> payload;
  std::vector<Box> children;
  bool container = false;

  Box* child(uint32_t t) {
    for (Box& b : children)
      if (b.type == t) return &b;
    return nullptr;
  }
};

bool isContainer(uint32_t t) {
  return t == fourcc("moov") || t == fourcc("trak") || t == fourcc("mdia") || t == fourcc("minf") ||
         t == fourcc("stbl") || t == fourcc("edts") || t == fourcc("dinf") || t == fourcc("mvex");
}

bool parseBoxes(const uint8_t* p, size_t n, std::vector<Box>& out) {
  size_t at = 0;
  while (at + 8 <= n) {
    uint64_t size = rd32(p + at);
    size_t header = 8;
    const uint32_t type = rd32(p + at + 4);
    if (size == 1) {
      if (at + 16 > n) return false;
      size = rd64(p + at + 8);
      header = 16;
    } else if (size == 0) {
      size = n - at;
    }
    if (size < header || size > n - at) return false;
    Box b;
    b.type = type;
    b.container = isContainer(type);
    if (b.container) {
      if (!parseBoxes(p + at + header, size - header, b.children)) return false;
    } else {
      b.payload.assign(p + at + header, p + at + size);
    }
    out.push_back(std::move(b));
    at += size;
  }
  return at == n;
}

void serialize(const Box& b, std::vector<uint8_t>& out) {
  const size_t start = out.size();
  put32(out, 0);
  put32(out, b.type);
  if (b.container)
    for (const Box& c : b.children) serialize(c, out);
  else
    out.insert(out.end(), b.payload.begin(), b.payload.end());
  const uint32_t size = uint32_t(out.size() - start);
  out[start] = uint8_t(size >> 24);
  out[start + 1] = uint8_t(size >> 16);
  out[start + 2] = uint8_t(size >> 8);
  out[start + 3] = uint8_t(size);
}

Box leaf(uint32_t type, std::vector<uint8_t> payload) {
  Box b;
  b.type = type;
  b.payload = std::move(payload);
  return b;
}

// mvhd and mdhd: the time scale. Zero when the box is too short.
uint32_t timescaleOf(const Box& b) {
  const auto& p = b.payload;
  if (p.size() < 4) return 0;
  const size_t at = p[0] == 1 ? 20 : 12;
  return p.size() >= at + 4 ? rd32(p.data() + at) : 0;
}

// Sets the duration of an mvhd, mdhd or tkhd, moving the box to version 1 when the value needs 64 bits.
void setDuration(Box& b, uint64_t duration) {
  auto& p = b.payload;
  const bool tkhd = b.type == fourcc("tkhd");
  // Version 0: creation, modification (4 each), then timescale (mvhd, mdhd) or track id + reserved (tkhd), all
  // 4 bytes, then the 4-byte duration. Version 1 widens the two times and the duration to 8 bytes.
  const size_t mid = tkhd ? 8 : 4;
  if (p.size() < 4) return;
  if (p[0] == 0) {
    if (p.size() < 4 + 8 + mid + 4) return;
    if (duration <= std::numeric_limits<uint32_t>::max()) {
      const uint32_t d = uint32_t(duration);
      uint8_t* q = p.data() + 4 + 8 + mid;
      q[0] = uint8_t(d >> 24), q[1] = uint8_t(d >> 16), q[2] = uint8_t(d >> 8), q[3] = uint8_t(d);
      return;
    }
    std::vector<uint8_t> v1 = {1, p[1], p[2], p[3]};
    put64(v1, rd32(p.data() + 4));
    put64(v1, rd32(p.data() + 8));
    v1.insert(v1.end(), p.begin() + 12, p.begin() + 12 + mid);
    put64(v1, duration);
    v1.insert(v1.end(), p.begin() + 4 + 8 + mid + 4, p.end());
    p.swap(v1);
    return;
  }
  if (p.size() < 4 + 16 + mid + 8) return;
  uint8_t* q = p.data() + 4 + 16 + mid;
  for (int i = 0; i < 8; i++) q[i] = uint8_t(duration >> (56 - 8 * i));
}

struct TopBox {
  uint32_t type;
  int64_t offset, size, header;
};

struct Track {
  uint32_t id = 0;
  uint32_t timescale = 0;
  uint32_t trexDuration = 0, trexSize = 0, trexFlags = 0;
  std::vector<uint32_t> sizes, durations;
  std::vector<int32_t> ctos;
  std::vector<uint32_t> syncSamples;  // 1-based
  bool allSync = true;
  struct Chunk {
    int64_t offset;
    uint32_t samples;
  };
  std::vector<Chunk> chunks;
  int64_t firstDts = 0, nextDts = 0;
  int64_t lastDts = INT64_MIN;
  int64_t endTicks = INT64_MIN;  // latest presentation end
};

// Reads one fragment's tables into the tracks. False when the fragment is malformed or its samples are not
// all inside [dataStart, dataEnd).
bool readFragment(const std::vector<uint8_t>& moof, int64_t moofOffset, int64_t dataStart, int64_t dataEnd,
                  std::vector<Track>& tracks) {
  std::vector<Box> boxes;
  if (!parseBoxes(moof.data(), moof.size(), boxes)) return false;
  // A bad fragment leaves the tracks as they were.
  struct Mark {
    size_t samples, chunks, syncs;
    int64_t firstDts, nextDts, lastDts, endTicks;
    bool allSync;
    uint32_t lastDuration;
  };
  std::vector<Mark> marks;
  for (const Track& t : tracks)
    marks.push_back({t.sizes.size(), t.chunks.size(), t.syncSamples.size(), t.firstDts, t.nextDts, t.lastDts,
                     t.endTicks, t.allSync, t.durations.empty() ? 0 : t.durations.back()});
  auto rollback = [&] {
    for (size_t i = 0; i < tracks.size(); i++) {
      Track& t = tracks[i];
      const Mark& m = marks[i];
      t.sizes.resize(m.samples);
      t.durations.resize(m.samples);
      t.ctos.resize(m.samples);
      t.chunks.resize(m.chunks);
      t.syncSamples.resize(m.syncs);
      t.firstDts = m.firstDts, t.nextDts = m.nextDts, t.lastDts = m.lastDts, t.endTicks = m.endTicks;
      t.allSync = m.allSync;
      if (m.samples) t.durations.back() = m.lastDuration;
    }
    return false;
  };
  std::vector<Track>& next = tracks;
  for (Box& traf : boxes) {
    if (traf.type != fourcc("traf")) continue;
    std::vector<Box> parts;
    if (!parseBoxes(traf.payload.data(), traf.payload.size(), parts)) return rollback();
    Track* t = nullptr;
    int64_t base = moofOffset;
    uint32_t defDuration = 0, defSize = 0, defFlags = 0;
    int64_t dataAt = -1;
    for (const Box& b : parts) {
      const auto& p = b.payload;
      if (b.type == fourcc("tfhd")) {
        if (p.size() < 8) return rollback();
        const uint32_t flags = rd32(p.data()) & 0xffffff;
        const uint32_t id = rd32(p.data() + 4);
        for (Track& c : next)
          if (c.id == id) t = &c;
        if (!t) return rollback();
        defDuration = t->trexDuration, defSize = t->trexSize, defFlags = t->trexFlags;
        size_t at = 8;
        auto field = [&](uint32_t bit, size_t width, uint64_t& v) {
          if (!(flags & bit)) return true;
          if (p.size() < at + width) return rollback();
          v = width == 8 ? rd64(p.data() + at) : rd32(p.data() + at);
          at += width;
          return true;
        };
        uint64_t baseOffset = 0, sdi = 0, dur = defDuration, size = defSize, fl = defFlags;
        if (!field(0x1, 8, baseOffset) || !field(0x2, 4, sdi) || !field(0x8, 4, dur) || !field(0x10, 4, size) ||
            !field(0x20, 4, fl))
          return rollback();
        if (flags & 0x1) base = int64_t(baseOffset);
        defDuration = uint32_t(dur), defSize = uint32_t(size), defFlags = uint32_t(fl);
      } else if (b.type == fourcc("tfdt")) {
        if (!t || p.size() < 8) return rollback();
        const int64_t decodeTime = p[0] == 1 ? (p.size() >= 12 ? int64_t(rd64(p.data() + 4)) : -1) : int64_t(rd32(p.data() + 4));
        if (decodeTime < 0) return rollback();
        if (t->sizes.empty()) {
          t->firstDts = decodeTime;
        } else if (decodeTime > t->lastDts) {
          // The last sample before lasts until this fragment begins.
          t->durations.back() = uint32_t(std::min<int64_t>(decodeTime - t->lastDts, std::numeric_limits<uint32_t>::max()));
        }
        t->nextDts = std::max(decodeTime, t->lastDts == INT64_MIN ? decodeTime : t->lastDts + t->durations.back());
      } else if (b.type == fourcc("trun")) {
        if (!t || p.size() < 8) return rollback();
        const uint8_t version = p[0];
        const uint32_t flags = rd32(p.data()) & 0xffffff;
        const uint32_t count = rd32(p.data() + 4);
        size_t at = 8;
        int64_t start = dataAt >= 0 ? dataAt : base;
        if (flags & 0x1) {
          if (p.size() < at + 4) return rollback();
          start = base + int32_t(rd32(p.data() + at));
          at += 4;
        }
        uint32_t firstFlags = defFlags;
        const bool hasFirstFlags = flags & 0x4;
        if (hasFirstFlags) {
          if (p.size() < at + 4) return rollback();
          firstFlags = rd32(p.data() + at);
          at += 4;
        }
        const size_t entry = 4 * (!!(flags & 0x100) + !!(flags & 0x200) + !!(flags & 0x400) + !!(flags & 0x800));
        if (count > (p.size() - at) / std::max<size_t>(entry, 1) && entry > 0) return rollback();
        if (entry == 0 && count > 1000000) return rollback();
        int64_t offset = start;
        if (count > 0) t->chunks.push_back({start, count});
        for (uint32_t i = 0; i < count; i++) {
          uint32_t dur = defDuration, size = defSize, fl = (i == 0 && hasFirstFlags) ? firstFlags : defFlags;
          int32_t cto = 0;
          if (flags & 0x100) dur = rd32(p.data() + at), at += 4;
          if (flags & 0x200) size = rd32(p.data() + at), at += 4;
          if (flags & 0x400) {
            const uint32_t f = rd32(p.data() + at);
            at += 4;
            if (!(i == 0 && hasFirstFlags)) fl = f;
          }
          if (flags & 0x800) {
            const uint32_t c = rd32(p.data() + at);
            at += 4;
            cto = version == 0 ? int32_t(std::min<uint32_t>(c, INT32_MAX)) : int32_t(c);
          }
          if (offset < dataStart || offset + int64_t(size) > dataEnd) return rollback();
          offset += size;
          t->sizes.push_back(size);
          t->durations.push_back(dur);
          t->ctos.push_back(cto);
          const bool sync = !(fl & 0x10000);
          if (sync) t->syncSamples.push_back(uint32_t(t->sizes.size()));
          else t->allSync = false;
          const int64_t dts = t->nextDts;
          t->lastDts = dts;
          t->nextDts = dts + dur;
          t->endTicks = std::max(t->endTicks, dts + cto + int64_t(dur));
        }
        dataAt = offset;
      }
    }
  }
  return true;
}

std::vector<uint8_t> fullBoxHeader(uint8_t version, uint32_t flags) {
  return {version, uint8_t(flags >> 16), uint8_t(flags >> 8), uint8_t(flags)};
}

// The sample tables of one track, replacing the empty ones of the fragmented header.
void buildTables(const Track& t, Box& stbl) {
  std::vector<Box> kept;
  for (Box& b : stbl.children) {
    const uint32_t ty = b.type;
    if (ty == fourcc("stts") || ty == fourcc("ctts") || ty == fourcc("stss") || ty == fourcc("stsc") ||
        ty == fourcc("stsz") || ty == fourcc("stz2") || ty == fourcc("stco") || ty == fourcc("co64") ||
        ty == fourcc("sdtp"))
      continue;
    kept.push_back(std::move(b));
  }
  stbl.children = std::move(kept);

  std::vector<uint8_t> stts = fullBoxHeader(0, 0);
  put32(stts, 0);
  uint32_t runs = 0;
  for (size_t i = 0; i < t.durations.size();) {
    size_t j = i;
    while (j < t.durations.size() && t.durations[j] == t.durations[i]) j++;
    put32(stts, uint32_t(j - i));
    put32(stts, t.durations[i]);
    runs++;
    i = j;
  }
  set32(stts, 4, runs);
  stbl.children.push_back(leaf(fourcc("stts"), std::move(stts)));

  const bool anyCto = std::any_of(t.ctos.begin(), t.ctos.end(), [](int32_t c) { return c != 0; });
  if (anyCto) {
    const bool negative = std::any_of(t.ctos.begin(), t.ctos.end(), [](int32_t c) { return c < 0; });
    std::vector<uint8_t> ctts = fullBoxHeader(negative ? 1 : 0, 0);
    put32(ctts, 0);
    uint32_t n = 0;
    for (size_t i = 0; i < t.ctos.size();) {
      size_t j = i;
      while (j < t.ctos.size() && t.ctos[j] == t.ctos[i]) j++;
      put32(ctts, uint32_t(j - i));
      put32(ctts, uint32_t(t.ctos[i]));
      n++;
      i = j;
    }
    set32(ctts, 4, n);
    stbl.children.push_back(leaf(fourcc("ctts"), std::move(ctts)));
  }

  if (!t.allSync) {
    std::vector<uint8_t> stss = fullBoxHeader(0, 0);
    put32(stss, uint32_t(t.syncSamples.size()));
    for (uint32_t s : t.syncSamples) put32(stss, s);
    stbl.children.push_back(leaf(fourcc("stss"), std::move(stss)));
  }

  std::vector<uint8_t> stsc = fullBoxHeader(0, 0);
  put32(stsc, 0);
  uint32_t entries = 0;
  for (size_t i = 0; i < t.chunks.size(); i++) {
    if (i > 0 && t.chunks[i].samples == t.chunks[i - 1].samples) continue;
    put32(stsc, uint32_t(i + 1));
    put32(stsc, t.chunks[i].samples);
    put32(stsc, 1);
    entries++;
  }
  set32(stsc, 4, entries);
  stbl.children.push_back(leaf(fourcc("stsc"), std::move(stsc)));

  std::vector<uint8_t> stsz = fullBoxHeader(0, 0);
  const bool constant =
      !t.sizes.empty() && std::all_of(t.sizes.begin(), t.sizes.end(), [&](uint32_t s) { return s == t.sizes[0]; });
  put32(stsz, constant ? t.sizes[0] : 0);
  put32(stsz, uint32_t(t.sizes.size()));
  if (!constant)
    for (uint32_t s : t.sizes) put32(stsz, s);
  stbl.children.push_back(leaf(fourcc("stsz"), std::move(stsz)));

  const bool wide = std::any_of(t.chunks.begin(), t.chunks.end(),
                                [](const Track::Chunk& c) { return c.offset > int64_t(std::numeric_limits<uint32_t>::max()); });
  std::vector<uint8_t> co = fullBoxHeader(0, 0);
  put32(co, uint32_t(t.chunks.size()));
  for (const Track::Chunk& c : t.chunks) {
    if (wide) put64(co, uint64_t(c.offset));
    else put32(co, uint32_t(c.offset));
  }
  stbl.children.push_back(leaf(fourcc(wide ? "co64" : "stco"), std::move(co)));
}

// The edit list that puts the track's time `origin` at the start of the file; returns the track's duration
// in the movie's time scale.
uint64_t buildEdits(const Track& t, int64_t origin, uint32_t movieScale, Box& trak) {
  const int64_t start = std::max(origin, t.firstDts);
  const int64_t end = std::max(t.endTicks, start);
  const uint64_t empty = t.firstDts > origin ? uint64_t(av_rescale(t.firstDts - origin, movieScale, t.timescale)) : 0;
  const uint64_t segment = uint64_t(av_rescale(end - start, movieScale, t.timescale));
  const int64_t mediaTime = start - t.firstDts;
  const bool wide = empty > UINT32_MAX || segment > UINT32_MAX || mediaTime > INT32_MAX;
  std::vector<uint8_t> elst = fullBoxHeader(wide ? 1 : 0, 0);
  put32(elst, empty > 0 ? 2 : 1);
  auto entry = [&](uint64_t duration, int64_t media) {
    if (wide) {
      put64(elst, duration);
      put64(elst, uint64_t(media));
    } else {
      put32(elst, uint32_t(duration));
      put32(elst, uint32_t(int32_t(media)));
    }
    put32(elst, 0x00010000);  // rate 1.0
  };
  if (empty > 0) entry(empty, -1);
  entry(segment, mediaTime);
  Box edts;
  edts.type = fourcc("edts");
  edts.container = true;
  edts.children.push_back(leaf(fourcc("elst"), std::move(elst)));
  std::vector<Box> children;
  for (Box& b : trak.children) {
    if (b.type == fourcc("edts")) continue;
    const bool tkhd = b.type == fourcc("tkhd");
    children.push_back(std::move(b));
    if (tkhd) children.push_back(edts);
  }
  trak.children = std::move(children);
  return empty + segment;
}

}  // namespace

int64_t indexBytesFor(int64_t samples) { return 65536 + 24 * samples; }

InPlaceResult finishInPlace(int fd, const std::vector<InPlaceTrack>& origins) {
  InPlaceResult res;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    res.rc = AVERROR(errno);
    return res;
  }
  const int64_t fileSize = st.st_size;

  // The top-level boxes, up to the first one cut short.
  std::vector<TopBox> top;
  int64_t at = 0;
  while (at + 8 <= fileSize) {
    uint8_t h[16];
    if ((res.rc = preadAll(fd, h, 8, at)) < 0) return res;
    int64_t size = rd32(h);
    int64_t header = 8;
    if (size == 1) {
      if (at + 16 > fileSize || (res.rc = preadAll(fd, h + 8, 8, at + 8)) < 0) break;
      size = int64_t(rd64(h + 8));
      header = 16;
    } else if (size == 0) {
      res.rc = AVERROR_PATCHWELCOME;  // a box "to the end of the file" leaves no room after it
      return res;
    }
    if (size < header || size > fileSize - at) break;
    top.push_back({rd32(h + 4), at, size, header});
    at += size;
  }

  // The fragmented header: tracks, time scales and the fragments' defaults.
  std::vector<Box> moovBoxes;
  const TopBox* firstMoov = nullptr;
  for (const TopBox& b : top)
    if (b.type == fourcc("moov")) {
      firstMoov = &b;
      break;
    }
  if (!firstMoov || firstMoov->size > (64 << 20)) {
    // A file killed before its header was out holds nothing to finish.
    if (!firstMoov && std::none_of(top.begin(), top.end(), [](const TopBox& b) { return b.type == fourcc("moof"); }))
      res.fragments = 0;
    res.rc = AVERROR_INVALIDDATA;
    return res;
  }
  {
    std::vector<uint8_t> bytes(size_t(firstMoov->size));
    if ((res.rc = preadAll(fd, bytes.data(), bytes.size(), firstMoov->offset)) < 0) return res;
    if (!parseBoxes(bytes.data(), bytes.size(), moovBoxes) || moovBoxes.size() != 1) {
      res.rc = AVERROR_INVALIDDATA;
      return res;
    }
  }
  Box& moov = moovBoxes[0];
  Box* mvhd = moov.child(fourcc("mvhd"));
  Box* mvex = moov.child(fourcc("mvex"));
  if (!mvhd || !mvex) {
    res.rc = AVERROR_INVALIDDATA;
    return res;
  }
  const uint32_t movieScale = timescaleOf(*mvhd);
  std::vector<Track> tracks;
  for (Box& trak : moov.children) {
    if (trak.type != fourcc("trak")) continue;
    Box* tkhd = trak.child(fourcc("tkhd"));
    Box* mdia = trak.child(fourcc("mdia"));
    Box* mdhd = mdia ? mdia->child(fourcc("mdhd")) : nullptr;
    Box* minf = mdia ? mdia->child(fourcc("minf")) : nullptr;
    Box* stbl = minf ? minf->child(fourcc("stbl")) : nullptr;
    if (!tkhd || !mdhd || !stbl || tkhd->payload.size() < 24) {
      res.rc = AVERROR_INVALIDDATA;
      return res;
    }
    Track t;
    t.id = rd32(tkhd->payload.data() + (tkhd->payload[0] == 1 ? 20 : 12));
    t.timescale = timescaleOf(*mdhd);
    tracks.push_back(t);
  }
  for (const Box& trex : mvex->children) {
    if (trex.type != fourcc("trex") || trex.payload.size() < 24) continue;
    for (Track& t : tracks)
      if (t.id == rd32(trex.payload.data() + 4)) {
        t.trexDuration = rd32(trex.payload.data() + 12);
        t.trexSize = rd32(trex.payload.data() + 16);
        t.trexFlags = rd32(trex.payload.data() + 20);
      }
  }
  if (tracks.empty() || tracks.size() != origins.size() || movieScale == 0 ||
      std::any_of(tracks.begin(), tracks.end(), [](const Track& t) { return t.timescale == 0; })) {
    res.rc = AVERROR_INVALIDDATA;
    return res;
  }

  // The fragments, each a moof followed by the mdat that holds its samples.
  std::vector<int64_t> moofOffsets;
  int64_t validEnd = 0, tableBytes = 0;
  for (size_t i = 0; i < top.size(); i++) {
    const TopBox& b = top[i];
    if (b.type == fourcc("moof")) {
      if (i + 1 >= top.size() || top[i + 1].type != fourcc("mdat") || b.size > (16 << 20)) break;
      std::vector<uint8_t> bytes(size_t(b.size - b.header));
      if (preadAll(fd, bytes.data(), bytes.size(), b.offset + b.header) < 0) break;
      const TopBox& mdat = top[i + 1];
      if (!readFragment(bytes, b.offset, mdat.offset + mdat.header, mdat.offset + mdat.size, tracks)) break;
      moofOffsets.push_back(b.offset);
      validEnd = mdat.offset + mdat.size;
      i++;
      continue;
    }
    // Data no fragment describes (a file cut short), or the fragments' own random-access table, which the
    // normal index replaces.
    if (b.type == fourcc("mfra") && i + 1 == top.size()) tableBytes = b.size;
    if (b.type == fourcc("mdat") || b.type == fourcc("mfra")) break;
    validEnd = b.offset + b.size;
  }
  res.fragments = int64_t(moofOffsets.size());
  if (moofOffsets.empty()) {
    res.rc = AVERROR_INVALIDDATA;
    return res;
  }

  // The normal index: the fragmented header without its fragment defaults, with whole sample tables.
  std::vector<Box> children;
  uint64_t movieDuration = 0;
  size_t ti = 0;
  for (Box& b : moov.children) {
    if (b.type == fourcc("mvex")) continue;
    if (b.type == fourcc("trak")) {
      Track& t = tracks[ti];
      Box* mdia = b.child(fourcc("mdia"));
      Box* mdhd = mdia->child(fourcc("mdhd"));
      Box* stbl = mdia->child(fourcc("minf"))->child(fourcc("stbl"));
      if (t.sizes.empty()) {
        t.firstDts = 0;
        t.endTicks = 0;
      }
      const int64_t mediaEnd = t.sizes.empty() ? 0 : t.lastDts + t.durations.back();
      setDuration(*mdhd, uint64_t(std::max<int64_t>(0, mediaEnd - t.firstDts)));
      buildTables(t, *stbl);
      const uint64_t trackDuration = buildEdits(t, origins[ti].originTicks, movieScale, b);
      setDuration(*b.child(fourcc("tkhd")), trackDuration);
      movieDuration = std::max(movieDuration, trackDuration);
      ti++;
    }
    children.push_back(std::move(b));
  }
  moov.children = std::move(children);
  setDuration(*moov.child(fourcc("mvhd")), movieDuration);
  std::vector<uint8_t> index;
  serialize(moov, index);

  // Writes: the index after the last fragment, over what followed it (the fragments' random-access table, a
  // cut-short tail), which then goes; then the fragmented boxes freed. The index goes into space the file
  // already has (and the space reserved beyond its end) before anything is given back.
  res.droppedBytes = fileSize - validEnd - tableBytes;
  const int64_t indexEnd = validEnd + int64_t(index.size());
  if ((res.rc = pwriteAll(fd, index.data(), index.size(), validEnd)) < 0 ||
      (fileSize > indexEnd && ::ftruncate(fd, indexEnd) != 0) || (::fdatasync(fd) != 0 && errno != EINVAL)) {
    if (res.rc == 0) res.rc = AVERROR(errno);
    if (::ftruncate(fd, validEnd) != 0) {
      // The file keeps a partial index after its fragments: readers of the fragments skip it.
    }
    return res;
  }
  static const uint8_t kFree[4] = {'f', 'r', 'e', 'e'};
  for (auto it = moofOffsets.rbegin(); it != moofOffsets.rend() && res.rc == 0; ++it)
    res.rc = pwriteAll(fd, kFree, 4, *it + 4);
  if (res.rc == 0) res.rc = pwriteAll(fd, kFree, 4, firstMoov->offset + 4);
  if (res.rc == 0 && ::fdatasync(fd) != 0 && errno != EINVAL) res.rc = AVERROR(errno);
  res.indexBytes = int64_t(index.size());
  res.fileBytes = validEnd + res.indexBytes;
  return res;
}

namespace {

// Whether the box at `offset` (a moov) holds an mvex: the index of a fragmented file.
bool holdsFragmentDefaults(int fd, const TopBox& moov) {
  int64_t at = moov.offset + moov.header;
  const int64_t end = moov.offset + moov.size;
  while (at + 8 <= end) {
    uint8_t h[8];
    if (preadAll(fd, h, 8, at) < 0) return false;
    const int64_t size = rd32(h);
    if (rd32(h + 4) == fourcc("mvex")) return true;
    if (size < 8) return false;
    at += size;
  }
  return false;
}

}  // namespace

InPlaceResult resumeInPlace(int fd, const std::vector<InPlaceTrack>& tracks) {
  InPlaceResult res;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    res.rc = AVERROR(errno);
    return res;
  }
  const int64_t fileSize = st.st_size;
  std::vector<TopBox> top;
  int64_t at = 0;
  while (at + 8 <= fileSize) {
    uint8_t h[16];
    if ((res.rc = preadAll(fd, h, 8, at)) < 0) return res;
    int64_t size = rd32(h), header = 8;
    if (size == 1) {
      if (at + 16 > fileSize || preadAll(fd, h + 8, 8, at + 8) < 0) break;
      size = int64_t(rd64(h + 8));
      header = 16;
    }
    if (size < header || size > fileSize - at) break;
    top.push_back({rd32(h + 4), at, size, header});
    at += size;
  }
  std::vector<const TopBox*> moovs;
  for (const TopBox& b : top)
    if (b.type == fourcc("moov")) moovs.push_back(&b);
  const bool wholeTail = !top.empty() && top.back().offset + top.back().size == fileSize;
  if (moovs.size() == 1 && !holdsFragmentDefaults(fd, *moovs[0])) {
    res.fileBytes = fileSize;  // finished already
    return res;
  }
  if (moovs.size() == 2 && moovs[1] == &top.back() && wholeTail && !holdsFragmentDefaults(fd, *moovs[1])) {
    // The index is there: what its writer had still to free goes, last fragment first.
    static const uint8_t kFree[4] = {'f', 'r', 'e', 'e'};
    for (auto it = top.rbegin(); it != top.rend() && res.rc == 0; ++it)
      if (it->type == fourcc("moof")) res.rc = pwriteAll(fd, kFree, 4, it->offset + 4);
    if (res.rc == 0) res.rc = pwriteAll(fd, kFree, 4, moovs[0]->offset + 4);
    if (res.rc == 0 && ::fdatasync(fd) != 0 && errno != EINVAL) res.rc = AVERROR(errno);
    res.fileBytes = fileSize;
    res.indexBytes = moovs[1]->size;
    return res;
  }
  return finishInPlace(fd, tracks);
}

}  // namespace media_encoder
