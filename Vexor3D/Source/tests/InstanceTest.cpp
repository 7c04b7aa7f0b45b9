// Instances: registration with the engine, placement, visibility with the
// root matrix and the instance scale, drawing as the current instance.
#include "VX3D_Database.h"
#include "VX3D_Instance.h"
#include "VX3D_Particle.h"
#include "support/DrawingTestSupport.h"

using drawing::DrawingFixture;
using drawing::DrawReports;

namespace
{

// The tests put an instance of a two-triangle quad in front of the fixture's camera and check what
// the engine lists, culls and draws. MakeModel builds the quad as the root of a new database, and
// a test hands that database to the instance through both SetDatabase and SetRenderDatabase before
// it asks for bounds, visibility or drawing. Drawn triangles pile up in m_workspace, so a test
// that counts them starts from an empty list. Placement, scale and root matrix together decide
// whether the model is in view.
class InstanceTest : public DrawingFixture
{
protected:
    // A database whose root holds a quad of half size 1 at the origin.
    VX3D_Database* MakeModel(const char* name)
    {
        VX3D_Database* db = new VX3D_Database(name);
        VX3D_Mesh* mesh = new VX3D_Mesh(db, nullptr, "root mesh");
        mesh->Allocate(1, 4, 4);
        const Vector3 p[4] = {Vector3(-1, -1, 0), Vector3(1, -1, 0), Vector3(1, 1, 0), Vector3(-1, 1, 0)};
        for (int i = 0; i < 4; ++i)
        {
            mesh->GetPositions()[i] = p[i];
            mesh->GetUVs()[i] = Vector2(0, 0);
        }
        mesh->GetGroup(0)->Allocate(2, nullptr);
        // The two triangles share the diagonal from corner 0 to corner 2 and have the same
        // winding, so both face the same way and are culled or drawn together.
        mesh->GetGroup(0)->SetFace(0, 0, 1, 2);
        mesh->GetGroup(0)->SetFace(1, 0, 2, 3);
        mesh->SetTexture(nullptr, 0);
        // Comes after the positions, faces and texture are set, since it prepares the mesh from
        // them.
        EXPECT_EQ(mesh->Prepare(VX3D_PREPARE_ALL), 0);
        db->SetRoot(mesh);
        // Needs the root in place. The corners lie at distance sqrt 2 from the origin, which is
        // the radius the visibility tests count on.
        db->CalculateBounds();
        return db;
    }
};

} // namespace

TEST_F(InstanceTest, NewInstancesGoToTheFrontOfTheEngineList)
{
    VX3D_Instance* a = new VX3D_Instance(0.0f);
    VX3D_Instance* b = new VX3D_Instance(0.0f);
    EXPECT_EQ(m_engine->GetInstanceList().GetHead(), b);
    EXPECT_EQ(m_engine->GetInstanceList().GetCount(), 2);
    // Deleting an instance also unlinks it, so a becomes the head again without any call on the
    // list.
    delete b;
    EXPECT_EQ(m_engine->GetInstanceList().GetHead(), a);
    delete a;
    EXPECT_EQ(m_engine->GetInstanceList().GetCount(), 0);
}

TEST_F(InstanceTest, DirectionAndHugePositions)
{
    VX3D_Instance instance(0.0f);
    // Not of unit length on purpose: the result must still be the identity, so the length drops
    // out and +z is the unturned direction.
    instance.SetDirection(Vector3(0, 0, 5));
    const float* m = instance.GetTransform().Data();
    const float* id = IDENTITY_MATRIX.Data();
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(m[i], id[i]) << i;
    DrawReports::Clear();
    instance.SetPosition(Vector3(2e20f, 0, 0));
    // The huge position is reported once but still stored, as the next check shows.
    EXPECT_EQ(DrawReports::Count(DrawReports::Errors(), "ASSERTION"), 1);
    EXPECT_EQ(instance.GetTransform().T.x, 2e20f);
}

TEST_F(InstanceTest, ScaledBoxAndVisibilityRadius)
{
    VX3D_Database* db = MakeModel("model");
    VX3D_Instance instance(0.0f);
    instance.SetDatabase(db);
    instance.SetRenderDatabase(db);
    instance.SetScale(1, 3, 2);
    float box[6];
    instance.GetBoundingBox(box);
    // Entries 1 and 4 are the lowest and highest y: the quad's -1 and 1 times the y scale of 3.
    EXPECT_FLOAT_EQ(box[1], -3.0f);
    EXPECT_FLOAT_EQ(box[4], 3.0f);
    // At x = 12, z = 10 the unscaled model is out of view, the scaled one (radius
    // times 3) reaches in.
    instance.SetPosition(Vector3(8.0f, 0.0f, 10.0f));
    // At z = 10 the view is about 5.5 wide to each side, so a centre at x = 8 lies about 2.2
    // outside the edge plane. The plain radius of 1.4 does not reach it; 3 x 1.4 = 4.2 does.
    instance.SetScaling(false);
    EXPECT_FALSE(instance.IsVisible(m_camera));
    // The factors given to SetScale survive the switch, so they need not be set again.
    instance.SetScaling(true);
    EXPECT_TRUE(instance.IsVisible(m_camera));
    instance.SetVisible(false);
    EXPECT_FALSE(instance.IsVisible(m_camera));
    EXPECT_FALSE(instance.RenderIfVisible(m_camera));
}

TEST_F(InstanceTest, VisibilityAppliesTheRootMatrixThenTheScale)
{
    // The model's sphere (centre 0, radius sqrt 2) lands at root move x scale +
    // position, as the database pass draws it; the camera looks along +z from
    // the origin (half width 20 tan 22.5 / 0.75 = 11 at z = 20).
    struct Case
    {
        Vector3 root;     // translation of the root node
        Vector3 scale;    // (1, 1, 1): scaling off
        Vector3 position; // of the instance
        bool visible;
    };
    const Case cases[] = {
        {Vector3(30, 0, 0), Vector3(1, 1, 1), Vector3(0, 0, 10), false},   // at (30, 0, 10)
        {Vector3(30, 0, 0), Vector3(1, 1, 1), Vector3(-30, 0, 10), true},  // at (0, 0, 10)
        {Vector3(0, 0, 25), Vector3(4, 4, 4), Vector3(0, 0, -90), true},   // at (0, 0, 10)
        {Vector3(0, 0, 25), Vector3(1, 1, 4), Vector3(0, 0, -90), true},   // at (0, 0, 10)
        {Vector3(10, 0, 0), Vector3(4, 4, 4), Vector3(-10, 0, 20), false}, // at (30, 0, 20)
        {Vector3(10, 0, 0), Vector3(4, 1, 1), Vector3(-10, 0, 20), false}, // at (30, 0, 20)
        {Vector3(10, 0, 0), Vector3(1, 4, 1), Vector3(-10, 0, 20), true},  // at (0, 0, 20)
    };
    for (const Case& c : cases)
    {
        VX3D_Database* db = MakeModel("moved model");
        Matrix34 moved = IDENTITY_MATRIX;
        moved.T = c.root;
        // The bounds were calculated before this move and are still centred on the origin, so the
        // visibility test has to apply the root matrix itself. With root z 25, scale 4 and
        // position -90 the centre is at 25 x 4 - 90 = 10; without the scale it would be at -65,
        // behind the camera.
        db->GetRoot()->SetMatrix(moved);
        VX3D_Instance instance(0.0f);
        instance.SetDatabase(db);
        instance.SetRenderDatabase(db);
        // Rows with scale (1, 1, 1) never call SetScale, so they cover the path without scaling.
        if (c.scale.x != 1.0f || c.scale.y != 1.0f || c.scale.z != 1.0f)
            instance.SetScale(c.scale.x, c.scale.y, c.scale.z);
        instance.SetPosition(c.position);
        EXPECT_EQ(instance.IsVisible(m_camera), c.visible)
            << "root " << c.root.x << "," << c.root.z << " scale " << c.scale.x << "," << c.scale.y << ","
            << c.scale.z;
    }
}

TEST_F(InstanceTest, DrawingMakesItTheCurrentInstanceAndDrawsItsModel)
{
    VX3D_Database* db = MakeModel("drawn model");
    VX3D_Instance instance(0.0f);
    instance.SetDatabase(db);
    instance.SetRenderDatabase(db);
    instance.SetPosition(Vector3(0.0f, 0.0f, 10.0f));
    instance.SetRenderMode(2);
    // True means the instance was in view, not that a triangle came out of it.
    EXPECT_TRUE(instance.RenderIfVisible(m_camera));
    // Render mode 2 kept the back faces: the quad faces the viewer, so nothing.
    EXPECT_TRUE(m_workspace.m_triangles.empty());
    // The instance's mode 2 does not stay behind in the engine after the draw.
    EXPECT_EQ(m_engine->m_render_mode, 3);
    // The instance is current only while it is being drawn.
    EXPECT_EQ(m_engine->GetCurrentInstance(), nullptr);
    instance.SetRenderMode(3);
    // Nothing has been collected so far, so the two triangles counted next come from this call.
    instance.Render(m_camera);
    EXPECT_EQ(m_workspace.m_triangles.size(), 2u);
}

TEST_F(InstanceTest, DetailLevelCountsTheModelsTriangles)
{
    VX3D_Database* db = MakeModel("counted");
    VX3D_Instance instance(0.0f);
    instance.SetDatabase(db);
    instance.SetRenderDatabase(db);
    EXPECT_EQ(instance.SetModelDetailLevel(0), 2);
    Vector3 p;
    instance.GetVertexPosition(&p, -1);
    // Absolute values, because each of the four corners has 1 or -1 in x and y; the test does not
    // depend on which one is returned.
    EXPECT_NEAR(std::fabs(p.x), 1.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(p.y), 1.0f, 1e-6f);
}

TEST_F(InstanceTest, FaceLimitCountsFromEachPass)
{
    VX3D_Database* db = MakeModel("built up");
    VX3D_Instance instance(0.0f);
    instance.SetDatabase(db);
    instance.SetRenderDatabase(db);
    instance.SetPosition(Vector3(0.0f, 0.0f, 10.0f));
    // Limits the drawing to one of the model's two triangles.
    instance.SetFrame(2);
    for (int pass = 0; pass < 3; ++pass)
    {
        // Emptied so that the size is that of one pass. A limit that kept counting from pass to
        // pass would not give 1 three times.
        m_workspace.m_triangles.clear();
        instance.Render(m_camera);
        EXPECT_EQ(m_workspace.m_triangles.size(), 1u) << pass;
    }
}

namespace
{

struct CountedParticle : VX3D_Particle
{
    explicit CountedParticle(int* deleted) : VX3D_Particle(nullptr), m_deleted(deleted) {}
    // Counts through a pointer to the test's own variable, which is still there after the particle
    // is gone.
    ~CountedParticle() override { ++*m_deleted; }
    bool Update(float) override { return true; }
    int* m_deleted;
};

} // namespace

TEST_F(InstanceTest, DeletingAnInstanceDeletesItsParticles)
{
    int deleted = 0;
    VX3D_Instance* instance = new VX3D_Instance(0.0f);
    // The instance owns the particles from here on, so the test never deletes them.
    instance->GetParticles().AddTail(new CountedParticle(&deleted));
    instance->GetParticles().AddTail(new CountedParticle(&deleted));
    delete instance;
    EXPECT_EQ(deleted, 2);
}
