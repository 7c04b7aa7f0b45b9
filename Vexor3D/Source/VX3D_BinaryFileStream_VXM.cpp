// The VXM scene-database reader and writer.
//
// A file is: 10-byte magic, f32 version, then sections (old texture materials,
// lighting materials, nodes, animations, animation references), each a u16
// count and that many records. Every field is read through the bounded stream;
// a record that does not fit the bytes that are there, or holds a number that
// is not finite, is reported, and the whole half-read database is deleted
// together with what the read put into "Global". Values that are merely out of
// their usual range (old files carry such colours and modes) load as read.
// Version gates compare 32-bit floats.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>

#include "VX3D_AnimationChannel.h"
#include "VX3D_BinaryFileStream.h"
#include "VX3D_Database.h"
#include "VX3D_FileWriter.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_Node.h"
#include "VX3D_Texture.h"
#include "VX3D_TextureMaterial.h"
#include "VX3D_Util.h"
#include "VX3D_Light.h"
#include "VX3D_Mesh.h"
#include "VX3D_Mesh_MRM.h"
#include "VX3D_SpriteNode.h"
#include "VX3D_LODControlNode.h"
#include "VX3D_ParticleEmitter.h"

namespace
{
// Builds a scene database from a VXM stream and writes one back, with ReadDatabase and
// WriteDatabase driving the record methods below them. Section order matters on reading: nodes
// must exist before animations, which find them by name through VX3D_VXMReadState. A record reader
// returns false to abandon the whole read; a record that is complete but unusable is dropped with
// true, leaving the stream at the next one. Write errors gather in the stream's failed flag, which
// WriteDatabase tests at the end.
const char MAGIC[10] = {'V', 'e', 'x', 'o', 'r', '3', 'D', '_', 'S', 'W'};
// Accepted by ReadHeader but never written. Neither tag has a terminating zero, so they are
// compared as ten raw bytes with memcmp.
const char OLD_MAGIC[10] = {'Z', 'e', 'n', 't', 'r', 'o', 'v', 'a', 'D', 'B'};

// Deeper trees than this are refused: the tree walks recurse per level.
constexpr int MAX_TREE_DEPTH = 256;

// Strings read from the file, freed on every path out.
struct OwnedString
{
    // Comes from ReadString, so it is null for an empty string too; users need a fallback or a
    // null check.
    char* text = nullptr;
    OwnedString() = default;
    explicit OwnedString(char* t) : text(t) {}
    ~OwnedString() { delete[] text; }
    // A copy would make two owners delete the same array.
    OwnedString(const OwnedString&) = delete;
    OwnedString& operator=(const OwnedString&) = delete;
    const char* get() const { return text; }
};

bool StartsWithNoCase(const char* text, const char* prefix)
{
    // A text shorter than the prefix ends the loop by itself: its terminating zero differs from
    // the prefix character, so nothing beyond it is read. Only A to Z are folded, so "Geometry_01"
    // matches "geometry".
    for (; *prefix; ++text, ++prefix) {
        char a = *text;
        char b = *prefix;
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

bool IsFiniteColour(const VX3D_Colour& c)
{
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b);
}

const char* OrEmpty(const char* s)
{
    return s ? s : "";
}

int Depth(const VX3D_Node* node)
{
    // The node itself counts, so a parentless node has depth 1 and its child depth 2.
    int depth = 0;
    for (; node; node = node->GetParent())
        ++depth;
    return depth;
}
std::string LowerName(const char* name)
{
    // Folding must be the same when a node is stored and when it is looked up, or names that
    // differ only in case would miss each other in the map.
    std::string s(name);
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}
// What "Global" held before a read: each list's newest element. A read only
// adds at the fronts, so a failed read takes back what lies in front of these.
struct GlobalMark
{
    VX3D_Database* global = nullptr;
    // Used only for comparison. Null means the list was empty at the mark, and TakeBack then
    // empties it again.
    VX3D_DatabaseElement* first[VX3D_LIST_COUNT] = {};

    explicit GlobalMark(VX3D_Database* database) : global(database)
    {
        for (int list = 0; global && list < VX3D_LIST_COUNT; ++list)
            first[list] = global->GetFirst(static_cast<VX3D_DatabaseList>(list));
    }
    void TakeBack() const
    {
        for (int list = 0; global && list < VX3D_LIST_COUNT; ++list) {
            const auto which = static_cast<VX3D_DatabaseList>(list);
            // The front is asked for anew after each deletion. If A was newest at the mark and the
            // list is now C, B, A, then C and B are deleted and the loop stops at A.
            while (VX3D_DatabaseElement* e = global->GetFirst(which)) {
                if (e == first[list])
                    break;
                delete e;
            }
        }
    }
};
} // namespace

// The newest node of each name read so far, so that parent lookups do not walk
// the whole node list for every record.
struct VX3D_VXMReadState
{
    // Keys are lower-case names, and a later node of the same name replaces the earlier one. The
    // nodes are not owned, and the map lives only as long as one ReadDatabase call.
    std::unordered_map<std::string, VX3D_Node*> m_nodes;
};

namespace
{
// The newest node of a name in the database being read (null name: null).
VX3D_Node* FindReadNode(VX3D_VXMReadState* state, VX3D_Database* database, const char* name)
{
    if (!name)
        return nullptr;
    if (state) {
        auto it = state->m_nodes.find(LowerName(name));
        if (it != state->m_nodes.end())
            return it->second;
    }
    // Nodes that payload readers made themselves are only in the list.
    return static_cast<VX3D_Node*>(database->FindElement(name, VX3D_LIST_NODES));
}
} // namespace

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

bool VX3D_BinaryFileStream::ReadHeader()
{
    char magic[10];
    if (!Read(magic, sizeof(magic)) ||
        (std::memcmp(magic, OLD_MAGIC, sizeof(magic)) != 0 && std::memcmp(magic, MAGIC, sizeof(magic)) != 0)) {
        VX3D_Error(".VXM off : '%s'", OrEmpty(m_file_name));
        return false;
    }
    float version = ReadFloat();
    if (HasFailed()) {
        VX3D_Error(".VXM off : '%s'", OrEmpty(m_file_name));
        return false;
    }
    m_version = version;
    // Needs its own test: every ordered comparison with NaN is false, so both range checks below
    // would let it through.
    if (std::isnan(version)) {
        VX3D_Error("VXM '%s' has no valid version - cannot read", OrEmpty(m_file_name));
        return false;
    }
    if (version < VX3D_VXM_VERSION_1_4) {
        VX3D_Error("VXM '%s' too old - cannot read", OrEmpty(m_file_name));
        return false;
    }
    if (version > VX3D_VXM_VERSION_1_93) {
        VX3D_Error("VXM '%s' too new - cannot read", OrEmpty(m_file_name));
        return false;
    }
    return true;
}

bool VX3D_BinaryFileStream::ReadTextureMaterial()
{
    OwnedString name(ReadString());
    OwnedString texture_name(ReadString());
    float transparency = ReadFloat();
    u8 source = ReadU8();
    u8 destination = ReadU8();
    u8 filter = ReadU8();
    if (HasFailed())
        return false;
    // Outside 0..1 is kept as read (the device clamps the opacity it packs).
    if (!std::isfinite(transparency)) {
        VX3D_Error("'%s': texture material '%s' has an invalid transparency", OrEmpty(m_file_name), OrEmpty(name.get()));
        return false;
    }
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    u32 flags = engine ? engine->m_texture_load_flags : 0;
    // The name may be null here, from an empty string in the file. Only a named texture that is
    // not found is worth a warning; either way the material is dropped and reading goes on, as its
    // record has been consumed.
    VX3D_Texture* texture = VX3D_Texture::FindOrCreate(nullptr, texture_name.get(), flags);
    if (!texture) {
        if (texture_name.get())
            VX3D_Warning("Cannot find texture '%s'", texture_name.get());
        return true;
    }
    // The chain length decides the mip filter; a texture not yet looked at is.
    if (texture->GetMipCount() < 0)
        texture->LoadHeader();
    // A chain of at most one level gets mip filter 1, a longer one 3.
    int mip_filter = texture->GetMipCount() <= 1 ? 1 : 3;
    // Alpha testing is off only when both blend bytes are 2; with source 2 and destination 1 it
    // stays on.
    int alpha_test = (source == 2 && destination == 2) ? 0 : 1;
    new (std::nothrow) VX3D_TextureMaterial(m_pDatabase, name.get() ? name.get() : "Undefined", 3, transparency,
                                            filter, mip_filter, source, destination, alpha_test, 0);
    return true;
}

bool VX3D_BinaryFileStream::ReadLightingMaterial()
{
    OwnedString name(ReadString());
    // In file order: ambient, diffuse, specular, the same order WriteLightingMaterial uses.
    VX3D_Colour colours[3];
    for (VX3D_Colour& c : colours) {
        c.r = ReadFloat();
        c.g = ReadFloat();
        c.b = ReadFloat();
    }
    float power = ReadFloat();
    u8 mode = ReadU8();
    bool self_illuminating = false;
    // Older files do not hold this byte. Reading it regardless would shift every later field by
    // one, so the flag stays false for them.
    if (m_version >= VX3D_VXM_VERSION_1_9)
        self_illuminating = ReadU8() != 0;
    if (HasFailed())
        return false;
    // The byte is one high in 1.4 files; a 0 there becomes mode 255, which the
    // constructor reports and the lighting code draws as mode 1.
    if (m_version <= VX3D_VXM_VERSION_1_4)
        --mode;
    const char* label = OrEmpty(name.get());
    for (const VX3D_Colour& c : colours) {
        if (!IsFiniteColour(c)) {
            VX3D_Error("'%s': lighting material '%s' has an invalid colour", OrEmpty(m_file_name), label);
            return false;
        }
    }
    if (!std::isfinite(power)) {
        VX3D_Error("'%s': lighting material '%s' has an invalid power", OrEmpty(m_file_name), label);
        return false;
    }

    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    // Materials go to this file's database unless the engine shares them through its global one.
    // Only named materials can be recognised as already present; unnamed ones are made again for
    // each file under the name "Undefined".
    VX3D_Database* target = m_pDatabase;
    if (engine && engine->UseGlobalDatabase() && engine->GetGlobalDatabase()) {
        target = engine->GetGlobalDatabase();
        // Shared materials are made once; a later file's copy is dropped.
        if (name.get() && target->FindElement(name.get(), VX3D_LIST_LIGHTING_MATERIALS))
            return true;
    }
    VX3D_LightingMaterial* material = new (std::nothrow) VX3D_LightingMaterial(
        target, name.get() ? name.get() : "Undefined", mode, colours[0], colours[1], colours[2], power, 0);
    if (material)
        material->m_self_illuminating = self_illuminating ? 1 : 0;
    return true;
}

// Null can mean a failed read or an emitter that could not be made, so ReadNode tests the failed
// flag before it looks at the node.
VX3D_Node* VX3D_BinaryFileStream::ReadEmitterNode(VX3D_Node* parent, const char* name)
{
    OwnedString template_name(ReadString());
    if (HasFailed())
        return nullptr;
    return VX3D_GraphicsEngine::CreateParticleEmitter(m_pDatabase, parent, name, template_name.get());
}

bool VX3D_BinaryFileStream::ReadNode(float loadScale)
{
    int kind = ReadU16();
    OwnedString read_name(ReadString());
    OwnedString parent_name(ReadString());
    Matrix34 matrix;
    ReadMatrix(&matrix);
    if (HasFailed())
        return false;
    const char* name = read_name.get() ? read_name.get() : "Undefined";
    // Above the last kind: reported, then made like the other unknown kinds.
    VX3D_ASSERT_AT(kind <= VX3D_TYPE_LAST_NODE_KIND, "VX3D_Stream", 278);
    for (int i = 0; i < 12; ++i) {
        if (!std::isfinite(matrix.Data()[i])) {
            VX3D_Error("'%s': node '%s' has an invalid matrix", OrEmpty(m_file_name), name);
            return false;
        }
    }
    // Only the translation is scaled here, so (1, 0, 3) with a load scale of 2 becomes (2, 0, 6).
    // The geometry of a mesh is scaled after its payload has been loaded.
    matrix.T = matrix.T * loadScale;

    // A parent must come earlier in the file than its children. An empty or unknown parent name
    // gives null, and the node is then made without a parent.
    VX3D_Node* parent = FindReadNode(m_pReadState, m_pDatabase, parent_name.get());
    // A parent at depth 255 may still take a child, which lands at 256; a parent at 256 may not.
    if (parent && Depth(parent) >= MAX_TREE_DEPTH) {
        VX3D_Error("'%s': node '%s' is nested more than %d levels deep", OrEmpty(m_file_name), name, MAX_TREE_DEPTH);
        return false;
    }

    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Node* node = nullptr;
    switch (kind) {
    case VX3D_TYPE_MESH:
        // A multi-resolution mesh reads the same record as a plain mesh.
        if (engine && engine->IsMRMEnabled())
            node = new (std::nothrow) VX3D_Mesh_MRM(m_pDatabase, parent, name);
        else
            node = new (std::nothrow) VX3D_Mesh(m_pDatabase, parent, name);
        break;
    case VX3D_TYPE_LIGHT: {
        // This byte stands between the common fields and the payload because the class must be
        // known before the object can be made. Any value other than 2 or 3 gives a directional
        // light.
        u8 subtype = ReadU8();
        if (HasFailed())
            return false;
        if (subtype == 2)
            node = new (std::nothrow) VX3D_Point_Light(m_pDatabase, parent, name);
        else if (subtype == 3)
            node = new (std::nothrow) VX3D_Spot_Light(m_pDatabase, parent, name);
        else
            node = new (std::nothrow) VX3D_Directional_Light(m_pDatabase, parent, name);
        break;
    }
    case VX3D_TYPE_SPRITE_NODE:
        node = new (std::nothrow) VX3D_SpriteNode(m_pDatabase, parent, name);
        break;
    case VX3D_TYPE_PARTICLE_EMITTER:
        node = ReadEmitterNode(parent, name);
        if (HasFailed())
            return false;
        break;
    default:
        // Kinds without a case of their own are told apart by name alone: a name beginning with
        // "geometry", in any case, makes a LOD control node.
        if (StartsWithNoCase(name, "geometry"))
            node = new (std::nothrow) VX3D_LODControlNode(m_pDatabase, parent, name);
        else
            node = new (std::nothrow) VX3D_Node(m_pDatabase, parent, name, true);
        break;
    }
    if (!node) {
        VX3D_Warning("Node '%s' contains errors.", name);
        return false;
    }
    // Each parentless node takes over as root, so the last one in the file wins. WriteDatabase
    // relies on this when it writes the root's tree last.
    if (!node->GetParent())
        m_pDatabase->SetRoot(node);
    // Entered under the name actually given, "Undefined" included, so that later node, animation
    // and reference records can find it.
    if (m_pReadState)
        m_pReadState->m_nodes[LowerName(name)] = node;
    node->SetLocalMatrix(matrix);
    // Load consumes the payload that follows the common fields. On failure the node is not deleted
    // here, since ReadDatabase discards the whole database.
    if (node->Load(this) != 0 || HasFailed())
        return false;
    if (node->IsMesh() && loadScale != 1.0f)
        node->Scale(loadScale, loadScale, loadScale);
    return true;
}

bool VX3D_BinaryFileStream::ReadNodes(float loadScale)
{
    unsigned count = ReadU16();
    if (HasFailed())
        return false;
    for (unsigned i = 0; i < count; ++i) {
        if (!ReadNode(loadScale))
            return false;
    }
    return true;
}

bool VX3D_BinaryFileStream::ReadAnimation()
{
    OwnedString node_name(ReadString());
    unsigned key_count = ReadU16();
    float duration = ReadFloat();
    u8 value_type = ReadU8();
    // Read and ignored to keep the stream in step with the record.
    ReadU8(); // reserved
    if (HasFailed())
        return false;
    const char* name = node_name.get() ? node_name.get() : "Undefined";
    // A record without keys makes no channel, so its duration is never used.
    if (key_count == 0 && std::isfinite(duration))
        return true;
    if (!std::isfinite(duration) || duration <= 0.0f) {
        VX3D_Error("'%s': animation '%s' has an invalid duration", OrEmpty(m_file_name), name);
        return false;
    }
    // Any type other than float is read as matrix keys of 48 bytes, which is 12 floats of 4 bytes.
    bool is_float = value_type == VX3D_ANIM_FLOAT;
    // The keys must be there before a channel is sized for them.
    unsigned key_size = is_float ? 4u : 48u;
    // A record claiming 1000 matrix keys needs 48000 bytes still in the buffer. In file mode the
    // remaining size is reported as 0, so the test is made only in memory.
    if (IsInMemory() && static_cast<unsigned long long>(key_count) * key_size > GetRemaining()) {
        VX3D_Error("'%s': animation '%s' has more keys than the file holds", OrEmpty(m_file_name), name);
        SetFailed();
        return false;
    }
    VX3D_AnimationChannel* channel = nullptr;
    if (is_float)
        channel = new (std::nothrow) AnimationChannel<float>(m_pDatabase, name, static_cast<int>(key_count));
    else
        channel = new (std::nothrow) AnimationChannel<Matrix34>(m_pDatabase, name, static_cast<int>(key_count));
    VX3D_ASSERT_AT(channel != nullptr, "VX3D_Stream", 511);
    if (!channel) {
        // The record's keys are passed over, so running out of memory costs this animation and not
        // the ones after it.
        Skip(key_count * key_size);
        return !HasFailed();
    }
    channel->m_duration = duration;
    // The channel is not deleted on this path: false makes ReadDatabase delete the database it was
    // created in.
    if (!channel->ReadKeys(*this) || HasFailed())
        return false;
    if (key_count == 0) {
        delete channel;
        return true;
    }
    // Keys that are not numbers would poison every matrix they reach.
    bool finite = true;
    if (is_float) {
        auto* typed = static_cast<AnimationChannel<float>*>(channel);
        for (int i = 0; finite && i < typed->GetKeyCount(); ++i)
            finite = std::isfinite(typed->GetKey(i));
    } else {
        auto* typed = static_cast<AnimationChannel<Matrix34>*>(channel);
        for (int i = 0; finite && i < typed->GetKeyCount(); ++i) {
            const Matrix34 key = typed->GetKey(i);
            for (int j = 0; finite && j < 12; ++j)
                finite = std::isfinite(key.Data()[j]);
        }
    }
    if (!finite) {
        VX3D_Error("'%s': animation '%s' has an invalid key", OrEmpty(m_file_name), name);
        return false;
    }
    // Looked up only after the keys have been consumed, so an animation can be dropped below
    // without disturbing the next record.
    VX3D_Node* node = FindReadNode(m_pReadState, m_pDatabase, name);
    VX3D_ASSERT_AT(node != nullptr, "VX3D_Stream", 529);
    if (!node) {
        // Never bound to a node that does not exist.
        VX3D_Warning("'%s' : animation '%s' has no node", OrEmpty(m_pDatabase->GetName()), name);
        delete channel;
        return true;
    }
    // Works because ReadDatabase sets the hardpoints node between the node and animation sections.
    VX3D_Node* hardpoints = m_pDatabase->GetHardpointsNode();
    if (hardpoints && node->IsDescendantOf(hardpoints)) {
        VX3D_Warning("'%s' : Found animated hardpoint '%s' - not currently supported due to sync issues.",
                     OrEmpty(m_pDatabase->GetName()), name);
        delete channel;
        return true;
    }
    // The key type selects the target: float keys drive the node's scale, matrix keys its local
    // matrix. The types must match, as the channel writes its values into the bound field.
    if (is_float)
        channel->Bind(node->GetScaleField(), 0);
    else
        channel->Bind(node->GetLocalMatrixField(), 0);
    node->ClearFlags(VX3D_NODE_IDENTITY);
    return true;
}

bool VX3D_BinaryFileStream::ReadAnimRef()
{
    ReadU8(); // reserved
    OwnedString node_name(ReadString());
    OwnedString anim_name(ReadString());
    float time_offset = 0.0f;
    // Files before 1.8 store no offset, so their references start at 0.
    if (m_version >= VX3D_VXM_VERSION_1_8)
        time_offset = ReadFloat();
    if (HasFailed())
        return false;
    if (!std::isfinite(time_offset)) {
        VX3D_Error("'%s': animation reference '%s' has an invalid time offset", OrEmpty(m_file_name),
                   OrEmpty(anim_name.get()));
        return false;
    }
    VX3D_DatabaseElement* found = FindReadNode(m_pReadState, m_pDatabase, node_name.get());
    // The exact type is required because the node is cast to VX3D_Mesh below to reach its uv
    // offset.
    if (!found || found->GetType() != VX3D_TYPE_MESH) {
        VX3D_Warning("Can't find node for AnimRef anim_id: %s", anim_name.get() ? anim_name.get() : "NULL_STRING");
        return true;
    }
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Database* global = engine ? engine->GetGlobalDatabase() : nullptr;
    VX3D_DatabaseElement* shared =
        global ? global->FindElement(anim_name.get(), VX3D_LIST_ANIMATION_CHANNELS) : nullptr;
    if (!shared)
        return true;
    auto* source = static_cast<VX3D_AnimationChannel*>(shared);
    // Only a channel of the uv offset's own type may write into it.
    if (source->GetValueType() != VX3D_ANIM_VECTOR2) {
        VX3D_Warning("AnimRef '%s' is not a uv animation and is ignored", OrEmpty(anim_name.get()));
        return true;
    }
    // The clone is made in this database, so its time offset and binding belong to this reference
    // alone and the shared channel keeps its own.
    VX3D_AnimationChannel* clone = source->Clone(m_pDatabase);
    if (!clone)
        return true;
    if (m_version >= VX3D_VXM_VERSION_1_8)
        clone->m_time_offset = time_offset;
    clone->Bind(&static_cast<VX3D_Mesh*>(found)->GetUVOffset(), 0);
    return true;
}

VX3D_Database* VX3D_BinaryFileStream::ReadDatabase(float loadScale, const char* databaseName)
{
    m_failed = false;
    if (!ReadHeader())
        return nullptr;
    if (!std::isfinite(loadScale)) {
        VX3D_Error("'%s': invalid load scale", OrEmpty(m_file_name));
        return nullptr;
    }
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    // Taken before the first record is read, because lighting materials may be added to the global
    // database from then on.
    const GlobalMark global_mark(engine ? engine->GetGlobalDatabase() : nullptr);
    VX3D_Database* database = new (std::nothrow) VX3D_Database(databaseName ? databaseName : "Undefined");
    if (!database)
        return nullptr;
    m_pDatabase = database;
    VX3D_VXMReadState state;
    // Points at a local object, so it has to be cleared before this method returns; both outcomes
    // pass through the reset below.
    m_pReadState = &state;

    bool ok = true;
    // From 1.7 on the file has no such section, and its next bytes are already the lighting
    // material count.
    if (m_version < VX3D_VXM_VERSION_1_7) {
        unsigned count = ReadU16();
        for (unsigned i = 0; ok && i < count; ++i)
            ok = ReadTextureMaterial() && !HasFailed();
        // Catches a count that could not be read: it comes back as 0, the loop does not run, and
        // only the failed flag shows the error.
        ok = ok && !HasFailed();
    }
    if (ok) {
        unsigned count = ReadU16();
        for (unsigned i = 0; ok && i < count; ++i)
            ok = ReadLightingMaterial() && !HasFailed();
        ok = ok && !HasFailed();
    }
    if (ok && !ReadNodes(loadScale)) {
        VX3D_Warning(".VXM '%s' contains errors.", OrEmpty(m_file_name));
        ok = false;
    }
    if (ok) {
        // Resolved after all nodes are in and before the animations, which are refused for nodes
        // below this one.
        if (VX3D_DatabaseElement* e = database->FindElement("hardpoints", VX3D_LIST_NODES)) {
            VX3D_Node* hardpoints = static_cast<VX3D_Node*>(e);
            database->SetHardpointsNode(hardpoints);
            hardpoints->SetFlags(VX3D_NODE_HIDDEN | VX3D_NODE_NO_DESCENT);
        }
        // A name that is not found gives null, which the cast keeps, so a database without such a
        // node simply has none set.
        database->SetDamageNode(static_cast<VX3D_Node*>(database->FindElement("damage", VX3D_LIST_NODES)));
        VX3D_DatabaseElement* lights = database->FindElement("lights", VX3D_LIST_NODES);
        // "light" is tried only when there is no "lights".
        if (!lights)
            lights = database->FindElement("light", VX3D_LIST_NODES);
        database->SetLightsNode(static_cast<VX3D_Node*>(lights));

        unsigned count = ReadU16();
        for (unsigned i = 0; ok && i < count; ++i)
            ok = ReadAnimation() && !HasFailed();
        ok = ok && !HasFailed();
    }
    if (ok && m_version >= VX3D_VXM_VERSION_1_6) {
        unsigned count = ReadU16();
        for (unsigned i = 0; ok && i < count; ++i)
            ok = ReadAnimRef() && !HasFailed();
        ok = ok && !HasFailed();
    }
    m_pReadState = nullptr;
    if (!ok) {
        if (HasFailed())
            VX3D_Error("'%s' is truncated or damaged - cannot read", OrEmpty(m_file_name));
        // Nothing half-read stays registered with the engine, and what the read
        // shared through "Global" (materials, textures) goes with it.
        m_pDatabase = nullptr;
        delete database;
        global_mark.TakeBack();
        return nullptr;
    }
    // Done once every node is in place, since both steps need the finished tree. A file without
    // nodes still gives a valid, empty-rooted database.
    if (database->GetRoot()) {
        database->GetRoot()->FixupLODNodes();
        database->CalculateBounds();
    }
    return database;
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

void VX3D_BinaryFileStream::WriteHeader()
{
    Write(MAGIC, sizeof(MAGIC));
    WriteFloat(m_version);
}

// Must match ReadLightingMaterial field for field. The mode goes out unchanged, because the step
// down by one on reading applies only to 1.4 files and the writer's versions are later.
void VX3D_BinaryFileStream::WriteLightingMaterial(VX3D_LightingMaterial* material)
{
    WriteString(material->GetName());
    const VX3D_Colour* colours[3] = {&material->m_ambient, &material->m_diffuse, &material->m_specular};
    for (const VX3D_Colour* c : colours) {
        WriteFloat(c->r);
        WriteFloat(c->g);
        WriteFloat(c->b);
    }
    WriteFloat(material->m_specular_power);
    WriteU8(static_cast<u8>(material->m_mode));
    if (m_version >= VX3D_VXM_VERSION_1_9)
        WriteU8(material->m_self_illuminating ? 1 : 0);
}

void VX3D_BinaryFileStream::WriteLightingMaterials()
{
    // When the count does not fit 16 bits, 0 has been written in its place, so no material may
    // follow.
    if (!WriteCount(static_cast<unsigned>(m_pDatabase->GetCount(VX3D_LIST_LIGHTING_MATERIALS)), "lighting materials"))
        return;
    for (VX3D_DatabaseElement* e = m_pDatabase->GetFirstLightingMaterial(); e; e = e->GetNextLightingMaterial())
        WriteLightingMaterial(static_cast<VX3D_LightingMaterial*>(e));
}

namespace
{
// Used for both counting and writing, so that the stored count equals the number of records.
// Channels of other value types, such as uv animations, and channels without keys are left out.
bool IsWrittenChannel(const VX3D_AnimationChannel* channel)
{
    return (channel->m_value_type == VX3D_ANIM_MATRIX34 || channel->m_value_type == VX3D_ANIM_FLOAT) &&
           channel->GetKeyCount() > 0;
}
} // namespace

void VX3D_BinaryFileStream::WriteAnimations()
{
    unsigned count = 0;
    for (VX3D_DatabaseElement* e = m_pDatabase->GetFirstAnimationChannel(); e; e = e->GetNextAnimationChannel()) {
        if (IsWrittenChannel(static_cast<VX3D_AnimationChannel*>(e)))
            ++count;
    }
    if (!WriteCount(count, "animations"))
        return;
    for (VX3D_DatabaseElement* e = m_pDatabase->GetFirstAnimationChannel(); e; e = e->GetNextAnimationChannel()) {
        auto* channel = static_cast<VX3D_AnimationChannel*>(e);
        if (!IsWrittenChannel(channel))
            continue;
        // The key count is a 16-bit field in the record. Stopping here leaves fewer records than
        // announced, but the failed flag makes WriteDatabase report the whole file as not written.
        if (static_cast<unsigned>(channel->GetKeyCount()) > VX3D_VXM_MAX_COUNT) {
            VX3D_Error("Cannot write animation '%s' of %d keys to '%s' (at most 65535)", OrEmpty(channel->GetName()),
                       channel->GetKeyCount(), OrEmpty(m_file_name));
            SetFailed();
            return;
        }
        channel->WriteHeader(*this);
    }
}

void VX3D_BinaryFileStream::WriteAnimRefs()
{
    // References are resolved into channels on reading; none are stored.
    WriteU16(0);
}

int VX3D_BinaryFileStream::WriteDatabase(VX3D_Database* database, VX3D_Node* start)
{
    if (!database)
        return 1;
    m_pDatabase = database;
    WriteHeader();
    WriteLightingMaterials();

    // Without a start node every tree of the database is written once: the
    // parentless nodes other than the root first, the root's tree last, so that
    // reading makes the same node the root again.
    unsigned count = 0;
    VX3D_Node* root = database->GetRoot();
    if (start) {
        count = static_cast<unsigned>(start->CountSubtree());
    } else {
        // With parentless trees of 3 and 5 nodes and a root tree of 10, the count is 18 and the
        // trees are written as 3, 5, 10.
        for (VX3D_DatabaseElement* e = database->GetFirstNode(); e; e = e->GetNextNode()) {
            auto* node = static_cast<VX3D_Node*>(e);
            if (!node->GetParent())
                count += static_cast<unsigned>(node->CountSubtree());
        }
    }
    VX3D_Message("Writing %d nodes ...\n", static_cast<int>(count));
    // The count precedes the records and cannot be changed later, hence the separate counting
    // walk. If it is too large, nodes and animations are both left out.
    if (WriteCount(count, "nodes")) {
        if (start) {
            start->WriteNode(this);
        } else {
            for (VX3D_DatabaseElement* e = database->GetFirstNode(); e; e = e->GetNextNode()) {
                auto* node = static_cast<VX3D_Node*>(e);
                if (!node->GetParent() && node != root)
                    node->WriteNode(this);
            }
            // A root that has a parent is skipped here, as it was already written within its
            // parent's tree.
            if (root && !root->GetParent())
                root->WriteNode(this);
        }
        // Covers the channels of the whole database even when a start node limits the nodes; on
        // reading, a channel whose node is absent is dropped with a warning.
        WriteAnimations();
        if (m_version >= VX3D_VXM_VERSION_1_6)
            WriteAnimRefs();
    }
    // Flushed before the final test, since a write error may show only when the buffered bytes go
    // out.
    if (m_pWriter && !m_pWriter->Flush())
        SetFailed();
    if (HasFailed()) {
        VX3D_Error("Could not write '%s'", OrEmpty(m_file_name));
        return 1;
    }
    return 0;
}
