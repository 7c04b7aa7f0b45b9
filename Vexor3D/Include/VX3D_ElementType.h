// The kinds of database element and the indices of a database's eight typed
// lists. GetType() of every element class returns one VX3D_ElementType; the
// database adders put each kind into its VX3D_DatabaseList.
#pragma once

// What an element is. The values are stored in VXM node records, so they never
// change.
enum VX3D_ElementType : int
{
    VX3D_TYPE_NODE = 0,                      // plain scene-graph node
    VX3D_TYPE_MESH = 1,
    VX3D_TYPE_LIGHT = 2,                     // every light kind
    VX3D_TYPE_SPRITE_NODE = 3,
    VX3D_TYPE_SPRITE = 4,
    VX3D_TYPE_TEXTURE = 5,
    VX3D_TYPE_LIGHTING_MATERIAL = 6,
    VX3D_TYPE_TEXTURE_MATERIAL = 7,          // also the dot3 and self-illuminating materials
    VX3D_TYPE_CAMERA = 8,
    VX3D_TYPE_MESH_MRM = 9,                  // multi-resolution mesh
    VX3D_TYPE_ANIMATION_CHANNEL = 10,        // every value type
    VX3D_TYPE_LOD_CONTROL_NODE = 11,
    VX3D_TYPE_PARTICLE_EMITTER = 12,         // an emitter instance
    VX3D_TYPE_SPRITE_NODE_DATA = 13,         // sprite-node definition
    VX3D_TYPE_TEXT_SEQUENCE = 14,
    VX3D_TYPE_PARTICLE_EMITTER_TEMPLATE = 15,
};

// The highest kind a VXM node record may carry.
constexpr int VX3D_TYPE_LAST_NODE_KIND = 16;

// True for the kinds that derive from VX3D_Node.
constexpr bool VX3D_IsNodeType(int type)
{
    return type == VX3D_TYPE_NODE || type == VX3D_TYPE_MESH || type == VX3D_TYPE_LIGHT ||
           type == VX3D_TYPE_SPRITE_NODE || type == VX3D_TYPE_CAMERA || type == VX3D_TYPE_MESH_MRM ||
           type == VX3D_TYPE_LOD_CONTROL_NODE || type == VX3D_TYPE_PARTICLE_EMITTER ||
           type == VX3D_TYPE_PARTICLE_EMITTER_TEMPLATE;
}

// The eight typed lists of a database.
enum VX3D_DatabaseList : int
{
    VX3D_LIST_SPRITES = 0,
    VX3D_LIST_LIGHTING_MATERIALS = 1,
    VX3D_LIST_TEXTURE_MATERIALS = 2,
    VX3D_LIST_ANIMATION_CHANNELS = 3,
    VX3D_LIST_NODES = 4,
    VX3D_LIST_TEXTURES = 5,
    VX3D_LIST_SPRITE_NODE_DATA = 6,
    VX3D_LIST_TEXT_SEQUENCES = 7,
    VX3D_LIST_COUNT = 8,
};
