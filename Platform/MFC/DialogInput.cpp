// The keyboard interface and acts of dialogs: see DialogInput.h.
#include "Platform/MFC/DialogInput.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <strings.h>

namespace afx
{
namespace
{
// Turns keys, typed characters and direct requests into changes of a dialog's controls and the
// messages that follow from them. Keys and characters go through PressKey and TypeCharacter, which
// act on the dialog's focus and use the same ClickButton, SelectEntry and DoubleClickEntry that
// callers can use directly. State such as selection, focus or text is changed before the parent
// hears of it, so its handlers see the new values. The bool results tell whether the input had an
// effect, and the Find functions translate text into a control or an entry index.
void Notify(Window* control, UINT code)
{
    if (!control->parent)
        return;
    Send(control->parent->handle, WM_COMMAND, MAKEWPARAM(control->id, code),
         reinterpret_cast<LPARAM>(control->handle));
}

char Upper(char ch)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
}

// Prefers the focused control, then takes the first child of that kind in dialog order, whether or
// not it accepts input.
Window* FocusedOfKind(Window* dialog, WindowKind kind)
{
    if (dialog->focus && dialog->focus->kind == kind)
        return dialog->focus;
    for (Window* child : dialog->children)
        if (child->kind == kind)
            return child;
    return nullptr;
}

// Moves the list's selection to index (clamped); notifies when it changed.
bool MoveSelection(Window* list, int index)
{
    int count = static_cast<int>(list->items.size());
    // An empty list has no valid index, and clamp needs an upper bound that is not below the lower
    // one.
    if (count == 0)
        return false;
    index = std::clamp(index, 0, count - 1);
    // Staying on the same entry sends no LBN_SELCHANGE, so pressing Up on the first entry does
    // nothing.
    if (index == list->selection)
        return false;
    return SelectEntry(list, index);
}

constexpr int kListPage = 10;
} // namespace

bool IsFocusable(const Window* control)
{
    return control->kind != WindowKind::Static && (control->style & WS_TABSTOP) && control->AcceptsInput();
}

void MoveFocus(Window* dialog, int step)
{
    auto& children = dialog->children;
    if (children.empty())
        return;
    int count = static_cast<int>(children.size());
    auto at = std::find(children.begin(), children.end(), dialog->focus);
    // When no child has the focus, the start is chosen so that the first step lands on the first
    // child going forward and on the last going back.
    int start = at == children.end() ? (step > 0 ? -1 : 0) : static_cast<int>(at - children.begin());
    for (int i = 1; i <= count; ++i)
    {
        // Adding count before the second remainder keeps the index from going negative: with 4
        // children, start 0 and step -1, it is (-1 + 4) % 4 = 3. The last round returns to the
        // starting control itself.
        Window* next = children[static_cast<size_t>(((start + step * i) % count + count) % count)];
        if (IsFocusable(next))
        {
            dialog->focus = next;
            return;
        }
    }
}

bool ClickButton(Window* button)
{
    if (!button || button->kind != WindowKind::Button || !button->AcceptsInput())
        return false;
    // The focus moves before the click is sent, so the handler already finds it on the button. A
    // button without a tab stop is clicked but leaves the focus where it was.
    if (button->parent && IsFocusable(button))
        button->parent->focus = button;
    Send(button->handle, BM_CLICK, 0, 0);
    return true;
}

bool SelectEntry(Window* list, int index)
{
    if (!list || list->kind != WindowKind::ListBox || !list->AcceptsInput())
        return false;
    if (index < 0 || index >= static_cast<int>(list->items.size()))
        return false;
    if (list->parent)
        list->parent->focus = list;
    list->selection = index;
    // Unlike MoveSelection, this also notifies when the entry was already selected. Lists without
    // LBS_NOTIFY change silently.
    if (list->style & LBS_NOTIFY)
        Notify(list, LBN_SELCHANGE);
    return true;
}

bool DoubleClickEntry(Window* list, int index)
{
    // Selecting first means the parent gets LBN_SELCHANGE before LBN_DBLCLK and can read the
    // selection in either handler.
    if (!SelectEntry(list, index))
        return false;
    if (list->style & LBS_NOTIFY)
        Notify(list, LBN_DBLCLK);
    return true;
}

bool SetEditText(Window* edit, const std::string& text)
{
    if (!edit || edit->kind != WindowKind::Edit || !edit->AcceptsInput())
        return false;
    if (edit->parent)
        edit->parent->focus = edit;
    // Replaces the whole text; no notification goes to the parent.
    edit->text = text;
    return true;
}

std::string PlainCaption(const std::string& caption)
{
    std::string plain;
    for (size_t i = 0; i < caption.size(); ++i)
    {
        // Drops the marker and keeps the character after it, so "&Save" becomes "Save" and "A &&
        // B" becomes "A & B". An ampersand at the very end stays.
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i;
        plain += caption[i];
    }
    return plain;
}

// Works out the letters of all children in order up to the wanted one, because an unmarked button
// takes its first letter or digit that no earlier button uses. With the captions "Apply" and
// "Abort", the first gets A and the second B. A marked letter, as in "E&xit", is taken as it is.
// Controls other than buttons get 0.
char AcceleratorOf(const Window* dialog, const Window* control)
{
    std::string used;
    for (const Window* child : dialog->children)
    {
        char letter = 0;
        const std::string& caption = child->text;
        if (child->kind == WindowKind::Button)
        {
            size_t amp = caption.find('&');
            if (amp != std::string::npos && amp + 1 < caption.size() && caption[amp + 1] != '&')
            {
                letter = Upper(caption[amp + 1]);
            }
            else
            {
                for (char ch : caption)
                {
                    char up = Upper(ch);
                    if (std::isalnum(static_cast<unsigned char>(up)) && used.find(up) == std::string::npos)
                    {
                        letter = up;
                        break;
                    }
                }
            }
        }
        if (child == control)
            return letter;
        if (letter)
            used += letter;
    }
    return 0;
}

bool PressAccelerator(Window* dialog, char letter)
{
    letter = Upper(letter);
    // Controls without an accelerator report 0, so a zero letter would match the first of them.
    if (!letter)
        return false;
    for (Window* child : dialog->children)
        if (AcceleratorOf(dialog, child) == letter)
            return ClickButton(child);
    return false;
}

bool PressKey(Window* dialog, UINT virtualKey, bool shift)
{
    Window* focus = dialog->focus;
    // A focused control that cannot take input is treated as no focus, so the key falls through to
    // the dialog's own handling.
    if (focus && !focus->AcceptsInput())
        focus = nullptr;
    switch (virtualKey)
    {
    case VK_TAB:
        MoveFocus(dialog, shift ? -1 : 1);
        return true;
    case VK_ESCAPE:
    {
        Window* cancel = dialog->FindChild(IDCANCEL);
        // The cancel command is sent even when the dialog has no such button; the handle is then
        // null.
        Send(dialog->handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
             reinterpret_cast<LPARAM>(cancel ? cancel->handle : nullptr));
        return true;
    }
    case VK_RETURN:
    {
        // Enter acts on a focused button first, then on a list's selected entry as a double click,
        // then on the dialog's default button. A dialog without a default id receives a plain IDOK
        // command.
        if (focus && focus->kind == WindowKind::Button)
            return ClickButton(focus);
        if (focus && focus->kind == WindowKind::ListBox && focus->selection >= 0)
            return DoubleClickEntry(focus, focus->selection);
        LRESULT defId = DefaultProc(dialog, DM_GETDEFID, 0, 0);
        if (HIWORD(defId) == DC_HASDEFID)
            return ClickButton(dialog->FindChild(LOWORD(defId)));
        Send(dialog->handle, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return true;
    }
    case VK_SPACE:
        return focus && focus->kind == WindowKind::Button && ClickButton(focus);
    case VK_BACK:
        if (focus && focus->kind == WindowKind::Edit && !focus->text.empty())
        {
            focus->text.pop_back();
            return true;
        }
        return false;
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
        if (focus && focus->kind == WindowKind::ListBox)
        {
            int last = static_cast<int>(focus->items.size()) - 1;
            int at = focus->selection;
            // With nothing selected, at is -1: Up and Down both arrive at entry 0, and Page Down
            // counts from 0. Targets outside the list are left for MoveSelection to clamp.
            int target = virtualKey == VK_UP      ? (at < 0 ? 0 : at - 1)
                         : virtualKey == VK_DOWN  ? at + 1
                         : virtualKey == VK_HOME  ? 0
                         : virtualKey == VK_END   ? last
                         : virtualKey == VK_PRIOR ? at - kListPage
                                                  : (at < 0 ? 0 : at) + kListPage;
            return MoveSelection(focus, target);
        }
        [[fallthrough]];
    case VK_LEFT:
    case VK_RIGHT:
        if (focus && focus->kind == WindowKind::Button)
        {
            bool back = virtualKey == VK_UP || virtualKey == VK_LEFT || virtualKey == VK_PRIOR;
            // Arrows move among neighbouring buttons only.
            auto& children = dialog->children;
            auto at = std::find(children.begin(), children.end(), focus);
            // Skips buttons that cannot take the focus, but stops at the first other control or at
            // either end of the children, without wrapping.
            while (true)
            {
                if (back ? at == children.begin() : at + 1 == children.end())
                    return false;
                at = back ? at - 1 : at + 1;
                if ((*at)->kind != WindowKind::Button)
                    return false;
                if (IsFocusable(*at))
                {
                    dialog->focus = *at;
                    return true;
                }
            }
        }
        return false;
    default:
        return false;
    }
}

bool TypeCharacter(Window* dialog, char ch)
{
    Window* focus = dialog->focus;
    if (focus && !focus->AcceptsInput())
        focus = nullptr;
    if (focus && focus->kind == WindowKind::Edit)
    {
        focus->text += ch;
        return true;
    }
    if (focus && focus->kind == WindowKind::ListBox && !focus->items.empty())
    {
        int count = static_cast<int>(focus->items.size());
        for (int i = 1; i <= count; ++i)
        {
            // Searching starts after the current entry and wraps, so repeating a letter cycles
            // through its matches. With 3 entries and selection 1 the order is 2, 0, 1; with no
            // selection it starts at 0.
            int at = ((focus->selection < 0 ? -1 : focus->selection) + i) % count;
            const std::string& entry = focus->items[static_cast<size_t>(at)];
            // MoveSelection reports false when the only match is already selected; the second test
            // still counts the key as used.
            if (!entry.empty() && Upper(entry[0]) == Upper(ch))
                return MoveSelection(focus, at) || at == focus->selection;
        }
        return false;
    }
    return PressAccelerator(dialog, ch);
}

Window* FindListBox(Window* dialog)
{
    return FocusedOfKind(dialog, WindowKind::ListBox);
}

Window* FindEditField(Window* dialog)
{
    return FocusedOfKind(dialog, WindowKind::Edit);
}

// A text of digits only is taken as a control id, and IDOK and IDCANCEL are accepted by name in
// any case. Anything else is compared with the captions, ignoring case and ampersand markers, so
// "save" finds "&Save". The first match in dialog order wins.
Window* FindButton(Window* dialog, const std::string& captionOrId)
{
    int id = -1;
    if (!captionOrId.empty() &&
        std::all_of(captionOrId.begin(), captionOrId.end(),
                    [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); }))
        id = std::atoi(captionOrId.c_str());
    else if (strcasecmp(captionOrId.c_str(), "IDOK") == 0)
        id = IDOK;
    else if (strcasecmp(captionOrId.c_str(), "IDCANCEL") == 0)
        id = IDCANCEL;
    for (Window* child : dialog->children)
    {
        if (child->kind != WindowKind::Button)
            continue;
        if (id >= 0 ? child->id == id
                    : strcasecmp(PlainCaption(child->text).c_str(), PlainCaption(captionOrId).c_str()) == 0)
            return child;
    }
    return nullptr;
}

int FindEntry(const Window* list, const std::string& textOrIndex)
{
    int count = static_cast<int>(list->items.size());
    // "#2" names the entry at index 2, the third one. A malformed or out-of-range number such as
    // "#2x" gives -1 without being tried as text; a lone "#" is ordinary text.
    if (textOrIndex.size() > 1 && textOrIndex[0] == '#')
    {
        char* end = nullptr;
        long index = std::strtol(textOrIndex.c_str() + 1, &end, 10);
        if (end && *end == '\0' && index >= 0 && index < count)
            return static_cast<int>(index);
        return -1;
    }
    // The exact pass runs over the whole list first, so entries that differ only in case can still
    // be told apart.
    for (int i = 0; i < count; ++i)
        if (list->items[static_cast<size_t>(i)] == textOrIndex)
            return i;
    for (int i = 0; i < count; ++i)
        if (strcasecmp(list->items[static_cast<size_t>(i)].c_str(), textOrIndex.c_str()) == 0)
            return i;
    return -1;
}
} // namespace afx
