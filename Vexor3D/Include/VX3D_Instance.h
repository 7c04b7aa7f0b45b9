// VX3D_Instance: one placed copy of a loaded model.
//
// Refers to a main database (the model as loaded: bounds, surface sampling)
// and a render database (whose node tree is drawn; by default the same), and
// carries its own transform, scale, animation clock, detail level, fade and
// free particles. It registers itself with the engine for its whole life.
// While it draws it is the engine's current instance, so that nodes,
// materials, channels and LOD choices can read its settings. The viewer
// derives VX3D_TestApp_Instance from it.
#pragma once

#include "Math/Colour.h"
#include "Math/Math3D.h"
#include "VX3D_List.h"

class VX3D_Camera;
class VX3D_Database;
class VX3D_Mesh;
class VX3D_Node;
class VX3D_Particle;
class VX3D_TextSequence;
class VX3D_TextureMaterial;

// Animation play flags.
enum
{
    VX3D_PLAY_LOOP = 1,
    VX3D_PLAY_REVERSE = 4,
};

class VX3D_Instance
{
public:
    explicit VX3D_Instance(float startTime);

    // --- virtual operations, in slot order
    /* 0 */ virtual ~VX3D_Instance();
    /* 1 */ virtual float* GetBoundingBox(float box[6]);
    /* 2 */ virtual void SetPosition(const Vector3& position);
    /* 3 */ virtual bool GetFade(float* out);
    /* 4 */ virtual void Render(VX3D_Camera* camera);
    /* 5 */ virtual bool RenderIfVisible(VX3D_Camera* camera);
    /* 6 */ virtual void UpdateBoundingSphere();
    /* 7 */ virtual void SetTransform(const Matrix34& transform);
    /* 8 */ virtual void SetDirection(const Vector3& direction);
    /* 9 */ virtual bool IsVisible(VX3D_Camera* camera);

    void SetPlayMode(int ignored, int flags)
    {
        (void)ignored;
        m_play_mode = flags;
    }
    int GetPlayMode() const { return m_play_mode; }
    void SetFrame(int frame) { m_frame = frame; }
    int GetFrame() const { return m_frame; }
    void SetDetailLevel(int level) { m_detail_level = level; }
    int GetDetailLevel() const { return m_detail_level; }
    void SetTextSequence(VX3D_TextSequence* sequence) { m_pTextSequence = sequence; }
    VX3D_TextSequence* GetTextSequence() const { return m_pTextSequence; }
    void SetUniformScale(float s) { SetScale(s, s, s); }
    void SetScale(float x, float y, float z);
    const Vector3& GetScale() const { return m_scale; }
    bool IsScaling() const { return m_scaling; }
    void SetScaling(bool on) { m_scaling = on; }

    void SetDatabase(VX3D_Database* database);
    void SetRenderDatabase(VX3D_Database* database) { m_pRenderDatabase = database; }
    VX3D_Database* GetDatabase() const { return m_pDatabase; }
    VX3D_Database* GetRenderDatabase() const { return m_pRenderDatabase; }
    void SetModel(const char* name);

    void GetDatabaseBox(float box[6]) const;
    void StartAnimation();
    int SetModelDetailLevel(int level);
    void GetNodeWorldMatrix(Matrix34* out, VX3D_Node* node) const;
    void GetVertexPosition(Vector3* out, int faceCount);
    void GetWorldVertexPosition(Vector3* out, int faceCount);
    VX3D_Mesh* FindMeshByFace(VX3D_Node* node, int* k, int level);
    // Hides the instance and breaks its model into debris: the chunk manager
    // gets the render database's root, the transform and these values.
    void PassToChunkManager(const VX3D_Colour& teamColour, const Vector3& extra, int emitterFlag, int faceBudget,
                            const Vector3* vector);

    void DrawDatabase(const Matrix34& transform);
    void UpdateAnimation();

    const Matrix34& GetTransform() const { return m_transform; }
    Matrix34* GetTransformForWrite() { return &m_transform; }
    const float* GetBoundingSphere() const { return m_sphere; } // centre, radius
    float GetStartTime() const { return m_start_time; }
    float GetAnimationTime() const { return m_animation_time; }
    bool IsAnimating() const { return m_animating; }
    void SetAnimating(bool on) { m_animating = on; }
    bool IsVisibleFlag() const { return m_visible; }
    void SetVisible(bool on) { m_visible = on; }
    bool IsFaded() const { return m_faded; }
    float GetFadeValue() const { return m_fade; }
    VX3D_TextureMaterial* GetMaterialOverride() const { return m_pMaterialOverride; }
    int GetRenderMode() const { return m_render_mode; }
    void SetRenderMode(int mode) { m_render_mode = mode; }
    float GetSpriteTimeOffset() const { return m_sprite_time_offset; }
    VX3D_List<VX3D_Particle>& GetParticles() { return m_particles; }

protected:
    int m_play_mode;    // bit 0 loop, bit 2 reverse
    int m_frame;        // -1; >= 1 limits the faces drawn
    int m_detail_level; // -1 lets LOD nodes choose
    float m_start_time;
    float m_animation_time;
    VX3D_List<VX3D_Particle> m_particles;      // owned
    VX3D_TextureMaterial* m_pMaterialOverride; // replaces every mesh's material when set
    int m_render_mode;                         // 3 = each mesh's own culling mode
    Vector3 m_scale;
    bool m_scaling;
    float m_sphere[4]; // copy of the main database's sphere
    float m_sprite_time_offset;
    Matrix34 m_transform; // instance to world
    bool m_reserved;
    bool m_visible;
    bool m_animating;
    bool m_faded;
    float m_fade;
    VX3D_Database* m_pDatabase;         // main database; not owned
    VX3D_Database* m_pRenderDatabase;   // not owned
    VX3D_TextSequence* m_pTextSequence; // not owned
    VX3D_ListEntry* m_pEnginePosition;  // entry in the engine's instance list

private:
    VX3D_Instance(const VX3D_Instance&) = delete;
    VX3D_Instance& operator=(const VX3D_Instance&) = delete;
};
