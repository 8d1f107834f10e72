#include "effects/plugins/PluginEffect.h"

#include "platform/GuardedReader.h"

namespace brenvo
{
namespace
{
juce::String text (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// A ".vstpreset" starts with a 48-byte header (magic, version, class id, chunk-list offset).
constexpr size_t presetHeaderSize = 48;

bool isVst3 (const juce::String& formatName) { return formatName.contains ("VST3"); }

// Hands the preset to the instance when it is JUCE's VST3 instance; false for any other kind.
struct PresetVisitor final : juce::ExtensionsVisitor
{
    explicit PresetVisitor (const juce::MemoryBlock& presetData) : data (presetData) {}
    void visitVST3Client (const VST3Client& client) override { accepted = client.setPreset (data); }

    const juce::MemoryBlock& data;
    bool accepted = false;
};
} // namespace

bool PluginEffect::loadVstPreset (PluginEffect& effect, const juce::File& file, juce::String& error)
{
    juce::MemoryBlock data;
    if (readFileBytes (file, maxPresetFileBytes, data) != ReadProblem::none || data.getSize() < presetHeaderSize)
    {
        error = text ("Soubor předvolby se nepodařilo přečíst.");
        return false;
    }

    if (! isVst3 (effect.description.pluginFormatName))
    {
        error = text ("Předvolby .vstpreset umí načíst jen pluginy VST3.");
        return false;
    }

    bool accepted = false;
    if (effect.instance != nullptr)
    {
        // The audio thread only tries this lock, so it passes the audio dry meanwhile.
        ScopedLock guard (effect.lock);
        PresetVisitor visitor (data);
        effect.instance->getExtensions (visitor);
        accepted = visitor.accepted;
    }

    if (! accepted)
    {
        error = text ("Plugin tuhle předvolbu nepřijal. Je určená pro jiný plugin?");
        return false;
    }

    error.clear();
    return true;
}

bool PluginEffect::loadVstPreset (const Effect& slot, const juce::File& file, juce::String& error)
{
    if (auto* effect = dynamic_cast<PluginEffect*> (slot.processor.get()))
        return loadVstPreset (*effect, file, error);

    if (slot.type != EffectType::plugin)
    {
        error = text ("Předvolby .vstpreset umí načíst jen pluginy VST3.");
        return false;
    }

    // A plug-in that is missing or not created yet has no instance to take the preset.
    error = text ("Plugin „") + slot.name + text ("“ není načtený, předvolbu do něj nejde nahrát.");
    return false;
}
} // namespace brenvo
