// A developer's window onto the arrangement painter: a generated demo song laid out like the
// main window, scaled by the main window's rule (design size 1600 × 860, scale 0.5…1.0).
//
//   brenvo-timeline-demo [--size WxH] [--scene 0|1] [--png FILE] [--quit-after MS]
//
// Scene 0 is a plain editing view; scene 1 shows the busy states (audio and MIDI recording,
// a file drop, the cut tool, automation recording, a floating transport bar, an update badge).
// --png paints the window's content into FILE and exits without opening a window.
// In the window: Space plays and pauses, the wheel scrolls, Ctrl + wheel zooms, a click selects.

#include "DemoProject.h"
#include "app/IconButton.h"
#include "look/Logo.h"
#include "app/LookAndFeel.h"
#include "arrangement/TimelinePainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

using namespace brenvo;

namespace
{
constexpr int designWidth = 1600, designHeight = 860;

// The tighter of the two ratios wins, so both dimensions fit: 1200 × 860 gives 0.75. Windows above
// the design size stay at 1.0 and get more room instead of larger controls.
float hostScale (int w, int h)
{
    return juce::jlimit (0.5f, 1.0f, std::min ((float) w / designWidth, (float) h / designHeight));
}

// Keeps all that the painter reads: the view in geo, the rectangles in layout and the rest in
// state. Input handlers change these and call repaint, and paint does the drawing from them alone.
class DemoArrangement : public juce::Component, private juce::Timer
{
public:
    explicit DemoArrangement (int scene)
    {
        // The project has to be filled first, as the selection below reads a clip id from its
        // third track.
        demo::buildDemoProject (project);
        setWantsKeyboardFocus (true);
        // Buttons are added in icon order, so an icon's number is also its index in the array. The
        // lookups by IconButton::play and IconButton::collapse rely on this.
        for (int i = 0; i < IconButton::numIcons; ++i)
        {
            buttons.add (new IconButton (i));
            addAndMakeVisible (buttons.getLast());
        }
        buttons[IconButton::play]->onClick = [this] { togglePlay(); };

        state.songName = "Demo";
        state.saveState = SaveState::unsaved;
        state.outputLatencyMs = 12;
        state.midiInputs = { "Keyboard" };
        state.laneTitle = "Hlasitost";
        state.drawLogo = drawLogoMark;
        state.playPosition = 10.3;
        geo.view.selectedTrack = 2;
        geo.view.selectedClip = { 2, project.tracks[2].clips[0].id };

        if (scene == 1)
        {
            state.recordingAudio = true;
            state.recordingTracks = { 0 };
            state.recordStart = 33.0;
            state.playPosition = 38.5;
            // 160 points 0.033 s apart reach from 33.0 to about 38.25 s, just behind the play
            // position at 38.5.
            for (int i = 0; i < 160; ++i)
                wave.push_back ({ 33.0 + i * 0.033, (float) (0.3 + 0.6 * std::abs (std::sin (i * 0.21))) });
            // The state gets the address of the member, so wave must stay in place as long as the
            // state is painted.
            state.recordWaveform = &wave;
            state.recordingMidi = true;
            state.recordTrack = 4;
            state.midiRecordStart = 20.0;
            state.midiInputs = { "Keyboard", "Pads", "Drums" };
            state.dropRow = 1;
            geo.view.viewStart = 14.0;
            state.autoRecordOn = true;
            state.transportFloating = true;
            state.pendingUpdateVersion = "1.4.0";
            state.pendingPluginTotal = 5;
            state.pendingPluginsLoaded = 2;
            geo.view.tool = toolCut;
            geo.view.snap = snapBar;
            geo.view.mouseOverTimeline = true;
            // The flag is kept twice: state tells the painter, and this member goes into the
            // layout input in resized.
            transportFloating = true;
        }
    }

    void paint (juce::Graphics& g) override
    {
        geo.view.lastMouse = mouse;
        TimelinePainter (geo, layout, state).paint (g, getWidth(), getHeight());
    }

    void resized() override
    {
        MainLayoutInput in;
        in.width = getWidth();
        in.height = getHeight();
        in.transportFloating = transportFloating;
        in.transportFloatPos = { 420, 660 };
        in.tabStripWidth = 330.0f;
        in.mainRatio = 0.72f; // room for the MIDI tracks too
        layout = MainLayout::compute (in);
        // The geometry gets its new rectangle before the scroll is clamped and before clipBounds
        // is asked below.
        geo.timelineRect = layout.timelineRect;
        geo.clampScroll();
        for (int i = 0; i < 8; ++i)
            buttons[i]->setBounds (layout.transportButtons[(size_t) i]);
        buttons[IconButton::collapse]->setBounds (layout.collapseButton);

        // These two conditions hold together in scene 1. Placing the pointer here shows the cut
        // line even in a PNG, where no mouse ever moves.
        if (state.recordingAudio && geo.view.tool == toolCut)
            mouse = geo.clipBounds (project.tracks[2].clips[0], 2).getCentre(); // the scene's cut line
    }

    void mouseMove (const juce::MouseEvent& e) override
    {
        mouse = e.position;
        geo.view.mouseOverTimeline = geo.timelineRect.contains (mouse);
        repaint();
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // A click beside the clips clears the clip selection, while the selected track changes
        // only when a track lies at that height.
        const auto hit = geo.clipAt (e.position);
        geo.view.selectedClip = hit;
        if (const int t = geo.trackAtY (e.position.y); t >= 0)
            geo.view.selectedTrack = t;
        // The playhead moves for clicks in the part of the timeline above the lanes, so clicking
        // in an empty lane leaves it alone.
        if (hit.isNone() && e.position.y < geo.lanesTop() && geo.timelineRect.contains (e.position))
            state.playPosition = geo.snapTime (geo.xToTime (e.position.x));
        repaint();
    }

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w) override
    {
        // The two zoom factors are close to reciprocal, so a step in and a step out almost cancel.
        // Sideways scrolling turns pixels into seconds: at 100 pixels per second a delta of 0.5
        // moves the view by 1 s.
        if (e.mods.isCtrlDown())
            geo.zoomBy (w.deltaY > 0 ? 1.2 : 0.8333, e.position.x);
        else if (e.mods.isShiftDown())
            geo.view.viewStart -= w.deltaY * 200.0 / geo.view.pixelsPerSecond;
        else
            geo.view.scrollY -= w.deltaY * 120.0f;
        geo.clampScroll();
        repaint();
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key == juce::KeyPress::spaceKey)
        {
            togglePlay();
            return true;
        }
        return false;
    }

private:
    void togglePlay()
    {
        // The running timer is itself the playing state; there is no separate flag to keep in
        // step.
        if (isTimerRunning())
            stopTimer();
        else
            startTimer (33);
        buttons[IconButton::play]->setToggleState (isTimerRunning(), juce::dontSendNotification);
    }

    void timerCallback() override
    {
        // Adds the timer's nominal 33 ms per tick, so the position counts ticks and does not read
        // a clock.
        state.playPosition += 0.033;
        geo.followPlayhead (state.playPosition);
        repaint();
    }

    // geo is built from project, and members are initialised in the order they are declared, so
    // project must stay above it.
    Project project;
    TimelineGeometry geo { project };
    MainLayout layout;
    ArrangementPaintState state;
    std::vector<std::pair<double, float>> wave;
    juce::OwnedArray<IconButton> buttons;
    juce::Point<float> mouse;
    bool transportFloating = false;
};

// Lays the arrangement out at the design size or larger and scales it into the window.
class ScaledDemo : public juce::Component
{
public:
    explicit ScaledDemo (int scene) : content (scene) { addAndMakeVisible (content); }

    void resized() override
    {
        // The content is given the window's size divided by the scale, so after scaling it fills
        // the window: 1200 × 860 becomes 1600 × 1147 at 0.75. Below half the design size the scale
        // stops at 0.5 and the layout itself shrinks, as with 640 × 430, which gives 1280 × 860.
        const float s = hostScale (getWidth(), getHeight());
        content.setTransform (juce::AffineTransform::scale (s));
        content.setBounds (0, 0, juce::roundToInt ((float) getWidth() / s), juce::roundToInt ((float) getHeight() / s));
    }

    DemoArrangement content;
};

class DemoWindow : public juce::DocumentWindow
{
public:
    DemoWindow (juce::Component& content, int w, int h)
        : juce::DocumentWindow ("Brenvo - arrangement", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        // The window does not own the content, so the caller must keep it alive longer. The false
        // keeps the window from taking the content's size; setBounds below decides it.
        setContentNonOwned (&content, false);
        setResizable (true, false);
        setBounds (0, 0, w, h);
        setVisible (true);
    }
    void closeButtonPressed() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    BrenvoLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    int width = designWidth, height = designHeight, scene = 0, quitAfter = 0;
    juce::String png;
    // Arguments are read in pairs. A last option without a value is ignored, and an unknown one is
    // skipped with its value.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]), value (argv[i + 1]);
        if (option == "--size")
        {
            // "1200x700" gives 1200 and 700. Without a small x the height reads as 0 and is raised
            // to 100.
            width = juce::jmax (100, value.upToFirstOccurrenceOf ("x", false, false).getIntValue());
            height = juce::jmax (100, value.fromFirstOccurrenceOf ("x", false, false).getIntValue());
        }
        else if (option == "--scene")
            scene = value.getIntValue();
        else if (option == "--png")
            png = value;
        else if (option == "--quit-after")
            quitAfter = value.getIntValue();
    }

    {
        ScaledDemo demo (scene);
        demo.setSize (width, height);

        if (png.isNotEmpty())
        {
            const auto image = demo.createComponentSnapshot (demo.getLocalBounds(), true, 1.0f);
            juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (png));
            // FileOutputStream adds to the end of an existing file, so an old picture has to go
            // first.
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat format;
            const bool ok = out.openedOk() && format.writeImageToStream (image, out);
            // This early return needs its own reset, because lookAndFeel is a local and must not
            // still be the default when it is destroyed.
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            return ok ? 0 : 1;
        }

        DemoWindow window (demo, width, height);
        // Keyboard focus needs a component on screen, so this waits until the window is visible.
        demo.content.grabKeyboardFocus();
        if (quitAfter > 0)
            juce::Timer::callAfterDelay (quitAfter, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        juce::MessageManager::getInstance()->runDispatchLoop();
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
