// The device resource registries: handles and buckets, per-slot objects made
// on first use and again after a release, unregistration and failed shaders.
#include <gtest/gtest.h>

#include "support/DevicesTestSupport.h"

using devtest::RecordingDevice;

namespace
{
// The fixture puts two recording devices in slots 0 and 1, with slot 0 current, so the counters of
// d0 and d1 show which slot made or released an object. Handles go into one list per kind, and
// TearDown unregisters whatever is still listed.
class ResourceRegistryTest : public devtest::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        VX3D_GraphicsEngine::ResetBufferRegistries();
        d0 = new RecordingDevice(0);
        d1 = new RecordingDevice(1);
        engine->AttachDevice(0, d0);
        engine->AttachDevice(1, d1);
        engine->SetCurrentDevice(0);
    }
    void TearDown() override
    {
        // Handles are unregistered while both devices are still attached, so objects made on a
        // device can be released through it before it is deleted.
        for (u32 h : buffers)
            engine->UnregisterVertexBuffer(h);
        for (u32 h : indices)
            engine->UnregisterIndexBuffer(h);
        for (u32 h : shaders)
            engine->UnregisterVertexShader(h);
        // The slots are emptied before the deletes, so the engine is not left holding a pointer to
        // a deleted device.
        engine->AttachDevice(0, nullptr);
        engine->AttachDevice(1, nullptr);
        delete d0;
        delete d1;
        EngineFixture::TearDown();
    }
    u32 AddVertexBuffer()
    {
        void* copy = nullptr;
        const u32 h = VX3D_GraphicsEngine::RegisterVertexBuffer(16, VX3D_FVF_SCREENVERTEX, &copy);
        EXPECT_NE(copy, nullptr);
        buffers.push_back(h);
        return h;
    }
    RecordingDevice* d0 = nullptr;
    RecordingDevice* d1 = nullptr;
    std::vector<u32> buffers, indices, shaders;
};

const u32 kTokens[2] = {1, 2};

// Vertex and index buffers take their handles from one counter: if the vertex buffer gets 7, the
// index buffer made next must get 8. Shader handles are compared only with each other.
TEST_F(ResourceRegistryTest, HandlesCountUpSharedByBothBufferKinds)
{
    const u32 first = AddVertexBuffer();
    void* copy = nullptr;
    const u32 index = VX3D_GraphicsEngine::RegisterIndexBuffer(8, &copy);
    indices.push_back(index);
    EXPECT_EQ(index, first + 1);
    const u32 shader = VX3D_GraphicsEngine::RegisterVertexShader(kTokens, kTokens);
    shaders.push_back(shader);
    // The same tokens registered again give a new handle, so equal content is not merged.
    const u32 next = VX3D_GraphicsEngine::RegisterVertexShader(kTokens, kTokens);
    shaders.push_back(next);
    EXPECT_EQ(next, shader + 1);
}

TEST_F(ResourceRegistryTest, HandlesSharingABucketAreBothFound)
{
    // Fill until two handles 256 apart exist.
    std::vector<u32> handles;
    // Handles go up by one, so list entries 3 and 259 lie 256 apart. 260 registrations are just
    // enough to reach entry 259.
    for (int i = 0; i < 260; ++i)
        handles.push_back(AddVertexBuffer());
    const u32 a = handles[3], b = handles[3 + 256];
    // The low eight bits pick the bucket. Without this guard the test could pass with the two
    // handles in different buckets.
    ASSERT_EQ(a & 255u, b & 255u);
    void* objectA = engine->GetDeviceVertexBuffer(a);
    void* objectB = engine->GetDeviceVertexBuffer(b);
    ASSERT_NE(objectA, nullptr);
    ASSERT_NE(objectB, nullptr);
    EXPECT_NE(objectA, objectB);
    engine->UnregisterVertexBuffer(a);
    // A handle the test unregisters itself must leave the list, or TearDown would unregister it a
    // second time and cause an error report.
    buffers.erase(std::find(buffers.begin(), buffers.end(), a));
    EXPECT_EQ(engine->GetDeviceVertexBuffer(b), objectB);
    EXPECT_EQ(engine->GetDeviceVertexBuffer(a), nullptr);  // unknown handle: nothing made
}

TEST_F(ResourceRegistryTest, OneObjectPerSlotRemadeAfterRelease)
{
    const u32 h = AddVertexBuffer();
    void* first = engine->GetDeviceVertexBuffer(h);
    EXPECT_EQ(engine->GetDeviceVertexBuffer(h), first);
    EXPECT_EQ(d0->buffers_made, 1);

    // Objects are kept per slot, so the same handle gets a second object once another device is
    // current.
    engine->SetCurrentDevice(1);
    void* other = engine->GetDeviceVertexBuffer(h);
    EXPECT_NE(other, nullptr);
    EXPECT_EQ(d1->buffers_made, 1);

    // The release drops the objects of slot 0 but keeps the registration, so h can still be used
    // below.
    engine->ReleaseDeviceResources(0);
    EXPECT_EQ(d0->buffers_released, 1);
    EXPECT_EQ(d1->buffers_released, 0);
    EXPECT_EQ(engine->GetDeviceVertexBuffer(h), other);  // slot 1 untouched
    engine->SetCurrentDevice(0);
    engine->GetDeviceVertexBuffer(h);
    EXPECT_EQ(d0->buffers_made, 2);  // a new object for the released slot
}

TEST_F(ResourceRegistryTest, SlotWithoutDeviceYieldsNoResource)
{
    const u32 h = AddVertexBuffer();
    engine->AttachDevice(1, nullptr);
    engine->SetCurrentDevice(1);
    EXPECT_EQ(engine->GetDeviceVertexBuffer(h), nullptr);
    EXPECT_EQ(engine->GetDeviceVertexShader(0), 0u);
    engine->AttachDevice(1, d1);
}

TEST_F(ResourceRegistryTest, UnregisterReleasesOnlyMadeObjects)
{
    const u32 h = AddVertexBuffer();
    engine->GetDeviceVertexBuffer(h);
    engine->UnregisterVertexBuffer(h);
    buffers.clear();
    EXPECT_EQ(d0->buffers_released, 1);
    EXPECT_EQ(d1->buffers_released, 0);

    // Earlier reports are dropped, so a match below can only come from the second unregister.
    devtest::GetReports().Clear();
    engine->UnregisterVertexBuffer(h);  // no longer registered
    // The match is on the line number in the report text, so moving the reporting line in the
    // engine source means changing the number here.
    EXPECT_TRUE(devtest::AnyContains(devtest::GetReports().errors, "Line: 652"));
}

TEST_F(ResourceRegistryTest, FailedShaderIsNotValidAndNotAskedAgainUntilReleased)
{
    const u32 h = VX3D_GraphicsEngine::RegisterVertexShader(kTokens, kTokens);
    shaders.push_back(h);
    d0->fail_shaders = true;
    // Starts as true, so the check for false proves that the call wrote it.
    bool valid = true;
    EXPECT_EQ(engine->GetDeviceVertexShader(h, &valid), 0u);
    EXPECT_FALSE(valid);
    engine->GetDeviceVertexShader(h, &valid);
    // The counter includes failed attempts. It stays at 1 because the failure is remembered and
    // the second request does not reach the device.
    EXPECT_EQ(d0->shaders_made, 1);
    // The release also forgets the failure, which lets the next request try again.
    engine->ReleaseDeviceResources(0);
    EXPECT_EQ(d0->shaders_deleted, 0);  // nothing was made, nothing to delete

    d0->fail_shaders = false;
    const u32 shader = engine->GetDeviceVertexShader(h, &valid);
    EXPECT_TRUE(valid);
    EXPECT_NE(shader, 0u);
    // One failed and one successful attempt make 2, while only the successful one is deleted
    // below.
    EXPECT_EQ(d0->shaders_made, 2);
    engine->UnregisterVertexShader(h);
    shaders.clear();
    EXPECT_EQ(d0->shaders_deleted, 1);
}
}  // namespace
