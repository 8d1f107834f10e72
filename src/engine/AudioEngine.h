#pragma once

#include "engine/DevicePreparation.h"
#include "engine/LoudnessMeter.h"
#include "platform/CpuFeatures.h"
#include "project/Project.h"
#include "project/Source.h"
#include "project/TakeRecords.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// One queued live note, carried from the UI and the MIDI input thread to the audio thread.
struct LiveNote
{
    int trackId = 0;
    int note = 60;
    int velocity = 0; // 1 … 127 for note-on, 0 for note-off
    bool on = false;
};

// One captured MIDI event of a MIDI recording; time is on the timeline, corrected by the output latency.
struct RecordedNote
{
    double time = 0.0;
    int note = 60;
    int velocity = 0;
    bool on = false;
};

// One armed track handed to startRecording.
struct RecordingInput
{
    int trackId = 0;
    int channel = 0; // 0-based among the device's active inputs
    bool stereo = false;
    juce::String trackName;
};

// Carries one take from the device thread to its WAV file. The device thread copies each block
// into a lock-free FIFO (no allocation, no lock, no waiting) and counts what does not fit; the
// writer thread polls the FIFO and writes to disk, remembering a failed write. Blocks that are
// lost while the song played on (a full FIFO, a missing input) become counted silence in the
// file, so every sample after them keeps its place in the song. Samples are quantised here by
// rounding to the nearest step, so a take holds exactly what came in. The file's header follows
// the samples written about twice a second, so a run killed mid-take leaves a file that reads up
// to its last moments.
class TakeWriter : private juce::TimeSliceClient
{
public:
    // Takes the writer; stream is the writer's own output, kept to check it at the end.
    TakeWriter (juce::TimeSliceThread& thread, std::unique_ptr<juce::AudioFormatWriter> writer,
                juce::FileOutputStream* stream, int fifoSamples);
    ~TakeWriter() override;

    // Device thread. The whole block goes in, or none of it (then it is counted as lost to the disk).
    void write (const float* const* channels, int numSamples) noexcept;
    // Device thread: a block whose input was missing; it is counted and becomes silence.
    void skip (int numSamples) noexcept;

    // Message thread, once the device thread no longer calls in: stops the polling, writes what is
    // left, closes the file. True when everything taken in, silence for lost blocks included,
    // reached the file; otherwise the header names only what did.
    bool finish();

    juce::int64 lostSamples() const noexcept { return lost.load(); }
    juce::int64 skippedSamples() const noexcept { return skipped.load(); }
    bool writeFailed() const noexcept { return failed.load(); }
    int numChannels() const noexcept { return channelCount; }
    double sampleRate() const noexcept { return rate; }

private:
    // A run of lost samples, placed before the FIFO sample with the number `at`.
    struct Gap
    {
        juce::int64 at = 0, length = 0;
    };
    static constexpr int maxGaps = 64;

    int useTimeSlice() override;
    void drain();
    void updateHeader();
    void extendGap (int numSamples) noexcept;
    bool publishGap() noexcept;
    bool writeOut (int start, int count);
    bool writeSilence (juce::int64 count);

    juce::TimeSliceThread& thread;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* stream;
    const int channelCount;
    const int bits; // 0 for float samples
    const double rate;
    juce::AbstractFifo fifo;
    juce::AudioBuffer<float> buffer;
    float* channelData[2] {}; // taken once, so neither thread touches the buffer's own state
    std::vector<std::vector<int>> scratch;
    std::vector<int> zeros; // silence for either sample format
    juce::AbstractFifo gapFifo { maxGaps };
    std::array<Gap, maxGaps> gaps {};
    juce::int64 pushed = 0, openGapAt = 0, openGapLength = 0; // device thread
    juce::int64 consumed = 0;                                   // writer thread
    juce::uint32 headerWrittenMs = 0;                           // writer thread
    std::atomic<juce::int64> lost { 0 }, skipped { 0 };
    std::atomic<bool> failed { false };
    bool finished = false;
};

// One armed track while a recording runs. Destroying it flushes and closes its file.
struct RecordingTake
{
    int trackId = 0;
    int channel = 0;
    bool stereo = false;
    juce::File file;
    std::unique_ptr<TakeWriter> writer;
    juce::String trackName;
    std::unique_ptr<brenvo::takes::OpenRecord> record;
};

// A call posted to the message thread from any thread; a pending one is dropped with the object.
struct PostedCall : juce::AsyncUpdater
{
    explicit PostedCall (std::function<void()> f) : call (std::move (f)) {}
    ~PostedCall() override { cancelPendingUpdate(); }
    void handleAsyncUpdate() override { call(); }
    std::function<void()> call;
};

// One instrument event inside a render chunk.
struct NoteEvent
{
    int offset = 0;   // sample within the chunk
    int note = 60;
    int velocity = 0; // 0 for note-off
    bool on = false;
};

// 16-band energy split of the mid signal by 15 cascaded one-pole low-passes.
struct BandMeter
{
    static constexpr int numBands = 16;
    static constexpr int numCutoffs = 15;
    static const std::array<float, numCutoffs> cutoffs;

    std::array<float, numCutoffs> coefficients {};
    std::array<float, numCutoffs> states {};
    // Eight lanes at a time where the processor has them; the values are the same either way.
    bool useAvx2 = brenvo::platform::hasAvx2();

    void prepare (double rate);
    // Adds into energies, which the caller zeroes; the filter states carry over between calls.
    // With midSquares, also adds the squares of the mid signal to it, summed in sample order in
    // double: beside the filters, whose recurrences are longer, that sum comes for free.
    void process (const float* left, const float* right, int count, float energies[numBands],
                  double* midSquares = nullptr) noexcept;
};

// The real-time core: the device callback renders the project under a try-lock of the project
// lock, adds the metronome, feeds the master bus and its meters, and moves the play position.
// Shared state is atomic; peak meters are taken by exchanging them with 0.
class AudioEngine : public juce::AudioIODeviceCallback,
                    public juce::MidiInputCallback,
                    public juce::ChangeListener
{
public:
    static constexpr int chunkSize = 512;
    static constexpr int maxMeteredTracks = 64;
    static constexpr int maxNoteEvents = 500;
    static constexpr int noteFifoSize = 128;
    static constexpr float spikeLimit = 1000.0f;

    // Receives each offline block (count ≤ 512) and the share done after it; false cancels.
    using OfflineBlockCallback = std::function<bool (const float* left, const float* right, int count, double progress)>;

    explicit AudioEngine (brenvo::Project& projectToPlay);
    ~AudioEngine() override;

    AudioEngine (const AudioEngine&) = delete;
    AudioEngine& operator= (const AudioEngine&) = delete;

    //==============================================================================
    // Transport (message thread)
    void play();
    void stop();
    void setPosition (double seconds);

    //==============================================================================
    // Device callback
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                           float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    // Audio thread (or a test driving the engine like a device)
    void renderBlock (float* const* outputs, int numOutputs, int numSamples, bool isPlaying,
                      const float* const* inputs, int numInputs);
    void renderMetronome (double t, int count, double rate, float* left, float* right) noexcept;
    // A block in which nothing renders: the band display falls as over silence, so that a stopped
    // song's spectrum does not stay drawn. Tries the project lock and skips the block when busy.
    void decayIdleBands (int numSamples) noexcept;

    //==============================================================================
    // Track rendering; the caller holds the project lock. With onlyTrack, that track alone is
    // heard, unmuted, at unity volume and centred, without its volume and pan automation.
    void renderTracks (double t, int count, double rate, bool isPlaying, bool anySolo, float* mixLeftOut,
                       float* mixRightOut, const float* const* inputs, int numInputs, int inputOffset,
                       int onlyTrack = -1);
    bool mixClip (const brenvo::Clip& clip, double readTime, int count, double rate, float* left, float* right) noexcept;
    bool renderInstrument (brenvo::Track& track, double readTime, int count, double rate, bool isPlaying);

    // Pitches sounding at time x on the first MIDI track with that id: distinct, the first 8 found,
    // ascending. Returns their number. The caller holds the project lock.
    int soundingPitches (int trackId, double x, int pitches[8]) const noexcept;

    //==============================================================================
    // Master bus and meters
    void processMaster (float* left, float* right, int count, double rate);
    void setReference (std::shared_ptr<brenvo::Source> reference, float referenceLoudness);
    // Installs a reference measured elsewhere (a loader thread): only the swap under the lock.
    // False, changing nothing, while an offline render holds the lock: the caller tries again later.
    bool setReference (std::shared_ptr<brenvo::Source> reference, float referenceLoudness,
                       const std::array<float, BandMeter::numBands>& profile);
    void setReferenceActive (bool on);
    // Any thread: the meters read as before anything played (peaks 0, no loudness, empty bands and
    // long-term averages) and `meterClears` counts up, so the views drop what they show. For a
    // song that replaced another, and after a whole-song render: their levels are no one's now.
    void clearMeters() noexcept;
    // The master's and the tracks' peaks since the last reading, dropped.
    void clearPeaks() noexcept;

    //==============================================================================
    // Offline rendering: hold the project lock for the whole render, on the caller's thread, as a
    // long hold (see ScopedLongHold), so the message thread keeps its last values meanwhile.
    bool renderOffline (double rate, const OfflineBlockCallback& onBlock);
    // One track alone (a freeze): its clips and effects, unmuted, at unity volume, centred and
    // without volume and pan automation, to the end of its last clip plus its tail. The tracks
    // are only read. The ById form finds the track by its uid once it holds the lock.
    bool renderTrackOffline (int trackIndex, double rate, const OfflineBlockCallback& onBlock);
    bool renderTrackOfflineById (int trackUid, double rate, const OfflineBlockCallback& onBlock);
    double renderLength();

    //==============================================================================
    // Live notes and MIDI input
    void queueNote (int trackId, int note, int velocity, bool on);
    void dispatchLiveNotes (int firstSlot, int numSlots) noexcept;
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void refreshMidiInputs();
    juce::StringArray midiInputNames();
    bool startMidiRecording (int trackId);
    double stopMidiRecording (std::vector<RecordedNote>& notes, double& start);

    //==============================================================================
    // Recording
    bool startRecording (const std::vector<RecordingInput>& inputs, juce::String& error);
    void stopRecording();
    // Any thread: the device stopped or restarted under a running recording. The takes end at
    // this point and finishInterruptedRecording is posted to the message thread.
    void cutTakes() noexcept;
    // Message thread: stops a recording whose takes were cut, telling the user why it ended.
    void finishInterruptedRecording();

    //==============================================================================
    // Preview player
    void startPreview (std::shared_ptr<juce::AudioBuffer<float>> buffer, double rate, double startSeconds);
    void stopPreview();
    void renderPreview (float* const* outputs, int numOutputs, int numSamples) noexcept;

    //==============================================================================
    // Devices and state files (message thread)
    void initialiseDevices (juce::String& error);
    // The engine without any device: the take writer runs and the engine is the device manager's
    // callback, so a device chosen later plays at once, but nothing is opened or scanned (a scan
    // starts the drivers' clients; JACK's can hang in its close under load).
    void startWithoutDevice();
    // Opens the same device as initialiseDevices without making the message thread wait for the
    // drivers: a worker scans them and creates the device, then the manager opens it here on the
    // message thread and `onOpened` gets initialiseDevices' error text. Until then the engine runs
    // as after startWithoutDevice (play waits for the device and then plays).
    // `prepared` is a preparation started earlier with prepareDevices (else one starts here).
    void openDevicesInBackground (std::function<void (const juce::String& error)> onOpened,
                                  std::unique_ptr<brenvo::DevicePreparation> prepared = {});
    // Starts preparing the device the engine will open (the saved one, else the default one of
    // the system's drivers) before there is an engine.
    static std::unique_ptr<brenvo::DevicePreparation> prepareDevices (brenvo::DeviceTypeFactory factory = brenvo::addSystemDeviceTypes);
    bool isOpeningDevices() const { return openingDevices; }
    // The device runs at this rate from now on: every effect and instrument is prepared for it
    // here, before the callback starts, unless an offline render holds the project lock.
    void adoptProcessingRate (double rate);
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void shutdown();
    void setRecordBits (int bits);
    // The bit depth stored in "nahravani-bity.txt": 16 or 32 as written, anything else 24.
    static int storedRecordBits();
    static juce::File recordBitsFile();
    static juce::File deviceStateFile();
    double outputLatencyMs();
    int activeInputCount();
    juce::StringArray inputChannelNames();

    //==============================================================================
    // A finished take. Its record (null when it has none) may be taken to keep until the song
    // that holds the take is saved; one left here goes when the call returns.
    std::function<void (const juce::File&, double start, double latency, int trackId,
                        std::unique_ptr<brenvo::takes::OpenRecord>& record)> onTakeRecorded;
    // Called by stopRecording after the takes, when a take lost samples or could not be written
    // (such a take is not handed to onTakeRecorded). The text is Czech, one line per problem.
    std::function<void (const juce::String& text)> onRecordingProblem;
    juce::String recordFolder;
    // Where each take leaves its record while it runs (none when empty), and the song it names.
    juce::File takeRecordFolder;
    juce::String takeSong;

    brenvo::Project& project;
    brenvo::EngineDeviceManager deviceManager;
    std::unique_ptr<brenvo::DevicePreparation> devicePreparation;
    juce::AudioFormatManager formatManager; // every format the program reads
    juce::TimeSliceThread writerThread { "Brenvo zapis zvuku" };
    std::vector<RecordingTake> takes;
    juce::CriticalSection takesLock;

    std::atomic<bool> monitoring { false };
    double recordStart = 0.0, recordLatency = 0.0;
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<int> recordBits { 24 };
    std::atomic<bool> playing { false }, recording { false }, loopActive { false }, metronomeOn { false };
    // Set when the device stopped or restarted during a recording: no block reaches the takes any more.
    std::atomic<bool> takesCut { false };
    std::atomic<double> cutPosition { 0.0 };
    // The running device, between its start and its stop, for its count of xruns.
    std::atomic<juce::AudioIODevice*> runningDevice { nullptr };
    // The xruns the device reported during the current recording. What the device did not run,
    // the song did not play either, so the takes hold nothing for them.
    std::atomic<int> takeXruns { 0 };
    PostedCall recordingInterrupted { [this] { finishInterruptedRecording(); } };
    std::atomic<double> loopStart { 0.0 }, loopEnd { 0.0 };

    double clickPhase = 0.0;
    int clickRemaining = 0;
    int clickLength = 1;
    bool clickAccent = false;

    std::atomic<double> position { 0.0 };
    std::atomic<float> inputPeak { 0.0f };

    std::atomic<int> noteFifoWriteLock { 0 };
    std::atomic<int> midiTargetTrack { -1 };
    std::atomic<bool> midiRecording { false };
    juce::CriticalSection midiLock;
    std::vector<RecordedNote> recordedNotes;
    double midiRecordStart = 0.0;
    // The open device's output latency, taken when it starts: the MIDI thread must not ask the
    // device itself, which the message thread may be replacing.
    std::atomic<double> outputLatencySeconds { 0.0 };
    juce::StringArray midiDeviceNames;
    bool midiCallbackRegistered = false;
    // The MIDI inputs there are; tests hand in a keyboard the machine may lack, or none.
    std::function<juce::Array<juce::MidiDeviceInfo>()> listMidiInputs { [] { return juce::MidiInput::getAvailableDevices(); } };

    std::atomic<float> masterPeakLeft { 0.0f }, masterPeakRight { 0.0f };
    std::atomic<int> spikeCount { 0 }, spikeTrack { 0 };
    std::atomic<float> spikePeak { 0.0f };
    std::array<std::atomic<float>, maxMeteredTracks> trackPeakLeft {}, trackPeakRight {};

    std::array<std::atomic<float>, BandMeter::numBands> bandLevels {};
    std::atomic<float> midRms { 0.0f };
    BandMeter bandMeter;
    double bandMeterRate = 0.0;
    std::atomic<bool> bandResetRequested { false };
    std::array<double, BandMeter::numBands> longTermBandSums {};
    std::atomic<int> longTermCount { 0 };
    std::array<std::atomic<float>, BandMeter::numBands> longTermBandRms {};
    std::array<float, BandMeter::numBands> referenceBandRms {};
    std::array<float, BandMeter::numBands> bandDisplayState {};
    float midRmsState = 0.0f;

    std::shared_ptr<brenvo::Source> referenceSource;
    std::atomic<bool> hasReference { false }, abActive { false };
    std::atomic<float> referenceGain { 1.0f };
    float referenceLufs = -14.0f;

    LoudnessMeter loudnessMeter;
    double loudnessMeterRate = 0.0;
    std::atomic<bool> meterResetRequested { false };
    // Asks the holder of the project lock to zero the band and mid RMS display states.
    std::atomic<bool> meterClearRequested { false };
    std::atomic<int> meterClears { 0 };
    std::atomic<float> shortTermLufs { LoudnessMeter::noReading }, integratedLufs { LoudnessMeter::noReading };

    float masterGainState = -1.0f;
    float limiterGain = 1.0f;

    std::atomic<bool> transportJumped { false };

    std::atomic<int> previewLock { 0 };
    std::shared_ptr<juce::AudioBuffer<float>> previewBuffer;
    double previewRate = 44100.0;
    double previewReadPos = 0.0;
    std::atomic<bool> previewActive { false };
    std::atomic<double> previewPosition { 0.0 };

    std::vector<float> trackLeft, trackRight, mixLeft, mixRight;

    juce::AbstractFifo noteFifo { noteFifoSize };
    std::array<LiveNote, noteFifoSize> liveNotes {};
    std::atomic<int> liveTailSamples { 0 };

    std::vector<NoteEvent> noteEvents;

    bool audioCallbackRegistered = false;
    bool writerThreadStarted = false;
    bool openingDevices = false;

private:
    // The device's xrun count at the last block of the take, -1 before its first block: reset by
    // startRecording, then the device thread's alone.
    int xrunsSeen = -1;
    // Device thread, takes lock held.
    void countXruns() noexcept;

    struct ProjectScan
    {
        bool anySolo = false;
        bool hasClips = false;
        double end = 0.0;      // last clip end, muted clips included
        double midiTail = 0.0; // 1.5 s when a MIDI track has clips
        bool tailEffect = false;
    };

    // While an offline render holds the project lock no note can change, so a MIDI track's scan
    // remembers the earliest time its next note event can fall and the blocks before it skip the
    // scan. Live playback scans every block: the notes may change between two of them.
    struct NoteScanHint
    {
        int trackUid = 0;
        double quietAfter = 0.0, quietUntil = 0.0; // no event lies strictly between the two
    };
    std::array<NoteScanHint, maxMeteredTracks> noteScanHints {};
    int noteScanHintCount = 0;
    bool noteScanHintsOn = false;

    // Lock held. Solo, end and tails over every track.
    ProjectScan scanProject() const noexcept;
    // The hint of the track, a fresh one that holds nowhere when it has none; null when hints are
    // off or every slot is taken.
    NoteScanHint* noteScanHint (int trackUid) noexcept;
    // Lock held: the hints live for the blocks of one offline render, however it ends.
    struct OfflineNoteScans
    {
        explicit OfflineNoteScans (AudioEngine& e) noexcept : engine (e)
        {
            engine.noteScanHintCount = 0;
            engine.noteScanHintsOn = true;
        }
        ~OfflineNoteScans()
        {
            engine.noteScanHintCount = 0;
            engine.noteScanHintsOn = false;
        }
        OfflineNoteScans (const OfflineNoteScans&) = delete;
        OfflineNoteScans& operator= (const OfflineNoteScans&) = delete;
        AudioEngine& engine;
    };
    // Lock held. Asks every instrument and effect of every track to drop its state.
    void requestResets() noexcept;
    void ensureScratch();
    void raiseSpike (int trackId, float magnitude) noexcept;
    void addReference (float* left, float* right, int count, double t, double rate) noexcept;
};
