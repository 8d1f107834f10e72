#pragma once

// Where the effect chain and MIDI panels start their header line, in bottom-panel coordinates,
// so that it clears the tab strip. The main component's layout sets it; message thread only.
extern float bottomPanelHeaderInset;
