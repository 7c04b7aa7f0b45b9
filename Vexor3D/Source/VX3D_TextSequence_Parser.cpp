// VX3D_TextSequence_Parser: the text-message file reader.
#include "VX3D_TextSequence_Parser.h"

#include <cmath>
#include <cstring>
#include <new>
#include <strings.h>

#include "VX3D_TextPage.h"
#include "VX3D_TextSequence.h"
#include "VX3D_Util.h"

// Turns a text-message file into the pages of a sequence. ParseLine either obeys an @ command or
// adds the line to m_text; EndPage makes a page from that buffer with the current colour, scale
// and hold time, hands it to the sequence and empties the buffer. Settings carry over to later
// pages until a command changes them, and the end of the file closes the last page.
VX3D_TextSequence_Parser::VX3D_TextSequence_Parser(VX3D_TextSequence* sequence)
    : m_pSequence(sequence), m_colour(COLOUR_WHITE)
{
    m_folder = ".";
    m_header_tag = "";
    m_text[0] = '\0';
}

VX3D_TextFileParser* VX3D_TextSequence_Parser::Clone()
{
    return new (std::nothrow) VX3D_TextSequence_Parser(m_pSequence);
}

void VX3D_TextSequence_Parser::EndPage()
{
    VX3D_TextPage* page = nullptr;
    if (m_pSequence)
    {
        page =
            new (std::nothrow) VX3D_TextPage(m_text, m_pSequence->GetFont(), m_colour, m_scale, m_hold_time);
        m_pSequence->AddPage(page);
    }
    m_pLastPage = page;
    m_length = 0;
    m_text[0] = '\0';
}

void VX3D_TextSequence_Parser::OnEndOfFile()
{
    EndPage();
}

void VX3D_TextSequence_Parser::AppendText(const char* text, int length)
{
    // A line longer than a page is split over as many pages as it needs; the
    // page in progress is ended first only when it holds text.
    while (length > 0)
    {
        if (m_length > 0 && m_length + length > VX3D_TEXT_PAGE_MAX)
            EndPage();
        int n = length < VX3D_TEXT_PAGE_MAX ? length : VX3D_TEXT_PAGE_MAX;
        std::memcpy(m_text + m_length, text, static_cast<size_t>(n));
        m_length += n;
        m_text[m_length] = '\0';
        text += n;
        length -= n;
    }
}

void VX3D_TextSequence_Parser::ParseLine(char* line)
{
    if (!line)
        return;
    const char* token = NextToken();
    // Commands match by prefix and in either case, so "@CLS" also ends a page.
    if (strncasecmp(token, "@colour", 7) == 0)
    {
        ReadColour(&m_colour);
    }
    else if (strncasecmp(token, "@cls", 4) == 0)
    {
        EndPage();
    }
    else if (strncasecmp(token, "@scale", 6) == 0)
    {
        ReadVector3(&m_scale);
    }
    else if (strncasecmp(token, "@hold", 5) == 0)
    {
        // A hold that is not a time would keep its page on screen for ever.
        const float hold = ReadFloat();
        if (std::isfinite(hold) && hold >= 0.0f)
            m_hold_time = hold;
        else
            VX3D_Warning("%s: invalid hold time", GetPath());
    }
    else if (line[0] == '\0')
    {
        // Only an empty line adds a line break; text lines are appended without one.
        AppendText("\n", 1);
    }
    else
    {
        AppendText(line, static_cast<int>(std::strlen(line)));
    }
}
