// The process clock of the Win32 stand-in: one monotonic clock behind
// timeGetTime, QueryPerformanceCounter and the stand-in cycle counter.
//
// Real mode (the default) follows the host's monotonic clock from the first
// use. With VEXOR_CLOCK=fixed:MS the clock stands still and advances exactly
// MS milliseconds (MS may have a fraction) each time a frame is presented to
// the main window (Platform/Win32/WindowSurface.h), so scripted runs give the
// same pictures every time. Both modes start at 0 and may be moved forward by
// tests. Thread-safe.
//
// Code that must measure the cycle counter's rate should use
// VexorCycleCounterRatePerMs() rather than wait on timeGetTime: under the
// fixed clock time only passes with frames.
#pragma once

#include <cstdint>

// Counts per second of QueryPerformanceCounter.
constexpr int64_t VEXOR_PERFORMANCE_FREQUENCY = 10000000;
// Cycles per millisecond of the stand-in cycle counter (a 1 GHz processor).
constexpr double VEXOR_CYCLES_PER_MS = 1000000.0;

// Nanoseconds since the clock started (fixed or real, plus test advances).
uint64_t VexorClockNowNanoseconds();

// The stand-in time-stamp counter: nanoseconds x VEXOR_CYCLES_PER_MS / 1e6.
unsigned long long VexorReadCycleCounter();
double VexorCycleCounterRatePerMs();

// True under VEXOR_CLOCK=fixed:MS (or after VexorClockSetFixed with MS > 0).
bool VexorClockIsFixed();
double VexorClockFixedStepMs();

// Called by the window surface for every frame presented to the main window;
// advances the fixed clock by one step (nothing in real mode).
void VexorClockOnMainFramePresented();

// Test hooks. SetFixed(ms > 0) switches to the fixed clock with that step,
// SetFixed(0) back to real time; both keep the current reading, so the clock
// never runs backwards. Advance moves the clock forward by ms in either mode.
// Reset restarts it at 0 with the mode of VEXOR_CLOCK.
void VexorClockSetFixed(double msPerFrame);
void VexorClockAdvance(double ms);
void VexorClockReset();

// Parses "fixed:MS"; false (and *msPerFrame untouched) for anything else.
bool VexorParseClockSetting(const char* text, double* msPerFrame);
