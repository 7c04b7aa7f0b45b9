// VX3D_RenderStateCache: the last values the Direct3D 8 device sent for ten
// render states, the first 30 texture-stage states of stages 0 and 1 and the
// textures of both stages. A set of an unchanged value does not reach
// Direct3D. 0xFFFFFFFF marks an entry whose value is not known.
#pragma once

#include <cstdint>

// Index into the render-state cache, with the Direct3D state it stands for.
enum VX3D_CachedRenderState : int
{
    VX3D_RS_ALPHATESTENABLE = 0,  // D3DRS_ALPHATESTENABLE (15)
    VX3D_RS_FILLMODE = 1,         // D3DRS_FILLMODE (8)
    VX3D_RS_SRCBLEND = 2,         // D3DRS_SRCBLEND (19)
    VX3D_RS_DESTBLEND = 3,        // D3DRS_DESTBLEND (20)
    VX3D_RS_ZWRITEENABLE = 4,     // D3DRS_ZWRITEENABLE (14)
    VX3D_RS_ZFUNC = 5,            // D3DRS_ZFUNC (23)
    VX3D_RS_SPECULARENABLE = 6,   // D3DRS_SPECULARENABLE (29)
    VX3D_RS_WRAP0 = 7,            // D3DRS_WRAP0 (128)
    VX3D_RS_CLIPPING = 8,         // D3DRS_CLIPPING (136)
    VX3D_RS_CULLMODE = 9,         // D3DRS_CULLMODE (22)
    VX3D_RS_COUNT = 10,
};

constexpr uint32_t VX3D_CACHE_UNKNOWN = 0xFFFFFFFFu;
constexpr int VX3D_CACHED_STAGES = 2;
constexpr int VX3D_CACHED_STAGE_STATES = 30;

// The Direct3D render state behind a cache index.
uint32_t VX3D_CachedRenderStateType(int index);

struct VX3D_RenderStateCache
{
    uint32_t m_stage_states[VX3D_CACHED_STAGES][VX3D_CACHED_STAGE_STATES];
    uint32_t m_render_states[VX3D_RS_COUNT];
    uintptr_t m_textures[VX3D_CACHED_STAGES];  // native texture pointers

    // Every entry unknown; returns 0xFFFFFFFF.
    uint32_t Invalidate()
    {
        for (int s = 0; s < VX3D_CACHED_STAGES; ++s)
            for (int i = 0; i < VX3D_CACHED_STAGE_STATES; ++i)
                m_stage_states[s][i] = VX3D_CACHE_UNKNOWN;
        for (int i = 0; i < VX3D_RS_COUNT; ++i)
            m_render_states[i] = VX3D_CACHE_UNKNOWN;
        for (int s = 0; s < VX3D_CACHED_STAGES; ++s)
            m_textures[s] = ~uintptr_t(0);
        return VX3D_CACHE_UNKNOWN;
    }
};
