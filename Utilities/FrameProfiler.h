// FrameProfiler: process-wide named timers that accumulate milliseconds into a
// ring of the last ten frames. Timer 0 is always "Total frame". Main thread only.
#pragma once

namespace FrameProfiler
{
constexpr int kSlotCount = 10;

// Registers "Total frame" first when no timer exists; returns the new index.
int RegisterTimer(const char* name);
// Adds ms to timer i in the current slot; a bad index is reported and ignored.
void AddTime(int i, double ms);
// Closes the frame: timer 0 gets the frame time, the ring moves on.
void EndFrame();
const char* GetName(int i);     // null for a bad index
double GetLastFrameTime(int i); // 0 for a bad index
double GetAverage(int i);       // over the nine slots other than the current one
int GetTimerCount();
int GetCurrentSlot();
// Deletes every name and frees both tables.
void Shutdown();
} // namespace FrameProfiler
