#pragma once

// Marks along the start-up, written to stdout when BRENVO_REPORT_WINDOW is set, so the start-up
// benchmark can tell where the time goes without watching the screen. Each line is
// "brenvo: startup <mark> <ns>", the time on the system's monotonic clock, which the benchmark
// shares.
namespace brenvo::startup
{
bool tracing();
void mark (const char* name);
} // namespace brenvo::startup
