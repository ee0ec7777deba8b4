// The sound devices behind framekit's audio: an output that takes 16-bit
// 8 kHz mono PCM and an input that delivers it in 20 ms pieces on its own
// thread. The null devices are the default (CI machines have no sound card):
// the output counts what it was given, the input delivers silence at the
// real pace. Qt Multimedia's default devices (QAudioSink, QAudioSource) are
// used when FRAMEKIT_SetAudioDevice(1) chose them and the machine has one.
// Files take the place of either device when a program names one: a capture
// file (WAV of 16-bit 8 kHz mono PCM, or raw PCM of that kind) is delivered
// in 20 ms pieces at the real pace and silence after its end; an output file
// is a WAV file of what the output was given.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace framekit {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Any thread; never blocks for long (a full device drops the oldest).
    virtual void Write(const int16_t* samples, int count) = 0;
    virtual uint64_t Played() const = 0;
};

class AudioInput {
public:
    using Sink = std::function<void(const int16_t* samples, int count)>;
    virtual ~AudioInput() = default;
    // Starts delivering to sink on the device's thread; Stop waits until the
    // sink is no longer called.
    virtual bool Start(Sink sink) = 0;
    virtual void Stop() = 0;
};

// 0 null, 1 Qt Multimedia.
void SetAudioDeviceKind(int kind);
int AudioDeviceKind();
std::unique_ptr<AudioOutput> MakeAudioOutput();
std::unique_ptr<AudioInput> MakeAudioInput();

// Files in place of the devices for inputs and outputs made afterwards
// (empty: the device again). Any thread.
void SetCaptureFile(const std::string& path);
void SetOutputFile(const std::string& path);
// The PCM of a capture file: a WAV file's data chunk when the file is WAV
// (false unless it is 16-bit PCM, 8 kHz, mono), else the whole file.
bool ReadPcmFile(const std::string& path, std::vector<int16_t>* samples);

// Qt Multimedia devices (AudioDeviceQt.cpp); null when there is no device or
// no Qt application.
std::unique_ptr<AudioOutput> MakeQtAudioOutput();
std::unique_ptr<AudioInput> MakeQtAudioInput();

}  // namespace framekit
