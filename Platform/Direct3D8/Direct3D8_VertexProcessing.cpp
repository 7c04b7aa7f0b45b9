// Fixed-function transform and lighting, the shader batches, and the device's
// path for draws that are not pre-transformed: process the referenced
// vertices, clip each primitive in clip space, map to the viewport and hand
// the screen-space vertices and triangles to primitive assembly.
#include "Platform/Direct3D8/Direct3D8_VertexProcessing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Direct3D8/Direct3D8_Internal.h"

namespace vxd3d8 {

namespace {

// Vertex data sits at arbitrary byte offsets and strides, so the four bytes are copied out rather
// than read through a float pointer, which would break alignment and aliasing rules.
inline float LoadFloat(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// Unpacks a D3DCOLOR (alpha in the top byte, then red, green, blue) into r, g, b, a order in 0..1.
// For example 0xFF804000 gives 128/255, 64/255, 0 and 1.
inline void LoadColour(const uint8_t* p, float* out)
{
    DWORD d;
    std::memcpy(&d, p, 4);
    out[0] = (float)((d >> 16) & 0xFF) / 255.0f;
    out[1] = (float)((d >> 8) & 0xFF) / 255.0f;
    out[2] = (float)(d & 0xFF) / 255.0f;
    out[3] = (float)(d >> 24) / 255.0f;
}

// Both comparisons are false for NaN, so the order of the tests matters: std::min and std::max
// would not guarantee a zero here.
inline float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; } // NaN gives 0

// Row-vector convention: the result applies a first and then b, so world must be passed before
// view and view before projection. out must not overlap either input, since elements are written
// while the inputs are still being read.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, float out[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += a.m[r][k] * b.m[k][c];
            out[r][c] = s;
        }
}

// Inverse transpose of the upper 3 x 3 (row vectors: n' = n M); the matrix itself when singular.
void NormalMatrix(const float m[4][4], float out[3][3])
{
    const float a = m[0][0], b = m[0][1], c = m[0][2];
    const float d = m[1][0], e = m[1][1], f = m[1][2];
    const float g = m[2][0], h = m[2][1], i = m[2][2];
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    // The negated comparison also catches a NaN determinant, and isfinite catches overflow. In all
    // these cases normals go through the plain matrix instead of being divided by a useless value.
    if (!(std::fabs(det) > 1.0e-20f) || !std::isfinite(det)) {
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) out[r][k] = m[r][k];
        return;
    }
    // A stretch of 2 along x, diag(2, 1, 1), has determinant 2 and gives diag(0.5, 1, 1), which
    // keeps normals perpendicular to the stretched surface. Lengths do change, so unit normals
    // need the normalize step in LightBatch.
    const float s = 1.0f / det;
    // Cofactor matrix divided by the determinant is the inverse transpose.
    out[0][0] = A * s, out[0][1] = B * s, out[0][2] = C * s;
    out[1][0] = -(b * i - c * h) * s, out[1][1] = (a * i - c * g) * s, out[1][2] = -(a * h - b * g) * s;
    out[2][0] = (b * f - c * e) * s, out[2][1] = -(a * f - c * d) * s, out[2][2] = (a * e - b * d) * s;
}

void CopyColour(const D3DCOLORVALUE& c, float* out)
{
    out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
}

// Per-batch component arrays.
struct Batch {
    // One array per component, so that the loops run over a single lane index. A batch is reused
    // for successive groups of vertices, and a short last group leaves old values in the lanes
    // from n on; no loop may read past n.
    alignas(32) float px[VP_BATCH], py[VP_BATCH], pz[VP_BATCH];    // object space
    alignas(32) float vx[VP_BATCH], vy[VP_BATCH], vz[VP_BATCH];    // camera space
    alignas(32) float nx[VP_BATCH], ny[VP_BATCH], nz[VP_BATCH];    // camera space
    alignas(32) float dr[VP_BATCH], dg[VP_BATCH], db[VP_BATCH];    // diffuse light sum
    alignas(32) float ar[VP_BATCH], ag[VP_BATCH], ab[VP_BATCH];    // ambient light sum
    alignas(32) float sr[VP_BATCH], sg[VP_BATCH], sb[VP_BATCH];    // specular light sum
    alignas(32) float vertexDiffuse[4][VP_BATCH], vertexSpecular[4][VP_BATCH];
};

// The colour a material source names for vertex i.
inline const float* SourceColour(DWORD source, const float* material, const Batch& b, bool hasDiffuse,
                                 bool hasSpecular, bool colorVertex, int i, float* scratch)
{
    // A vertex colour is used only when colour vertices are enabled, the source names it and the
    // format really contains it; otherwise the material's colour is the fallback. The result
    // points either into scratch or at the material, so scratch must outlive its use.
    if (colorVertex && source == D3DMCS_COLOR1 && hasDiffuse) {
        for (int k = 0; k < 4; ++k) scratch[k] = b.vertexDiffuse[k][i];
        return scratch;
    }
    if (colorVertex && source == D3DMCS_COLOR2 && hasSpecular) {
        for (int k = 0; k < 4; ++k) scratch[k] = b.vertexSpecular[k][i];
        return scratch;
    }
    return material;
}

// Adds up the light reaching the first n lanes, before any material colour is applied;
// ProcessFixedFunction multiplies the sums by the material. It needs vx..vz and nx..nz filled in
// camera space, and overwrites the normals when normalize is set.
void LightBatch(const FixedFunctionSetup& s, Batch& b, int n)
{
    for (int i = 0; i < n; ++i) {
        // The sums are built with +=, so they must start from zero for each batch or light would
        // carry over from the vertices before.
        b.dr[i] = b.dg[i] = b.db[i] = 0.0f;
        b.ar[i] = b.ag[i] = b.ab[i] = 0.0f;
        b.sr[i] = b.sg[i] = b.sb[i] = 0.0f;
    }
    if (s.normalize) {
        for (int i = 0; i < n; ++i) {
            const float len = std::sqrt(b.nx[i] * b.nx[i] + b.ny[i] * b.ny[i] + b.nz[i] * b.nz[i]);
            // A zero normal, which is also what a format without normals supplies, stays zero
            // instead of becoming NaN. It then fails the nl test below and receives ambient light
            // only.
            const float inv = len > 0.0f ? 1.0f / len : 0.0f;
            b.nx[i] *= inv, b.ny[i] *= inv, b.nz[i] *= inv;
        }
    }
    const float power = s.material.Power;
    for (int l = 0; l < s.lightCount; ++l) {
        const FixedFunctionLight& L = s.lights[l];
        for (int i = 0; i < n; ++i) {
            float lx, ly, lz, atten = 1.0f;
            if (L.type == D3DLIGHT_DIRECTIONAL) {
                // l points from the vertex towards the light, so the direction of travel is
                // negated. Directional lights skip range, attenuation and cone, and keep atten at
                // 1.
                lx = -L.direction[0], ly = -L.direction[1], lz = -L.direction[2];
            } else {
                lx = L.position[0] - b.vx[i], ly = L.position[1] - b.vy[i], lz = L.position[2] - b.vz[i];
                const float d2 = lx * lx + ly * ly + lz * lz;
                const float d = std::sqrt(d2);
                if (!(d <= L.range)) continue; // beyond the range (or NaN): no light at all
                // A vertex exactly at the light has no direction to it: l becomes zero, so it gets
                // the ambient part but no diffuse or specular.
                const float inv = d > 0.0f ? 1.0f / d : 0.0f;
                lx *= inv, ly *= inv, lz *= inv;
                const float denominator = L.attenuation[0] + L.attenuation[1] * d + L.attenuation[2] * d2;
                // With factors 0, 0.5, 0 and a distance of 4 the denominator is 2 and atten is
                // 0.5. A denominator of zero, as when all three factors are zero, means no
                // attenuation instead of a division by zero.
                atten = denominator > 0.0f ? 1.0f / denominator : 1.0f;
                if (L.type == D3DLIGHT_SPOT) {
                    // The cosine of the angle between the spot's axis and the ray from the light
                    // to this vertex; larger means nearer the axis, so the inner cone has the
                    // larger cosine.
                    const float rho = -(lx * L.direction[0] + ly * L.direction[1] + lz * L.direction[2]);
                    float spot;
                    if (rho > L.cosHalfTheta)
                        spot = 1.0f;
                    else if (rho <= L.cosHalfPhi)
                        spot = 0.0f;
                    else {
                        // Reached only when cosHalfPhi < rho <= cosHalfTheta, so the divisor is
                        // positive even though both cones may be set equal. With cosines 0.9 and
                        // 0.5 and rho 0.7, t is 0.5, and a falloff of 2 turns it into 0.25.
                        const float t = (rho - L.cosHalfPhi) / (L.cosHalfTheta - L.cosHalfPhi);
                        spot = L.falloff == 1.0f ? t : std::pow(t, L.falloff);
                    }
                    atten *= spot;
                }
            }
            // Ambient is added before the facing test because it does not depend on the normal: a
            // surface turned away from the light still gets it. Attenuation and the spot cone do
            // apply to it.
            b.ar[i] += L.ambient[0] * atten, b.ag[i] += L.ambient[1] * atten, b.ab[i] += L.ambient[2] * atten;
            const float nl = b.nx[i] * lx + b.ny[i] * ly + b.nz[i] * lz;
            // Surfaces facing away stop here, so they get no specular highlight either, even where
            // the half vector alone would give one.
            if (!(nl > 0.0f)) continue;
            const float k = nl * atten;
            b.dr[i] += L.diffuse[0] * k, b.dg[i] += L.diffuse[1] * k, b.db[i] += L.diffuse[2] * k;
            if (!s.specular) continue;
            // Without a local viewer the direction to the eye is the same for every vertex:
            // straight back along -z, as camera space looks along +z. With one it is the
            // normalised vector from the vertex to the camera at the origin.
            float ex = 0.0f, ey = 0.0f, ez = -1.0f;
            if (s.localViewer) {
                const float len = std::sqrt(b.vx[i] * b.vx[i] + b.vy[i] * b.vy[i] + b.vz[i] * b.vz[i]);
                const float inv = len > 0.0f ? -1.0f / len : 0.0f;
                ex = b.vx[i] * inv, ey = b.vy[i] * inv, ez = b.vz[i] * inv;
            }
            float hx = lx + ex, hy = ly + ey, hz = lz + ez;
            const float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
            // h is zero when light and eye directions are exactly opposite; the division below
            // would then give NaN.
            if (!(hl > 0.0f)) continue;
            const float nh = (b.nx[i] * hx + b.ny[i] * hy + b.nz[i] * hz) / hl;
            if (!(nh > 0.0f)) continue;
            const float sp = std::pow(nh, power) * atten;
            b.sr[i] += L.specular[0] * sp, b.sg[i] += L.specular[1] * sp, b.sb[i] += L.specular[2] * sp;
        }
    }
}

} // namespace

// Walks the flags in the fixed order in which Direct3D lays out a vertex, adding each element's
// size to offset. Position, normal, diffuse and one default texture set give normal at 12, diffuse
// at 24, texcoord at 28 and a size of 36. Absent elements keep the offset -1.
VertexFormat DecodeVertexFormat(DWORD fvf)
{
    VertexFormat f{};
    f.normal = f.diffuse = f.specular = f.texcoord[0] = f.texcoord[1] = -1;
    UINT offset = 0;
    f.drawable = true;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: offset = 12; break;
    case D3DFVF_XYZRHW: offset = 16; f.pretransformed = true; break;
    // Blend weights lie between the position and the normal. They are only stepped over here, four
    // bytes each, so that later offsets come out right.
    case D3DFVF_XYZB1: offset = 16; break;
    case D3DFVF_XYZB2: offset = 20; break;
    case D3DFVF_XYZB3: offset = 24; break;
    case D3DFVF_XYZB4: offset = 28; break;
    case D3DFVF_XYZB5: offset = 32; break;
    default: f.drawable = false; break;
    }
    if (fvf & D3DFVF_NORMAL) {
        f.normal = (int)offset;
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE) offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        f.diffuse = (int)offset;
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        f.specular = (int)offset;
        offset += 4;
    }
    const UINT sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (UINT i = 0; i < sets && i < 8; ++i) {
        // Each set has a two-bit size code from bit 16 up, and the codes are not in numeric order:
        // 0 means two floats, 1 three, 2 four and 3 one.
        static const int floats[4] = {2, 3, 4, 1};
        const int n = floats[(fvf >> (16 + 2 * i)) & 3];
        if (i < 2) {
            f.texcoord[i] = (int)offset;
            f.texcoordFloats[i] = n;
        }
        // Sets beyond the second are not recorded but still count towards size, which the caller
        // compares with the stride and the available bytes.
        offset += (UINT)n * 4;
    }
    f.size = offset;
    return f;
}

// Reads at most two floats per set. A one-float set gets 0 as its second coordinate, since the
// bytes after it belong to the next element or vertex.
void LoadTexcoords(const VertexFormat& f, const uint8_t* p, float t[2][2])
{
    for (int set = 0; set < 2; ++set) {
        if (f.texcoord[set] >= 0) {
            t[set][0] = LoadFloat(p + f.texcoord[set]);
            t[set][1] = f.texcoordFloats[set] >= 2 ? LoadFloat(p + f.texcoord[set] + 4) : 0.0f;
        } else {
            t[set][0] = t[set][1] = 0.0f;
        }
    }
}

// Gathers everything that is constant over a draw, so that the per-vertex loops need no render
// states or world-space data. Lights end up in camera space, the space in which LightBatch has
// positions and normals.
void BuildFixedFunctionSetup(const D3DMATRIX& world, const D3DMATRIX& view, const D3DMATRIX& projection,
                             const D3DMATERIAL8& material, const D3DLIGHT8* lights, int count,
                             const DWORD* rs, FixedFunctionSetup& out)
{
    Multiply(world, view, out.worldView);
    D3DMATRIX wv;
    std::memcpy(wv.m, out.worldView, sizeof(wv.m));
    Multiply(wv, projection, out.worldViewProjection);
    NormalMatrix(out.worldView, out.normalMatrix);
    out.lighting = rs[D3DRS_LIGHTING] != 0;
    out.specular = rs[D3DRS_SPECULARENABLE] != 0;
    out.normalize = rs[D3DRS_NORMALIZENORMALS] != 0;
    out.localViewer = rs[D3DRS_LOCALVIEWER] != 0;
    out.colorVertex = rs[D3DRS_COLORVERTEX] != 0;
    out.diffuseSource = rs[D3DRS_DIFFUSEMATERIALSOURCE];
    out.ambientSource = rs[D3DRS_AMBIENTMATERIALSOURCE];
    out.specularSource = rs[D3DRS_SPECULARMATERIALSOURCE];
    out.emissiveSource = rs[D3DRS_EMISSIVEMATERIALSOURCE];
    out.material = material;
    const DWORD a = rs[D3DRS_AMBIENT];
    out.ambient[0] = (float)((a >> 16) & 0xFF) / 255.0f;
    out.ambient[1] = (float)((a >> 8) & 0xFF) / 255.0f;
    out.ambient[2] = (float)(a & 0xFF) / 255.0f;
    out.ambient[3] = (float)(a >> 24) / 255.0f;
    out.lightCount = 0;
    for (int i = 0; i < count && out.lightCount < VP_MAX_LIGHTS; ++i) {
        const D3DLIGHT8& in = lights[i];
        // The slot is filled before the type is checked, but lightCount grows only at the end. A
        // light of unknown type is therefore overwritten by the next one, and lights[0 ..
        // lightCount - 1] stays free of gaps.
        FixedFunctionLight& L = out.lights[out.lightCount];
        L.type = in.Type;
        CopyColour(in.Diffuse, L.diffuse);
        CopyColour(in.Specular, L.specular);
        CopyColour(in.Ambient, L.ambient);
        // Positions and directions are given in world space: into camera space with VIEW.
        const float p[3] = {in.Position.x, in.Position.y, in.Position.z};
        const float d[3] = {in.Direction.x, in.Direction.y, in.Direction.z};
        for (int k = 0; k < 3; ++k) {
            // The position takes the translation row of the view matrix, while the direction,
            // having no location, takes only the upper 3 x 3.
            L.position[k] = p[0] * view.m[0][k] + p[1] * view.m[1][k] + p[2] * view.m[2][k] + view.m[3][k];
            L.direction[k] = d[0] * view.m[0][k] + d[1] * view.m[1][k] + d[2] * view.m[2][k];
        }
        const float len = std::sqrt(L.direction[0] * L.direction[0] + L.direction[1] * L.direction[1] +
                                    L.direction[2] * L.direction[2]);
        // Normalised because LightBatch uses the direction as a unit vector in its dot products; a
        // zero direction is left at zero.
        if (len > 0.0f)
            for (float& c : L.direction) c /= len;
        L.range = in.Range;
        L.falloff = in.Falloff;
        L.attenuation[0] = in.Attenuation0;
        L.attenuation[1] = in.Attenuation1;
        L.attenuation[2] = in.Attenuation2;
        // Theta and Phi are full cone angles, so half of each is compared with the angle from the
        // axis. Taking cosines here saves an inverse cosine per vertex.
        L.cosHalfTheta = std::cos(0.5f * in.Theta);
        L.cosHalfPhi = std::cos(0.5f * in.Phi);
        if (L.type != D3DLIGHT_DIRECTIONAL && L.type != D3DLIGHT_POINT && L.type != D3DLIGHT_SPOT) continue;
        ++out.lightCount;
    }
}

namespace {

// Lane i of a batch's colour from the vertex's packed D3DCOLOR, or `missing` in every channel without one.
void VertexColour(const uint8_t* packed, float missing, float (*lanes)[VP_BATCH], int i)
{
    // The defaults are set first, so a null packed pointer simply leaves them in place.
    float c[4] = {missing, missing, missing, missing};
    if (packed) LoadColour(packed, c);
    for (int k = 0; k < 4; ++k)
        lanes[k][i] = c[k];
}

} // namespace

// Writes out[0 .. count - 1], where out[0] belongs to vertex `first` of the stream. Bounds are not
// checked here: the caller must have established that all count vertices lie within bytes.
void ProcessFixedFunction(const FixedFunctionSetup& s, const VertexFormat& f, const uint8_t* bytes, UINT stride,
                          UINT first, UINT count, ClipVertex* out)
{
    Batch b;
    const bool hasDiffuse = f.diffuse >= 0, hasSpecular = f.specular >= 0;
    float material[4][4]; // diffuse, ambient, specular, emissive
    CopyColour(s.material.Diffuse, material[0]);
    CopyColour(s.material.Ambient, material[1]);
    CopyColour(s.material.Specular, material[2]);
    CopyColour(s.material.Emissive, material[3]);
    const float(*m)[4] = s.worldViewProjection;
    const float(*wv)[4] = s.worldView;
    const float(*nm)[3] = s.normalMatrix;

    for (UINT start = 0; start < count; start += VP_BATCH) {
        const int n = (int)std::min<UINT>(VP_BATCH, count - start);
        // Widened to size_t before the multiplication, so a large vertex number times the stride
        // does not wrap at 32 bits.
        const uint8_t* base = bytes + (size_t)(first + start) * stride;
        for (int i = 0; i < n; ++i) {
            const uint8_t* p = base + (size_t)i * stride;
            b.px[i] = LoadFloat(p), b.py[i] = LoadFloat(p + 4), b.pz[i] = LoadFloat(p + 8);
        }
        // Clip-space position.
        for (int i = 0; i < n; ++i) {
            ClipVertex& o = out[start + (UINT)i];
            for (int k = 0; k < 4; ++k)
                o.p[k] = b.px[i] * m[0][k] + b.py[i] * m[1][k] + b.pz[i] * m[2][k] + m[3][k];
        }
        for (int i = 0; i < n; ++i) {
            const uint8_t* p = base + (size_t)i * stride;
            // A missing diffuse colour is opaque white, a missing specular one black.
            VertexColour(hasDiffuse ? p + f.diffuse : nullptr, 1.0f, b.vertexDiffuse, i);
            VertexColour(hasSpecular ? p + f.specular : nullptr, 0.0f, b.vertexSpecular, i);
            ClipVertex& o = out[start + (UINT)i];
            LoadTexcoords(f, p, o.t);
        }
        // With lighting off, the vertex colours go straight through. They need no clamp, as they
        // come from bytes divided by 255 or from the defaults 0 and 1.
        if (!s.lighting) {
            for (int i = 0; i < n; ++i) {
                ClipVertex& o = out[start + (UINT)i];
                for (int k = 0; k < 4; ++k) o.c[k] = b.vertexDiffuse[k][i];
                for (int k = 0; k < 3; ++k) o.s[k] = b.vertexSpecular[k][i];
            }
            continue;
        }
        // Camera-space position and normal.
        for (int i = 0; i < n; ++i) {
            b.vx[i] = b.px[i] * wv[0][0] + b.py[i] * wv[1][0] + b.pz[i] * wv[2][0] + wv[3][0];
            b.vy[i] = b.px[i] * wv[0][1] + b.py[i] * wv[1][1] + b.pz[i] * wv[2][1] + wv[3][1];
            b.vz[i] = b.px[i] * wv[0][2] + b.py[i] * wv[1][2] + b.pz[i] * wv[2][2] + wv[3][2];
        }
        for (int i = 0; i < n; ++i) {
            float x = 0.0f, y = 0.0f, z = 0.0f;
            if (f.normal >= 0) {
                const uint8_t* p = base + (size_t)i * stride + f.normal;
                x = LoadFloat(p), y = LoadFloat(p + 4), z = LoadFloat(p + 8);
            }
            b.nx[i] = x * nm[0][0] + y * nm[1][0] + z * nm[2][0];
            b.ny[i] = x * nm[0][1] + y * nm[1][1] + z * nm[2][1];
            b.nz[i] = x * nm[0][2] + y * nm[1][2] + z * nm[2][2];
        }
        LightBatch(s, b, n);
        for (int i = 0; i < n; ++i) {
            // One scratch row per source: the four pointers are used together below, and a shared
            // row would let the last lookup overwrite the others.
            float scratch[4][4];
            const float* diffuse = SourceColour(s.diffuseSource, material[0], b, hasDiffuse, hasSpecular,
                                                s.colorVertex, i, scratch[0]);
            const float* ambient = SourceColour(s.ambientSource, material[1], b, hasDiffuse, hasSpecular,
                                                s.colorVertex, i, scratch[1]);
            const float* specular = SourceColour(s.specularSource, material[2], b, hasDiffuse, hasSpecular,
                                                 s.colorVertex, i, scratch[2]);
            const float* emissive = SourceColour(s.emissiveSource, material[3], b, hasDiffuse, hasSpecular,
                                                 s.colorVertex, i, scratch[3]);
            ClipVertex& o = out[start + (UINT)i];
            const float light[3][3] = {{b.dr[i], b.dg[i], b.db[i]}, {b.ar[i], b.ag[i], b.ab[i]},
                                       {b.sr[i], b.sg[i], b.sb[i]}};
            for (int k = 0; k < 3; ++k) {
                // s.ambient is the scene-wide ambient light and light[1] that of the lights.
                // Specular stays in its own output instead of being added in, so each is clamped
                // separately.
                o.c[k] = Clamp01(emissive[k] + ambient[k] * (s.ambient[k] + light[1][k]) + diffuse[k] * light[0][k]);
                o.s[k] = s.specular ? Clamp01(specular[k] * light[2][k]) : 0.0f;
            }
            // Alpha comes from the diffuse source alone; light does not change it.
            o.c[3] = Clamp01(diffuse[3]);
        }
    }
}

// Produces the same ClipVertex layout as ProcessFixedFunction, so clipping and projection after it
// need not know which path ran. As there, the caller has already checked the vertex range.
void ProcessVertexShader(VertexShaderMachine& machine, const VertexShaderProgram& program,
                         const VertexShaderDeclaration& declaration, const float (*constants)[4],
                         const uint8_t* bytes, UINT stride, UINT first, UINT count, ClipVertex* out)
{
    VertexShaderOutputs o;
    for (UINT start = 0; start < count; start += VS_BATCH) {
        const int n = (int)std::min<UINT>(VS_BATCH, count - start);
        machine.FetchInputs(declaration, bytes, stride, first + start, n);
        machine.Run(program, constants, n, o);
        for (int i = 0; i < n; ++i) {
            ClipVertex& v = out[start + (UINT)i];
            for (int k = 0; k < 4; ++k) v.p[k] = o.position[k][i];
            for (int k = 0; k < 4; ++k) v.c[k] = o.diffuse[k][i];
            for (int k = 0; k < 3; ++k) v.s[k] = o.specular[k][i];
            for (int t = 0; t < 2; ++t) {
                v.t[t][0] = o.texcoord[t][0][i];
                v.t[t][1] = o.texcoord[t][1][i];
            }
        }
    }
}

// The device's path for untransformed vertices and vertex shaders.
HRESULT Device::ProcessAndDraw(D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* bytes, size_t available,
                               UINT first, UINT count, UINT stride, const uint8_t* indices, bool indices32,
                               UINT indexOffset)
{
    if (stride == 0) return D3DERR_INVALIDCALL;
    // Bit 0 tells the two kinds of handle apart: set, it is a key into m_shaders; clear, the value
    // itself is a vertex format code.
    if (m_vertex_shader & 1) {
        auto it = m_shaders.find(m_vertex_shader);
        // A shader made from a declaration alone has nothing to run here.
        if (it == m_shaders.end() || !it->second.hasFunction) return D3D_OK;
        const VertexShaderRecord& shader = it->second;
        if (stride < shader.decoded.size) return D3DERR_INVALIDCALL;
        // The last vertex needs only its own size, not a full stride. With first 10, count 4,
        // stride 32 and size 28, the draw needs 13 * 32 + 28 = 444 bytes. The sum is 64-bit so it
        // cannot wrap, and count is tested first because count - 1 would.
        if (count > 0 && ((uint64_t)first + count - 1) * stride + shader.decoded.size > available)
            return D3DERR_INVALIDCALL;
        // The program's own definitions override the device's constants for this draw, in a local
        // copy so that the application's values in m_shader_constants survive.
        float constants[VS_CONSTANTS][4];
        std::memcpy(constants, m_shader_constants, sizeof(constants));
        for (const auto& d : shader.program.definitions) std::memcpy(constants[d.first], d.second.data(), 16);
        if (!m_shader_machine) m_shader_machine.reset(new VertexShaderMachine());
        m_clip_vertices.resize(count); // only once the vertices are known to be there
        ProcessVertexShader(*m_shader_machine, shader.program, shader.decoded, constants, bytes, stride, first,
                            count, m_clip_vertices.data());
    } else {
        const VertexFormat format = DecodeVertexFormat(m_vertex_shader);
        if (!format.drawable) return D3D_OK;
        if (stride < format.size) return D3DERR_INVALIDCALL;
        if (count > 0 && ((uint64_t)first + count - 1) * stride + format.size > available) return D3DERR_INVALIDCALL;
        D3DLIGHT8 lights[VP_MAX_LIGHTS];
        int lightCount = 0;
        for (const auto& entry : m_lights) {
            if (!entry.second.enabled) continue;
            if (lightCount == VP_MAX_LIGHTS) break;
            lights[lightCount++] = entry.second.light;
        }
        m_clip_vertices.resize(count); // only once the vertices are known to be there
        FixedFunctionSetup setup;
        BuildFixedFunctionSetup(m_world[0], m_view, m_projection, m_material, lights, lightCount, m_render_states,
                                setup);
        ProcessFixedFunction(setup, format, bytes, stride, first, count, m_clip_vertices.data());
    }

    DrawState st;
    if (!BuildDrawState(st)) return D3D_OK;
    // The same plane set must go to ClipCode and to both clip functions; otherwise a vertex could
    // be marked outside a plane that the clipper never cuts against.
    const unsigned planes = m_render_states[D3DRS_CLIPPING] ? (unsigned)CLIP_VIEW_VOLUME : (unsigned)CLIP_UNSAFE;
    m_clip_codes.resize(count);
    m_raster_vertices.resize(count);
    for (UINT i = 0; i < count; ++i) {
        m_clip_codes[i] = (uint8_t)ClipCode(m_clip_vertices[i], planes);
        // Only vertices with code 0 are projected. Other slots hold leftover values, and emit
        // never passes on an index to them.
        if (m_clip_codes[i] == 0) ProjectToViewport(m_clip_vertices[i], m_viewport, m_raster_vertices[i]);
    }

    // Slot of the k-th vertex of the primitive stream; out-of-range indices give `count`.
    auto slot = [&](UINT k) -> UINT {
        // For an indexed draw with indexOffset 100 and count 50, index 120 gives slot 20, while 90
        // and 150 give count. Testing value < indexOffset first keeps the unsigned subtraction
        // from wrapping.
        if (!indices) return k;
        const UINT value = ReadIndex(indices, indices32, k);
        return value < indexOffset || value - indexOffset >= count ? count : value - indexOffset;
    };
    m_clip_indices.clear();
    auto emitClipped = [&](const UINT* corners, int n) {
        ClipVertex in[3];
        // Works on copies, because neighbouring primitives share these vertices and must see them
        // uncut and with their own colours.
        for (int k = 0; k < n; ++k) in[k] = m_clip_vertices[corners[k]];
        // Flat shading keeps the first (provoking) vertex's colours on every piece.
        if (st.flatShade)
            for (int k = 1; k < n; ++k) {
                std::memcpy(in[k].c, in[0].c, sizeof(in[0].c));
                std::memcpy(in[k].s, in[0].s, sizeof(in[0].s));
            }
        ClipVertex clipped[CLIP_MAX_VERTICES];
        int m = 2;
        if (n == 2) {
            if (!ClipSegmentToVolume(in[0], in[1], planes)) return;
            clipped[0] = in[0];
            clipped[1] = in[1];
        } else {
            m = ClipPolygonToVolume(in, n, planes, clipped);
            if (m < 3) return;
        }
        // New vertices go after the first count slots, so existing indices stay valid. They are
        // addressed by index throughout, since the resize may move the array.
        const UINT base = (UINT)m_raster_vertices.size();
        m_raster_vertices.resize(base + (UINT)m);
        for (int k = 0; k < m; ++k) ProjectToViewport(clipped[k], m_viewport, m_raster_vertices[base + (UINT)k]);
        if (n == 2) {
            m_clip_indices.push_back(base);
            m_clip_indices.push_back(base + 1);
            return;
        }
        // The clipped polygon is convex, so it splits into a fan around its first vertex: five
        // corners give (0,1,2), (0,2,3) and (0,3,4), relative to base.
        for (int k = 1; k + 1 < m; ++k) {
            m_clip_indices.push_back(base);
            m_clip_indices.push_back(base + (UINT)k);
            m_clip_indices.push_back(base + (UINT)k + 1);
        }
    };
    auto emit = [&](const UINT* corners, int n) {
        // Codes 1, 1 and 3 leave all at 1, so the primitive is dropped; codes 1, 2 and 0 give any
        // 3 and all 0, so it must be cut. One that is outside without sharing a plane also reaches
        // the clipper, which then returns too few corners.
        unsigned any = 0, all = 0xFF;
        for (int k = 0; k < n; ++k) {
            if (corners[k] >= count) return; // an index outside the given range drops the primitive
            any |= m_clip_codes[corners[k]];
            all &= m_clip_codes[corners[k]];
        }
        if (all) return; // wholly outside one plane
        if (!any) {
            for (int k = 0; k < n; ++k) m_clip_indices.push_back(corners[k]);
            return;
        }
        emitClipped(corners, n);
    };

    D3DPRIMITIVETYPE assembled = D3DPT_TRIANGLELIST;
    switch (type) {
    case D3DPT_TRIANGLELIST:
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        for (UINT p = 0; p < primitiveCount; ++p) {
            // The provoking vertex comes first; rotating a triangle keeps its winding.
            UINT c[3];
            // Strip triangle 1 takes slots 1, 3, 2 and triangle 2 takes 2, 3, 4, so both turn the
            // same way round.
            if (type == D3DPT_TRIANGLELIST) {
                c[0] = slot(3 * p), c[1] = slot(3 * p + 1), c[2] = slot(3 * p + 2);
            } else if (type == D3DPT_TRIANGLESTRIP) {
                // Every second triangle of a strip is reversed to keep one winding; vertex p provokes.
                if (p & 1)
                    c[0] = slot(p), c[1] = slot(p + 2), c[2] = slot(p + 1);
                else
                    c[0] = slot(p), c[1] = slot(p + 1), c[2] = slot(p + 2);
            } else {
                // The shared centre goes last, so the provoking vertex of fan triangle p is p + 1;
                // triangle 0 is 1, 2, 0.
                c[0] = slot(p + 1), c[1] = slot(p + 2), c[2] = slot(0);
            }
            emit(c, 3);
        }
        break;
    case D3DPT_LINELIST:
    case D3DPT_LINESTRIP:
        assembled = D3DPT_LINELIST;
        for (UINT p = 0; p < primitiveCount; ++p) {
            UINT c[2];
            c[0] = type == D3DPT_LINELIST ? slot(2 * p) : slot(p);
            c[1] = type == D3DPT_LINELIST ? slot(2 * p + 1) : slot(p + 1);
            emit(c, 2);
        }
        break;
    case D3DPT_POINTLIST:
        assembled = D3DPT_POINTLIST;
        for (UINT p = 0; p < primitiveCount; ++p) {
            const UINT a = slot(p);
            // Points are kept or dropped whole by their position; a < count must be tested first,
            // as slot returns count for a bad index.
            if (a < count && m_clip_codes[a] == 0) m_clip_indices.push_back(a);
        }
        break;
    default:
        return D3D_OK;
    }
    // Strips and fans have been expanded to plain lists by now. Each emit adds complete groups of
    // indices, so the division leaves no remainder.
    const UINT per = assembled == D3DPT_TRIANGLELIST ? 3 : assembled == D3DPT_LINELIST ? 2 : 1;
    const UINT primitives = (UINT)m_clip_indices.size() / per;
    // The indices are passed as 32-bit values with no offset, as they already are slots in
    // m_raster_vertices.
    if (primitives > 0)
        DrawAssembled(st, assembled, primitives, reinterpret_cast<const uint8_t*>(m_clip_indices.data()), true, 0);
    return D3D_OK;
}

} // namespace vxd3d8
