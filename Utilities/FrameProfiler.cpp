// Process-wide frame profiler tables: timer names and a ring of ten samples
// per timer. Timer 0 is "Total frame", measured by the frame timer that starts
// with the program.
#include "Utilities/FrameProfiler.h"

#include "Utilities/CpuTimer.h"
#include "Utilities/DynArray.h"
#include "VX3D_Util.h"

namespace
{
struct SampleRow
{
    double samples[FrameProfiler::kSlotCount]; // milliseconds per ring slot
};
static_assert(sizeof(SampleRow) == 80, "a row is ten doubles");

struct Tables
{
    DynArray<char*> names;
    DynArray<SampleRow> rows;
    int current_slot = 0;
    int previous_slot = 0;

    // Names still registered at exit are freed with the tables, so that a
    // program that never calls Shutdown does not leak them.
    ~Tables()
    {
        for (char* name : names)
        {
            delete[] name;
        }
    }
};

// Function-local so that registration from another unit's static
// initialisation finds the tables built.
Tables& GetTables()
{
    static Tables tables;
    return tables;
}

CpuTimer& FrameTimer()
{
    static CpuTimer timer(nullptr);
    return timer;
}

[[maybe_unused]] CpuTimer& g_frame_timer_started = FrameTimer();

// The check the row table makes on an index; a bad index is then not used.
bool CheckIndex(int i)
{
    const bool valid = i >= 0 && i < GetTables().rows.GetCount();
    VX3D_ASSERT_AT(valid, "Utilities/DynArray.h", 90);
    return valid;
}

void AppendTimer(Tables& t, const char* name)
{
    // Keep the two tables the same length even if one growth is refused.
    const int index = t.rows.AddN(1);
    if (index >= t.rows.GetCount())
    {
        return;
    }
    for (double& sample : t.rows[index].samples)
    {
        sample = 0.0;
    }
    t.names.Add(DuplicateString(name));
    if (t.names.GetCount() != t.rows.GetCount())
    {
        t.rows.SetSize(t.names.GetCount());
    }
}
} // namespace

namespace FrameProfiler
{
int RegisterTimer(const char* name)
{
    Tables& t = GetTables();
    if (t.rows.GetCount() == 0)
    {
        AppendTimer(t, "Total frame");
    }
    AppendTimer(t, name);
    return t.rows.GetCount() - 1;
}

void AddTime(int i, double ms)
{
    if (!CheckIndex(i))
    {
        return;
    }
    Tables& t = GetTables();
    t.rows[i].samples[t.current_slot] += ms;
}

void EndFrame()
{
    Tables& t = GetTables();
    if (t.rows.GetCount() == 0)
    {
        return;
    }
    t.rows[0].samples[t.current_slot] = FrameTimer().Elapsed(true);
    t.previous_slot = t.current_slot;
    t.current_slot = (t.current_slot + 1) % kSlotCount;
    for (SampleRow& row : t.rows)
    {
        row.samples[t.current_slot] = 0.0;
    }
}

const char* GetName(int i)
{
    if (!CheckIndex(i))
    {
        return nullptr;
    }
    return GetTables().names[i];
}

double GetLastFrameTime(int i)
{
    if (!CheckIndex(i))
    {
        return 0.0;
    }
    Tables& t = GetTables();
    return t.rows[i].samples[t.previous_slot];
}

double GetAverage(int i)
{
    Tables& t = GetTables();
    double sum = 0.0;
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        if (slot == t.current_slot)
        {
            continue;
        }
        if (!CheckIndex(i))
        {
            continue;
        }
        sum += t.rows[i].samples[slot];
    }
    return sum * 0.1111111111111111;
}

int GetTimerCount()
{
    return GetTables().rows.GetCount();
}

int GetCurrentSlot()
{
    return GetTables().current_slot;
}

void Shutdown()
{
    Tables& t = GetTables();
    for (char* name : t.names)
    {
        delete[] name;
    }
    t.names.Clear();
    t.names.SetCapacity(0);
    t.rows.Clear();
    t.rows.SetCapacity(0);
}
} // namespace FrameProfiler
