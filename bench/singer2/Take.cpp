/*
 * Translates the take's enums to and from text and sorts consonants into boundary classes. The
 * name tables are indexed by enum value, so their order must follow the declarations.
 */
#include "Take.h"

namespace singer2
{
namespace
{
const char* const kindNames[kindCount] = { "folk", "runs", "repeated", "leaps", "staccato", "trills", "held" };
} // namespace

const char* kindName (Kind kind)
{
    return kindNames[(int) kind];
}

// Matching is exact and case-sensitive; on an unknown name `kind` is left as it was.
bool kindFromName (const std::string& name, Kind& kind)
{
    for (int i = 0; i < kindCount; ++i)
        if (name == kindNames[i])
        {
            kind = (Kind) i;
            return true;
        }
    return false;
}

// Never gives Joint::rest, since a rest depends on what precedes the note and not on its
// consonant.
Joint jointOf (Consonant consonant)
{
    switch (consonant)
    {
        case Consonant::none: return Joint::legato;
        case Consonant::m:
        case Consonant::n:    return Joint::nasal;
        case Consonant::l:    return Joint::lateral;
        case Consonant::p:
        case Consonant::t:
        case Consonant::k:    return Joint::plosive;
        case Consonant::s:
        case Consonant::sh:
        case Consonant::f:    return Joint::fricative;
    }
    return Joint::legato;
}

const char* jointName (Joint joint)
{
    static const char* names[] = { "legato", "nasal", "plosive", "l", "fricative", "rest" };
    return names[(int) joint];
}

const char* consonantName (Consonant consonant)
{
    static const char* names[] = { "-", "m", "n", "l", "p", "t", "k", "s", "sh", "f" };
    return names[(int) consonant];
}
} // namespace singer2
