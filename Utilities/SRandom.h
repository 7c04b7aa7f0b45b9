// SRandom: the engine's own random numbers, two independent sequences of one
// linear congruential generator. The free sequence is seeded from the clock
// at start-up (particles, debris, instances); the synchronised sequence only
// from an explicit seed, so equal seeds draw equal numbers. Main thread only.
#pragma once

#include "Math/Vector.h"
#include "Utilities/BaseTypes.h"

// 256 fixed floats in -0.68638 .. 0.762774, read in a cycle.
extern const float RANDOM_TABLE[256];

class SRandom
{
public:
    // Seeds the free sequence from the clock (srand(time), first non-zero rand()).
    SRandom();

    // Free sequence. Random(n < 1) is reported and gives 0.
    u32 Random(int n);
    float RandomSigned();             // -1 .. 1 in steps of 0.00002
    float RandomScaled(float scale);  // 0 .. scale
    Vector3 RandomUnitVector();
    float TableValue();

    // Synchronised sequence; draws before SetSyncSeed are reported.
    void SetSyncSeed(u32 seed);
    void ClearSyncSeed();
    u32 SyncRandom(u32 n);  // n = 0 is reported and gives 0
    float SyncRandomSigned();
    float SyncRandomScaled(float scale);
    Vector3 SyncRandomUnitVector();
    // A random unit vector perpendicular to v; an arbitrary unit vector for a
    // zero (or non-number) v after a report, so the draw always ends.
    Vector3 RandomPerpendicular(const Vector3& v);
    float SyncTableValue();

    // State access for tests and for saving a sequence.
    u32 GetFreeState() const { return m_free_state; }
    void SetFreeState(u32 state) { m_free_state = state; }
    u32 GetFreeTableIndex() const { return m_free_table_index; }
    void SetFreeTableIndex(u32 index) { m_free_table_index = index; }
    u32 GetSyncState() const { return m_sync_state; }
    u32 GetSyncTableIndex() const { return m_sync_table_index; }
    bool IsSyncSeeded() const { return m_sync_seeded; }

    // One step of the generator: (state * 2273 + 31) mod 429397397 in wrapping u32.
    static u32 Step(u32 state) { return (state * 2273u + 31u) % 429397397u; }

private:
    u32 m_free_state;
    u32 m_free_table_index;
    u32 m_sync_state;
    u32 m_sync_table_index;
    bool m_sync_seeded;
};

// The process-wide generator, usable from static initialisation on.
SRandom& GetSRandom();
extern SRandom& g_SRandom;
