#pragma once
// Ends a fragmented MP4-family file in place: a normal index (moov) is built from the fragments' own
// tables and written after the last whole fragment, then the fragment headers and the first, empty index
// are turned into free space. The samples stay where they are, so the finish reads and writes only the
// headers (a few kilobytes a second of media) and needs no free disk beyond the new index.
//
// The order keeps a readable file at every moment: until the empty index is freed, readers take the file as
// fragmented (and skip the new index as a duplicate); the fragments are freed last to first, so a reader in
// between sees a shorter fragmented file. A cut-short last fragment is dropped first.
#include <cstdint>
#include <string>
#include <vector>

namespace media_encoder {

struct InPlaceTrack {
  // Presentation time 0 of the file, in the track's own time scale (the shift the fragments were written
  // with, so that no time was negative).
  int64_t originTicks = 0;
};

struct InPlaceResult {
  int rc = 0;               // 0, or a negative AVERROR
  int64_t fileBytes = 0;    // size of the finished file
  int64_t indexBytes = 0;   // size of the index written
  int64_t droppedBytes = 0; // a cut-short last fragment taken off the end
  int64_t fragments = -1;   // whole fragments found (-1: the file was not read that far)
};

// `fd` is open for reading and writing; `tracks` is in the order of the file's tracks.
InPlaceResult finishInPlace(int fd, const std::vector<InPlaceTrack>& tracks);

// The same for a file whose writer may have died at any moment, its finish included: a file already finished
// is left as it is (rc 0), one whose index was written but whose fragments were not all freed is freed to the
// end, any other is finished as above.
InPlaceResult resumeInPlace(int fd, const std::vector<InPlaceTrack>& tracks);

// Bytes the index of a file with this many samples will take at most (reserve it before it is needed).
int64_t indexBytesFor(int64_t samples);

}  // namespace media_encoder
