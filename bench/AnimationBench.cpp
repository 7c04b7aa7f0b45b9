// Channel evaluation rate: evenly spaced and timed float channels, a colour channel
// and a matrix channel, evaluated as an instance does every frame.
#include "VX3D_AnimationChannel.h"
#include "VX3D_Database.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_StartupOptions.h"

#include <benchmark/benchmark.h>

namespace
{

// Measures how long one channel takes to give its value at a moving time. A benchmark takes the
// database from TheScene, fills a channel with keys outside the timed loop and passes it to
// Evaluate, which moves the animation time on and samples the channel. The time is set through a
// static call, so it is shared state and must be set before the channel is read.
struct Scene
{
    Scene()
    {
        engine = new VX3D_GraphicsEngine("bench", &options);
        g_GraphicsEngine = engine;
        database = new VX3D_Database("bench");
    }
    ~Scene()
    {
        delete database;
        delete engine;
        g_GraphicsEngine = nullptr;
    }
    VX3D_StartupOptions options;
    VX3D_GraphicsEngine* engine;
    VX3D_Database* database;
};

// Built on the first call and shared by the later ones, so engine start-up stays out of the timed
// loops.
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

template <class T> void Evaluate(benchmark::State& state, AnimationChannel<T>& channel)
{
    T out{};
    float t = 0.0f;
    for (auto _ : state)
    {
        t += 0.0137f;
        VX3D_AnimationChannel::SetAnimationTime(t);
        channel.Evaluate(&out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}

void EvenFloat(benchmark::State& state)
{
    AnimationChannel<float> c(TheScene().database, "even", 64);
    c.SetInterpolation(VX3D_INTERP_LINEAR);
    for (int i = 0; i < 64; ++i)
        c.SetKey(i, static_cast<float>(i));
    Evaluate(state, c);
}

void TimedFloat(benchmark::State& state)
{
    AnimationChannel<float> c(TheScene().database, "timed", 64);
    c.SetInterpolation(VX3D_INTERP_LINEAR);
    // Key times grow as the square of the index: key 1 lies at 1/1024, key 63 at 3969/1024, about
    // 3.88. The gaps are uneven, so a key cannot be found by one division.
    for (int i = 0; i < 64; ++i)
        c.SetKey(i, i * i / 1024.0f, static_cast<float>(i));
    Evaluate(state, c);
}

void Colour(benchmark::State& state)
{
    AnimationChannel<VX3D_Colour> c(TheScene().database, "colour", 16);
    c.SetInterpolation(VX3D_INTERP_LINEAR);
    for (int i = 0; i < 16; ++i)
        c.SetKey(i, VX3D_Colour(i / 16.0f, 0.5f, 1.0f - i / 16.0f));
    Evaluate(state, c);
}

void Matrix(benchmark::State& state)
{
    AnimationChannel<Matrix34> c(TheScene().database, "matrix", 16);
    for (int i = 0; i < 16; ++i)
    {
        Matrix34 m{};
        m.T.x = static_cast<float>(i);
        c.SetKey(i, m);
    }
    Evaluate(state, c);
}

} // namespace

BENCHMARK(EvenFloat);
BENCHMARK(TimedFloat);
BENCHMARK(Colour);
BENCHMARK(Matrix);

BENCHMARK_MAIN();
