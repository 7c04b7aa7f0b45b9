// VX3D_Test_Application: the viewer. It builds its standard content once the main
// device is open (the database "Common" with the camera and the default light,
// the shared sprite tables, the status font, the cursor, the star background, the
// logo and the log file), draws one frame per device slot on every idle pass of
// the shell, answers keys, mouse drags, dropped files and file dialogs, and takes
// everything down in its end sequence, which runs once.
//
// Units: VX3D_TestApplication.cpp (start-up, log, cursor thread, end sequence),
// VX3D_TestApplication_Frame.cpp (the frame and overlay), VX3D_TestApplication_Input.cpp
// (window procedure, keys, mouse, drops, dialogs), VX3D_TestApp_Instance.cpp (instances).
#pragma once

#include <atomic>
#include <cstdio>
#include <vector>

#include "Math/Colour.h"
#include "Math/Math3D.h"
#include "Platform/Win32/Win32.h"
#include "Utilities/BaseTypes.h"
#include "VX3D_Instance.h"
#include "VX3D_Windows_Application.h"

class VX3D_Camera;
class VX3D_Database;
class VX3D_Directional_Light;
class VX3D_Font;
class VX3D_Font3D;
class VX3D_Node;
class VX3D_Sprite;
class VX3D_TestApp_Instance;
class VX3D_Timed_Instance;

// The window class and title.
inline constexpr const char* VX3D_VIEWER_TITLE = "Vexor3D Viewer";
// The log file, created anew in the working folder.
inline constexpr const char* VX3D_VIEWER_LOG_NAME = "Vexor3D Test Log.txt";
// Size of the model-name field and of the dialogs' name buffers.
constexpr int VX3D_VIEWER_NAME_SIZE = 256;
constexpr int VX3D_VIEWER_DIALOG_SIZE = 260;

struct VX3D_TimedEntry
{
    bool owned;
    VX3D_Timed_Instance* instance;
};

class VX3D_Test_Application : public VX3D_Windows_Application
{
public:
    VX3D_Test_Application(int* error, int width, int height, const char* commandLine);
    ~VX3D_Test_Application() override;

    int LoadBackground(const char* name) override;
    void RenderWorkspace(int slot) override;
    // The viewer's part of the end sequence (run once by End()).
    void OnEnd() override;

    void CreateLight();
    void ReloadSpriteTable();

    // --- instances (VX3D_TestApp_Instance.cpp)
    VX3D_TestApp_Instance* AddInstance(const char* name);
    void RemoveCurrentInstance();
    VX3D_TestApp_Instance* GetCurrentInstance() const;
    int GetInstanceCount() const { return static_cast<int>(m_instances.size()); }
    VX3D_TestApp_Instance* GetInstance(int i) const;
    int GetCurrentIndex() const { return m_current; }
    std::vector<VX3D_TimedEntry>& GetTimedInstances() { return m_timed; }

    // --- frame (VX3D_TestApplication_Frame.cpp)
    void DrawBackground(VX3D_Camera* camera);
    void UpdateBorder(VX3D_Camera* camera, bool pollKeys);
    void DestroyInstanceEffect(VX3D_TestApp_Instance* instance);
    static void MoveSelectedNode(VX3D_Node* node, const Vector3& keys);

    // --- input (VX3D_TestApplication_Input.cpp)
    void OnKeyDown(int key);
    void OnMouseMove(VX3D_TestApp_Instance* instance, u32 buttons, float dx, float dy);
    // 0 when the drop was handled or refused; nonzero is not returned by the viewer.
    int OnDropFiles(HDROP drop);
    VX3D_Node* GetSelectedNode();
    VX3D_Node* SelectNextNode();
    void SaveCurrentModel();
    void TakeScreenshot();
    void SwitchDisplayMode();

    // Fields, in their documented order.
    std::vector<VX3D_TestApp_Instance*> m_instances;
    std::vector<VX3D_TimedEntry> m_timed;
    VX3D_Font3D* m_pFont3D = nullptr; // owned; from "font.vxm" when the content has one
    int m_mode = 0;                   // 0 object select, 1 node select
    int m_detail_level = -1;          // -1 automatic, else 0..4
    VX3D_Instance m_background;
    VX3D_TestApp_Instance* m_pLightHolder = nullptr;
    VX3D_TestApp_Instance* m_pCameraHolder = nullptr;
    VX3D_Node* m_pSelectedNode = nullptr;
    VX3D_Directional_Light* m_pLight = nullptr;
    VX3D_Camera* m_pCamera = nullptr;
    VX3D_Sprite* m_pBeamSprite = nullptr;
    VX3D_Font* m_pFont = nullptr; // owned
    VX3D_Sprite* m_pCursorSprite = nullptr;
    bool m_log_opened = false;
    int m_current = -1; // index into m_instances; -1 when empty
    VX3D_Database* m_pCommonDatabase = nullptr;
    char m_model_name[VX3D_VIEWER_NAME_SIZE];
    float m_border = 0.0f;

    // Frame statics.
    static u32 s_triangle_count;
    static u32 s_node_move_count;
};

// Process-wide state of the viewer.
extern std::atomic<bool> g_viewer_quit;
extern HANDLE g_cursor_thread;
extern float g_far_plane;
extern VX3D_Colour g_tint_table[12];

// The engine's message handler while the log is open.
void LogMessageHandler(const char* text);
// The sprite-table reader's load messages: to the debugger output.
void DebugMessageCallback(const char* format, const char* text);
DWORD WINAPI CursorThreadProc(LPVOID engine);
// Starts the cursor thread (CursorThreadProc with the engine).
void StartCursorThread();
// Sets the quit flag and waits for the cursor thread; safe to call more than once.
void StopCursorThread();
// True while the log file is open.
bool IsLogOpen();

// The window procedure of the viewer's window class.
LRESULT CALLBACK TestApplicationWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The movement keys held now (arrows, A, Z).
Vector3 ReadMoveKeys();
// The three file dialogs: each returns its name buffer, or null when cancelled.
char* ChooseObjectFile();
char* ChooseTextMessageFile();
char* ChooseSaveFile();
void ListSpriteNodes(VX3D_Node* node);
void ListMeshTextures(VX3D_Node* node);
void SwapMeshTextures(VX3D_Node* node);
// The viewer's entry, without the process's argument handling (the tests run it too).
int RunViewer(const char* commandLine);
