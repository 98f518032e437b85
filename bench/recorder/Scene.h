#pragma once
// The scene the recorder is benchmarked on: a full-screen window on $DISPLAY animating a moving pattern at
// 60 fps (it repeats every two seconds). Listening, it turns white while the loop-back device's monitor
// hears sound. Runs until SIGTERM.
namespace bench {
int runScene(bool listen);
}
