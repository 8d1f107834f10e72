/*
 * Holds the fixed table that describes the effect types and answers lookups in it. The rows are
 * written as plain literals, turned into JUCE strings by makeRow and kept in one static array that
 * is built on first use and only read afterwards. Lookup by number indexes that array directly,
 * lookup by text id searches it and hands back the number. The small helpers at the end work from
 * the type number or a level value and follow the same table and mixing rules.
 */
#include "effects/EffectTypes.h"

namespace brenvo
{
namespace
{
    // One table line as it is typed below. The rows are filled by position, so a changed field
    // order here would change the meaning of each literal. The default is a normalised value from
    // 0 to 1, while minimum and maximum are in the shown unit.
    struct ParamRow
    {
        const char* name;
        float defaultValue, minValue, maxValue;
        bool logarithmic;
        const char* unit;
        int decimals;
        bool bipolar;
    };

    // Names for the bool in the fifth field, so that a row reads as a scale and not as a bare true
    // or false.
    constexpr bool linear = false, logarithmic = true;

    // Turns literals into one table row. The texts hold Czech letters and must go through
    // fromUTF8, because juce::String's plain const char* constructor expects ASCII.
    EffectTypeInfo makeRow (int type, const char* id, const char* name, const char* description, bool sendStyle,
                            float defaultStrength, std::initializer_list<ParamRow> rows)
    {
        EffectTypeInfo info;
        info.type = type;
        info.id = id;
        info.name = juce::String::fromUTF8 (name);
        info.description = juce::String::fromUTF8 (description);
        // Decides how runBlock uses the strength. Saturation at 0.7 gives 0.3 of the dry signal
        // plus 0.7 of the wet one, both scaled by the output level. Reverb at 0.28 leaves the dry
        // signal whole and adds 0.28 of the wet one, so there the level scales the wet part alone.
        info.sendStyle = sendStyle;
        info.defaultStrength = defaultStrength;
        info.paramCount = (int) rows.size();
        // The params array has 24 places and the loop below writes one for each row. The assertion
        // runs in debug builds only.
        jassert (info.paramCount <= numEffectParams);

        int i = 0;
        for (const auto& r : rows)
        {
            auto& p = info.params[(size_t) i++];
            p.name = juce::String::fromUTF8 (r.name);
            p.defaultValue = r.defaultValue;
            p.minValue = r.minValue;
            p.maxValue = r.maxValue;
            p.logarithmic = r.logarithmic;
            p.unit = juce::String::fromUTF8 (r.unit);
            p.decimals = r.decimals;
            p.bipolar = r.bipolar;
        }
        return info;
    }

    // Rows must stand in the order of the EffectType values, because effectTypeInfo uses the type
    // as the index. Within a type, a parameter's position is its index in EffectParams::params and
    // in the values handed to process, so moving a line gives stored values another meaning.
    // Defaults are normalised: 0.5 on the linear range -12 to 12 dB is 0 dB, and 0.81818 on 0 to
    // 11 is about 9. Each logarithmic row has a minimum above zero, which a logarithm needs.
    std::array<EffectTypeInfo, numEffectTypes> buildTable()
    {
        return { {
            makeRow (eq, "eq", "Ekvalizér", "Barva zvuku: basy, středy, výšky", false, 1.0f, {
                { "Basy", 0.5f, -12.0f, 12.0f, linear, " dB", 1, true },
                { "Středy", 0.5f, -12.0f, 12.0f, linear, " dB", 1, true },
                { "Výšky", 0.5f, -12.0f, 12.0f, linear, " dB", 1, true },
                { "Kmitočet středů", 0.5f, 200.0f, 5000.0f, logarithmic, " Hz", 0, false },
                { "Šířka středů", 0.45f, 0.4f, 4.0f, logarithmic, "", 1, false },
                { "Filtr hlubin", 0.0f, 20.0f, 300.0f, logarithmic, " Hz", 0, false },
            }),
            makeRow (compressor, "compressor", "Kompresor", "Vyrovná hlasitost, zpevní zvuk", false, 1.0f, {
                { "Práh", 0.6f, -45.0f, 0.0f, linear, " dB", 1, false },
                { "Poměr", 0.45f, 1.2f, 20.0f, logarithmic, " : 1", 1, false },
                { "Náběh", 0.4f, 0.3f, 80.0f, logarithmic, " ms", 1, false },
                { "Doběh", 0.5f, 20.0f, 800.0f, logarithmic, " ms", 0, false },
                { "Dorovnání", 0.2f, 0.0f, 18.0f, linear, " dB", 1, false },
            }),
            makeRow (limiter, "limiter", "Limiter", "Hlídá, aby zvuk nikdy nepřebudil", false, 1.0f, {
                { "Strop", 0.92f, -12.0f, 0.0f, linear, " dB", 1, false },
                { "Vstup", 0.2f, 0.0f, 18.0f, linear, " dB", 1, false },
                { "Doběh", 0.4f, 10.0f, 500.0f, logarithmic, " ms", 0, false },
            }),
            makeRow (reverb, "reverb", "Reverb", "Prostor: místnost, sál, hala", true, 0.28f, {
                { "Doznívání", 0.5f, 0.3f, 10.0f, logarithmic, " s", 1, false },
                { "Velikost", 0.5f, 0.5f, 1.5f, linear, "", 2, false },
                { "Tlumení", 0.4f, 0.0f, 100.0f, linear, " %", 0, false },
                { "Předzpoždění", 0.15f, 0.0f, 150.0f, linear, " ms", 0, false },
                { "Šířka", 1.0f, 0.0f, 100.0f, linear, " %", 0, false },
            }),
            makeRow (delay, "delay", "Ozvěna", "Ozvěna (delay) s odskakováním vlevo a vpravo", true, 0.3f, {
                { "Čas", 0.5f, 30.0f, 1200.0f, logarithmic, " ms", 0, false },
                { "Opakování", 0.35f, 0.0f, 92.0f, linear, " %", 0, false },
                { "Tón", 0.6f, 800.0f, 14000.0f, logarithmic, " Hz", 0, false },
                { "Odskok", 0.6f, 0.0f, 100.0f, linear, " %", 0, false },
            }),
            makeRow (saturation, "saturation", "Saturace", "Teplo a šťáva, jako z pásky nebo lampy", false, 0.7f, {
                { "Zkreslení", 0.35f, 0.0f, 30.0f, linear, " dB", 1, false },
                { "Tón", 0.8f, 1500.0f, 20000.0f, logarithmic, " Hz", 0, false },
                { "Teplo", 0.3f, 0.0f, 100.0f, linear, " %", 0, false },
            }),
            makeRow (chorus, "chorus", "Chorus", "Rozšíří a zahustí zvuk", false, 0.5f, {
                { "Rychlost", 0.4f, 0.05f, 6.0f, logarithmic, " Hz", 2, false },
                { "Hloubka", 0.5f, 0.0f, 100.0f, linear, " %", 0, false },
                { "Zpoždění", 0.4f, 6.0f, 26.0f, linear, " ms", 1, false },
                { "Šířka", 0.8f, 0.0f, 100.0f, linear, " %", 0, false },
            }),
            makeRow (gate, "gate", "Šumová brána", "Ztlumí šum, když nezpíváš", false, 1.0f, {
                { "Práh", 0.45f, -70.0f, -10.0f, linear, " dB", 0, false },
                { "Útlum", 0.8f, 0.0f, 80.0f, linear, " dB", 0, false },
                { "Doběh", 0.4f, 15.0f, 800.0f, logarithmic, " ms", 0, false },
                { "Podržení", 0.2f, 0.0f, 250.0f, linear, " ms", 0, false },
            }),
            makeRow (deesser, "deesser", "De-esser", "Zjemní ostré S a Š ve zpěvu", false, 1.0f, {
                { "Práh", 0.4f, -50.0f, 0.0f, linear, " dB", 0, false },
                { "Kmitočet", 0.55f, 3000.0f, 10000.0f, logarithmic, " Hz", 0, false },
                { "Redukce", 0.6f, 0.0f, 18.0f, linear, " dB", 1, false },
            }),
            makeRow (tune, "tune", "Zelvo Tune", "Ladění hlasu v reálném čase", false, 1.0f, {
                { "Rychlost", 0.2611f, -3.0f, 400.0f, linear, " ms", 1, false },
                { "Míra", 0.95f, 0.0f, 100.0f, linear, " %", 0, false },
                { "Výdrž", 0.5f, -100.0f, 100.0f, linear, "", 0, true },
                { "Zdvojení: šířka", 0.6f, 0.0f, 100.0f, linear, " %", 0, false },
                { "Zdvojení: poměr", 0.0f, 0.0f, 100.0f, linear, " %", 0, false },
                { "Základní tón", 0.81818f, 0.0f, 11.0f, linear, "", 0, false },
                { "Stupnice", 0.33333f, 0.0f, 3.0f, linear, "", 0, false },
                { "Vlastní tóny", 0.66935f, 0.0f, 4095.0f, linear, "", 0, false },
                { "Stabilizér tónů", 0.66667f, 0.0f, 3.0f, linear, "", 0, false },
                { "Styl", 0.5f, 0.0f, 4.0f, linear, "", 0, false },
                { "Přirozenost", 0.35f, 0.0f, 100.0f, linear, " %", 0, false },
                { "Vibrato", 0.0f, 0.0f, 2.0f, linear, "", 0, false },
                { "Hlas", 0.33333f, 0.0f, 3.0f, linear, "", 0, false },
                { "Citlivost", 0.4f, -70.0f, -20.0f, linear, " dB", 0, false },
                { "Posun", 0.5f, -12.0f, 12.0f, linear, " půltónů", 0, true },
                { "Základní ladění", 0.5f, 430.0f, 450.0f, linear, " Hz", 1, false },
                { "Formanty", 0.0f, 0.0f, 1.0f, linear, "", 0, false },
                { "Rezerva", 0.0f, 0.0f, 1.0f, linear, "", 0, false },
                { "MIDI nastavení", 0.0f, 0.0f, 7.0f, linear, "", 0, false },
                { "MIDI stopa", 0.0f, 0.0f, 1.0f, linear, "", 0, false },
                { "Skupina", 0.0f, 0.0f, 4.0f, linear, "", 0, false },
                { "Přechod", 0.0f, 0.0f, 250.0f, linear, " ms", 0, false },
                { "Tolerance (centy)", 0.0f, 0.0f, 50.0f, linear, " ct", 0, false },
                { "Tolerance (čas)", 0.0f, 0.0f, 200.0f, linear, " ms", 0, false },
            }),
            makeRow (plugin, "plugin", "Plugin VST3", "Externí plugin", false, 1.0f, {}),
        } };
    }

    // The function-local static is initialised once, even when several threads arrive together,
    // and it also serves static initialisers of other source files that run before this one's.
    // References into it stay valid until the program's static objects are destroyed.
    const std::array<EffectTypeInfo, numEffectTypes>& table()
    {
        static const auto rows = buildTable();
        return rows;
    }

    // Builds the table while the program loads, so the first audio-thread lookup never allocates.
    [[maybe_unused]] const bool tableBuiltAtLoad = (table(), true);
} // namespace

// The range check comes before the cast, since a negative number would become a huge index. For an
// unknown type such as 42 the returned row's own type field says 10, so callers that need the
// original number must keep it themselves.
const EffectTypeInfo& effectTypeInfo (int type)
{
    const auto& rows = table();
    return (type >= 0 && type < numEffectTypes) ? rows[(size_t) type] : rows[(size_t) plugin];
}

// Compares the id with each row in turn and writes type only on a match. The ids are the values
// stored in JSON, so changing one in the table would stop older saved effects from being
// recognised.
bool effectTypeFromId (const juce::String& id, int& type)
{
    for (const auto& row : table())
    {
        if (row.id == id) // juce::String's == is case-sensitive
        {
            type = row.type;
            return true;
        }
    }
    return false;
}

// An unknown number gives false here, although effectTypeInfo answers it with the plug-in row.
bool hasOwnEditor (int type)
{
    return type == tune || type == plugin;
}

// Pitch correction reports only its first three rows of 24, so these must stay at the front of its
// list. Plug-ins and unknown types give 0, as the plug-in row has no parameters.
int knobParamCount (int type)
{
    return type == tune ? 3 : effectTypeInfo (type).paramCount;
}

// Uses the same threshold and line as outputGain in the processor, so the two must change together
// for the shown figure to match the sound. The default level 0.6667 gives about 0 dB and 1.0 gives
// 12 dB. Just above 0.004 the result is near -23.9 dB, so the scale jumps from there to -120.
float levelToDb (float level)
{
    return level <= 0.004f ? -120.0f : level * 36.0f - 24.0f;
}
} // namespace brenvo
