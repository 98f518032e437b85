#pragma once
// One recording by the real recorder through the shared state, as the application makes it: the whole main
// screen, cursor drawn, 30 fps, the first quality (8000 kbit/s), sound from the loop-back device. Prints
// one "RESULT key=value ..." line: CPU of the recording (start to finished file), the stop's duration, the
// disk the finish took beyond the file, the capture's frame counts.
#include <string>

namespace bench {
int runRecorder(int argc, char** argv, double seconds, const std::string& outputPath);
}
