// Wave files and beeps. A small command-line player found on the PATH plays
// them, started directly (never through a shell); without one they are
// silent. A beep is a sine tone written as a wave file by this code.
#pragma once

#include <functional>
#include <string>

enum : unsigned {
    SND_SYNC = 0x0,
    SND_ASYNC = 0x1,
    SND_NODEFAULT = 0x2,
    SND_FILENAME = 0x20000,
};

// Plays the wave file (a program path, GBK); SND_ASYNC returns at once.
// False when the file is missing or nothing could play it.
bool PlaySound(const char* fileName, void* module, unsigned flags);
// Plays a tone of the frequency for the time and returns when it is over.
bool Beep(unsigned frequencyHz, unsigned durationMs);
// Ends the players still running (at shutdown of a sound thread).
void StopSounds();

// The bytes of a 16-bit mono wave file holding a sine tone.
std::string MakeToneWave(unsigned frequencyHz, unsigned durationMs, unsigned sampleRate = 22050);

// The test seam: while set, nothing plays; the hook sees each sound.
struct SoundCall {
    std::string file;       // the wave file; empty for a beep
    unsigned frequency = 0; // beeps
    unsigned duration = 0;  // beeps, ms
    bool async = false;
};
using SoundHook = std::function<void(const SoundCall&)>;
SoundHook SetSoundHook(SoundHook hook);
