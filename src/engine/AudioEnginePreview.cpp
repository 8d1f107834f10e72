#include "engine/AudioEngine.h"

// The preview player is not built yet; nothing ever sets previewActive.
void AudioEngine::renderPreview (float* const*, int, int) noexcept {}
