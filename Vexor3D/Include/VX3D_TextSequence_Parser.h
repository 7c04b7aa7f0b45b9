// VX3D_TextSequence_Parser: reads a text-message file into the pages of a
// text sequence. Lines are text, or settings: "@colour (r,g,b)", "@scale
// (x,y,z)", "@hold seconds", and "@cls" that ends the page in progress. Text
// lines are joined as they are; an empty line adds a line break. A page holds
// at most VX3D_TEXT_PAGE_MAX characters; a line that would take it further
// starts the next page.
#pragma once

#include "Math/Colour.h"
#include "Math/Math3D.h"
#include "VX3D_TextFileParser.h"

class VX3D_TextPage;
class VX3D_TextSequence;

constexpr int VX3D_TEXT_PAGE_MAX = 1999; // characters, terminator not counted

class VX3D_TextSequence_Parser : public VX3D_TextFileParser
{
public:
    explicit VX3D_TextSequence_Parser(VX3D_TextSequence* sequence);

    void OnEndOfFile() override;
    VX3D_TextFileParser* Clone() override;
    void ParseLine(char* line) override;

private:
    void EndPage();
    void AppendText(const char* text, int length);

    VX3D_TextSequence* m_pSequence;
    VX3D_TextPage* m_pLastPage = nullptr;
    VX3D_Colour m_colour;
    float m_hold_time = 2.0f;
    Vector3 m_scale{1.0f, 1.0f, 1.0f};
    char m_text[VX3D_TEXT_PAGE_MAX + 1];
    int m_length = 0;
};
