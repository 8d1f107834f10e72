// Freezing a track and retiming a clip through the main component: the worker, the progress card,
// cancelling, and the song as it renders afterwards.
#include "CommandsTestKit.h"

#include "app/JobOverlay.h"
#include "arrangement/RenderEdits.h"
#include "effects/EffectSlots.h"
#include "project/ProcessorPreparation.h"
#include "support/Tools.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

using namespace brenvo::test;

namespace
{
// The sources, the engine and the offline renders share this rate, so sample i stands for the same
// moment in each render compared.
constexpr double rate = 44100.0;

// A tone with its third harmonic, whose level sways between half and one and a half times the
// given one about every 0.47 s (2 pi / 0.0003 = 20944 samples). The right channel is 0.8 of the
// left, so swapped channels would show. At level 0.3 the samples stay below 0.3 * 1.3 * 1.5 =
// 0.585, clear of clipping.
std::shared_ptr<brenvo::Source> toneSource (double seconds, double frequency, double level)
{
    auto s = std::make_shared<brenvo::Source>();
    s->sampleRate = rate;
    const int n = (int) (seconds * rate);
    s->buffer.setSize (2, n);
    for (int i = 0; i < n; ++i)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * frequency * i / rate;
        const float v = (float) (level * (std::sin (w) + 0.3 * std::sin (3.0 * w)) * (1.0 + 0.5 * std::sin (i * 3.0e-4)));
        s->buffer.setSample (0, i, v);
        s->buffer.setSample (1, i, 0.8f * v);
    }
    // The peaks are computed from the buffer, so this has to follow the loop that fills it.
    s->peaks = brenvo::computePeaks (s->buffer);
    return s;
}

juce::AudioBuffer<float> renderSong (MainComponent& main)
{
    juce::AudioBuffer<float> out (2, 0);
    main.engine.renderOffline (rate, [&] (const float* l, const float* r, int n, double) {
        const int at = out.getNumSamples();
        // The last argument keeps what is already there; without it each new block would wipe the
        // ones before. The old length is read first, as it is where the new block goes.
        out.setSize (2, at + n, true);
        out.copyFrom (0, at, l, n);
        out.copyFrom (1, at, r, n);
        return true;
    });
    return out;
}

// The song of the freeze tests: a voice-like track with an equaliser, a compressor, a reverb and
// volume and pan automation, and a second track that is left alone.
void buildSong (MainComponent& main)
{
    auto& p = main.project;
    main.engine.sampleRate.store (rate);
    p.processingRate.store (rate);
    // Held until the function ends, preparation included, so that nobody else who takes the lock
    // meets a half-built song.
    const brenvo::ScopedLock hold (p.lock);
    p.tracks.clear();

    auto voice = p.createTrack (1);
    voice.name = cz ("Zpěv");
    voice.volume = 0.6f;
    voice.pan = 0.2f;
    voice.autoVolume = { { 0.0, 0.9f, 0 }, { 1.5, 0.3f, 2 }, { 3.0, 1.0f, 0 } };
    voice.autoLanes.push_back ({ 1, 0, { { 0.0, 0.1f, 0 }, { 2.5, 0.9f, 0 } } });
    for (const int type : { brenvo::EffectType::eq, brenvo::EffectType::compressor, brenvo::EffectType::reverb })
        voice.effects.push_back (brenvo::makeEffect (type, ++p.nextId));
    voice.effects[0].params->params[0].store (0.8f);
    auto clip = silentClip (p, 0.3, 2.5);
    clip.source = toneSource (3.0, 220.0, 0.3);
    // The clip is 2.5 s long, so it plays its source from 0.2 to 2.7 s, inside the 3 s there are.
    // The retime test relies on this offset being other than zero.
    clip.offset = 0.2;
    voice.clips.push_back (clip);
    p.tracks.push_back (std::move (voice));

    auto other = p.createTrack (2);
    auto second = silentClip (p, 1.0, 2.0);
    second.source = toneSource (2.0, 330.0, 0.2);
    other.clips.push_back (second);
    p.tracks.push_back (std::move (other));
    // Comes last, once the tracks and their effects are all in the project, and still under the
    // lock.
    brenvo::prepareProject (p);
}

// Null both when nothing is open and when the overlay is of another kind, such as a message, so
// the tests can assert on the result.
JobOverlay* jobOf (MainComponent& main) { return dynamic_cast<JobOverlay*> (main.getOverlay()); }

// Hidden entries count too, so a leftover temporary whose name starts with a dot is seen. A folder
// that does not exist counts as empty, as the tests delete these folders beforehand.
int filesIn (const juce::File& folder)
{
    return folder.isDirectory() ? folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") : 0;
}
} // namespace

TEST (Freeze, TheSongRendersTheSameAfterFreezingATrackWithEffectsAndAutomation)
{
    auto main = makeMainComponent();
    buildSong (*main);
    const auto before = renderSong (*main);
    // Guards the comparison further down: two empty renders would agree perfectly and prove
    // nothing.
    ASSERT_GT (before.getNumSamples(), (int) rate);

    main->freezeTrack (0);
    ASSERT_NE (jobOf (*main), nullptr);
    // The overlay stays for as long as the job does, so its going away is the sign that the result
    // is in the project and the tracks may be looked at.
    ASSERT_TRUE (waitFor ([&] { return main->getOverlay() == nullptr; }, 60000));

    auto& tracks = main->project.tracks;
    // The copy is appended at the end: the original stays at 0, the other track at 1 and the copy
    // is at 2.
    ASSERT_EQ (tracks.size(), 3u);
    EXPECT_TRUE (tracks[0].mute);
    EXPECT_EQ (tracks[2].name, cz ("Zpěv (zmrazeno)"));
    // The copy carries the fader and the automation itself, so the frozen audio must be without
    // them. Were the volume in both, the track would play at 0.6 * 0.6 = 0.36.
    EXPECT_EQ (tracks[2].volume, 0.6f);
    EXPECT_EQ (tracks[2].autoVolume.size(), 3u);
    EXPECT_EQ (tracks[2].autoLanes.size(), 1u);
    EXPECT_EQ (main->timeline.view.selectedTrack, 2);
    EXPECT_TRUE (main->unsavedChanges);
    ASSERT_EQ (tracks[2].clips.size(), 1u);
    const auto& frozen = *tracks[2].clips[0].source;
    EXPECT_EQ (frozen.file.displayName(), main->getSongName() + cz ("_Zpěv.wav"));
    EXPECT_EQ (frozen.file.parent(), brenvo::BytePath::of (brenvo::frozenTracksFolder()));

    const auto after = renderSong (*main);
    float residual = 0.0f;
    // The two renders may differ in length; the shorter one is read as silence past its end, so
    // extra samples matter only if they can be heard.
    const int n = std::max (before.getNumSamples(), after.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
        {
            const float a = i < before.getNumSamples() ? before.getSample (ch, i) : 0.0f;
            const float b = i < after.getNumSamples() ? after.getSample (ch, i) : 0.0f;
            residual = std::max (residual, std::abs (a - b));
        }
    // -100 dB is an amplitude of 0.00001: room for rounding on the way through the file, but not
    // for an effect or an automation curve applied differently.
    EXPECT_LT (toDb (residual), -100.0) << "residual " << residual;

    // Undo takes the frozen copy back and unmutes the track.
    main->undo();
    // A single undo reverts both halves of the freeze, the added track and the mute.
    EXPECT_EQ (main->project.tracks.size(), 2u);
    EXPECT_FALSE (main->project.tracks[0].mute);
}

// The frozen copy takes over the solo: the song sounds as it did, not silent; undo gives it back.
TEST (Freeze, ASoloedTrackIsHeardThroughItsCopy)
{
    auto main = makeMainComponent();
    buildSong (*main);
    main->project.tracks[0].solo = true;
    const auto before = renderSong (*main);

    main->freezeTrack (0);
    ASSERT_TRUE (waitFor ([&] { return main->getOverlay() == nullptr; }, 60000));
    const auto& tracks = main->project.tracks;
    ASSERT_EQ (tracks.size(), 3u);
    EXPECT_TRUE (tracks[0].mute);
    EXPECT_FALSE (tracks[0].solo);
    // Had the solo stayed with the muted original, the copy would be silenced as a track without
    // solo and the song would be silent.
    EXPECT_TRUE (tracks[2].solo);

    const auto after = renderSong (*main);
    float loudest = 0.0f, residual = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < std::max (before.getNumSamples(), after.getNumSamples()); ++i)
        {
            const float a = i < before.getNumSamples() ? before.getSample (ch, i) : 0.0f;
            const float b = i < after.getNumSamples() ? after.getSample (ch, i) : 0.0f;
            loudest = std::max (loudest, std::abs (b));
            residual = std::max (residual, std::abs (a - b));
        }
    // Two silent renders would also have no residual, so the song must first be shown to sound:
    // -20 dB is a peak of 0.1.
    EXPECT_GT (toDb (loudest), -20.0);
    EXPECT_LT (toDb (residual), -100.0) << "residual " << residual;

    main->undo();
    ASSERT_EQ (main->project.tracks.size(), 2u);
    EXPECT_TRUE (main->project.tracks[0].solo);
    EXPECT_FALSE (main->project.tracks[0].mute);
}

TEST (Freeze, SecondFreezesNumberTheFileAndNameTheCopyAgain)
{
    auto main = makeMainComponent();
    buildSong (*main);
    const auto folder = brenvo::frozenTracksFolder();
    // Files left by an earlier freeze would take the plain name and shift the numbering, so the
    // folder has to start out empty.
    folder.deleteRecursively();

    main->freezeTrack (0);
    ASSERT_TRUE (waitFor ([&] { return main->getOverlay() == nullptr; }, 60000));
    // Track 0 is muted by now, yet it can be frozen again. The new copy goes to index 3, behind
    // the first one at 2.
    main->freezeTrack (0);
    ASSERT_TRUE (waitFor ([&] { return main->getOverlay() == nullptr; }, 60000));
    main->freezeTrack (3); // the frozen copy of the frozen copy
    ASSERT_TRUE (waitFor ([&] { return main->getOverlay() == nullptr; }, 60000));

    const auto& tracks = main->project.tracks;
    ASSERT_EQ (tracks.size(), 5u);
    EXPECT_EQ (tracks[4].name, cz ("Zpěv (zmrazeno) (zmrazeno)"));
    const auto stem = main->getSongName() + cz ("_Zpěv");
    // Both copies come from the same track and would have the same file name; the second gets a
    // number instead of overwriting audio the first still uses.
    EXPECT_EQ (tracks[2].clips[0].source->file.displayName(), stem + ".wav");
    EXPECT_EQ (tracks[3].clips[0].source->file.displayName(), stem + "(2).wav");
}

TEST (Freeze, AnEmptyTrackIsRefusedWithTheMessage)
{
    auto main = makeMainComponent();
    buildSong (*main);
    // Lands at index 2 with no clips, so there is nothing to render.
    main->project.tracks.push_back (main->project.createTrack (3));
    main->freezeTrack (2);
    ASSERT_TRUE (waitFor ([&] { return messageOf (*main) != nullptr; }, 20000));
    EXPECT_EQ (messageOf (*main)->getTitle(), cz ("Stopa se nedá zmrazit"));
    // The two tracks of the song and the empty one: the refusal added no copy.
    EXPECT_EQ (main->project.tracks.size(), 3u);
    main->freezeTrack (7); // no such track: nothing at all
}

TEST (Freeze, CancelLeavesNoFileAndNoChangeAndTheCardAppearsLate)
{
    auto main = makeMainComponent();
    buildSong (*main);
    // A long track: ten minutes of audio keep the worker busy well past the card's delay.
    {
        // The worker and the engine may read the clip, so its source and length change together
        // under the lock. With the offset of 0.2 s the clip ends at 599.2 s of the 600 s source.
        const brenvo::ScopedLock hold (main->project.lock);
        auto& clip = main->project.tracks[0].clips[0];
        clip.source = toneSource (600.0, 220.0, 0.3);
        clip.length = 599.0;
    }
    const auto folder = brenvo::frozenTracksFolder();
    folder.deleteRecursively();
    // Taken just before the freeze, so the comparison at the end shows whether the cancelled job
    // left an undo step.
    const auto undoDepth = main->undoHistory.undoCount();

    // Read before the call, so the delay measured from here can only come out longer than the
    // card's own, never shorter.
    const auto asked = juce::Time::getMillisecondCounterHiRes();
    main->freezeTrack (0);
    auto* job = jobOf (*main);
    ASSERT_NE (job, nullptr);
    EXPECT_EQ (job->getTitle(), cz ("Zmrazuji stopu…"));
    pumpMessages (60);
    // Blocks input at once, shows itself only after 0.3 s: said only while this thread (the one
    // that shows the card) is still inside those 0.3 s, which a busy machine may take from it.
    if (juce::Time::getMillisecondCounterHiRes() - asked < 299.0)
    {
        EXPECT_FALSE (job->isCardShown());
    }
    // The moment the card appears, however busy the machine: never before 0.3 s (a millisecond
    // less for the coarse clock the dialog counts with).
    double shownAfter = -1.0;
    // The time is noted on the first pass that sees the card, -1 meaning not yet. Waiting for
    // progress as well makes sure that the cancel below meets a render already under way.
    ASSERT_TRUE (waitFor ([&] {
        if (job->isCardShown() && shownAfter < 0.0)
            shownAfter = juce::Time::getMillisecondCounterHiRes() - asked;
        return job->isCardShown() && job->getProgress() > 0.0;
    })) << "the card and the first progress";
    EXPECT_GE (shownAfter, 299.0);
    // The window's timer never waits for the lock the render holds (for minutes of audio).
    const auto started = juce::Time::getMillisecondCounterHiRes();
    // Called directly while the worker is rendering: a tick that waited for the lock would return
    // only after the render.
    main->runTimerTick();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0);

    job->mouseUp (mouseAt (*job, job->getCancelButton().getCentre()));
    // Cancelling takes two steps: the click only asks the worker to stop, and the overlay goes
    // once it has. The job pointer must not be used after the wait below.
    EXPECT_TRUE (job->isCancelling());
    ASSERT_TRUE (waitFor ([&] { return main->getOverlay() == nullptr; })) << "the cancelled freeze to end";

    EXPECT_EQ (main->project.tracks.size(), 2u);
    EXPECT_FALSE (main->project.tracks[0].mute);
    EXPECT_EQ (main->undoHistory.undoCount(), undoDepth);
    EXPECT_EQ (filesIn (folder), 0);
}

// Retimes one clip to the end and checks every field that has to follow the new audio, then
// cancels a second change and compares against the state the first one left.
TEST (Retime, PitchAndTempoReplaceTheClipsAudioAndCancelLeavesNothing)
{
    auto main = makeMainComponent();
    buildSong (*main);
    const auto folder = brenvo::editedAudioFolder();
    folder.deleteRecursively();
    const auto dir = freshFolder ("retime-app");
    const auto file = dir.getChildFile (cz ("hlas.wav"));
    // The clip needs audio with a real file behind it, because the result is named after that
    // file: hlas.wav gives hlas_upraveno.wav.
    ASSERT_TRUE (writeWav (file, toneSource (3.0, 220.0, 0.3)->buffer, rate, 24));
    auto source = brenvo::loadSource (main->engine.formatManager, brenvo::BytePath::of (file));
    ASSERT_NE (source, nullptr);
    {
        const brenvo::ScopedLock hold (main->project.lock);
        auto& clip = main->project.tracks[0].clips[0];
        clip.source = source;
        // Fits the clip now, at 2.5 s, but not the 1.25 s left after doubling the tempo, so the
        // change has to shorten the fade to the new length.
        clip.fadeOut = 2.4;
    }
    const int id = main->project.tracks[0].clips[0].id;
    // The track's index and the clip's id; the same reference serves the later calls, since the
    // change keeps the clip and replaces its audio.
    const MainComponent::ClipRef ref { 0, id };

    main->changeClipTempoPitch (ref, 2.0, 0.0);
    ASSERT_TRUE (waitFor ([&] { return main->getOverlay() == nullptr; }, 30000));
    const auto& clip = main->project.tracks[0].clips[0];
    EXPECT_EQ (clip.source->file, brenvo::BytePath::of (folder.getChildFile (cz ("hlas_upraveno.wav"))));
    // The new file holds only the stretch the clip was playing, so the old offset of 0.2 s must
    // not be applied to it again.
    EXPECT_EQ (clip.offset, 0.0);
    EXPECT_NEAR (clip.length, 1.25, 1.0 / rate); // 2.5 s at double speed
    EXPECT_EQ (clip.length, clip.source->getLengthSeconds());
    EXPECT_EQ (clip.fadeOut, clip.length);

    // A cancelled change: no file, no change, no undo step.
    const auto undoDepth = main->undoHistory.undoCount();
    main->changeClipTempoPitch (ref, 1.0, 12.0);
    ASSERT_NE (jobOf (*main), nullptr);
    EXPECT_EQ (jobOf (*main)->getTitle(), cz ("Měním tempo nebo výšku…"));
    jobOf (*main)->dismiss(); // Escape
    ASSERT_TRUE (waitFor ([&] { return main->getOverlay() == nullptr; }, 30000));
    EXPECT_EQ (main->project.tracks[0].clips[0].source->file.displayName(), cz ("hlas_upraveno.wav"));
    EXPECT_EQ (main->undoHistory.undoCount(), undoDepth);
    // The one file is the result of the first change, which the clip still plays.
    EXPECT_EQ (filesIn (folder), 1);

    // Locked and MIDI clips are refused silently.
    main->project.tracks[0].clips[0].locked = true;
    main->changeClipTempoPitch (ref, 1.0, 5.0);
    // Checked straight after the call: neither a job nor a message has opened.
    EXPECT_EQ (main->getOverlay(), nullptr);
}

// A run killed while it rendered leaves hundreds of megabytes half written in the render folders:
// the next freeze or retime clears them away first. A live run's stays, and so do the finished
// renders, names that only resemble a temporary, links and folders.
TEST (Retime, KilledRendersLeftoversGoWhenTheNextRenderStarts)
{
    auto main = makeMainComponent();
    buildSong (*main);
    // The parent process is surely alive while the test runs and is not this process, so it stands
    // for another run that is still rendering.
    const auto live = juce::String ((int) ::getppid());
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5);
    const auto elsewhere = freshFolder ("render-elsewhere").getChildFile ("zvuk.wav");
    ASSERT_TRUE (elsewhere.replaceWithText ("jinde") && elsewhere.setLastModificationTime (old));

    struct Left
    {
        juce::File file;
        bool goes;
    };
    std::vector<Left> left;
    for (const auto& folder : { brenvo::frozenTracksFolder(), brenvo::editedAudioFolder() })
    {
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        // A temporary is the hidden target name, then .tmp-, a process number and six characters.
        // No Linux process can have the number 999999999, so those count as dead. The last name
        // has only four characters at its end and must stay, and so must the .part file, which
        // names no process and is only five minutes old.
        for (const auto& [name, goes] : std::vector<std::pair<juce::String, bool>> {
                 { ".Song_Zpev.wav.tmp-999999999-Ab3dE5", true },
                 { ".hlas_upraveno.wav.tmp-999999999-Zx81Qq", true },
                 { ".Song_Zpev(2).wav.tmp-" + live + "-Ab3dE5", false },
                 { "Song_Zpev.wav", false },
                 { ".Song_Zpev.wav.part-Ab3dE5", false },
                 { ".Song_Zpev.wav.tmp-999999999-Ab3d", false } })
        {
            const auto f = folder.getChildFile (name);
            ASSERT_TRUE (f.replaceWithText ("x") && f.setLastModificationTime (old)) << name;
            left.push_back ({ f, goes });
        }
        // The link and the folder below have names that fit the pattern exactly, so only their
        // kind can save them.
        ASSERT_TRUE (elsewhere.createSymbolicLink (folder.getChildFile (".odkaz.wav.tmp-999999999-Ab3dE5"), true));
        ASSERT_TRUE (folder.getChildFile (".slozka.wav.tmp-999999999-Ab3dE5").createDirectory());
        // An older version's render, named after no process, killed long ago.
        const auto older = folder.getChildFile (".Song_Basa.wav.part-Qw12Er");
        // Twenty minutes old in all. With no process number to ask about, age decides: this one
        // goes, while the .part file of five minutes above stays.
        ASSERT_TRUE (older.replaceWithText ("x") && older.setLastModificationTime (old - juce::RelativeTime::minutes (15)));
        left.push_back ({ older, true });
    }

    // The freeze writes to one of the two folders and the retime below to the other, so both have
    // had a render started before the checks.
    main->freezeTrack (0);
    ASSERT_TRUE (waitFor ([&] { return main->getOverlay() == nullptr; }, 60000));
    ASSERT_EQ (main->project.tracks.size(), 3u);
    // The freeze appended its copy at the end, so index 1 is still the song's untouched second
    // track.
    main->changeClipTempoPitch ({ 1, main->project.tracks[1].clips[0].id }, 1.5, 0.0);
    ASSERT_TRUE (waitFor ([&] { return main->getOverlay() == nullptr; }, 60000));
    EXPECT_EQ (main->project.tracks[1].clips[0].source->file.parent(), brenvo::BytePath::of (brenvo::editedAudioFolder()));

    for (const auto& l : left)
        EXPECT_EQ (l.file.existsAsFile(), ! l.goes) << l.file.getFullPathName();
    for (const auto& folder : { brenvo::frozenTracksFolder(), brenvo::editedAudioFolder() })
    {
        EXPECT_TRUE (folder.getChildFile (".odkaz.wav.tmp-999999999-Ab3dE5").isSymbolicLink());
        EXPECT_TRUE (folder.getChildFile (".slozka.wav.tmp-999999999-Ab3dE5").isDirectory());
    }
    // Deleting through the link would have reached this file, which lies outside the render
    // folders.
    EXPECT_EQ (elsewhere.loadFileAsString(), "jinde");
}

TEST (Retime, ATooShortClipShowsTheRenderersText)
{
    auto main = makeMainComponent();
    buildSong (*main);
    {
        const brenvo::ScopedLock hold (main->project.lock);
        // About 0.09 s of audio, which the renderer refuses as too short to retime.
        main->project.tracks[0].clips[0].length = 4000.0 / rate;
    }
    main->changeClipTempoPitch ({ 0, main->project.tracks[0].clips[0].id }, 1.25, 0.0);
    ASSERT_TRUE (waitFor ([&] { return messageOf (*main) != nullptr; }, 20000));
    EXPECT_EQ (messageOf (*main)->getTitle(), cz ("Změna se nepovedla"));
    EXPECT_EQ (messageOf (*main)->getText(), cz ("Část je moc krátká na změnu tempa nebo výšky."));
}

TEST (RenderEdits, FreezeTrimsTheQuietTail)
{
    // The length kept is the last loud sample, plus one, plus a tenth of a second, but no more
    // than there is: 300 + 1 + 100 = 401, while 950 would give 1051 and stops at 1000. Wholly
    // quiet audio is treated as if its first sample were loud, giving 101, or 50 when only 50
    // exist.
    struct Case { int total; int lastLoud; int expected; };
    // rate 1000: a tenth of a second is 100 samples.
    const Case cases[] = { { 1000, 300, 401 }, { 1000, 950, 1000 }, { 1000, -1, 101 }, { 50, -1, 50 }, { 1000, 0, 101 } };
    for (const auto& c : cases)
    {
        brenvo::FrozenAudio audio;
        // The left channel hums at 0.000005 throughout and must count as quiet. The loud sample is
        // negative and in the right channel only, so both channels and the absolute value have to
        // be looked at.
        std::vector<float> l ((size_t) c.total, 0.000005f), r ((size_t) c.total, 0.0f);
        if (c.lastLoud >= 0)
            r[(size_t) c.lastLoud] = -0.00001f;
        brenvo::appendFrozenBlock (audio, l.data(), r.data(), c.total);
        EXPECT_EQ (brenvo::frozenLength (audio, 1000.0), c.expected) << c.total << " " << c.lastLoud;
    }
}

TEST (RenderEdits, FrozenBlocksJoinInOrderWhetherTheirRoomWasForeseenOrNot)
{
    // 700 blocks of 100 samples: told the share done, the first block makes room for all; told
    // nothing, or too little, the audio grows and must move intact.
    struct Case { const char* what; double reported; };
    // The number scales the share reported as done. At 3.0 the first block claims 3/700, which
    // foretells about 23333 samples, and from block 234 on the share is stuck at 1 with most of
    // the 70000 still to come.
    for (const auto& c : { Case { "foreseen", 1.0 }, Case { "unknown", 0.0 }, Case { "underestimated", 3.0 } })
    {
        brenvo::FrozenAudio audio;
        std::vector<float> l (100), r (100);
        for (int b = 0; b < 700; ++b)
        {
            for (int i = 0; i < 100; ++i)
            {
                // Each sample holds its own index in the whole, negated on the right, so a lost,
                // repeated or misplaced block or a swapped channel shows at once. A float holds
                // whole numbers of this size exactly, hence the plain equality below.
                l[(size_t) i] = (float) (b * 100 + i);
                r[(size_t) i] = -(float) (b * 100 + i);
            }
            const double done = c.reported == 0.0 ? 0.0 : std::min (1.0, c.reported * (b + 1) / 700.0);
            brenvo::appendFrozenBlock (audio, l.data(), r.data(), 100, done);
        }
        ASSERT_EQ (audio.length, 70000) << c.what;
        // The buffer may have more room than was written; the length field, not the buffer's size,
        // says how much is audio.
        ASSERT_GE (audio.buffer.getNumSamples(), 70000) << c.what;
        for (int i = 0; i < 70000; ++i)
        {
            ASSERT_EQ (audio.buffer.getSample (0, i), (float) i) << c.what << " sample " << i;
            ASSERT_EQ (audio.buffer.getSample (1, i), -(float) i) << c.what << " sample " << i;
        }
    }
}
