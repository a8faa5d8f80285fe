/*
 * Keeps the table of popup texts and draws the small buttons that go beside them. Load builds one
 * mesh of four quads, and DrawButton picks a quad by button number and moves it with a matrix. The
 * texts are read separately by LoadExtraTexts, which needs the scene's objects to exist because it
 * first derives the next free text number from their ids. Release drops both parts and also runs
 * from the destructor.
 */
#include "HiddenObjects/src.v3/objects/ExtraTextManager.h"

#include <cstring>

#include "HiddenObjects/src.v3/core/OverlayMesh.h"
#include "HiddenObjects/src.v3/objects/Groups.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/SceneObjects.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D/3DObject.h"
#include "QualtroUtils/UtilsParameters.h"

namespace {
constexpr uint32_t BUTTONS_CREATE = 0x8010;
constexpr uint32_t BUTTONS_RENDER = 0xC29;
}  // namespace

QSTATUS CExtraTextManager::Load()
{
    WorldContext* ctx = m_pContext;
    CParameters* app = ctx->m_pAppParams;
    if (!app)
        return QS_FAIL;
    m_fButtonWidth = PositiveOr(app->GetFloat(u"EXTRA_TEXT", u"EXTRA_TEXT_BUTTONS_SIZE_WIDTH", 64.0f), 64.0f);
    m_fButtonHeight = PositiveOr(app->GetFloat(u"EXTRA_TEXT", u"EXTRA_TEXT_BUTTONS_SIZE_HEIGHT", 64.0f), 64.0f);
    m_pButtons = CreateQuadMesh(ctx, BUTTONS_CREATE, BUTTONS_RENDER, 4);
    if (!m_pButtons)
        return QS_FAIL;
    // Quarters of the picture (v grows downwards): top right, top left, bottom left, bottom right.
    static const float quarters[4][2] = {{0.5f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.5f}};
    // Half sizes centre the quads on the origin, so the position given to DrawButton is the middle
    // of the button: a width of 64 spans -32 to 32.
    float w = m_fButtonWidth / 2, h = m_fButtonHeight / 2;
    m_pButtons->Lock();
    for (uint32_t b = 0; b < 4; b++)
        SetQuad(m_pButtons, b, -w, -h, w, h, quarters[b][0], quarters[b][1], quarters[b][0] + 0.5f,
                quarters[b][1] + 0.5f, 0xFFFFFFFFu);
    m_pButtons->CommitVertices(1);
    return LoadMeshTexture(ctx, m_pButtons, u"EXTRA_TEXT", u"EXTRA_TEXT_TEXTURE_FILE_NAME",
                           u"extra_text_buttons.png", true);
}

QSTATUS CExtraTextManager::Release()
{
    DeleteMesh(m_pContext, m_pButtons);
    m_table.Free();
    m_bLoaded = 0;
    m_nNextObjectId = -1;
    return QS_OK;
}

QSTATUS CExtraTextManager::LoadExtraTexts()
{
    WorldContext* ctx = m_pContext;
    CSceneObjects* objects = m_pObjects;
    const int32_t count = objects ? objects->GetObjectCount() : 0;
    if (count <= 0) {
        ctx->m_nLastError = QS_NOTREADY;
        return QS_NOTREADY;
    }
    // Numbers start at 2 even when no object has a larger id; ids 0, 5 and 3 give 6.
    int32_t next = 2;
    for (int32_t i = 0; i < count; i++) {
        CObjectsBase* object = objects->GetObject(i);
        if (object && object->m_nExtraTextId >= next)
            next = object->m_nExtraTextId + 1;
    }
    m_nNextObjectId = next;
    // Emptied before the read, so a failed load cannot leave the texts of an earlier one.
    m_table.Free();
    QSTATUS result = LoadGroupFile(
        ctx, u"groups/_popups_groups.raw", u"# CExtraTextManager::LoadExtraTexts failed! missing file \"%s\"\n",
        [](CStream* stream, void* table) { return ReadGroupFile(stream, (GroupTable<ExtraTextRecord>*)table); },
        &m_table);
    m_bLoaded = QSucceeded(result);
    return result;
}

int32_t CExtraTextManager::FindExtraText(const char* name) const
{
    if (!name)
        return -1;
    // This table is read without a sorted index, so its own Find would answer -1 and the records
    // are walked instead. The first match wins, and an empty name ends the walk.
    for (uint32_t i = 0; i < m_table.nCount; i++) {
        const char* stored = m_table.pRecords[i].szName;
        if (!stored || !stored[0])
            break;
        if (std::strcmp(stored, name) == 0)
            return (int32_t)i;
    }
    return -1;
}

void CExtraTextManager::DrawButton(int32_t button, float x, float y, float z, uint32_t alpha, bool state)
{
    if (!m_pButtons || button < 0 || button > 3)
        return;
    if (state)
        m_pButtons->m_nRenderFlags |= OBJRENDER_STATES;
    else
        m_pButtons->m_nRenderFlags &= ~OBJRENDER_STATES;
    C3DMatrix m = TranslatedView(InterfaceView(m_pContext), x, y, z);
    m_pButtons->SetMatrix(&m);
    m_pButtons->SetAlpha(alpha);
    m_pButtons->RenderRange((uint32_t)button);
    // The mesh is shared by the four buttons, so the flag is set again after a draw that cleared
    // it.
    m_pButtons->m_nRenderFlags |= OBJRENDER_STATES;
}
