// VX3D_SpriteNode: a scene-graph node (VXM kind 3) that shows a sprite-node
// definition of "Global" at its place: a camera-facing billboard or an
// oriented quad. The definition is found when the node is loaded, by the
// node's name up to its first underscore; the VXM payload is empty.
#pragma once

#include "VX3D_Node.h"

class VX3D_BinaryFileStream;
class VX3D_Database;
class VX3D_SpriteNodeData;

class VX3D_SpriteNode : public VX3D_Node
{
public:
    VX3D_SpriteNode(VX3D_Database* database, VX3D_Node* parent, const char* name);

    VX3D_ElementType GetType() const override { return VX3D_TYPE_SPRITE_NODE; }
    void GetBoundingPoints(DynArray<Vector3>& points, const Matrix34& toRoot) override;
    // Reads nothing; resolves the definition (warns when there is none). 0.
    int Load(VX3D_BinaryFileStream* stream) override;
    void Save(VX3D_BinaryFileStream* stream) override;
    void Render() override;

    // Finds the definition for the node's name in "Global"; null (no report)
    // when there is none.
    static VX3D_SpriteNodeData* FindDefinition(const char* nodeName);
    // The first '_'-separated token of name, leading underscores skipped, into
    // out (cut to fit); false when there is none.
    static bool DefinitionName(const char* name, char* out, int outSize);

    VX3D_SpriteNodeData* GetDefinition() const { return m_pDefinition; }
    void SetDefinition(VX3D_SpriteNodeData* definition) { m_pDefinition = definition; }

private:
    VX3D_SpriteNodeData* m_pDefinition = nullptr; // not owned
};
