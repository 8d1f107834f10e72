/*
 * Filters dragged files by extension and turns a pointer position into the tracks they go to. The
 * row from dropRowAt goes through startRowFor to become the first file's row, and dropTargets
 * counts down from there. Everything works on the values passed in, with no state kept between
 * calls.
 */
#include "app/FileDrop.h"

#include <string>

namespace filedrop
{
bool isImportableAudioFile (const juce::String& path)
{
    // Judged on the bytes: a dropped name need not be UTF-8, which the framework's text functions
    // assume. On Linux a backslash is an ordinary letter of a name.
    const auto bytes = path.toStdString();
    // With no slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken as the
    // name.
    const auto name = bytes.substr (bytes.rfind ('/') + 1);
    const auto dot = name.rfind ('.');
    if (dot == std::string::npos)
        return false;
    auto extension = name.substr (dot);
    for (auto& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    for (const char* known : { ".wav", ".mp3", ".flac", ".aif", ".aiff", ".ogg" })
        if (extension == known)
            return true;
    return false;
}

int dropRowAt (juce::Point<float> p, juce::Rectangle<float> timeline, juce::Rectangle<float> headers, int trackCount,
               const std::function<int (float)>& trackAtY)
{
    if (! timeline.contains (p) && ! headers.contains (p))
        return noRow;
    const int row = trackAtY (p.y);
    if (row < 0 && p.y > timeline.getY() + rowsTop)
        return trackCount;
    return row < 0 ? rulerRow : row;
}

int startRowFor (int pointerRow, int selectedTrack, int trackCount)
{
    const int row = pointerRow < 0 ? selectedTrack : pointerRow;
    // With nothing selected (-1) this gives trackCount, a new track.
    return row >= 0 && row < trackCount ? row : trackCount;
}

std::vector<std::optional<int>> dropTargets (int startRow, const std::vector<TrackRow>& tracks, int fileCount)
{
    std::vector<std::optional<int>> targets;
    for (int j = 0; j < fileCount; ++j)
    {
        // With three audio tracks, startRow 1 and three files, the rows are 1, 2 and 3; the last
        // has no track and stays empty.
        const int row = startRow + j;
        if (row >= 0 && row < (int) tracks.size() && ! tracks[(size_t) row].midi)
            targets.emplace_back (tracks[(size_t) row].uid);
        else
            targets.emplace_back();
    }
    return targets;
}

int landingRow (int startRow, const std::vector<TrackRow>& tracks)
{
    return dropTargets (startRow, tracks, 1).front().has_value() ? startRow : (int) tracks.size();
}

juce::String clipName (const juce::File& file)
{
    const auto name = file.getFileName();
    const int dot = name.lastIndexOfChar ('.');
    // "a.b.wav" becomes "a.b", while ".wav" has its dot at 0 and stays whole.
    return dot > 0 ? name.substring (0, dot) : name;
}
} // namespace filedrop
