// A minimal VST3 effect for the plug-in hosting tests, written against the SDK's interface
// headers only. One source builds several plug-ins, chosen by BRENVO_TEST_VARIANT:
//   1 gain:  stereo in/out, output = input x gain (default 0.5)
//   2 mono:  one channel in and out, output = input x gain
//   3 crash: like gain, but aborts the process when created while BRENVO_TEST_PLUGIN_CRASH is set
//   4 quad:  four channels in and out; channel 0 also receives channels 2 and 3 (which a stereo
//            host must leave silent), channels 2 and 3 are written with 1.0
// The state is "BRTP" followed by the gain as a 32-bit float; anything else is refused.

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
#if BRENVO_TEST_VARIANT == 1
constexpr const char* pluginName = "Brenvo Test Gain";
// The factory reports this id and createInstance compares against it. The variants share its first
// two words and differ in the last two, so a host can keep all of them apart.
static const TUID classId = INLINE_UID (0x4272656E, 0x766F5465, 0x73744761, 0x696E3031);
constexpr SpeakerArrangement arrangement = SpeakerArr::kStereo;
constexpr int numChannels = 2;
#elif BRENVO_TEST_VARIANT == 2
constexpr const char* pluginName = "Brenvo Test Mono";
static const TUID classId = INLINE_UID (0x4272656E, 0x766F5465, 0x73744D6F, 0x6E6F3032);
constexpr SpeakerArrangement arrangement = SpeakerArr::kMono;
constexpr int numChannels = 1;
#elif BRENVO_TEST_VARIANT == 3
constexpr const char* pluginName = "Brenvo Test Crash";
static const TUID classId = INLINE_UID (0x4272656E, 0x766F5465, 0x73744372, 0x61736833);
constexpr SpeakerArrangement arrangement = SpeakerArr::kStereo;
constexpr int numChannels = 2;
#elif BRENVO_TEST_VARIANT == 4
constexpr const char* pluginName = "Brenvo Test Quad";
static const TUID classId = INLINE_UID (0x4272656E, 0x766F5465, 0x73745175, 0x61643034);
constexpr SpeakerArrangement arrangement = SpeakerArr::k40Music;
// Must equal the number of speakers in arrangement: getBusInfo reports this count,
// setBusArrangements compares the arrangement, and process sizes its frame by it.
constexpr int numChannels = 4;
#else
#error "BRENVO_TEST_VARIANT must be 1 ... 4"
#endif


// Widens char by char, so it suits plain ASCII text. It stops after 127 characters to leave the
// last of the 128 places for the terminator: a text of 200 characters fills target[0] to
// target[126] and puts the zero at target[127].
void copyName (String128 target, const char* text)
{
    int i = 0;
    for (; text[i] != 0 && i < 127; ++i)
        target[i] = (char16) text[i];
    target[i] = 0;
}

// Compares the raw 16 bytes. The pointers are untyped because ids arrive both as TUID arrays and,
// in the factory's createInstance, as FIDString.
bool sameId (const void* a, const void* b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

// Component, processor and controller in one object, which hosts accept for simple effects.
class TestEffect final : public IComponent, public IAudioProcessor, public IEditController
{
public:
    // FUnknown
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        // FUnknown and IPluginBase are reached through more than one base here, so the cast has to
        // pick one. Taking the IComponent path each time gives the same pointer for every FUnknown
        // query, which hosts may use to tell whether two interfaces belong to one object.
        if (sameId (iid, FUnknown_iid) || sameId (iid, IPluginBase_iid) || sameId (iid, IComponent_iid))
            *obj = static_cast<IComponent*> (this);
        else if (sameId (iid, IAudioProcessor_iid))
            *obj = static_cast<IAudioProcessor*> (this);
        else if (sameId (iid, IEditController_iid))
            *obj = static_cast<IEditController*> (this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        // The pointer handed out carries a reference of its own, which the caller must release. A
        // refused id returns earlier with a null pointer and adds none.
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return ++refCount; }
    uint32 PLUGIN_API release() override
    {
        // Kept in a local because the member no longer exists after the delete. The atomic
        // decrement lets just one caller see zero, even when two threads release at once.
        const auto left = --refCount;
        if (left == 0)
            delete this;
        return left;
    }

    // IPluginBase (shared by the component and the controller)
    tresult PLUGIN_API initialize (FUnknown*) override
    {
#if BRENVO_TEST_VARIANT == 3
        // Only the variable's presence counts, so an empty value aborts as well. The abort sits
        // here and not in the constructor, so the factory can still hand out the object and the
        // process ends when the host initialises it.
        if (std::getenv ("BRENVO_TEST_PLUGIN_CRASH") != nullptr)
            std::abort();
#endif
        return kResultOk;
    }
    tresult PLUGIN_API terminate() override { return kResultOk; }

    // IComponent
    tresult PLUGIN_API getControllerClassId (TUID) override { return kResultFalse; }
    tresult PLUGIN_API setIoMode (IoMode) override { return kResultOk; }
    // One audio bus for each direction and no event buses; getBusInfo accepts the same single
    // index.
    int32 PLUGIN_API getBusCount (MediaType type, BusDirection) override { return type == kAudio ? 1 : 0; }
    tresult PLUGIN_API getBusInfo (MediaType type, BusDirection dir, int32 index, BusInfo& bus) override
    {
        if (type != kAudio || index != 0)
            return kInvalidArgument;
        bus.mediaType = kAudio;
        bus.direction = dir;
        bus.channelCount = numChannels;
        copyName (bus.name, dir == kInput ? "Input" : "Output");
        bus.busType = kMain;
        bus.flags = BusInfo::kDefaultActive;
        return kResultOk;
    }
    tresult PLUGIN_API getRoutingInfo (RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult PLUGIN_API activateBus (MediaType, BusDirection, int32, TBool) override { return kResultOk; }
    tresult PLUGIN_API setActive (TBool) override { return kResultOk; }
    tresult PLUGIN_API setState (IBStream* state) override { return readState (state) ? kResultOk : kResultFalse; }
    tresult PLUGIN_API getState (IBStream* state) override
    {
        if (state == nullptr)
            return kInvalidArgument;
        // Four bytes of tag, then the gain's four bytes in the machine's own order. On a
        // little-endian machine a gain of 0.5 is stored as the tag followed by 00 00 00 3F.
        // readState expects exactly this layout, so the two must change together.
        char data[8];
        std::memcpy (data, "BRTP", 4);
        const float g = gain.load();
        std::memcpy (data + 4, &g, 4);
        int32 written = 0;
        // A stream that takes fewer than 8 bytes counts as a failure, since readState would refuse
        // the shortened state.
        return state->write (data, 8, &written) == kResultOk && written == 8 ? kResultOk : kResultFalse;
    }

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements (SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                           int32 numOuts) override
    {
        // The counts are tested first, so the arrays are read only when they hold an entry.
        // Anything but the variant's own arrangement on both sides is refused, and the host can
        // then ask getBusArrangement for the one that applies.
        return numIns == 1 && numOuts == 1 && inputs[0] == arrangement && outputs[0] == arrangement ? kResultTrue
                                                                                                   : kResultFalse;
    }
    tresult PLUGIN_API getBusArrangement (BusDirection, int32 index, SpeakerArrangement& arr) override
    {
        if (index != 0)
            return kInvalidArgument;
        arr = arrangement;
        return kResultOk;
    }
    tresult PLUGIN_API canProcessSampleSize (int32 size) override { return size == kSample32 ? kResultTrue : kResultFalse; }
    uint32 PLUGIN_API getLatencySamples() override { return 0; }
    tresult PLUGIN_API setupProcessing (ProcessSetup&) override { return kResultOk; }
    tresult PLUGIN_API setProcessing (TBool) override { return kResultOk; }
    uint32 PLUGIN_API getTailSamples() override { return 0; }

    tresult PLUGIN_API process (ProcessData& data) override
    {
        // Parameter changes are taken before the buffers are checked, so a call with no samples
        // still updates the gain.
        if (auto* changes = data.inputParameterChanges)
            for (int32 i = 0; i < changes->getParameterCount(); ++i)
                if (auto* queue = changes->getParameterData (i); queue != nullptr && queue->getParameterId() == 0)
                {
                    int32 offset = 0;
                    ParamValue value = 0;
                    // The last point of the queue applies to the whole block: with 0.2 at sample 0
                    // and 0.8 at sample 100, every sample is scaled by 0.8.
                    if (queue->getPointCount() > 0 && queue->getPoint (queue->getPointCount() - 1, offset, value) == kResultOk)
                        gain.store ((float) value);
                }

        // The bus counts come before the channel counts because inputs[0] and outputs[0] exist
        // only when there is a bus. A block that fails here is left unwritten and still reports
        // success.
        if (data.numSamples <= 0 || data.numInputs < 1 || data.numOutputs < 1
            || data.inputs[0].numChannels < numChannels || data.outputs[0].numChannels < numChannels)
            return kResultOk;

        auto** in = data.inputs[0].channelBuffers32;
        auto** out = data.outputs[0].channelBuffers32;
        // Read once, so a setParamNormalized call during the block takes effect from the next one.
        const float g = gain.load();

        for (int32 i = 0; i < data.numSamples; ++i)
        {
            // The whole frame is read before anything is written, because a host may pass the same
            // buffers for input and output. Writing 1.0 to channel 2 first would otherwise destroy
            // its input.
            float frame[numChannels];
            for (int c = 0; c < numChannels; ++c)
                frame[c] = in[c][i];

            // The gain covers at most the first two channels; the quad variant fills the other two
            // itself below.
            for (int c = 0; c < numChannels && c < 2; ++c)
                out[c][i] = frame[c] * g;
#if BRENVO_TEST_VARIANT == 4
            // Sound in the extra inputs shows up in channel 0: with input 0.4 and gain 0.5 it
            // reads 0.2 when channels 2 and 3 are silent, but 0.4 when each holds 0.1. The
            // constant 1.0 in the extra outputs likewise reveals a host that lets them into its
            // stereo signal.
            out[0][i] += frame[2] + frame[3];
            out[2][i] = 1.0f;
            out[3][i] = 1.0f;
#endif
        }
        return kResultOk;
    }

    // IEditController: one parameter, the gain, which is also the whole state.
    tresult PLUGIN_API setComponentState (IBStream* state) override { return readState (state) ? kResultOk : kResultFalse; }
    int32 PLUGIN_API getParameterCount() override { return 1; }
    tresult PLUGIN_API getParameterInfo (int32 index, ParameterInfo& info) override
    {
        if (index != 0)
            return kInvalidArgument;
        // The id that process, getParamNormalized and setParamNormalized recognise.
        info.id = 0;
        copyName (info.title, "Gain");
        copyName (info.shortTitle, "Gain");
        copyName (info.units, "");
        // Zero steps means a continuous parameter.
        info.stepCount = 0;
        // Has to match the initial value of gain, or a fresh instance would not stand at its own
        // default.
        info.defaultNormalizedValue = 0.5;
        info.unitId = 0;
        info.flags = ParameterInfo::kCanAutomate;
        return kResultOk;
    }
    tresult PLUGIN_API getParamStringByValue (ParamID, ParamValue value, String128 text) override
    {
        char buffer[32];
        // A value of 0.5 becomes "0.500"; snprintf cuts anything longer than the buffer and still
        // terminates it.
        std::snprintf (buffer, sizeof (buffer), "%.3f", value);
        copyName (text, buffer);
        return kResultOk;
    }
    tresult PLUGIN_API getParamValueByString (ParamID, TChar*, ParamValue&) override { return kResultFalse; }
    // Plain and normalised values are the same, as the gain itself runs from 0 to 1.
    ParamValue PLUGIN_API normalizedParamToPlain (ParamID, ParamValue v) override { return v; }
    ParamValue PLUGIN_API plainParamToNormalized (ParamID, ParamValue v) override { return v; }
    ParamValue PLUGIN_API getParamNormalized (ParamID id) override { return id == 0 ? gain.load() : 0.0; }
    tresult PLUGIN_API setParamNormalized (ParamID id, ParamValue v) override
    {
        if (id != 0)
            return kInvalidArgument;
        gain.store ((float) v);
        return kResultOk;
    }
    // The handler is not kept, as the plug-in never reports a change of its own to the host.
    tresult PLUGIN_API setComponentHandler (IComponentHandler*) override { return kResultOk; }
    // Null tells the host that there is no editor.
    IPlugView* PLUGIN_API createView (FIDString) override { return nullptr; }

private:
    // Serves both setState and setComponentState. Component and controller are one object here, so
    // a host that passes the state to each just stores the same gain twice. A refused state leaves
    // the current gain as it was.
    bool readState (IBStream* state)
    {
        if (state == nullptr)
            return false;
        char data[8] = {};
        int32 got = 0;
        if (state->read (data, 8, &got) != kResultOk || got != 8 || std::memcmp (data, "BRTP", 4) != 0)
            return false;
        float g = 0;
        std::memcpy (&g, data + 4, 4);
        // Written as a negated range so that NaN is refused too: each comparison with NaN is
        // false, which makes the whole condition true. A gain of 1.5 fails in the same way.
        if (! (g >= 0.0f && g <= 1.0f))
            return false;
        gain.store (g);
        return true;
    }

    // Starts at 1 for the creator's own reference, which the factory's createInstance gives up.
    std::atomic<uint32> refCount { 1 };
    // Atomic because the host may set the parameter on one thread while process reads it on
    // another.
    std::atomic<float> gain { 0.5f };
};

// Describes and creates the module's single class. The one instance is static, so addRef and
// release count nothing and queryInterface hands out the pointer without adding a reference.
class Factory final : public IPluginFactory
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameId (iid, FUnknown_iid) || sameId (iid, IPluginFactory_iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override
    {
        *info = PFactoryInfo ("Brenvo Tests", "", "", PFactoryInfo::kUnicode);
        return kResultOk;
    }
    int32 PLUGIN_API countClasses() override { return 1; }
    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
    {
        if (index != 0)
            return kInvalidArgument;
        *info = PClassInfo (classId, PClassInfo::kManyInstances, kVstAudioEffectClass, pluginName);
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (FIDString cid, FIDString iid, void** obj) override
    {
        *obj = nullptr;
        if (! sameId (cid, classId))
            return kNoInterface;
        // The new effect holds one reference. A successful query raises it to 2 and the release
        // brings it back to 1, which the caller owns. With an unknown interface the release drops
        // it from 1 to 0, the effect deletes itself and obj stays null.
        auto* effect = new TestEffect();
        const auto result = effect->queryInterface (iid, obj);
        effect->release();
        return result;
    }
};

Factory factory;
} // namespace

extern "C"
{
// The entry points a Linux host looks up by name after loading the module. Default visibility
// keeps them exported even when the build hides symbols.
__attribute__ ((visibility ("default"))) bool ModuleEntry (void*) { return true; }
__attribute__ ((visibility ("default"))) bool ModuleExit() { return true; }
__attribute__ ((visibility ("default"))) IPluginFactory* PLUGIN_API GetPluginFactory()
{
    factory.addRef();
    return &factory;
}
}
