// Audio files dragged onto the arrangement: the hint row while they hover, and the clips they
// become on release.
#include "app/MainComponent.h"

#include "app/FileDrop.h"
#include "platform/ShortList.h"

namespace
{
// Turns files dragged over the window into a hinted row and, on release, into a batch of import
// requests. Enter and move events keep the row under the pointer in dropRow; leaving or dropping
// sets it back to noRow. The hint and the drop both pass that row through startRowFor with the
// selected track, so they begin from the same row. Nothing is decoded here: filesDropped hands
// accepted and refused files to importAudioFiles together, and showImportFailures puts a list of
// failures into one message.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }
} // namespace

int MainComponent::dropRowFor (juce::Point<float> p) const
{
    return filedrop::dropRowAt (p, timelineRect, headerListRect, (int) project.tracks.size(),
                                [this] (float y) { return timeline.trackAtY (y); });
}

bool MainComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (overlay != nullptr)
        return false;
    // One importable file is enough to accept the whole drag; filesDropped filters the others out
    // by the same test.
    for (const auto& path : files)
        if (filedrop::isImportableAudioFile (path))
            return true;
    return false;
}

void MainComponent::fileDragEnter (const juce::StringArray&, int x, int y)
{
    updateDropRow ({ (float) x, (float) y });
}

void MainComponent::fileDragMove (const juce::StringArray&, int x, int y)
{
    updateDropRow ({ (float) x, (float) y });
}

void MainComponent::fileDragExit (const juce::StringArray&)
{
    dropRow = filedrop::noRow;
    repaint();
}

void MainComponent::updateDropRow (juce::Point<float> p)
{
    const int row = dropRowFor (p);
    // Move events come in quick succession, so a repaint is asked for only when the pointer
    // reaches another row.
    if (row == dropRow)
        return;
    dropRow = row;
    repaint();
}

std::vector<filedrop::TrackRow> MainComponent::dropRows() const
{
    // Built in track order, so an index into the result is also an index into project.tracks.
    std::vector<filedrop::TrackRow> rows;
    for (const auto& track : project.tracks)
        rows.push_back ({ track.uid, track.kind == 1 });
    return rows;
}

int MainComponent::dropHintRow() const
{
    if (dropRow < filedrop::rulerRow)
        return filedrop::noRow;
    const auto rows = dropRows();
    return filedrop::landingRow (filedrop::startRowFor (dropRow, timeline.view.selectedTrack, (int) rows.size()), rows);
}

void MainComponent::filesDropped (const juce::StringArray& paths, int x, int y)
{
    const juce::Point<float> p ((float) x, (float) y);
    // The release point decides, not the last move event. The row is kept in pointerRow because
    // dropRow is cleared at once to take the hint away.
    updateDropRow (p);
    const int pointerRow = dropRow;
    dropRow = filedrop::noRow;
    repaint();

    // Over the timeline the pointer sets the time, held at zero or later: an x that maps to -0.4
    // gives 0.0. Dropped anywhere else, the clips start at the playhead.
    const double time = timelineRect.contains (p) ? std::max (timeline.xToTime (p.x), 0.0) : engine.position.load();

    juce::Array<juce::File> files;
    ImportFailures refused;
    for (const auto& path : paths)
        if (filedrop::isImportableAudioFile (path))
        {
            // A name that is no UTF-8 is not handed to the framework's files: told instead.
            const brenvo::BytePath dropped (path.toStdString());
            if (! dropped.isUtf8())
                refused.push_back ({ dropped, cz ("Zvuk se nepodařilo načíst"),
                                     brenvo::frameworkPathProblem (dropped), false });
            else if (const auto file = dropped.frameworkFile(); file.existsAsFile())
                files.add (file);
        }

    const auto rows = dropRows();
    const int startRow = filedrop::startRowFor (pointerRow, timeline.view.selectedTrack, (int) rows.size());
    const auto targets = filedrop::dropTargets (startRow, rows, files.size());

    // The files decode on a worker; the rows are held as uids until they have.
    std::vector<AudioImport> imports;
    for (int j = 0; j < files.size(); ++j)
    {
        AudioImport import;
        import.file = files[j];
        import.name = filedrop::clipName (files[j]);
        import.time = time;
        // Targets are matched to files by position, so there must be one for each file. An empty
        // target asks for a new track, and trackUid is then 0.
        const auto& target = targets[(size_t) j];
        import.newTrack = ! target.has_value();
        import.trackUid = target.value_or (0);
        imports.push_back (std::move (import));
    }
    // Called even when no file was accepted, since the refusals travel with the batch.
    importAudioFiles (std::move (imports), std::move (refused));
    repaint();
}

void MainComponent::showImportFailures (const ImportFailures& failures)
{
    if (failures.empty())
        return;
    if (failures.size() == 1)
    {
        const auto& only = failures.front();
        if (only.partlyKept)
            showMessage (only.title, only.reason, only.file.displayText());
        else
            showMessage (only.title, only.file.displayText(), only.reason);
        return;
    }

    juce::StringArray lost, damaged, reasons;
    // With three failures of which one is partlyKept, lost gets two names, damaged one, and
    // reasons all three. A single lost file is enough to choose the "failed to load" title below.
    for (const auto& f : failures)
    {
        (f.partlyKept ? damaged : lost).add (f.file.displayName());
        reasons.add (f.file.displayName() + ": " + f.reason);
    }
    juce::StringArray text;
    if (! lost.isEmpty())
        text.add (cz ("Nepodařilo se vložit: ") + brenvo::platform::shortListText (lost, ", ") + ".");
    if (! damaged.isEmpty())
        text.add (cz ("Poškozené, vložené jen zčásti: ") + brenvo::platform::shortListText (damaged, ", ") + ".");
    showMessage (lost.isEmpty() ? cz ("Zvuky jsou poškozené") : cz ("Zvuky se nepodařilo načíst"),
                 text.joinIntoString ("\n"), brenvo::platform::shortList (reasons).joinIntoString ("\n"));
}
