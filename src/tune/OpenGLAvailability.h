#pragma once

// Whether the display can give an OpenGL context at all. Attaching one on an X display without
// GLX ends the program with an X error, so the editor asks first and stays in software.
namespace brenvo
{
bool displayOffersOpenGL();
}
