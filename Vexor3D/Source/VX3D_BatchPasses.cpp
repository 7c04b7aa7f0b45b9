// The material's passes over a filled batch.
#include "VX3D_BatchPasses.h"

#include "VX3D_Workspace.h"

// Draws the open batch once per material pass, setting the pass state before each Flush and
// calling EndPasses after the last; without a material it flushes once.
void DrawBatchPasses(void* context)
{
    VX3D_BatchPasses* c = static_cast<VX3D_BatchPasses*>(context);
    if (!c->material)
    {
        c->workspace->Flush();
        return;
    }
    const int passes = c->material->GetPassCount(*c->textures, c->render_flags);
    for (int pass = 0; pass < passes; ++pass)
    {
        c->material->SetPassRenderState(pass, *c->textures);
        c->workspace->Flush();
    }
    c->material->EndPasses();
}
