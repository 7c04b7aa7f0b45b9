// The terminal front end: see TerminalFrontEnd.h.
#include "Platform/MFC/TerminalFrontEnd.h"

#include "Platform/MFC/DialogInput.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace afx
{
namespace
{
// Holds the mode to go back to; it is meaningful only while g_raw is true.
termios g_savedMode{};
bool g_raw = false;

void RestoreAtExit()
{
    TerminalRestore();
}

void RestoreOnSignal(int signalNumber)
{
    // The terminal is put back first, then the signal is raised again with its default action, so
    // the process still ends by that signal and its parent can see so.
    TerminalRestore();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// Called on every TerminalStep; g_raw turns the repeated calls into no-ops. After TerminalRestore
// the next dialog enters raw mode afresh. A second atexit registration does no harm, because
// TerminalRestore returns at once when g_raw is false.
void EnterRawMode()
{
    if (g_raw || tcgetattr(STDIN_FILENO, &g_savedMode) != 0)
        return;
    termios raw = g_savedMode;
    // Without ICANON and ECHO each key arrives at once and is not printed over the drawing. ISIG
    // stays on, so Ctrl+C still raises SIGINT and reaches the handler set below.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // Without ICRNL the Enter key arrives as '\r'; HandleInput accepts '\n' as well. Without IXON,
    // Ctrl+S cannot freeze the output.
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    // A read blocks until at least one byte is there, with no time limit; ReadFollowing uses poll
    // where it needs one.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0)
        return;
    g_raw = true;
    std::atexit(RestoreAtExit);
    std::signal(SIGINT, RestoreOnSignal);
    std::signal(SIGTERM, RestoreOnSignal);
    // The alternate screen keeps the user's scrollback as it was.
    std::fputs("\x1b[?1049h\x1b[?25l", stdout);
    std::fflush(stdout);
}

int TerminalRows()
{
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0)
        return size.ws_row;
    // Used when the size cannot be asked for or is reported as zero rows.
    return 24;
}

// One character cell of the drawing, with its look.
struct Cell
{
    char ch = ' ';
    bool inverse = false;
    bool underline = false;
    bool dim = false;
    bool bold = false;
};

// A grid of cells stored row by row. At returns null outside the grid and Text skips such cells,
// so drawing code may run over the edges and is simply clipped.
class Canvas
{
public:
    Canvas(int width, int height)
        : m_width(width), m_height(height), m_cells(static_cast<size_t>(width * height))
    {
    }
    Cell* At(int x, int y)
    {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return nullptr;
        return &m_cells[static_cast<size_t>(y * m_width + x)];
    }
    // look is a copy whose character is replaced for each cell; the caller sets only the
    // attributes.
    void Text(int x, int y, const std::string& text, Cell look)
    {
        for (size_t i = 0; i < text.size(); ++i)
        {
            if (Cell* cell = At(x + static_cast<int>(i), y))
            {
                look.ch = text[i];
                *cell = look;
            }
        }
    }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    int m_width;
    int m_height;
    std::vector<Cell> m_cells;
};

// Turns dialog units into character cells. Columns round down, so 50 units are 12 columns; rows
// round to the nearest, so at scale 1 a y of 12 gives 1.5 + 0.5, row 2.
struct Layout
{
    double rowScale; // rows per 8 dialog units
    int Col(int du) const { return du / 4; }
    int Row(int du) const { return static_cast<int>(du * rowScale / 8.0 + 0.5); }
};

void DrawFrame(Canvas& canvas, int x, int y, int width, int height, const std::string& title)
{
    for (int i = 0; i < width; ++i)
    {
        canvas.Text(x + i, y, "-", {});
        canvas.Text(x + i, y + height - 1, "-", {});
    }
    for (int j = 0; j < height; ++j)
    {
        canvas.Text(x, y + j, "|", {});
        canvas.Text(x + width - 1, y + j, "|", {});
    }
    // The corners come last because both loops above have written their own character there. The
    // title then overwrites part of the top edge.
    canvas.Text(x, y, "+", {});
    canvas.Text(x + width - 1, y, "+", {});
    canvas.Text(x, y + height - 1, "+", {});
    canvas.Text(x + width - 1, y + height - 1, "+", {});
    if (!title.empty())
    {
        Cell look;
        look.bold = true;
        canvas.Text(x + 2, y, " " + title + " ", look);
    }
}

Canvas Draw(const Window* dialog, int terminalRows)
{
    // Shrinks the rows when the dialog would not fit. With cy 200 and 24 terminal rows, the
    // natural height is 25 + 3 = 28, more than 23, so the scale is 20 / 25 = 0.8. That gives 20
    // rows, 22 with the frame and 23 with the canvas's spare row, which leaves the last line for
    // the key help in Show. The lower bound of 0.3 keeps the controls apart on tiny terminals,
    // where the drawing may then be taller than the screen.
    const int naturalRows = dialog->cy / 8 + 3;
    Layout layout{
        naturalRows > terminalRows - 1 ? std::max(0.3, double(terminalRows - 4) / (dialog->cy / 8.0)) : 1.0};
    const int width = layout.Col(dialog->cx) + 2;
    const int height = layout.Row(dialog->cy) + 2;
    Canvas canvas(width + 1, height + 1);
    DrawFrame(canvas, 0, 0, width, height, dialog->text);

    for (Window* control : dialog->children)
    {
        if (!control->IsVisible())
            continue;
        const bool focused = dialog->focus == control;
        const bool enabled = control->AcceptsInput();
        const int x = 1 + layout.Col(control->x);
        const int y = 1 + layout.Row(control->y);
        // Three columns is the least that holds two border characters and one of content; the list
        // and edit cases subtract 2 from cw and rely on it.
        const int cw = std::max(3, layout.Col(control->cx));
        const int ch = std::max(1, layout.Row(control->cy));
        Cell look;
        look.dim = !enabled;
        switch (control->kind)
        {
        case WindowKind::ListBox:
        {
            // A focused list carries a star in its top edge. At least three rows are drawn, so one
            // entry fits between the borders.
            DrawFrame(canvas, x, y, cw, std::max(ch, 3), focused ? "*" : "");
            const int rows = std::max(1, std::max(ch, 3) - 2);
            // Scrolls just far enough to show the selection. With 5 rows, topIndex 0 and selection
            // 7, topIndex becomes 7 - 5 + 1 = 3 and entries 3 to 7 show. The change is stored in
            // the window although the dialog is const here, so the scroll position carries over to
            // the next drawing.
            Window* list = control;
            if (list->selection >= 0)
            {
                if (list->selection < list->topIndex)
                    list->topIndex = list->selection;
                if (list->selection >= list->topIndex + rows)
                    list->topIndex = list->selection - rows + 1;
            }
            for (int r = 0; r < rows; ++r)
            {
                size_t index = static_cast<size_t>(list->topIndex + r);
                if (index >= list->items.size())
                    break;
                // Cut and padded to the inner width, so the inverse bar of the selected entry
                // reaches from border to border.
                std::string entry = list->items[index].substr(0, static_cast<size_t>(cw - 2));
                entry.resize(static_cast<size_t>(cw - 2), ' ');
                Cell row = look;
                row.inverse = static_cast<int>(index) == list->selection;
                canvas.Text(x + 1, y + 1 + r, entry, row);
            }
            if (list->items.empty())
                canvas.Text(x + 1, y + 1, "(empty)", Cell{' ', false, false, true, false});
            break;
        }
        case WindowKind::Button:
        {
            std::string caption = PlainCaption(control->text);
            std::string shown = control->IsDefaultButton() ? "<" + caption + ">" : "[" + caption + "]";
            // Centred in the control's width. A caption that is too wide starts at x and runs on
            // to the right.
            int start = x + std::max(0, (cw - static_cast<int>(shown.size())) / 2);
            Cell button = look;
            button.inverse = focused;
            button.bold = control->IsDefaultButton();
            canvas.Text(start, y, shown, button);
            char accelerator = AcceleratorOf(dialog, control);
            for (size_t i = 0; accelerator && i < caption.size(); ++i)
            {
                if (std::toupper(static_cast<unsigned char>(caption[i])) == accelerator)
                {
                    // The extra 1 skips the opening bracket, which is part of shown but not of
                    // caption.
                    if (Cell* cell = canvas.At(start + 1 + static_cast<int>(i), y))
                        cell->underline = true;
                    break;
                }
            }
            break;
        }
        case WindowKind::Edit:
        {
            std::string text = control->text;
            // Shows the end of a long text, where typing goes on: with cw 10 there is room for 8,
            // so "abcdefghij" appears as "cdefghij". Shorter text is filled up with underscores to
            // mark the field.
            size_t room = static_cast<size_t>(cw - 2);
            if (text.size() > room)
                text = text.substr(text.size() - room);
            text.resize(room, '_');
            Cell field = look;
            field.underline = focused;
            canvas.Text(x, y, "[" + text + "]", field);
            break;
        }
        case WindowKind::Static:
            canvas.Text(x, y, control->text.substr(0, static_cast<size_t>(cw)), look);
            break;
        case WindowKind::Dialog:
            break;
        }
    }
    return canvas;
}

// Collects the whole screen in one string and writes it in one go, which keeps the redraw from
// flickering piece by piece.
void Show(const Window* dialog)
{
    Canvas canvas = Draw(dialog, TerminalRows());
    std::string out = "\x1b[H\x1b[2J";
    for (int y = 0; y < canvas.Height(); ++y)
    {
        // Starts empty, so the first cell of each row always sends its attributes; the row before
        // ended with a reset.
        std::string current;
        for (int x = 0; x < canvas.Width(); ++x)
        {
            Cell* cell = canvas.At(x, y);
            // Every sequence begins with 0, the reset, so attributes the new cell lacks are
            // switched off without codes of their own.
            std::string attributes = "\x1b[0";
            if (cell->bold)
                attributes += ";1";
            if (cell->dim)
                attributes += ";2";
            if (cell->underline)
                attributes += ";4";
            if (cell->inverse)
                attributes += ";7";
            attributes += "m";
            // Only changes of look are sent, so runs of text stay together.
            if (attributes != current)
            {
                out += attributes;
                current = attributes;
            }
            out += cell->ch;
        }
        out += "\x1b[0m\r\n";
    }
    out += "\x1b[2mTab/arrows: move  Enter: open/press  Esc: cancel  Alt+letter: button\x1b[0m\r\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

// Reads one more byte if it comes at once (the rest of an escape sequence).
bool ReadFollowing(unsigned char& byte)
{
    // The limit of 30 milliseconds is what tells a lone Escape key from an escape sequence, whose
    // further bytes follow at once.
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, 30) <= 0)
        return false;
    return read(STDIN_FILENO, &byte, 1) == 1;
}

// Reads and handles one key, which may be several bytes long. Keys that are not known are dropped.
void HandleInput(Window* dialog)
{
    unsigned char byte;
    if (read(STDIN_FILENO, &byte, 1) != 1)
    {
        // Input is gone: treat it as the close box.
        Send(dialog->handle, WM_CLOSE, 0, 0);
        // A dialog may refuse WM_CLOSE. Reading ended input returns at once, so without this pause
        // the caller's loop would spin.
        if (!dialog->ended)
            WindowManager::Get().Wait(-1, 200);
        return;
    }
    switch (byte)
    {
    case 0x1b:
    {
        unsigned char next;
        if (!ReadFollowing(next))
        {
            PressKey(dialog, VK_ESCAPE);
            return;
        }
        // Cursor keys send ESC [ or ESC O and a letter, depending on the terminal's mode. Others
        // put a number before a '~': for ESC [ 5 ~ the digit loop collects "5", code becomes '~'
        // and the key is VK_PRIOR.
        if (next == '[' || next == 'O')
        {
            unsigned char code;
            // A sequence that breaks off is dropped and not taken for Escape, which could cancel
            // the dialog.
            if (!ReadFollowing(code))
                return;
            std::string parameter;
            while (code >= '0' && code <= '9')
            {
                parameter += static_cast<char>(code);
                if (!ReadFollowing(code))
                    return;
            }
            switch (code)
            {
            case 'A':
                PressKey(dialog, VK_UP);
                break;
            case 'B':
                PressKey(dialog, VK_DOWN);
                break;
            case 'C':
                PressKey(dialog, VK_RIGHT);
                break;
            case 'D':
                PressKey(dialog, VK_LEFT);
                break;
            case 'H':
                PressKey(dialog, VK_HOME);
                break;
            case 'F':
                PressKey(dialog, VK_END);
                break;
            case 'Z':
                PressKey(dialog, VK_TAB, true);
                break;
            case '~':
                if (parameter == "5")
                    PressKey(dialog, VK_PRIOR);
                else if (parameter == "6")
                    PressKey(dialog, VK_NEXT);
                else if (parameter == "1" || parameter == "7")
                    PressKey(dialog, VK_HOME);
                else if (parameter == "4" || parameter == "8")
                    PressKey(dialog, VK_END);
                break;
            default:
                break;
            }
            return;
        }
        // Terminals commonly send Alt+letter as ESC followed by the letter.
        if (std::isalnum(next))
            PressAccelerator(dialog, static_cast<char>(next));
        return;
    }
    case '\t':
        PressKey(dialog, VK_TAB);
        return;
    case '\r':
    case '\n':
        PressKey(dialog, VK_RETURN);
        return;
    // Terminals differ in which of these two codes the Backspace key sends.
    case 0x7f:
    case 0x08:
        PressKey(dialog, VK_BACK);
        return;
    case ' ':
        // A space is text in an edit field, but elsewhere it presses the focused button.
        if (dialog->focus && dialog->focus->kind == WindowKind::Edit)
            TypeCharacter(dialog, ' ');
        else
            PressKey(dialog, VK_SPACE);
        return;
    default:
        // Only printable ASCII is typed; control codes and the bytes of multibyte characters are
        // dropped.
        if (byte >= 0x20 && byte < 0x7f)
            TypeCharacter(dialog, static_cast<char>(byte));
        return;
    }
}
} // namespace

bool TerminalAvailable()
{
    // Both are needed, since keys are read from one and the dialog is drawn on the other.
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

void TerminalRestore()
{
    if (!g_raw)
        return;
    // Cleared first, so a further call, such as the one at exit, does nothing.
    g_raw = false;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedMode);
    // Undoes EnterRawMode on the screen side: resets the look, shows the cursor again and leaves
    // the alternate screen.
    std::fputs("\x1b[0m\x1b[?25h\x1b[?1049l", stdout);
    std::fflush(stdout);
}

// One round for the running dialog: paint, draw, wait, then at most one key. The caller repeats it
// until the dialog has ended.
void TerminalStep(Window* dialog)
{
    EnterRawMode();
    // The program paints first (the launcher's icon when minimised), then the controls are drawn.
    Send(dialog->handle, WM_PAINT, 0, 0);
    // The paint handler may have ended the dialog, which then must not be drawn or wait for a key.
    if (dialog->ended)
        return;
    Show(dialog);
    // A key is read only when Wait reports input; otherwise the read in HandleInput would block
    // while messages wait.
    if (WindowManager::Get().Wait(STDIN_FILENO, -1))
        HandleInput(dialog);
    // Only the end of the outermost dialog gives the terminal back. When a nested one ends, the
    // dialog below it goes on in the same raw mode and alternate screen.
    if (WindowManager::Get().DialogStack().size() <= 1 && dialog->ended)
        TerminalRestore();
}

// Draws just as Show does but keeps the characters alone, without their looks. The height comes
// from the caller, so the result does not depend on a real terminal.
std::vector<std::string> RenderDialogText(const Window* dialog, int terminalRows)
{
    Canvas canvas = Draw(dialog, terminalRows);
    std::vector<std::string> rows;
    for (int y = 0; y < canvas.Height(); ++y)
    {
        std::string row;
        for (int x = 0; x < canvas.Width(); ++x)
            row += canvas.At(x, y)->ch;
        while (!row.empty() && row.back() == ' ')
            row.pop_back();
        rows.push_back(row);
    }
    return rows;
}
} // namespace afx
