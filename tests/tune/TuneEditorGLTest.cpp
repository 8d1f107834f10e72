/*
 * Checks on an X display when the tune editor brings up OpenGL and when it stays with software
 * painting. Each case shows an editor in its own window through ShownEditor, then lets waitFor
 * dispatch window messages before or while glReady is examined. The tests skip without a display,
 * and the first also skips when no OpenGL context comes up.
 */
#include "effects/TuneFx.h"
#include "effects/TuneParams.h"
#include "support/DisplayLock.h"
#include "tune/TuneEditor.h"
#include "tune/TunePresetFiles.h"

#include <gtest/gtest.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Messages are dispatched here because no message loop runs during a test. The condition is tested
// before the deadline, and one that is always false just pumps messages for the whole time.
bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

struct ShownEditor
{
    explicit ShownEditor (int quality)
    {
        juce::String error;
        brenvo::setOrbQuality (quality, error);
        brenvo::resetTuneParams (*params);
        editor = std::make_unique<TuneEditor> (fx, params, nullptr, nullptr, nullptr);
        editor->setSize (1180, 762);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
    }
    ~ShownEditor()
    {
        editor->removeFromDesktop();
        editor.reset();
        juce::String error;
        // The quality lives outside the editor, so without this the next test would inherit it.
        brenvo::setOrbQuality (2, error);
    }
    // Declared first, so the lock is taken before the window exists and released after the editor
    // is gone.
    brenvo::test::DisplayLock display; // the editor's window takes the focus from other tests' windows
    std::shared_ptr<brenvo::TuneFx> fx = std::make_shared<brenvo::TuneFx>();
    std::shared_ptr<brenvo::EffectParams> params = std::make_shared<brenvo::EffectParams>();
    std::unique_ptr<TuneEditor> editor;
};

bool haveDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}
} // namespace

// Xvfb offers OpenGL through Mesa's software renderer; without GLX the context never comes up.
TEST (TuneEditorOpenGL, MediumQualityBuildsTheShadersAndLowNeverAttaches)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display";
    {
        ShownEditor shown (1);
        if (! waitFor ([&] { return shown.editor->glReady.load(); }, 30000))
            GTEST_SKIP() << "the display offers no OpenGL";
        // Changing to low quality drops the context for good.
        shown.editor->setQuality (2);
        EXPECT_FALSE (shown.editor->glReady.load());
        waitFor ([] { return false; }, 500);
        EXPECT_FALSE (shown.editor->glReady.load());
    }
    {
        ShownEditor shown (2);
        waitFor ([] { return false; }, 500);
        EXPECT_FALSE (shown.editor->glReady.load());
    }
}

TEST (TuneEditorOpenGL, ShadersThatFailToBuildKeepTheSoftwareOrb)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display";
    // The flag is static: it is set before the editor exists and cleared after it is gone, or
    // later editors would fail too.
    TuneEditor::failShadersForTests.store (true);
    {
        ShownEditor shown (0);
        waitFor ([] { return false; }, 1500);
        EXPECT_FALSE (shown.editor->glReady.load());
        shown.editor->tick(); // the timer keeps painting the software orb
    }
    TuneEditor::failShadersForTests.store (false);
}
