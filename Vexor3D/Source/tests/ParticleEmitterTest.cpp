// Particle emitters and particles: template and instance types, clones, the
// firing rules of the three kinds, the particles' life rules, the shared
// particle list, the VXM payload and what a device draws for a particle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Utilities/DynArray.h"
#include "VX3D_BinaryFileStream.h"
#include "VX3D_Database.h"
#include "VX3D_Instance.h"
#include "VX3D_Particle.h"
#include "VX3D_ParticleEmitter_Beam.h"
#include "VX3D_ParticleEmitter_Cloud.h"
#include "VX3D_ParticleEmitter_Spray.h"
#include "VX3D_Sprite.h"
#include "VX3D_SpriteNodeData.h"
#include "support/ExtrasTestSupport.h"
#include "support/SceneATestSupport.h"

using extras::DeleteParticles;
using extras::ExtrasFixture;
using extras::Translated;

namespace
{
// Builds emitter templates, clones them into m_scene and drives the clones with hand-picked time
// steps, so that the expected numbers can be worked out from the constructor arguments. A new
// particle takes its placement from the static VX3D_Node::m_current_world_matrix, which a test
// sets before it fires. What Update or Render fires lands in the engine's free list, or in the
// current instance's list while one is set. The tests read those lists back and cast particles to
// their concrete kind. A clone keeps a pointer to its template, so each test declares the template
// first and the clone is destroyed before it.
class ParticleEmitterTest : public ExtrasFixture
{
protected:
    // The base setup has to come first, because the sprite definition is built on the fixture's
    // Global() database.
    void SetUp() override
    {
        ExtrasFixture::SetUp();
        m_definition = new VX3D_SpriteNodeData(Global(), "spark");
        m_scene = new VX3D_Database("scene");
    }
    // Clones held by a test's smart pointers are gone by now, since locals die when the test body
    // ends. That leaves m_scene to be deleted after its clones and before the base fixture shuts
    // down.
    void TearDown() override
    {
        delete m_scene;
        ExtrasFixture::TearDown();
    }
    // Holds the particles fired while no current instance is set. It is returned by reference, so
    // each call sees the list as it stands at that moment.
    VX3D_List<VX3D_Particle>& Free() { return m_engine->GetFreeParticles(); }

    VX3D_SpriteNodeData* m_definition = nullptr;
    VX3D_Database* m_scene = nullptr;
};

// Returns just the bytes that node->Save() writes. The stream is closed inside the callback, so
// that nothing is still buffered when the bytes are collected.
std::vector<unsigned char> SavePayload(VX3D_Node* node)
{
    char pattern[] = "/tmp/vx3d_extras_payload_XXXXXX";
    return scenea::WrittenBytes(pattern, [&](VX3D_BinaryFileStream& stream) {
        node->Save(&stream);
        stream.Close();
        return true;
    });
}
} // namespace

TEST_F(ParticleEmitterTest, TemplatesAndClonesByKind)
{
    // The argument orders differ. Spray takes spread, expansion, period, velocity, lifespan; cloud
    // takes spread, velocity, expansion, lifespan, count, radius; beam takes spread, expansion,
    // period, velocity. All three get spread 0.1, expansion 2 and velocity 3, which lets one set
    // of checks in the loop serve every kind.
    std::unique_ptr<VX3D_ParticleEmitter> templates[] = {
        std::make_unique<VX3D_ParticleEmitter_Spray>(Global(), nullptr, "spray", m_definition, 0.1f, 2.0f,
                                                     0.5f, 3.0f, 4.0f),
        std::make_unique<VX3D_ParticleEmitter_Cloud>(Global(), nullptr, "cloud", m_definition, 0.1f, 3.0f,
                                                     2.0f, 4.0f, 7u, 9.0f),
        std::make_unique<VX3D_ParticleEmitter_Beam>(Global(), nullptr, "beam", m_definition, 0.1f, 2.0f, 0.5f,
                                                    3.0f)};
    for (auto& t : templates)
    {
        SCOPED_TRACE(t->GetName());
        // Red and inactive both differ from what a new emitter starts with, so a clone that copied
        // either would show it: its green would be 0 instead of 1.
        t->SetColour(VX3D_Colour{1.0f, 0.0f, 0.0f});
        t->SetActive(false);
        EXPECT_EQ(t->GetType(), VX3D_TYPE_PARTICLE_EMITTER_TEMPLATE);
        VX3D_ParticleEmitter* clone = t->Clone(m_scene, nullptr, "copy");
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->GetType(), VX3D_TYPE_PARTICLE_EMITTER);
        EXPECT_EQ(clone->GetTemplate(), t.get());
        EXPECT_EQ(clone->GetDatabase(), m_scene);
        EXPECT_STREQ(clone->GetName(), "copy");
        EXPECT_EQ(clone->GetDefinition(), m_definition);
        EXPECT_FLOAT_EQ(clone->GetSpreadAngle(), 0.1f);
        EXPECT_FLOAT_EQ(clone->GetExpansionRate(), 2.0f);
        EXPECT_FLOAT_EQ(clone->GetVelocity(), 3.0f);
        // Lifespan and cloud radius vary by kind, so they are compared with the template and not
        // with a fixed number.
        EXPECT_FLOAT_EQ(clone->GetLifespan(), t->GetLifespan());
        EXPECT_FLOAT_EQ(clone->GetCloudRadius(), t->GetCloudRadius());
        // Colour and active flag are the constructor's, not copied.
        EXPECT_FLOAT_EQ(clone->GetColour().g, 1.0f);
        EXPECT_TRUE(clone->IsActive());
        delete clone;
    }
    // The beam constructor takes no lifespan, and the value stays 0.
    EXPECT_FLOAT_EQ(templates[2]->GetLifespan(), 0.0f);
    EXPECT_EQ(static_cast<VX3D_ParticleEmitter_Cloud*>(templates[1].get())->GetParticleCount(), 7u);
}

// The argument picks the class: 0 makes a RandomParticle, 1 a SprayParticle and 2 a
// StraightParticle, whatever the kind of the emitter. The caller owns the returned particle.
TEST_F(ParticleEmitterTest, CreateParticleByKind)
{
    VX3D_ParticleEmitter_Spray tmpl(Global(), nullptr, "spray", m_definition, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    std::unique_ptr<VX3D_ParticleEmitter> e(tmpl.Clone(m_scene, nullptr, "e"));
    for (int kind : {0, 1, 2})
    {
        std::unique_ptr<VX3D_Particle> p(e->CreateParticle(kind));
        ASSERT_NE(p, nullptr) << kind;
        EXPECT_EQ(p->GetTemplate(), &tmpl);
    }
    // The temporary unique_ptr lives until the end of the full expression, so the cast result is
    // compared while the particle still exists.
    EXPECT_NE(dynamic_cast<RandomParticle*>(std::unique_ptr<VX3D_Particle>(e->CreateParticle(0)).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<SprayParticle*>(std::unique_ptr<VX3D_Particle>(e->CreateParticle(1)).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<StraightParticle*>(std::unique_ptr<VX3D_Particle>(e->CreateParticle(2)).get()),
              nullptr);
    // Kinds on either side of 0 to 2 give null, and callers have to check for it.
    EXPECT_EQ(e->CreateParticle(3), nullptr);
    EXPECT_EQ(e->CreateParticle(-1), nullptr);
}

TEST_F(ParticleEmitterTest, SpreadZeroKeepsTheWorldMatrixAndSpreadBoundsTheAngles)
{
    VX3D_ParticleEmitter_Spray flat(Global(), nullptr, "flat", m_definition, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    std::unique_ptr<VX3D_ParticleEmitter> e(flat.Clone(m_scene, nullptr, "e"));
    Matrix34 world;
    // A rotation about all three axes plus a translation, so that a wrong or missing matrix
    // element cannot go unnoticed.
    Matrix34::FromEuler(&world, 0.3f, -0.2f, 0.1f, 4.0f, 5.0f, 6.0f);
    VX3D_Node::m_current_world_matrix = world;
    std::unique_ptr<VX3D_Particle> p(e->CreateParticle(1));
    // The comparison is exact on purpose: with a spread of 0 the matrix must come through
    // unchanged, without even the rounding of a multiplication.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(p->GetMatrix().Data()[i], world.Data()[i]) << i;
    EXPECT_EQ(p->GetStart().x, 4.0f);
    EXPECT_EQ(p->GetAge(), 0.0f);

    VX3D_ParticleEmitter_Spray wide(Global(), nullptr, "wide", m_definition, 0.2f, 0.0f, 1.0f, 1.0f, 1.0f);
    std::unique_ptr<VX3D_ParticleEmitter> w(wide.Clone(m_scene, nullptr, "w"));
    // A pure translation has no rotation of its own, so the Euler angles read back below are the
    // spread alone.
    VX3D_Node::m_current_world_matrix = Translated(1.0f, 2.0f, 3.0f);
    bool varied = false;
    // The angles are random, hence the many draws. The extra 1e-4 allows for rounding on the way
    // through the matrix and back to angles.
    for (int i = 0; i < 200; ++i)
    {
        std::unique_ptr<VX3D_Particle> q(w->CreateParticle(1));
        float a, b, c;
        Matrix34::ToEuler(q->GetMatrix(), &a, &b, &c);
        EXPECT_LE(std::fabs(a), 0.2f + 1e-4f);
        EXPECT_LE(std::fabs(b), 0.2f + 1e-4f);
        EXPECT_LE(std::fabs(c), 0.2f + 1e-4f);
        // The spread turns the direction of flight but leaves the starting point where the emitter
        // is.
        EXPECT_FLOAT_EQ(q->GetPosition().z, 3.0f);
        varied = varied || std::fabs(a) > 1e-3f;
    }
    // Without this check, a spread that was ignored would pass too, as angles of 0 lie within the
    // bounds.
    EXPECT_TRUE(varied);
}

TEST_F(ParticleEmitterTest, SprayFiresOncePerPeriodWhateverTheStep)
{
    VX3D_ParticleEmitter_Spray tmpl(Global(), nullptr, "spray", m_definition, 0.0f, 0.0f, 0.5f, 1.0f, 2.0f);
    std::unique_ptr<VX3D_ParticleEmitter_Spray> e(
        static_cast<VX3D_ParticleEmitter_Spray*>(tmpl.Clone(m_scene, nullptr, "e")));
    // A clone starts with a full period to wait, so it does not fire at once.
    EXPECT_FLOAT_EQ(e->GetTimer(), 0.5f);
    e->Update(0.3f);
    EXPECT_EQ(Free().GetCount(), 0);
    // The first step left 0.5 - 0.3 = 0.2. This one takes the timer to -0.1, which fires; the
    // timer then restarts at 0.5, not at 0.4, so the overshoot is dropped.
    e->Update(0.3f);
    EXPECT_EQ(Free().GetCount(), 1);
    EXPECT_FLOAT_EQ(e->GetTimer(), 0.5f);
    // A step of several periods still fires once and restarts the full period.
    e->Update(5.0f);
    EXPECT_EQ(Free().GetCount(), 2);
    EXPECT_FLOAT_EQ(e->GetTimer(), 0.5f);
    // Inactive: the timer runs, nothing fires.
    e->SetActive(false);
    e->Update(1.0f);
    EXPECT_EQ(Free().GetCount(), 2);
    // 0.5 - 1.0 = -0.5: the restart belongs to firing, so an inactive emitter's timer runs on
    // below zero.
    EXPECT_FLOAT_EQ(e->GetTimer(), -0.5f);
    // Templates never fire through an instance's list: particles carry the template.
    EXPECT_EQ(Free().GetHead()->GetTemplate(), &tmpl);
}

TEST_F(ParticleEmitterTest, CloudFillsTheSharedListUpToItsCount)
{
    VX3D_ParticleEmitter_Cloud tmpl(Global(), nullptr, "cloud", m_definition, 0.0f, 0.1f, 0.0f, 3.0f, 5u,
                                    10.0f);
    std::unique_ptr<VX3D_ParticleEmitter> e(tmpl.Clone(m_scene, nullptr, "e"));
    // A cloud has no period. Even a step of 0 fills the list to the count of 5 in one go.
    e->Update(0.0f);
    EXPECT_EQ(Free().GetCount(), 5);
    // New cloud particles start at ages between 0 and the lifespan of 3, so they need not all end
    // together.
    for (VX3D_ListEntry* it = Free().GetHeadEntry(); it; it = it->m_pNext)
    {
        const VX3D_Particle* p = VX3D_List<VX3D_Particle>::GetItem(it);
        EXPECT_GE(p->GetAge(), 0.0f);
        EXPECT_LE(p->GetAge(), 3.0f);
    }
    e->Update(0.0f);
    EXPECT_EQ(Free().GetCount(), 5);

    // The current instance's list is the shared one, and is counted whole.
    VX3D_Instance instance(0.0f);
    // From here on, fired particles go to the instance's list, and the free list keeps its 5.
    m_engine->SetCurrentInstance(&instance);
    VX3D_ParticleEmitter_Spray spray(Global(), nullptr, "spray", m_definition, 0.0f, 0.0f, 0.1f, 1.0f, 1.0f);
    std::unique_ptr<VX3D_ParticleEmitter> other(spray.Clone(m_scene, nullptr, "other"));
    // Each step of 1.0 exceeds the spray's period of 0.1, so three updates fire three particles.
    for (int i = 0; i < 3; ++i)
        other->Update(1.0f);
    EXPECT_EQ(instance.GetParticles().GetCount(), 3);
    // The cloud finds 3 particles that another emitter fired, counts them as its own and adds only
    // 5 - 3 = 2.
    e->Update(0.0f);
    EXPECT_EQ(instance.GetParticles().GetCount(), 5);
    EXPECT_EQ(Free().GetCount(), 5);
    // The instance is a local variable, so the engine must let go of its address before the test
    // returns.
    m_engine->SetCurrentInstance(nullptr);
}

// A random particle moves first and is then tested, against its lifespan of 2 and against the
// distance of 10 from its centre.
TEST_F(ParticleEmitterTest, RandomParticleLifeRules)
{
    VX3D_ParticleEmitter_Cloud tmpl(Global(), nullptr, "cloud", m_definition, 0.0f, 1.0f, 0.0f, 2.0f, 1u,
                                    10.0f);
    std::unique_ptr<VX3D_ParticleEmitter> e(tmpl.Clone(m_scene, nullptr, "e"));
    VX3D_Node::m_current_world_matrix = Translated(1.0f, 1.0f, 1.0f);
    // The static_cast relies on kind 0 being a RandomParticle.
    std::unique_ptr<RandomParticle> p(static_cast<RandomParticle*>(e->CreateParticle(0)));
    EXPECT_EQ(p->m_centre.x, 1.0f);
    // The emitter's velocity of 1.0 bounds the x component of the random velocity.
    EXPECT_LE(std::fabs(p->m_velocity.x), 1.0f);

    // The same velocity per update, whatever the step.
    p->m_matrix.T = p->m_centre;
    // Position, velocity and age are overwritten because the emitter gives the particle random
    // ones.
    p->m_velocity = Vector3(1.0f, 0.0f, 0.0f);
    p->SetAge(0.0f);
    EXPECT_TRUE(p->Update(0.01f));
    EXPECT_FLOAT_EQ(p->GetPosition().x, 2.0f);
    EXPECT_TRUE(p->Update(1.5f));
    EXPECT_FLOAT_EQ(p->GetPosition().x, 3.0f);
    // Age reaching the lifespan exactly ends it.
    p->SetAge(1.5f);
    // 1.5 + 0.5 = 2.0, which equals the lifespan. Both values are exact in binary, so no rounding
    // blurs the limit.
    EXPECT_FALSE(p->Update(0.5f));

    // Exactly at the cloud radius it lives; beyond it dies.
    p->SetAge(0.0f);
    p->m_matrix.T = p->m_centre + Vector3(9.0f, 0.0f, 0.0f);
    // 9 + 1 = 10 is on the radius and lives; the next update reaches 11 and dies. Steps of 0 keep
    // the age at 0, so only the distance can end it.
    EXPECT_TRUE(p->Update(0.0f));
    EXPECT_FALSE(p->Update(0.0f));
}

// Here the velocity is scaled by the step, unlike the random particle's. The expected z values
// count from 0, so the current world matrix must be at the origin when these particles are made.
TEST_F(ParticleEmitterTest, SprayAndStraightParticlesFlyAlongZ)
{
    VX3D_ParticleEmitter_Spray tmpl(Global(), nullptr, "spray", m_definition, 0.0f, 0.0f, 1.0f, 2.0f, 1.0f);
    std::unique_ptr<VX3D_ParticleEmitter> e(tmpl.Clone(m_scene, nullptr, "e"));
    std::unique_ptr<VX3D_Particle> spray(e->CreateParticle(1));
    EXPECT_TRUE(spray->Update(0.5f));
    // Velocity 2 times 0.5 gives 1.0. The second half step brings the age to the lifespan of 1.0,
    // which ends the particle.
    EXPECT_FLOAT_EQ(spray->GetPosition().z, 1.0f);
    EXPECT_FALSE(spray->Update(0.5f));

    // The velocity of 2 comes from the emitter and the beam length of 3 from the argument.
    StraightParticle straight(e.get(), 3.0f);
    EXPECT_TRUE(straight.Update(1.0f));
    EXPECT_FLOAT_EQ(straight.GetPosition().z, 2.0f);
    // Exactly at the beam length it lives; it has no age limit.
    straight.SetPosition(Vector3(0.0f, 0.0f, 1.0f));
    // 1 + 2 = 3 is exactly the length. A further 0.01 adds 0.02 and ends it, at a total age well
    // past the emitter's lifespan of 1.
    EXPECT_TRUE(straight.Update(1.0f));
    EXPECT_FLOAT_EQ(straight.GetPosition().z, 3.0f);
    EXPECT_FALSE(straight.Update(0.01f));
    // SetPosition moves the particle but not its recorded start.
    EXPECT_EQ(straight.GetStart().z, 0.0f);
}

TEST_F(ParticleEmitterTest, BeamAimsAtItsTargetAndFiresWithTheDistance)
{
    VX3D_ParticleEmitter_Beam tmpl(Global(), nullptr, "beam", m_definition, 0.0f, 0.0f, 0.5f, 4.0f);
    std::unique_ptr<VX3D_ParticleEmitter_Beam> e(
        static_cast<VX3D_ParticleEmitter_Beam*>(tmpl.Clone(m_scene, nullptr, "e")));
    // No target: nothing to aim at, nothing fired, nothing read.
    e->Update(1.0f);
    EXPECT_EQ(Free().GetCount(), 0);

    VX3D_Instance target(0.0f);
    target.SetTransform(Translated(0.0f, 0.0f, 10.0f));
    e->SetTarget(&target);
    VX3D_Node::m_current_world_matrix = Translated(0.0f, 0.0f, 2.0f);
    // The target at z 10 and the emitter at z 2 give a length of 8, which the fired particle
    // carries as its own limit. The step of 1.0 is longer than the period of 0.5, so one particle
    // is due.
    e->Update(1.0f);
    EXPECT_FLOAT_EQ(e->GetBeamLength(), 8.0f);
    ASSERT_EQ(Free().GetCount(), 1);
    // A beam fires straight particles, which is what makes this cast valid.
    auto* particle = static_cast<StraightParticle*>(Free().GetHead());
    EXPECT_FLOAT_EQ(particle->m_beam_length, 8.0f);
    // The aim: the emitter's local Z points at the target.
    const Matrix34& local = e->GetUnscaledMatrix();
    EXPECT_NEAR(local.Z.z, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(local.T.z, 2.0f);
    // Within the period nothing more is fired.
    e->Update(0.1f);
    EXPECT_EQ(Free().GetCount(), 1);
}

TEST_F(ParticleEmitterTest, CloudBoundsAndNoneForSprayAndBeam)
{
    VX3D_ParticleEmitter_Cloud cloud(Global(), nullptr, "cloud", m_definition, 0.0f, 1.0f, 0.0f, 1.0f, 1u,
                                     3.0f);
    VX3D_ParticleEmitter_Spray spray(Global(), nullptr, "spray", m_definition, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    VX3D_ParticleEmitter_Beam beam(Global(), nullptr, "beam", m_definition, 0.0f, 0.0f, 1.0f, 1.0f);
    DynArray<Vector3> points;
    // The cloud gives the minimum and maximum corners of a box around its centre: 10 - 3 = 7 and
    // 10 + 3 = 13 in x, -3 and 3 in the other axes.
    cloud.GetBoundingPoints(points, Translated(10.0f, 0.0f, 0.0f));
    ASSERT_EQ(points.GetCount(), 2);
    EXPECT_FLOAT_EQ(points[0].x, 7.0f);
    EXPECT_FLOAT_EQ(points[0].y, -3.0f);
    EXPECT_FLOAT_EQ(points[1].x, 13.0f);
    EXPECT_FLOAT_EQ(points[1].z, 3.0f);
    // Spray and beam get the array already filled; a count that stays at 2 shows that they neither
    // add points nor clear it.
    spray.GetBoundingPoints(points, IDENTITY_MATRIX);
    beam.GetBoundingPoints(points, IDENTITY_MATRIX);
    EXPECT_EQ(points.GetCount(), 2);
}

// A string is saved as a 16-bit length, low byte first, and then its characters without a
// terminator. A template has no template to name, so it writes length 0; its clone writes 3, 0 and
// "jet".
TEST_F(ParticleEmitterTest, SaveWritesTheTemplateNameOrANullString)
{
    VX3D_ParticleEmitter_Spray tmpl(Global(), nullptr, "jet", m_definition, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(SavePayload(&tmpl), (std::vector<unsigned char>{0, 0}));
    std::unique_ptr<VX3D_ParticleEmitter> e(tmpl.Clone(m_scene, nullptr, "e"));
    EXPECT_EQ(SavePayload(e.get()), (std::vector<unsigned char>{3, 0, 'j', 'e', 't'}));
}

// Render fires without a separate Update call, and the device receives the very particles that are
// in the list, not copies.
TEST_F(ParticleEmitterTest, RenderFiresAndHandsTheSharedListToTheDevice)
{
    VX3D_ParticleEmitter_Cloud tmpl(Global(), nullptr, "cloud", m_definition, 0.0f, 0.1f, 0.0f, 3.0f, 4u,
                                    10.0f);
    std::unique_ptr<VX3D_ParticleEmitter> e(tmpl.Clone(m_scene, nullptr, "e"));
    e->Render();
    EXPECT_EQ(Free().GetCount(), 4);
    ASSERT_EQ(m_device->m_particles.size(), 4u);
    EXPECT_EQ(m_device->m_particles[0], Free().GetHead());
}

TEST_F(ParticleEmitterTest, VxmEmitterNodesAreClonedFromGlobalTemplates)
{
    // The template is looked up by the name "smoke" while the file is read, so it must exist in
    // Global() before ReadVxm runs.
    new VX3D_ParticleEmitter_Spray(Global(), nullptr, "smoke", m_definition, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    scenea::VxmBuilder b;
    b.Header(1.93f).U16(0).U16(2);
    b.PlainNode("root", nullptr);
    // The emitter record gives its own name, its parent's name, a translation and last the
    // template's name.
    b.U16(12).Str("chimney").Str("root").Translation(1.0f, 2.0f, 3.0f).Str("smoke");
    b.U16(0).U16(0);
    VX3D_Database* db = scenea::ReadVxm(b.Bytes());
    ASSERT_NE(db, nullptr);
    // The search starts at the root, so it also shows that the emitter was linked below its
    // parent.
    VX3D_Node* node = db->GetRoot()->FindDescendant("chimney");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetType(), VX3D_TYPE_PARTICLE_EMITTER);
    auto* emitter = static_cast<VX3D_ParticleEmitter*>(node);
    EXPECT_STREQ(emitter->GetTemplate()->GetName(), "smoke");
    EXPECT_FLOAT_EQ(emitter->GetUnscaledMatrix().T.y, 2.0f);
    // The write keeps the template's name; the file reads back the same.
    std::vector<unsigned char> written = scenea::WriteVxm(db);
    ASSERT_FALSE(written.empty());
    // Both databases are alive at once, so the second gets a name of its own.
    VX3D_Database* again = scenea::ReadVxm(written, "again");
    ASSERT_NE(again, nullptr);
    VX3D_Node* copy = again->GetRoot()->FindDescendant("chimney");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetType(), VX3D_TYPE_PARTICLE_EMITTER);
    delete again;
    delete db;
}
