// Presenting frames: headless windows keep the last frame, bad frames are
// refused, and the main window is the one that counts frames.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/WindowSurface.h"
#include "Platform/Win32/tests/support/Win32TestSupport.h"

namespace
{

// Checks how frames are stored and counted when they are presented to windows without a visible
// screen. Each test makes its windows through Make, presents small pixel arrays and reads back the
// last frame or the counters. The first window a test makes becomes the main one, so the order of
// creation matters. TearDown destroys all that are left, or the next test would begin with an old
// main window.
class Surface : public ::testing::Test
{
protected:
    // Removes any script or frame limit, which could close the main window as its frames are
    // counted.
    void SetUp() override { VexorClearInputScript(0); }
    void TearDown() override
    {
        for (HWND w : m_windows)
            if (IsWindow(w))
                DestroyWindow(w);
        win32test::Drain();
    }
    HWND Make()
    {
        HWND w = win32test::MakeWindow();
        m_windows.push_back(w);
        return w;
    }
    std::vector<HWND> m_windows;
};

TEST_F(Surface, KeepsTheLastFrameRowByRow)
{
    HWND w = Make();
    EXPECT_FALSE(VexorGetLastFrame(w, nullptr, nullptr, nullptr)); // nothing yet
    // 3 x 2 pixels in rows of 4 (one pixel of padding each).
    const uint32_t rows[] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xDEADBEEF,
                             0x00FFFFFF, 0x00000000, 0x00808080, 0xDEADBEEF};
    ASSERT_TRUE(VexorPresentFrame(w, rows, 3, 2, 4));
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(VexorGetLastFrame(w, &pixels, &width, &height));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    // The copy is packed to 3 x 2 = 6 pixels, so neither padding value may appear in it.
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF, 0x00000000,
                                             0x00808080}));
    const uint32_t next[] = {1};
    // A smaller frame replaces the old one whole, with nothing of the six pixels left behind.
    ASSERT_TRUE(VexorPresentFrame(w, next, 1, 1, 1));
    ASSERT_TRUE(VexorGetLastFrame(w, &pixels, &width, &height));
    EXPECT_EQ(pixels, (std::vector<uint32_t>{1}));
    EXPECT_EQ(VexorGetPresentCount(w), 2u);
}

TEST_F(Surface, RefusesBadFrames)
{
    HWND w = Make();
    uint32_t pixels[4] = {};
    // In order: no window, no pixels, zero width, negative height, a pitch shorter than the row,
    // and a width beyond the limit. The last must be refused before any pixel is read, as the
    // array holds four.
    struct Case
    {
        HWND hwnd;
        const uint32_t* data;
        int width, height, pitch;
    } cases[] = {
        {nullptr, pixels, 1, 1, 1}, {w, nullptr, 1, 1, 1}, {w, pixels, 0, 1, 1},
        {w, pixels, 1, -1, 1},      {w, pixels, 2, 1, 1},  {w, pixels, 100000, 1, 100000},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(VexorPresentFrame(c.hwnd, c.data, c.width, c.height, c.pitch))
            << c.width << "x" << c.height << " pitch " << c.pitch;
    EXPECT_EQ(VexorGetPresentCount(w), 0u);
}

TEST_F(Surface, TheMainWindowIsTheFirstAndIsReplacedByTheNextCreated)
{
    HWND first = Make();
    HWND second = Make();
    EXPECT_EQ(VexorGetMainWindow(), first);
    uint32_t pixel = 0;
    // The counter is not reset between tests, so the checks compare with this starting value.
    uint64_t frames = VexorGetMainFrameCount();
    VexorPresentFrame(second, &pixel, 1, 1, 1);
    EXPECT_EQ(VexorGetMainFrameCount(), frames);
    VexorPresentFrame(first, &pixel, 1, 1, 1);
    EXPECT_EQ(VexorGetMainFrameCount(), frames + 1);
    // The main device's window is re-created while the second one lives on.
    DestroyWindow(first);
    // The second window is not promoted; the place stays empty until another window is created.
    EXPECT_EQ(VexorGetMainWindow(), nullptr);
    HWND third = Make();
    EXPECT_EQ(VexorGetMainWindow(), third);
    // The stored frame goes away with its window.
    EXPECT_FALSE(VexorGetLastFrame(first, nullptr, nullptr, nullptr));
}

} // namespace
