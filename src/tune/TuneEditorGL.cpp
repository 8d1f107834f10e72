/*
 * Draws the orb and the two pitch strips with OpenGL, on the context's own render thread. Creating
 * a context builds the shaders, one vertex buffer and three textures, and publishes them only when
 * both shaders link; closing it frees them. In between, each frame copies the effect's atomics
 * into an input record, advances the orb's animation state by the elapsed time and feeds that
 * state to the shaders as uniforms and small textures. The message thread is reached only through
 * atomics, one event and a posted repaint.
 */
#include "tune/TuneEditor.h"

#include "effects/TuneFx.h"
#include "effects/TuneParams.h"
#include "tune/TuneEditorModel.h"
#include "tune/TuneOrbShaders.h"
#include "tune/TunePresetFiles.h"

#include <cmath>
#include <vector>

using namespace juce::gl;
using brenvo::OrbInputs;
using brenvo::OrbState;
namespace te = brenvo::tuneeditor;

// Holds what belongs to one context, from its creation to its closing. A zero handle means the
// object was not made. The staging row has four bytes for each trail bin and is refilled for each
// strip, so no frame allocates it.
struct TuneEditor::GlResources
{
    std::unique_ptr<juce::OpenGLShaderProgram> orbProgram, stripProgram;
    GLuint vertexBuffer = 0, vertexArray = 0, noiseTexture = 0;
    GLuint stripTextures[2] = { 0, 0 };
    std::array<juce::uint8, (size_t) OrbState::trailBins * 4> staging {};
};

namespace
{
// The orb's vertex shader and noise prelude in front of a fragment body, linked; null when any
// step fails.
std::unique_ptr<juce::OpenGLShaderProgram> buildOrbShaderSource (juce::OpenGLContext& context, const juce::String& body)
{
    // A forced failure takes the same null return as a real compile or link error, so the callers
    // follow one path for both.
    if (TuneEditor::failShadersForTests.load())
        return nullptr;
    auto program = std::make_unique<juce::OpenGLShaderProgram> (context);
    const auto fragment = juce::String (brenvo::orbshaders::noisePrelude) + body;
    if (! program->addVertexShader (juce::OpenGLHelpers::translateVertexShaderToV3 (brenvo::orbshaders::vertex))
        || ! program->addFragmentShader (juce::OpenGLHelpers::translateFragmentShaderToV3 (fragment)) || ! program->link())
    {
        DBG ("Orb shader: " << program->getLastError());
        return nullptr;
    }
    return program;
}

// Fills a 256 x 256 RGBA image with pseudo-random bytes from a fixed seed, so the texture is the
// same on every run. Green repeats red moved by 17 rows and 37 columns with wrap-around: the green
// of texel (0, 0) is the red of row 239, column 219.
void fillNoise (std::vector<juce::uint8>& texels)
{
    std::vector<juce::uint8> a (65536);
    std::uint64_t state = 1234;
    for (auto& byte : a)
    {
        state = (state * 25214903917ull + 11ull) & ((1ull << 48) - 1);
        // Takes the top 8 of the 48 state bits, since the low bits of a generator of this kind
        // repeat after short periods.
        byte = (juce::uint8) ((state >> 40) & 0xff);
    }
    texels.resize (256 * 256 * 4);
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j)
        {
            auto* t = &texels[(size_t) (4 * (256 * i + j))];
            t[0] = a[(size_t) (256 * i + j)];
            t[1] = a[(size_t) (256 * ((i - 17 + 256) % 256) + (j - 37 + 256) % 256)];
            t[2] = 0;
            t[3] = 255;
        }
}

// A uniform the GLSL compiler dropped as unused has location -1 and is skipped. The value goes to
// the program in use, so program.use() has to come before these calls.
void setUniform (juce::OpenGLShaderProgram& program, const char* name, float v)
{
    if (const auto loc = glGetUniformLocation (program.getProgramID(), name); loc >= 0)
        glUniform1f (loc, v);
}

void setUniform (juce::OpenGLShaderProgram& program, const char* name, float x, float y)
{
    if (const auto loc = glGetUniformLocation (program.getProgramID(), name); loc >= 0)
        glUniform2f (loc, x, y);
}

void setUniformInt (juce::OpenGLShaderProgram& program, const char* name, int v)
{
    if (const auto loc = glGetUniformLocation (program.getProgramID(), name); loc >= 0)
        glUniform1i (loc, v);
}
} // namespace

// Builds everything into a local object first and hands it to gl at the end. On a shader failure
// gl stays null and glReady false, and renderOpenGL then returns at once.
void TuneEditor::newOpenGLContextCreated()
{
    const int quality = brenvo::orbQuality();
    auto res = std::make_unique<GlResources>();
    // The quality is compiled into the orb shader, so a new value reaches these counts only when a
    // context is created again. Each define needs its own line end, or the GLSL after it would
    // become part of the macro.
    const auto defines = "#define ORB_STEPS " + juce::String (quality == 1 ? 4 : 8) + "\n#define FBM_OCT "
                         + juce::String (quality == 1 ? 3 : 4) + "\n";
    res->orbProgram = buildOrbShaderSource (glContext, defines + brenvo::orbshaders::orbBody);
    res->stripProgram = buildOrbShaderSource (glContext, brenvo::orbshaders::stripBody);
    if (res->orbProgram == nullptr || res->stripProgram == nullptr)
        return;

    // One triangle larger than the clip square covers the whole viewport: its long edge runs from
    // (3, -1) to (-1, 3) and passes exactly through the corner (1, 1).
    const GLfloat triangle[] = { -1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f };
    // The function pointer is null where the driver has no vertex arrays, while a core profile
    // refuses to draw without one bound. A zero handle makes the later code skip the binding.
    if (glGenVertexArrays != nullptr)
    {
        glGenVertexArrays (1, &res->vertexArray);
        glBindVertexArray (res->vertexArray);
    }
    glGenBuffers (1, &res->vertexBuffer);
    glBindBuffer (GL_ARRAY_BUFFER, res->vertexBuffer);
    glBufferData (GL_ARRAY_BUFFER, sizeof (triangle), triangle, GL_STATIC_DRAW);

    std::vector<juce::uint8> noise;
    fillNoise (noise);
    glActiveTexture (GL_TEXTURE0);
    glGenTextures (1, &res->noiseTexture);
    glBindTexture (GL_TEXTURE_2D, res->noiseTexture);
    // Without mipmaps the minifying filter has to be set, because the default one expects them and
    // the texture would count as incomplete.
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, noise.data());

    // These textures get no image here; renderOpenGL uploads one for each strip it draws. Clamping
    // keeps the two ends of a trail from blending into each other.
    glGenTextures (2, res->stripTextures);
    for (auto t : res->stripTextures)
    {
        glBindTexture (GL_TEXTURE_2D, t);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture (GL_TEXTURE_2D, 0);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    if (res->vertexArray != 0)
        glBindVertexArray (0);

    // The resources and the start time are in place before glReady is raised. Setting the time
    // here keeps the first frame's step from covering the time before the context existed.
    gl = std::move (res);
    lastFrameMs = juce::Time::getMillisecondCounterHiRes();
    glReady.store (true);

    // Created here on the GL thread is only the request; the pointer itself is made on the
    // message thread inside the posted call, where components may be touched.
    juce::MessageManager::callAsync ([this, token = std::weak_ptr<int> (aliveToken)] {
        if (token.expired())
            return;
        juce::Component::SafePointer<TuneEditor> self (this);
        if (self != nullptr)
            self->repaint();
    });
}

// Runs while the context is still current, which deleting GL objects requires. The flag goes down
// first, and gl is null here when the shaders failed to build. Ending with gl empty lets a later
// context start afresh.
void TuneEditor::openGLContextClosing()
{
    glReady.store (false);
    if (gl == nullptr)
        return;
    gl->orbProgram.reset();
    gl->stripProgram.reset();
    if (gl->vertexBuffer != 0)
        glDeleteBuffers (1, &gl->vertexBuffer);
    if (gl->vertexArray != 0 && glDeleteVertexArrays != nullptr)
        glDeleteVertexArrays (1, &gl->vertexArray);
    if (gl->noiseTexture != 0)
        glDeleteTextures (1, &gl->noiseTexture);
    glDeleteTextures (2, gl->stripTextures);
    gl.reset();
}

void TuneEditor::renderOpenGL()
{
    if (gl == nullptr || gl->orbProgram == nullptr || gl->stripProgram == nullptr)
        return;
    // At "Střední" a frame waits for the timer, except one that repaints the components: that one
    // holds the message thread, where the timer runs.
    if (brenvo::orbQuality() == 1 && ! juce::MessageManager::existsAndIsLockedByCurrentThread())
        glFrameDue.wait (100);

    // Read after the wait, so the measured frame time leaves the waiting out, while dt still spans
    // the full interval since the previous frame.
    const double now = juce::Time::getMillisecondCounterHiRes();
    const double dt = (now - lastFrameMs) / 1000.0;
    lastFrameMs = now;

    // Atomics only: the effect's published values and the block.
    OrbInputs in;
    in.voiced = fx->voiced.load();
    // An unvoiced moment counts as silence for the orb, whatever input level is published.
    in.level = in.voiced ? fx->inputLevel.load() : 0.0f;
    in.sung = fx->sungPitch.load();
    in.corrected = fx->correctedPitch.load();
    in.speedMs = brenvo::normalisedToRetuneMs (te::clampedParam (*params, 0));
    in.amount = te::clampedParam (*params, 1);
    in.voiceType = te::choiceOf (*params, 12);
    brenvo::stepOrb (orb, dt, in);
    const float t = brenvo::orbShaderTime (orb);
    // Choices from 4 up have the MIDI source bit set, see midiOptionsWith. The strips are then
    // left out, since the MIDI selectors overlap their area.
    const bool midi = te::choiceOf (*params, 18) >= 4;

    // rs turns component units into physical pixels and sc turns design units into them. At a
    // rendering scale of 2 and an editor scale of 1, the 240-unit orb square becomes 480 pixels.
    const float rs = (float) glContext.getRenderingScale();
    const float sc = rs * scale.load();
    const int W = juce::roundToInt ((float) currentWidth.load() * rs), H = juce::roundToInt ((float) currentHeight.load() * rs);
    glDisable (GL_BLEND);
    glDisable (GL_SCISSOR_TEST);
    glViewport (0, 0, W, H);
    glClearColor (0.0706f, 0.0706f, 0.0863f, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT);
    if (gl->vertexArray != 0)
        glBindVertexArray (gl->vertexArray);
    glBindBuffer (GL_ARRAY_BUFFER, gl->vertexBuffer);

    // GL counts y from the bottom and the design space from the top. With sc 2 and H 1524, the
    // orb's bottom edge at 352 gives y = 1524 - 704 = 820. The pixel rectangle is returned for the
    // shader's uRes and uOrigin.
    const auto viewportFor = [sc, H] (juce::Rectangle<float> r) {
        const int x = juce::roundToInt (r.getX() * sc), y = juce::roundToInt ((float) H - r.getBottom() * sc);
        const int w = juce::roundToInt (r.getWidth() * sc), h = juce::roundToInt (r.getHeight() * sc);
        glViewport (x, y, w, h);
        return juce::Rectangle<int> (x, y, w, h);
    };
    // The null pointer is an offset into the bound vertex buffer, so that buffer has to stay bound
    // until the last draw.
    const auto drawTriangle = [] (juce::OpenGLShaderProgram& program) {
        const auto loc = glGetAttribLocation (program.getProgramID(), "a");
        if (loc < 0)
            return;
        glVertexAttribPointer ((GLuint) loc, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray ((GLuint) loc);
        glDrawArrays (GL_TRIANGLES, 0, 3);
        glDisableVertexAttribArray ((GLuint) loc);
    };

    {
        auto& program = *gl->orbProgram;
        program.use();
        const auto vp = viewportFor ({ 553, 112, 240, 240 });
        glActiveTexture (GL_TEXTURE0);
        glBindTexture (GL_TEXTURE_2D, gl->noiseTexture);
        setUniformInt (program, "uNoise", 0);
        setUniform (program, "uRes", (float) vp.getWidth(), (float) vp.getHeight());
        setUniform (program, "uOrigin", (float) vp.getX(), (float) vp.getY());
        setUniform (program, "uTime", t);
        setUniform (program, "uLvl", orb.level);
        setUniform (program, "uG", juce::jlimit (0.0f, 1.0f, orb.glow.position));
        setUniform (program, "uR", orb.radius.position * 1.13f);
        setUniform (program, "uVal", 0.0f);
        setUniform (program, "uSus", 0.0f);
        // Dividing by 50 turns half a semitone either way into -1 to 1.
        setUniform (program, "uSungC", orb.sungCents.position / 50.0f);
        setUniform (program, "uCorC", orb.correctedCents.position / 50.0f);
        setUniform (program, "uFlash", orb.flash);
        setUniform (program, "uSq", orb.squashX.position, orb.squashY.position);
        float bands[8];
        // Averages 24 bands in threes down to the shader's 8; band 2, for example, is the mean of
        // 6, 7 and 8.
        for (int k = 0; k < 8; ++k)
            bands[k] = (orb.bands[(size_t) (3 * k)] + orb.bands[(size_t) (3 * k + 1)] + orb.bands[(size_t) (3 * k + 2)]) / 3.0f;
        if (const auto loc = glGetUniformLocation (program.getProgramID(), "uB"); loc >= 0)
            glUniform1fv (loc, 8, bands);
        // Either ripple may be missing; it then gets zero strength and a radius of -99. A present
        // one fades linearly, so an age of 0.35 gives strength 0.5 and from 0.7 on it is 0.
        const auto* r0 = orb.newestRipple (0);
        const auto* r1 = orb.newestRipple (1);
        if (const auto loc = glGetUniformLocation (program.getProgramID(), "uRip"); loc >= 0)
            glUniform4f (loc, r0 != nullptr ? r0->radius * 1.13f : -99.0f, r0 != nullptr ? std::max (1.0f - r0->age / 0.7f, 0.0f) : 0.0f,
                         r1 != nullptr ? r1->radius * 1.13f : -99.0f, r1 != nullptr ? std::max (1.0f - r1->age / 0.7f, 0.0f) : 0.0f);
        drawTriangle (program);
    }

    if (! midi)
    {
        auto& program = *gl->stripProgram;
        const float mark = te::keyboardFraction (in.sung, in.voiceType);
        // The same rectangles as stripRect in the model, which also places the software markers;
        // the two have to change together.
        const juce::Rectangle<float> strips[] = { { 34, 466, 1112, 46 }, { 34, 518, 1112, 46 } };
        for (int k = 0; k < 2; ++k)
        {
            const auto vp = viewportFor (strips[k]);
            program.use();
            auto& trail = orb.trails[(size_t) k];
            for (int j = 0; j < OrbState::trailBins; ++j)
            {
                // The cast drops the fraction, so 0.5 becomes 127, and the limit keeps overshoot
                // from wrapping around in a byte.
                const auto b = (juce::uint8) juce::jlimit (0, 255, (int) (trail[(size_t) j] * 255.0f));
                auto* px = &gl->staging[(size_t) (4 * j)];
                px[0] = px[1] = px[2] = b;
                px[3] = 255;
            }
            // The trail sits on unit 1 and the noise on unit 0, matching uT and uNoise.
            // glTexImage2D has read the staging row when it returns, so the next strip may
            // overwrite it.
            glActiveTexture (GL_TEXTURE1);
            glBindTexture (GL_TEXTURE_2D, gl->stripTextures[k]);
            glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, OrbState::trailBins, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, gl->staging.data());
            glActiveTexture (GL_TEXTURE0);
            glBindTexture (GL_TEXTURE_2D, gl->noiseTexture);
            setUniformInt (program, "uNoise", 0);
            setUniformInt (program, "uT", 1);
            setUniform (program, "uRes", (float) vp.getWidth(), (float) vp.getHeight());
            setUniform (program, "uOrigin", (float) vp.getX(), (float) vp.getY());
            setUniform (program, "uTime", t);
            setUniform (program, "uOut", (float) k);
            setUniform (program, "uMark", mark);
            // The sung-pitch mark shows on the upper strip only, and only while the voice is
            // voiced.
            setUniform (program, "uMarkA", k == 0 && in.voiced ? 1.0f : 0.0f);
            drawTriangle (program);
        }
    }

    // JUCE can paint components through this same context after the callback, so the bindings, the
    // program and the full viewport are put back.
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    if (gl->vertexArray != 0)
        glBindVertexArray (0);
    glActiveTexture (GL_TEXTURE1);
    glBindTexture (GL_TEXTURE_2D, 0);
    glActiveTexture (GL_TEXTURE0);
    glBindTexture (GL_TEXTURE_2D, 0);
    glUseProgram (0);
    glViewport (0, 0, W, H);
    if (! measureGlFrames.load())
        return;
    // GL calls only queue work; glFinish waits until it is done, so the time added below includes
    // the drawing itself.
    glFinish();
    glFrames.fetch_add (1);
    glFrameMsTotal.store (glFrameMsTotal.load() + (juce::Time::getMillisecondCounterHiRes() - now));
}
