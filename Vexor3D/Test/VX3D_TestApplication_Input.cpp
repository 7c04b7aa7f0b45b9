// The viewer's input: window procedure, keys, mouse drags, dropped files, the
// three file dialogs and the commands behind the keys.
#include "VX3D_TestApplication.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "VX3D_BinaryFileStream.h"
#include "VX3D_Database.h"
#include "VX3D_DatabaseElement.h"
#include "VX3D_Device.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Mesh.h"
#include "VX3D_Node.h"
#include "VX3D_Sprite.h"
#include "VX3D_SpriteNode.h"
#include "VX3D_SpriteNodeData.h"
#include "VX3D_StartupOptions.h"
#include "VX3D_TextSequence.h"
#include "VX3D_TestApp_Instance.h"
#include "VX3D_Texture.h"
#include "VX3D_Util.h"
#include "VX3D_ParticleEmitter.h"

namespace
{
// Turns window messages into viewer commands. TestApplicationWndProc finds the application in the
// window's user data, filters key repeats, turns mouse positions into deltas and hands each event
// to OnKeyDown, OnMouseMove or OnDropFiles; messages it does not answer itself then go on to the
// shell's HandleMessage. The key commands act on the current instance, and several of them walk
// its render tree through RenderRoot and WalkNodes. The dialogs share RunDialog, with a static
// name buffer for each, so the pointer a dialog returns stays valid but its text changes with the
// next accepted choice.
float s_mouse_x = 0.0f;
// Last mouse position seen. Every WM_MOUSEMOVE updates the pair, with or without a button held, so
// a drag starts from where the pointer was rather than from where the previous drag stopped.
float s_mouse_y = 0.0f;
char s_object_name[VX3D_VIEWER_DIALOG_SIZE];
char s_text_name[VX3D_VIEWER_DIALOG_SIZE];
char s_save_name[VX3D_VIEWER_DIALOG_SIZE];

// Bit 30 of a key message's lParam tells that the key was already down before the message, which
// marks an auto-repeat.
constexpr uintptr_t kRepeatBit = 1u << 30;

// Shows a modal file dialog and returns buffer with the accepted name, or null on cancel. buffer
// must hold VX3D_VIEWER_DIALOG_SIZE bytes, because that many are copied out of it and back
// whatever the length of the name. The folder text serves both as the initial folder and as the
// default extension.
char* RunDialog(char* buffer, const char* title, const char* filter, const char* folder, DWORD flags)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    // The dialog is drawn by GDI, so the GDI surface has to be the visible one before it opens.
    if (VX3D_Device* device = engine ? engine->GetDevice(0) : nullptr)
        device->FlipToGDISurface();
    // The dialog writes into a copy, so a cancelled dialog leaves the name as it was.
    char chosen[VX3D_VIEWER_DIALOG_SIZE];
    std::memcpy(chosen, buffer, sizeof(chosen));
    OPENFILENAMEA ofn;
    std::memset(&ofn, 0, sizeof(ofn));
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    ofn.hwndOwner = engine ? engine->GetWindowHandle() : nullptr;
    ofn.hInstance = GetModuleHandleA(nullptr);
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = chosen;
    ofn.nMaxFile = VX3D_VIEWER_DIALOG_SIZE;
    ofn.lpstrFileTitle = nullptr;
    ofn.nMaxFileTitle = 512;
    ofn.lpstrInitialDir = folder;
    ofn.lpstrTitle = title;
    ofn.Flags = flags;
    ofn.lpstrDefExt = folder;
    if (!GetOpenFileNameA(&ofn))
        return nullptr;
    chosen[VX3D_VIEWER_DIALOG_SIZE - 1] = '\0';
    std::memcpy(buffer, chosen, VX3D_VIEWER_DIALOG_SIZE);
    return buffer;
}

// A filter list is pairs of strings closed by an empty one. The last written \0 and the literal's
// own terminator form that double null, so the trailing \0 has to stay.
const char kObjectFilter[] = "Vexor3D Databases (*.VXM)\0*.vxm\0All Files (*.*)\0*.*\0";
const char kTextFilter[] = "Vexor3D Text Message files (*.txt)\0*.txt\0All Files (*.*)\0*.*\0";

// Visits a node, its following siblings with their subtrees, then its children,
// without recursion (sibling chains of scene files can be long).
template <class Visit> void WalkNodes(VX3D_Node* start, Visit visit)
{
    // Chains still to be visited, each held by its first node. For siblings A and B with children
    // A1 and B1, the visits run A, B, B1, A1, since the stack gives back B's children first.
    // Siblings that follow the start node are visited too.
    std::vector<VX3D_Node*> pending;
    if (start)
        pending.push_back(start);
    std::vector<VX3D_Node*> chain;
    while (!pending.empty())
    {
        VX3D_Node* node = pending.back();
        pending.pop_back();
        // The chain is kept because children are looked up only after every sibling has been
        // visited. A visitor may therefore change a node's contents but must not delete nodes.
        chain.clear();
        for (VX3D_Node* n = node; n; n = n->GetNextSibling())
        {
            visit(n);
            chain.push_back(n);
        }
        // The last sibling's children come first, as in the recursive walk.
        for (VX3D_Node* n : chain)
            if (n->GetFirstChild())
                pending.push_back(n->GetFirstChild());
    }
}

// Root of the tree the instance draws, or null for a null instance or one without a render
// database. WalkNodes accepts that null, so the key commands can pass the result straight on.
VX3D_Node* RenderRoot(VX3D_TestApp_Instance* instance)
{
    VX3D_Database* database = instance ? instance->GetRenderDatabase() : nullptr;
    return database ? database->GetRoot() : nullptr;
}

// Returns a pointer into path just past the last slash of either kind: "c:\a\mbg1.vxm" gives
// "mbg1.vxm". Without a slash it is the whole path, and after a trailing slash it is the empty
// string.
const char* FileNamePart(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    return name;
}
} // namespace

char* ChooseObjectFile()
{
    return RunDialog(s_object_name, "Load Vexor3D Object", kObjectFilter, "vxm",
                     OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY);
}

char* ChooseTextMessageFile()
{
    return RunDialog(s_text_name, "Load Vexor3D Text Message", kTextFilter, "txt",
                     OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY);
}

char* ChooseSaveFile()
{
    // Unlike the two loading dialogs this one leaves out OFN_FILEMUSTEXIST, so the name of a file
    // that does not exist yet can be entered.
    return RunDialog(s_save_name, "Load Vexor3D Object", kObjectFilter, "vxm",
                     OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY);
}

void ListSpriteNodes(VX3D_Node* node)
{
    WalkNodes(node,
              [](VX3D_Node* n)
              {
                  if (n->GetType() != VX3D_TYPE_SPRITE_NODE)
                      return;
                  VX3D_SpriteNodeData* definition = static_cast<VX3D_SpriteNode*>(n)->GetDefinition();
                  VX3D_Sprite* sprite = definition ? definition->GetSprite() : nullptr;
                  if (sprite)
                      VX3D_Message("Sprite '%.100s' used by node '%.100s'",
                                   sprite->GetName() ? sprite->GetName() : "",
                                   n->GetName() ? n->GetName() : "");
              });
}

void ListMeshTextures(VX3D_Node* node)
{
    WalkNodes(node,
              [](VX3D_Node* n)
              {
                  if (n->GetType() != VX3D_TYPE_MESH)
                      return;
                  auto* mesh = static_cast<VX3D_Mesh*>(n);
                  char text[256];
                  // snprintf returns the length the full text would need, not what it stored, so
                  // used can pass the buffer size. With used at 250 and a name of 10 characters it
                  // becomes 261: the text is cut at 255 characters and the loop condition stops
                  // before text + used points outside.
                  int used = std::snprintf(text, sizeof(text),
                                           "Textures used by mesh %.100s:", n->GetName() ? n->GetName() : "");
                  DynArray<VX3D_Texture*>& textures = mesh->GetTextures();
                  for (int i = 0;
                       i < textures.GetCount() && used >= 0 && used < static_cast<int>(sizeof(text)); ++i)
                  {
                      VX3D_Texture* texture = textures[i];
                      if (texture && texture->GetName())
                          used += std::snprintf(text + used, sizeof(text) - static_cast<size_t>(used), " %s",
                                                texture->GetName());
                  }
                  VX3D_Message("%s", text);
              });
}

// Exchanges texture slots 0 and 1 of each mesh in the walk; meshes with nothing in slot 1 stay as
// they are. When both slots are filled, a second call restores the first state, which makes F4 a
// toggle.
void SwapMeshTextures(VX3D_Node* node)
{
    WalkNodes(node,
              [](VX3D_Node* n)
              {
                  if (n->GetType() != VX3D_TYPE_MESH)
                      return;
                  auto* mesh = static_cast<VX3D_Mesh*>(n);
                  VX3D_Texture* alternative = mesh->GetTexture(1);
                  if (!alternative)
                      return;
                  // Slot 0 has to be read before it is overwritten, or both slots would end up
                  // with the same texture.
                  VX3D_Texture* first = mesh->GetTexture(0);
                  mesh->SetTexture(alternative, 0);
                  mesh->SetTexture(first, 1);
              });
}

LRESULT CALLBACK TestApplicationWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Zero until OnWindowCreated stores the application, and zero again once End has cleared it;
    // messages outside that span get the default handling. The stored value is a
    // VX3D_Windows_Application pointer, so this cast relies on that base lying at the start of the
    // object.
    auto* app = reinterpret_cast<VX3D_Test_Application*>(GetWindowLongA(hwnd, GWL_USERDATA));
    if (!app || app->HasEnded())
        return DefWindowProcA(hwnd, message, wParam, lParam);
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    switch (message)
    {
    case WM_KEYDOWN:
        // Holding a key down runs its command once. The repeats are dropped here and do not reach
        // HandleMessage either.
        if (static_cast<uintptr_t>(lParam) & kRepeatBit)
            return 0;
        if (engine && hwnd == engine->GetWindowHandle())
            app->OnKeyDown(static_cast<int>(wParam));
        break;
    case WM_SYSKEYDOWN:
        // F10 arrives as a system key.
        if (wParam == VK_F10 && !(static_cast<uintptr_t>(lParam) & kRepeatBit) && engine &&
            hwnd == engine->GetWindowHandle())
            app->OnKeyDown(VK_F10);
        break;
    case WM_MOUSEMOVE:
    {
        // The position is packed as two 16-bit halves: an lParam of 0x00640032 is x 50, y 100.
        // Coming from (40, 90), that gives a dx and a dy of 10.
        const float x = static_cast<float>(static_cast<uintptr_t>(lParam) & 0xFFFFu);
        const float y = static_cast<float>((static_cast<uintptr_t>(lParam) >> 16) & 0xFFFFu);
        const float dx = x - s_mouse_x;
        const float dy = y - s_mouse_y;
        s_mouse_x = x;
        s_mouse_y = y;
        app->OnMouseMove(app->GetCurrentInstance(), static_cast<u32>(wParam), dx, dy);
        break;
    }
    case WM_DROPFILES:
        if (engine)
            engine->OnActivate(true, false);
        // A nonzero result can only come from LoadBackground, and it ends the message loop.
        if (app->OnDropFiles(reinterpret_cast<HDROP>(wParam)) != 0)
            PostQuitMessage(0);
        break;
    default:
        break;
    }
    // The key may have ended the application: nothing more reaches it then.
    if (app->HasEnded())
        return DefWindowProcA(hwnd, message, wParam, lParam);
    return app->HandleMessage(hwnd, message, wParam, lParam);
}

// Runs the viewer's own command for a key, then passes every key on to the shell. Commands that
// need an instance do nothing when there is no current one.
void VX3D_Test_Application::OnKeyDown(int key)
{
    const int code = key & 0xFFFF;
    VX3D_TestApp_Instance* current = GetCurrentInstance();
    const int count = GetInstanceCount();
    switch (code)
    {
    case VK_PRIOR:
        if (current)
        {
            // The index wraps at both ends: with three instances Page Up goes from 0 to 2, and
            // Page Down below goes from 2 to 0.
            m_current = m_current == 0 ? count - 1 : m_current - 1;
        }
        break;
    case VK_NEXT:
        if (current)
        {
            m_current = m_current == count - 1 ? 0 : m_current + 1;
        }
        break;
    case VK_DELETE:
        RemoveCurrentInstance();
        break;
    case 'C':
        // The two keys keep the level within -1 to 4. Stepping down from 0 returns to automatic
        // choice, and further presses change nothing.
        if (m_detail_level > -1)
            --m_detail_level;
        break;
    case 'D':
        if (m_detail_level < 4)
            ++m_detail_level;
        break;
    case 'M':
        if (current)
        {
            // Without a 3D font the sequence reports that and shows nothing.
            if (const char* name = ChooseTextMessageFile())
                current->SetTextSequence(new VX3D_TextSequence(nullptr, m_pFont3D, name));
        }
        break;
    case 'N':
        SelectNextNode();
        break;
    case 'S':
        if (m_pLightHolder)
        {
            Matrix34 transform = m_pLightHolder->GetTransform();
            // Pulls the light holder's Z axis towards negative x, by less with each press. From
            // (0, 0, 1) the first press gives about (-0.71, 0, 0.71), the second about (-0.92, 0,
            // 0.38). Normalising keeps the axis at length one.
            transform.Z.x -= 1.0f;
            transform.Z = Normalise(transform.Z);
            m_pLightHolder->SetTransform(transform);
        }
        break;
    case VK_ADD:
        AddInstance(m_model_name);
        break;
    case VK_SUBTRACT:
        if (const char* name = ChooseObjectFile())
        {
            // The dialog can return up to 259 characters while the field holds 255 and a
            // terminator. A longer name is refused, since a cut path would name a different file;
            // the earlier model name then stays in use for the plus key.
            if (std::strlen(name) >= sizeof(m_model_name))
                VX3D_Warning("Model name too long: '%.100s...' ignored", name);
            else
                std::snprintf(m_model_name, sizeof(m_model_name), "%s", name);
        }
        break;
    case VK_F1:
        if (current)
            current->m_spin = current->m_spin ? 0 : 1;
        break;
    case VK_F2:
        if (current)
            ListSpriteNodes(RenderRoot(current));
        break;
    case VK_F3:
        if (current)
        {
            ListMeshTextures(RenderRoot(current));
            SwapMeshTextures(RenderRoot(current));
        }
        break;
    case VK_F4:
        if (current)
            SwapMeshTextures(RenderRoot(current));
        break;
    case VK_F5:
        if (current)
        {
            VX3D_ParticleEmitter* emitter = VX3D_GraphicsEngine::CreateParticleEmitter(
                current->GetRenderDatabase(), RenderRoot(current), "foo", "plasmalrg");
            if (emitter)
                emitter->SetLocalMatrix(IDENTITY_MATRIX);
        }
        break;
    case VK_F6:
        if (current)
            current->m_damage = current->m_damage ? 0 : 1;
        break;
    case VK_F7:
        SwitchDisplayMode();
        break;
    case VK_F8:
        m_mode = 1 - m_mode;
        break;
    case VK_F9:
        if (current && current->GetRenderDatabase())
            SaveCurrentModel();
        break;
    case VK_F10:
        if (current)
        {
            current->SetPlayMode(0, 2);
            current->StartAnimation();
        }
        break;
    case VK_F11:
        TakeScreenshot();
        break;
    default:
        break;
    }
    // The shell's keys come last. Escape ends the application in there, so no viewer command runs
    // on it afterwards.
    VX3D_Windows_Application::OnKeyDown(key);
}

// Left drag turns the instance, right drag feeds m_movement for the next frame. Both apply when
// both buttons are held.
void VX3D_Test_Application::OnMouseMove(VX3D_TestApp_Instance* instance, u32 buttons, float dx, float dy)
{
    if (!instance)
        return;
    if (buttons & MK_LBUTTON)
    {
        Matrix34 turn;
        Matrix34::FromAxisXY(&turn, -dx, dy, 100.0f);
        Matrix34 rotation = instance->GetTransform();
        const Vector3 translation = rotation.T;
        // The position is taken out before the turn and put back after it, so the instance spins
        // about its own origin instead of swinging around the world's.
        rotation.T = Vector3(0.0f, 0.0f, 0.0f);
        Matrix34 result;
        Matrix34::Multiply(&result, rotation, turn);
        result.T = translation;
        instance->SetTransform(result);
    }
    if (buttons & MK_RBUTTON)
    {
        // One tenth of a unit per pixel: a dx of 20 gives 2.0. RunIdlePass clears the vector after
        // each frame, so a drag acts only while the mouse moves.
        m_movement.x = dx * 0.1f;
        m_movement.y -= dy * 0.1f;
        m_movement.z = 0.0f;
    }
}

// Accepts exactly one .vxm file. Each path through the method calls DragFinish once, and the drop
// handle must not be used after that, which is why the path is copied out first.
int VX3D_Test_Application::OnDropFiles(HDROP drop)
{
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    if (count != 1)
    {
        VX3D_Error("Can only drag & drop one file at the moment - ignoring");
        DragFinish(drop);
        return 0;
    }
    const UINT length = DragQueryFileA(drop, 0, nullptr, 0);
    char path[VX3D_VIEWER_NAME_SIZE];
    // The length does not count the terminator, so 255 characters still fit and 256 are refused.
    if (length >= sizeof(path))
    {
        VX3D_Error("Dropped file name of %u characters is too long - ignoring", length);
        DragFinish(drop);
        return 0;
    }
    path[0] = '\0';
    DragQueryFileA(drop, 0, path, sizeof(path));
    path[sizeof(path) - 1] = '\0';
    DragFinish(drop);
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (engine && engine->GetWindowHandle())
        SetFocus(engine->GetWindowHandle());

    // Only the text after the last dot counts, in any letter case: "scene.old.VXM" passes. For a
    // dot in a folder name, as in "c:\a.b\file", the comparison sees "b\file" and refuses it.
    const char* dot = std::strrchr(path, '.');
    if (!dot || strcasecmp(dot + 1, "VXM") != 0)
    {
        // Another kind of file is refused; the viewer goes on.
        VX3D_Error("Dropped file '%.200s' is not a .vxm scene file - ignoring", path);
        return 0;
    }
    // Dropped paths are full paths: the background test looks at the file name.
    if (strncasecmp(FileNamePart(path), "mbg", 3) == 0)
        return LoadBackground(path);
    // "tank.vxm" becomes a new instance here, while "MBG_sky.vxm" has already gone to
    // LoadBackground.
    AddInstance(path);
    return 0;
}

// Returns the stored selection, or picks the first node of the current instance's database when
// there is none. A stored node is returned without looking at the current instance again, so code
// that deletes nodes must also clear m_pSelectedNode.
VX3D_Node* VX3D_Test_Application::GetSelectedNode()
{
    if (m_pSelectedNode)
        return m_pSelectedNode;
    VX3D_TestApp_Instance* current = GetCurrentInstance();
    VX3D_Database* database = current ? current->GetDatabase() : nullptr;
    m_pSelectedNode = database ? static_cast<VX3D_Node*>(database->GetFirstNode()) : nullptr;
    return m_pSelectedNode;
}

VX3D_Node* VX3D_Test_Application::SelectNextNode()
{
    // Stepping past the last node leaves null, and GetSelectedNode then starts over at the first.
    // With nodes a, b, c the presses give a, b, c, a.
    if (m_pSelectedNode)
        m_pSelectedNode = static_cast<VX3D_Node*>(m_pSelectedNode->GetNextNode());
    if (!m_pSelectedNode)
        return GetSelectedNode();
    return m_pSelectedNode;
}

void VX3D_Test_Application::SwitchDisplayMode()
{
    VX3D_StartupOptions& options = GetStartupOptions();
    VX3D_DisplayDevice* display = options.m_display_device[0];
    if (!display)
        return;
    VX3D_DisplayMode* a = display->FindMode(1024, 768, 16);
    VX3D_DisplayMode* b = display->FindMode(1600, 1200, 16);
    if (!a || !b)
        return;
    // Only the startup options change here; RunIdlePass calls UpdateDisplay before the next frame.
    // From the initial 800x600 the first press selects 1024x768, and later presses alternate with
    // 1600x1200. Both modes must exist, or nothing changes.
    options.m_display_mode[0] = options.m_display_mode[0] == a ? b : a;
}

void VX3D_Test_Application::SaveCurrentModel()
{
    VX3D_TestApp_Instance* current = GetCurrentInstance();
    VX3D_Database* database = current ? current->GetRenderDatabase() : nullptr;
    if (!database)
        return;
    // A cancelled dialog saves nothing.
    const char* name = ChooseSaveFile();
    if (!name || !name[0])
        return;
    // The stream writes beside the file and replaces it only after a complete
    // write; a failure is reported there and leaves the earlier file.
    VX3D_BinaryFileStream stream;
    if (stream.OpenWrite(name) != 0)
    {
        VX3D_Warning("Could not create '%.200s'", name);
        return;
    }
    stream.WriteDatabase(database, database->GetRoot());
    stream.Close();
}

void VX3D_Test_Application::TakeScreenshot()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Device* device = engine ? engine->GetDevice(0) : nullptr;
    if (!device)
        return;
    // Sized like the render target so that the copy covers the whole picture. The texture belongs
    // to this method and is deleted once the bitmap is saved.
    auto* texture = new VX3D_Texture(nullptr, "save", static_cast<int>(device->GetRenderWidth()),
                                     static_cast<int>(device->GetRenderHeight()), 5, 0);
    device->CopyRenderTargetToTexture(texture, nullptr);
    texture->SaveBMP("c:\\screenshot.bmp");
    delete texture;
}
