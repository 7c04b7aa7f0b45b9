// SRandom: the engine's own random numbers, two independent sequences of one
// linear congruential generator. The free sequence is seeded from the clock
// at start-up (particles, debris, instances); the synchronised sequence only
// from an explicit seed, so equal seeds draw equal numbers.
// The state is process-wide: call the operations as SRandom::Random(n) or
// through the global object g_SRandom. Usable from static initialisation on.
// Main thread only.
#pragma once

#include "Math/Vector.h"
#include "Utilities/BaseTypes.h"

// 256 fixed floats in -0.68638 .. 0.762774, read in a cycle.
extern const float RANDOM_TABLE[256];

class SRandom
{
public:
    // Free sequence. Random(n < 1) is reported and gives 0 (the state still steps).
    static u32 Random(int n);
    static float RandomSigned();            // -1 .. 1 in steps of 0.00002
    static float RandomScaled(float scale); // 0 .. scale
    static Vector3 RandomUnitVector();
    static float TableValue();

    // Synchronised sequence; draws before SetSyncSeed are reported and then
    // drawn from the unseeded state.
    static void SetSyncSeed(u32 seed);
    static void ClearSyncSeed();
    static u32 SyncRandom(u32 n); // n = 0 is reported and gives 0 (the state still steps)
    static float SyncRandomSigned();
    static float SyncRandomScaled(float scale);
    static Vector3 SyncRandomUnitVector();
    // A random unit vector perpendicular to v. A short v is normalised first; a
    // zero or non-number v gives a random unit vector, so the draw always ends.
    static Vector3 RandomPerpendicular(const Vector3& v);
    static float SyncTableValue();

    // State access for tests and for saving a sequence.
    static u32 GetFreeState();
    static void SetFreeState(u32 state);
    static u32 GetFreeTableIndex();
    static void SetFreeTableIndex(u32 index);
    static u32 GetSyncState();
    static u32 GetSyncTableIndex();
    static bool IsSyncSeeded();

    // One step of the generator: (state * 2273 + 31) in wrapping u32, mod 429397397.
    static u32 Step(u32 state) { return (state * 2273u + 31u) % 429397397u; }
};

// The process-wide generator object (its operations are the static ones above).
extern SRandom g_SRandom;
