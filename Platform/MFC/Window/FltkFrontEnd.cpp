// The window front end on FLTK: see FltkFrontEnd.h.
#include "Platform/MFC/Window/FltkFrontEnd.h"

#include "Platform/MFC/DialogInput.h"
#include "Platform/MFC/DialogUnits.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Return_Button.H>
#include <FL/x.H>

#include <X11/Xlib.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace afx
{
namespace
{
// The caption as a toolkit label: its accelerator letter underlined (as
// on the terminal), and the toolkit's own markers ('&', '@') kept literal.
std::string LabelOf(const Window* dialog, const Window* control)
{
    // Example: the plain caption "Mail @ me" with accelerator 'M' becomes "&Mail @@ me".
    const std::string caption = PlainCaption(control->text);
    const char accelerator = AcceleratorOf(dialog, control);
    std::string label;
    bool marked = false;
    for (char ch : caption)
    {
        // The accelerator is upper case, so each character is raised before comparing; only the
        // first match is marked. The casts keep 8-bit characters from reaching toupper as negative
        // values, which is undefined.
        if (!marked && accelerator &&
            std::toupper(static_cast<unsigned char>(ch)) == static_cast<unsigned char>(accelerator))
        {
            label += '&';
            marked = true;
        }
        if (ch == '&' || ch == '@')
            label += ch;
        label += ch;
    }
    return label;
}

// A font of the template's point size on a 96-dpi screen.
int FontPixels(const Window* dialog)
{
    const AfxDialogTemplate* dialogTemplate = AfxFindDialogTemplate(dialog->resourceId);
    int points = dialogTemplate && dialogTemplate->pointSize ? dialogTemplate->pointSize : 8;
    // Adding half the divisor rounds to the nearest pixel: 8 points give (768 + 36) / 72 = 11. The
    // clamp keeps extreme point sizes between 6 and 48 pixels.
    return std::clamp((points * 96 + 36) / 72, 6, 48);
}

// The list box: clicks on entries become the class library's acts, so its
// selection always comes from the record; the scroll bar is the toolkit's.
class ListBoxWidget : public Fl_Hold_Browser
{
public:
    ListBoxWidget(Window* record, int x, int y, int w, int h) : Fl_Hold_Browser(x, y, w, h), m_record(record)
    {
        // Turns off the browser's '@' formatting and its tab-separated columns, so entries appear
        // literally; callbacks are off too, because handle reports the clicks itself.
        format_char(0);
        column_char(0);
        when(FL_WHEN_NEVER);
    }
    int handle(int event) override
    {
        switch (event)
        {
        case FL_PUSH:
            if (Fl::event_inside(&scrollbar) || Fl::event_inside(&hscrollbar))
                break;
            if (Fl::visible_focus())
                Fl::focus(this);
            if (void* item = find_item(Fl::event_y()))
            {
                // Browser lines count from 1 and record entries from 0. A repeated click opens an
                // entry only if that entry is already selected; a quick second click on another
                // entry just selects it.
                int index = lineno(item) - 1;
                if (Fl::event_clicks() > 0 && index == m_record->selection)
                    DoubleClickEntry(m_record, index);
                else
                    SelectEntry(m_record, index);
            }
            else if (m_record->parent && IsFocusable(m_record))
            {
                // A click below the last entry moves the focus but keeps the selection.
                m_record->parent->focus = m_record;
            }
            // The push is consumed here, so the base class does not change the selection behind
            // the record's back.
            return 1;
        case FL_DRAG:
        case FL_RELEASE:
            if (Fl::event_inside(&scrollbar) || Fl::event_inside(&hscrollbar))
                break;
            // Swallowed as well, since the base class would let a drag move the selection.
            return 1;
        default:
            break;
        }
        return Fl_Hold_Browser::handle(event);
    }

private:
    Window* m_record;
};

// What the widgets show, to bring up to date only what the records changed.
struct Control
{
    Window* record = nullptr;
    Fl_Widget* widget = nullptr;
    std::vector<std::string> items;
    int selection = -1;
    // The top entry on which view and record last agreed; a difference from the record means the
    // program moved it.
    int topIndex = 0;
    std::string text;
    DWORD style = 0;
    // Makes the first SyncControl apply every state, because the defaults above could match a
    // record by chance and hide a needed update.
    bool first = true;
};

// The toolkit window of one running dialog. The constructor makes a widget for each child record,
// and Sync then carries changes both ways between records and widgets. The widgets belong to the
// FLTK group, which deletes them; m_controls only refers to them, and the records are not owned
// either.
class DialogWindow : public Fl_Double_Window
{
public:
    explicit DialogWindow(Window* dialog);
    ~DialogWindow() override;
    // Brings the widgets up to date with the records and the focus with the user's.
    void Sync();
    Window* Record() const { return m_dialog; }
    Window* RecordOf(const Fl_Widget* widget) const
    {
        for (const Control& control : m_controls)
            if (control.widget == widget)
                return control.record;
        return nullptr;
    }

private:
    void SyncControl(Control& control);
    static void OnButton(Fl_Widget* widget, void* record);
    static void OnEdit(Fl_Widget* widget, void* record);
    static void OnClose(Fl_Widget* widget, void* record);

    Window* m_dialog;
    std::vector<Control> m_controls;
    std::string m_title;
    std::vector<std::string> m_labels; // the widgets keep pointers to these
    // The record's focus at the end of the last Sync, which tells a focus moved by the program or
    // the keyboard from one moved by a mouse click.
    Window* m_shownFocus = nullptr;
    std::unique_ptr<Fl_RGB_Image> m_icon;
    std::vector<unsigned char> m_iconPixels;
};

// Step adds a dialog's window and Ended removes it, so nested dialogs have one entry each.
std::map<const Window*, std::unique_ptr<DialogWindow>> g_windows;
const Window* g_activated = nullptr; // the dialog whose window was last given the keyboard

DialogWindow* Find(const Fl_Window* window)
{
    for (auto& [record, shown] : g_windows)
        if (shown.get() == window)
            return shown.get();
    return nullptr;
}

DialogWindow::DialogWindow(Window* dialog)
    : Fl_Double_Window(DialogPixelsX(dialog->cx), DialogPixelsY(dialog->cy)), m_dialog(dialog),
      m_title(dialog->text)
{
    const int fontSize = FontPixels(dialog);
    // Must cover every label up front: a reallocation would move the strings and leave earlier
    // widgets pointing at freed text. Each child adds at most one.
    m_labels.reserve(dialog->children.size());
    for (Window* child : dialog->children)
    {
        const int x = DialogPixelsX(child->x);
        const int y = DialogPixelsY(child->y);
        // Example: 50 units across give (300 + 2) / 4 = 75 pixels, and 14 units down give (182 +
        // 4) / 8 = 23. A control of zero size still gets one pixel.
        const int w = std::max(1, DialogPixelsX(child->cx));
        const int h = std::max(1, DialogPixelsY(child->cy));
        Fl_Widget* widget = nullptr;
        switch (child->kind)
        {
        case WindowKind::Button:
        {
            m_labels.push_back(LabelOf(dialog, child));
            Fl_Button* button =
                child->IsDefaultButton() ? new Fl_Return_Button(x, y, w, h) : new Fl_Button(x, y, w, h);
            button->label(m_labels.back().c_str());
            button->labelsize(fontSize);
            button->callback(OnButton, child);
            widget = button;
            break;
        }
        case WindowKind::ListBox:
        {
            auto* list = new ListBoxWidget(child, x, y, w, h);
            list->textsize(fontSize);
            if (!(child->style & WS_BORDER))
                list->box(FL_FLAT_BOX);
            widget = list;
            break;
        }
        case WindowKind::Edit:
        {
            auto* edit = new Fl_Input(x, y, w, h);
            edit->textsize(fontSize);
            // Reports each change at once, so the record holds the typed text before the next Sync
            // compares the two.
            edit->when(FL_WHEN_CHANGED);
            edit->callback(OnEdit, child);
            widget = edit;
            break;
        }
        case WindowKind::Static:
        {
            m_labels.push_back(LabelOf(dialog, child));
            auto* text = new Fl_Box(x, y, w, h);
            text->label(m_labels.back().c_str());
            text->labelsize(fontSize);
            text->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_WRAP);
            widget = text;
            break;
        }
        case WindowKind::Dialog:
            break;
        }
        if (widget)
        {
            Control control;
            control.record = child;
            control.widget = widget;
            m_controls.push_back(std::move(control));
        }
    }
    // The window's constructor opened it as the current group, which is how the widgets became its
    // children; closing it keeps later widgets out.
    end();
    label(m_title.c_str());
    callback(OnClose, dialog);

    // The dialog's icon (WM_SETICON) becomes the window's.
    if (const AfxIconResource* icon =
            WindowManager::Get().FindIcon(dialog->bigIcon ? dialog->bigIcon : dialog->smallIcon))
    {
        // The size limit also keeps width * height well inside an int, at most 1,048,576 pixels.
        if (icon->paint && icon->width > 0 && icon->height > 0 && icon->width <= 1024 && icon->height <= 1024)
        {
            std::vector<uint32_t> argb(static_cast<size_t>(icon->width * icon->height));
            icon->paint(argb.data(), icon->width, icon->height);
            m_iconPixels.reserve(argb.size() * 4);
            for (uint32_t pixel : argb)
            {
                // Reorders each 0xAARRGGBB value into the R, G, B, A bytes that FLTK expects:
                // 0xFF102030 becomes 10 20 30 FF.
                m_iconPixels.push_back(static_cast<unsigned char>(pixel >> 16));
                m_iconPixels.push_back(static_cast<unsigned char>(pixel >> 8));
                m_iconPixels.push_back(static_cast<unsigned char>(pixel));
                m_iconPixels.push_back(static_cast<unsigned char>(pixel >> 24));
            }
            // The image refers to m_iconPixels without copying it, so the bytes are a member and
            // must not be resized afterwards.
            m_icon = std::make_unique<Fl_RGB_Image>(m_iconPixels.data(), icon->width, icon->height, 4);
            Fl_Window::icon(m_icon.get());
        }
    }

    // Centred over the dialog that opened it, the first dialog on the screen.
    int areaX = 0, areaY = 0, areaW = Fl::w(), areaH = Fl::h();
    if (dialog->parent)
    {
        auto at = g_windows.find(dialog->parent);
        if (at != g_windows.end())
        {
            areaX = at->second->x();
            areaY = at->second->y();
            areaW = at->second->w();
            areaH = at->second->h();
        }
    }
    // Example: a 200-pixel-wide dialog over a parent at x 100 and 400 wide lands at 100 + (400 -
    // 200) / 2 = 200. The lower bound of 0 keeps the top left corner from going off the screen.
    position(std::max(0, areaX + (areaW - w()) / 2), std::max(0, areaY + (areaH - h()) / 2));
    if (dialog->style & DS_MODALFRAME)
        size_range(w(), h(), w(), h());
    // FLTK needs this before the window is shown; from then on it holds events back from the
    // program's other windows.
    set_modal();
}

DialogWindow::~DialogWindow()
{
    hide();
}

void DialogWindow::OnButton(Fl_Widget*, void* record)
{
    // The command may end the dialog, but its window is destroyed only by Ended, after the step
    // has returned, so this button is not deleted inside its own callback.
    ClickButton(static_cast<Window*>(record));
}

void DialogWindow::OnEdit(Fl_Widget* widget, void* record)
{
    SetEditText(static_cast<Window*>(record), static_cast<Fl_Input*>(widget)->value());
}

// The close box (the window manager's close request) is WM_CLOSE.
void DialogWindow::OnClose(Fl_Widget*, void* record)
{
    // Setting this callback replaces FLTK's default of hiding the window, so it stays up until the
    // dialog itself ends.
    Send(static_cast<Window*>(record)->handle, WM_CLOSE, 0, 0);
}

// Carries one record's state to its widget, touching only what differs from the copy kept in
// control. A list's scroll position also goes the other way.
void DialogWindow::SyncControl(Control& control)
{
    Window* record = control.record;
    Fl_Widget* widget = control.widget;
    const bool visible = record->IsVisible();
    if (control.first || visible != ((control.style & WS_VISIBLE) != 0))
        visible ? widget->show() : widget->hide();
    const bool enabled = record->IsEnabled();
    if (control.first || enabled != ((control.style & WS_DISABLED) == 0))
        enabled ? widget->activate() : widget->deactivate();
    control.style = record->style;

    if (record->kind == WindowKind::ListBox)
    {
        auto* list = static_cast<ListBoxWidget*>(widget);
        bool refill = control.first || control.items != record->items;
        if (refill)
        {
            list->clear();
            for (const std::string& item : record->items)
                list->add(item.c_str());
            control.items = record->items;
        }
        // The browser's value is the entry index plus 1, with 0 for no selection, so a record
        // selection of -1 matches 0. A refill empties the browser and therefore always sets the
        // selection again.
        if (refill || control.selection != record->selection || list->value() != record->selection + 1)
        {
            if (record->selection >= 0)
            {
                list->value(record->selection + 1);
                // Scrolls only to a newly chosen entry, so restoring an unchanged selection does
                // not ask the view to jump back to it.
                if (control.selection != record->selection)
                    list->make_visible(record->selection + 1);
            }
            else
            {
                list->deselect();
            }
            control.selection = record->selection;
        }
        // LB_SETTOPINDEX moves the view; the user's scrolling moves the record.
        if (record->topIndex != control.topIndex)
            list->topline(record->topIndex + 1);
        // Read back after a change by the program has been applied; the other order would
        // overwrite that change with the old view.
        record->topIndex = std::max(0, list->topline() - 1);
        control.topIndex = record->topIndex;
    }
    else if (record->kind == WindowKind::Edit)
    {
        auto* edit = static_cast<Fl_Input*>(widget);
        // Equal text is left alone, because setting it would throw the caret to the end while the
        // user types in the middle.
        if (control.first || record->text != edit->value())
        {
            edit->value(record->text.c_str());
            edit->position(edit->size());
        }
    }
    else if (record->kind == WindowKind::Button || record->kind == WindowKind::Static)
    {
        // A caption set by the program (SetWindowText).
        if (!control.first && record->text != control.text)
            widget->copy_label(LabelOf(m_dialog, record).c_str());
    }
    control.text = record->text;
    control.first = false;
}

// Order matters: a clicked focus is taken over first, then the controls are updated, and only then
// is the keyboard focus given, since that step tests whether the widget is visible and active.
void DialogWindow::Sync()
{
    if (m_title != m_dialog->text)
    {
        m_title = m_dialog->text;
        // Set again because the window keeps only a pointer and the assignment may have moved the
        // string's buffer.
        label(m_title.c_str());
    }
    // The user moved the focus with the mouse: the record follows.
    if (m_dialog->focus == m_shownFocus)
    {
        // Reached only if the record's focus is unchanged since the last Sync; otherwise the newer
        // choice of the program or keyboard wins over the toolkit's focus. RecordOf gives null for
        // a widget of another window.
        if (Window* clicked = RecordOf(Fl::focus());
            clicked && clicked != m_dialog->focus && IsFocusable(clicked))
            m_dialog->focus = clicked;
    }
    for (Control& control : m_controls)
        SyncControl(control);
    Window* focus = m_dialog->focus;
    if (focus && shown())
    {
        for (Control& control : m_controls)
        {
            if (control.record == focus && Fl::focus() != control.widget && control.widget->visible() &&
                control.widget->active())
                control.widget->take_focus();
        }
    }
    m_shownFocus = m_dialog->focus;
}

bool IsEditFocused(Window* dialog)
{
    return dialog->focus && dialog->focus->kind == WindowKind::Edit && dialog->focus->AcceptsInput();
}

// The keyboard interface is the class library's: keys go to DialogInput, the
// edit field's own editing keys excepted.
bool HandleKey(Window* dialog)
{
    // True means the key is used up; false hands it to FLTK for the focused edit field. Tab,
    // Enter, Escape and Alt combinations are taken before the edit field is considered, so they
    // work the dialog from there too.
    const int key = Fl::event_key();
    const bool shift = Fl::event_state(FL_SHIFT) != 0;
    const bool alt = Fl::event_state(FL_ALT) != 0;
    const char* text = Fl::event_text();
    if (alt)
    {
        // The bound comes first because FLTK's codes for special keys lie far outside the range
        // isalnum accepts.
        if (key < 0x80 && std::isalnum(key))
            PressAccelerator(dialog, static_cast<char>(key));
        return true;
    }
    switch (key)
    {
    case FL_Tab:
        PressKey(dialog, VK_TAB, shift);
        return true;
    case FL_Enter:
    case FL_KP_Enter:
        PressKey(dialog, VK_RETURN);
        return true;
    case FL_Escape:
        PressKey(dialog, VK_ESCAPE);
        return true;
    default:
        break;
    }
    if (IsEditFocused(dialog))
        return false;
    // Keys that an edit field with the focus keeps for its own editing.
    static constexpr struct
    {
        int key;
        UINT virtualKey;
    } kEditKeys[] = {
        {FL_Up, VK_UP},          {FL_Down, VK_DOWN}, {FL_Left, VK_LEFT},     {FL_Right, VK_RIGHT},
        {FL_Home, VK_HOME},      {FL_End, VK_END},   {FL_Page_Up, VK_PRIOR}, {FL_Page_Down, VK_NEXT},
        {FL_BackSpace, VK_BACK}, {' ', VK_SPACE},
    };
    for (const auto& k : kEditKeys)
    {
        if (key == k.key)
        {
            PressKey(dialog, k.virtualKey);
            return true;
        }
    }
    // Accepts exactly one printable ASCII character without Ctrl or Meta; multi-byte UTF-8 text is
    // turned away.
    if (text && text[0] >= 0x20 && text[0] < 0x7f && !text[1] && !Fl::event_state(FL_CTRL | FL_META))
        TypeCharacter(dialog, text[0]);
    // Unused keys are consumed too, so FLTK's own keyboard navigation does not act beside the
    // dialog's.
    return true;
}

// FLTK passes every event through here once Open has installed it. Passing on must use
// Fl::handle_, as Fl::handle would call this function again.
int Dispatch(int event, Fl_Window* window)
{
    if (event == FL_KEYBOARD || event == FL_SHORTCUT)
    {
        DialogWindow* shown = Find(window);
        if (!shown)
            return Fl::handle_(event, window);
        // Only the innermost dialog takes keys.
        if (shown->Record() != WindowManager::Get().ActiveDialog())
            return 1;
        if (HandleKey(shown->Record()))
            return 1;
    }
    return Fl::handle_(event, window);
}

bool Open()
{
    // Opened by hand so that failure can be returned; FLTK's own opening ends the program when
    // there is no display.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    fl_open_display(display);
    Fl::visible_focus(1);
    Fl::event_dispatch(Dispatch);
    Fl::scheme("gtk+");
    return true;
}

void Step(Window* dialog)
{
    auto at = g_windows.find(dialog);
    if (at == g_windows.end())
        at = g_windows.emplace(dialog, std::make_unique<DialogWindow>(dialog)).first;
    DialogWindow* shown = at->second.get();
    // The program paints first, then the toolkit draws the controls.
    Send(dialog->handle, WM_PAINT, 0, 0);
    // The paint handler may have ended the dialog, in which case no window should appear.
    if (dialog->ended)
        return;
    shown->Sync();
    if (!shown->shown())
    {
        shown->show();
        // Waits until the window is really on the screen, because XSetInputFocus on a window that
        // is not viewable is an X error. The second Sync then places the focus, which the first
        // skipped for an unshown window.
        shown->wait_for_expose();
        shown->Sync();
    }
    // The innermost dialog takes the keyboard when it opens, and again when a dialog above it has gone.
    if (g_activated != dialog && shown->shown())
    {
        XSetInputFocus(fl_display, fl_xid(shown), RevertToParent, CurrentTime);
        g_activated = dialog;
    }
    Fl::flush();
    // Events already read from the connection no longer show on its socket, so FLTK is asked
    // first; waiting regardless could stall with input in hand.
    if (!Fl::ready())
        WindowManager::Get().Wait(ConnectionNumber(fl_display), 100);
    Fl::check();
}

void Ended(Window* dialog)
{
    auto at = g_windows.find(dialog);
    // A dialog that ended before its first step never got a window.
    if (at == g_windows.end())
        return;
    // Taken out of the map before it is destroyed, so a lookup made during the teardown cannot
    // find a half-destroyed window.
    std::unique_ptr<DialogWindow> doomed = std::move(at->second);
    g_windows.erase(at);
    doomed.reset();
    // Makes the dialog underneath take the keyboard at its next Step, and keeps a later dialog at
    // the same address from passing for this one.
    g_activated = nullptr;
    Fl::flush();
}

const WindowFrontEnd kFltk{Open, Step, Ended};
} // namespace

const WindowFrontEnd* FltkFrontEnd()
{
    return &kFltk;
}
} // namespace afx

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro and Clang through __has_feature, which is tested in
// a nested #if because a preprocessor without it could not parse the call.
#define VX3D_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX3D_LEAK_CHECKED 1
#endif
#endif
#if VX3D_LEAK_CHECKED
// The toolkit's font matching (Xft) keeps fontconfig patterns to the end and
// never frees them; only allocations made inside fontconfig are excused.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer calls this function by its exact name and reads one pattern per line.
    return "leak:libfontconfig.so\n";
}
#endif
