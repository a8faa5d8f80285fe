// The per-frame update of an object and its draw pass: draw order with layers, dragged items,
// parents before children, the transform and colour of an element, its texts and score.
#include <cmath>
#include <new>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/motion/FadeItems.h"
#include "HiddenObjects/src.v3/objects/ExtraDimTextString.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DObjectModifier.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DWorld.h"

// Advances a game object each frame and draws its elements through a pass state kept in each
// element. SetDrawLayer must run before DrawElements: it resets the states to none, which makes
// DrawOneElement compute the transforms afresh. UpdateElementTransform turns none into visible or
// skipped and stores matrices, colour and alpha in the element; DrawElement hands those to the
// shared model and marks the element drawn. Texts and score follow the mesh and take the element's
// alpha, their text objects being made on first use and kept while their content stays the same.
QSTATUS CObjectsBase::Update()
{
    // The start entry runs once, at state 0. The state is saved in the profile, so an object
    // restored at state 2 runs neither entry again.
    if (IsScriptLoaded() && m_nStartState == 0) {
        PrepareStart();
        CallScriptEvent(SCRIPT_ENTRY_START);
        m_nStartState = 1;
    }
    // This is a second test, not an else: after the start entry the run entry follows in the same
    // update. An object restored at state 1 comes in here directly.
    if (IsScriptLoaded() && m_nStartState == 1) {
        PrepareRun();
        CallScriptEvent(SCRIPT_ENTRY_RUN);
        m_nStartState = 2;
    }
    CObjectServices* services = Services();
    if (m_pEffects && services)
        services->UpdateEffects(m_pEffects);
    // A level hears its messages only while it is the current object.
    if (IsLevel() && !(services && services->IsCurrentObject(this)))
        return QS_OK;
    // Reached by objects that are not levels and by the current level. For another level the
    // messages stay queued until an update finds it current.
    DeliverMessages();
    return QS_OK;
}

void CObjectsBase::Render()
{
    // Layer 0 switches the mask test in DrawElements off, so the -1 passed next filters nothing.
    SetDrawLayer(0);
    DrawElements(-1, false);
}

void CObjectsBase::SetDrawLayer(uint8_t selection)
{
    m_cDrawLayer = selection;
    for (uint32_t i = 0; i < m_nElementCount; i++) {
        SElementInfo* e = GetElement(i);
        // Back to none, the element gets a new transform and may be drawn once more. Without this
        // reset the elements drawn in the last pass would stay marked as drawn and be left out.
        e->m_nDrawPass = DRAWPASS_NONE;
        e->m_bAnimFinished = 0;
    }
}

bool CObjectsBase::IsDragged(int32_t index) const
{
    const SElementInfo* e = GetElement((uint32_t)index);
    // A consumed element no longer counts as dragged, even while m_nDraggedElement still names it.
    if (!e || !(e->m_nFlags & ELEMENT_DRAGGABLE) || (e->m_nFlags & ELEMENT_CONSUMED))
        return false;
    CObjectServices* services = Services();
    // The drag is known either to this object or to the services, which identify a carried element
    // by object index and element index together.
    return m_nDraggedElement == index || (services && services->IsCarried(m_nObjectIndex, index));
}

// A dragged element is transformed where it is; the element it is drawn as takes its pass state.
int32_t CObjectsBase::PrepareDraggedElement(int32_t index, bool* drawLast)
{
    SElementInfo* e = GetElement((uint32_t)index);
    if (e->m_nDrawPass == DRAWPASS_NONE && !e->m_bTransformDone)
        UpdateElementTransform(index, e->m_fAlpha, false);
    int32_t drawn = index;
    SElementInfo* instead = e->m_nDrawInstead != -1 ? GetElement((uint32_t)e->m_nDrawInstead) : nullptr;
    if (instead && e->m_nDrawInstead != index) {
        UpdateElementTransform(e->m_nDrawInstead, e->m_fAlpha, false);
        instead->m_nDrawPass = e->m_nDrawPass;
        drawn = e->m_nDrawInstead;
    }
    *drawLast = !(e->m_nMode & ELEMENT_MODE_LOOPED);
    return drawn;
}

// Walks the model's materials in draw order and returns how many draw calls succeeded. A dragged
// element that is not looped is held back and drawn after the loop, so that it lies over the
// others.
uint32_t CObjectsBase::DrawElements(int32_t layer, bool exact)
{
    const uint32_t count = m_pModel ? m_pModel->GetMaterialCount() : 0;
    uint32_t drawn = 0;
    int32_t last = -1;
    for (uint32_t position = 0; position < count; position++) {
        const int32_t index = GetDrawOrder(position);
        const SElementInfo* e = GetElement((uint32_t)index);
        if (!e || e->m_bAuxiliary)
            continue;
        if (m_cDrawLayer && (e->m_nFlags & ELEMENT_LAYERED)) {
            const uint32_t mask = e->m_nLayerMask, bits = (uint32_t)layer;
            // Exact wants the same mask; otherwise the mask must hold all the asked bits. With
            // mask 5 and layer 1, 5 & 1 is 1, so the element passes the loose test but fails the
            // exact one.
            if (exact ? mask != bits : (mask & bits) != bits)
                continue;
        }
        if (IsDragged(index)) {
            bool drawLast = false;
            const int32_t as = PrepareDraggedElement(index, &drawLast);
            if (drawLast) {
                last = as;
                continue;
            }
            if (QSucceeded(DrawOneElement(as, layer)))
                drawn++;
            continue;
        }
        if (QSucceeded(DrawOneElement(index, layer)))
            drawn++;
    }
    if (last != -1 && QSucceeded(DrawOneElement(last, layer)))
        drawn++;
    // The highlight is cleared only after the last draw, as DrawOneElement may set one for any
    // element of the pass.
    if (Shared() && Shared()->m_nHighlightElement != -1)
        ClearHighlight();
    return drawn;
}

QSTATUS CObjectsBase::DrawOneElement(int32_t index, int32_t layer)
{
    SElementInfo* e = GetElement((uint32_t)index);
    if (!e || !m_pModel)
        return QS_FAIL;
    // Ancestors first, outermost first; a chain longer than the elements is a cycle.
    for (;;) {
        int32_t outermost = -1;
        uint32_t steps = 0;
        // A child's matrix starts from its parent's world matrix, so the parent must be computed
        // first. Each walk keeps the farthest ancestor still at none, updates it and starts again.
        // For A over B over C, drawing C updates A, then B, and the third walk finds nothing. The
        // update always moves an ancestor off none, which ends the outer loop.
        for (int32_t p = m_pModel->GetParentSubObject((uint32_t)index); IsValidElement(p) && steps++ < m_nElementCount;
             p = m_pModel->GetParentSubObject((uint32_t)p))
            if (GetElement((uint32_t)p)->m_nDrawPass == DRAWPASS_NONE)
                outermost = p;
        if (outermost == -1)
            break;
        UpdateElementTransform(outermost, GetElement((uint32_t)outermost)->m_fAlpha, false);
    }
    m_pModel->m_nRenderFlags &= ~OBJRENDER_DEPTHTEST;
    C3DEngine* engine = m_pContext->m_p3DEngine;
    if (engine)
        engine->SetDepthFunc(1);
    // A zone goes before an element when both are set. The depth function is set again after
    // either call, so the mesh is drawn with it whatever the highlight left behind.
    if (e->m_nHighlightZone != -1) {
        HighlightZone(e->m_nHighlightZone);
        if (engine)
            engine->SetDepthFunc(1);
    } else if (e->m_nHighlightElement != -1) {
        HighlightElementIfChanged(e->m_nHighlightElement);
        if (engine)
            engine->SetDepthFunc(1);
    }
    if (e->m_nDrawPass == DRAWPASS_NONE && !e->m_bTransformDone)
        UpdateElementTransform(index, e->m_fAlpha, false);
    // Skipped elements stop here, and so do those already drawn in this pass. One flagged
    // m_bTransformDone whose pass is still none was not transformed above and is not drawn either.
    if (e->m_nDrawPass != DRAWPASS_VISIBLE)
        return QS_NOTHANDLED;
    int32_t drawn = index;
    // The partner is drawn in place of the dragged element, with its matrices, colour and alpha.
    // DrawElement then marks the partner as drawn, so a partner that comes later in the order
    // finds its pass used up.
    if (IsDragged(index) && e->m_nDragPartner != -1 && IsValidElement(e->m_nDragPartner)) {
        SElementInfo* partner = GetElement((uint32_t)e->m_nDragPartner);
        partner->m_mWorld = e->m_mWorld;
        partner->m_mWorldView = e->m_mWorldView;
        partner->m_nColor = e->m_nColor;
        partner->m_cAlpha = e->m_cAlpha;
        drawn = e->m_nDragPartner;
    }
    // This leaves out the texts and the outline too, not just the mesh.
    if (e->m_bSkipMesh)
        return QS_NOTHANDLED;
    // The texts come after the mesh so that they lie on top of it, and they belong to the dragged
    // element even when its partner was drawn. A text failure replaces the mesh's status.
    const QSTATUS drawnStatus = DrawElement(drawn);
    if (QFailed(DrawElementTexts(index, e)))
        return QS_FAIL;
    DrawOutline(index);
    return drawnStatus;
}

// Builds world matrix, colour, alpha and pass from the element's fields and its modifiers. A
// parent's m_mWorld is read as it stands, so the parent has to be updated before the child. The
// opacity is one more factor on the alpha; forceVisible overrides the hidden flag but not
// m_bAuxiliary.
QSTATUS CObjectsBase::UpdateElementTransform(int32_t index, float opacity, bool forceVisible)
{
    SElementInfo* e = GetElement((uint32_t)index);
    if (!e)
        return QS_FAIL;
    C3DMath* math = WorldMath(m_pContext);
    const int32_t parentIndex = m_pModel ? m_pModel->GetParentSubObject((uint32_t)index) : -1;
    const SElementInfo* parent = parentIndex != -1 ? GetElement((uint32_t)parentIndex) : nullptr;
    C3DMatrix m;
    if (parent)
        m = parent->m_mWorld;
    else
        math->Identity(&m);

    // Position in the parent's frame.
    C3DVector pos = {0.0f, 0.0f, 0.0f};
    const SNamedPosition* base = (e->m_pPositions && e->m_nPositionCount) ? &e->m_pPositions[0] : nullptr;
    if (!parent) {
        GetElementPosition(&pos, index);
    } else if (base) {
        // Pivots are not relative to the parent, so their difference is taken. With the element's
        // pivot x at 300, the parent's at 200 and a base of 10, the child sits at 110. A child
        // without positions stays at the parent's origin.
        pos = {e->m_vPivot.x - parent->m_vPivot.x + base->x, e->m_vPivot.y - parent->m_vPivot.y + base->y,
               e->m_vPivot.z - parent->m_vPivot.z + base->z};
    }
    auto add = [&pos](float x, float y, float z) {
        pos.x += x;
        pos.y += y;
        pos.z += z;
    };
    // Entry 0 is the base, so a current index of 0 adds nothing. Later entries are offsets on top
    // of it, and an index past the list is ignored.
    if (e->m_nCurrentPosition > 0 && (uint32_t)e->m_nCurrentPosition < e->m_nPositionCount) {
        const SNamedPosition& p = e->m_pPositions[e->m_nCurrentPosition];
        add(p.x, p.y, p.z);
    }
    add(e->m_vPositionMove.x, e->m_vPositionMove.y, e->m_vPositionMove.z);
    // The object's own position and move go to root elements only. Children receive them through
    // the parent's matrix, and adding them here would count them twice.
    if (!parent) {
        if (m_nCurrentPosition > 0 && (uint32_t)m_nCurrentPosition < m_nPositionCount && e->m_nType != 1) {
            const SNamedPosition& p = m_pPositions[m_nCurrentPosition];
            add(p.x, p.y, p.z);
        }
        add(m_vPositionMove.x, m_vPositionMove.y, m_vPositionMove.z);
    }
    add(e->m_vDragOffset.x, e->m_vDragOffset.y, e->m_vDragOffset.z);

    // Modifiers: the vertex kinds write into the model; the others give values.
    C3DObjectModifier* vertexPosition = GetModifier(index, SLOT_VERTEX_POSITION);
    C3DObjectModifier* vertexTexture = GetModifier(index, SLOT_VERTEX_TEXTURE);
    if (vertexPosition)
        vertexPosition->Evaluate(nullptr);
    if (vertexTexture)
        vertexTexture->Evaluate(nullptr);
    if (C3DObjectModifier* mod = GetModifier(index, SLOT_POSITION)) {
        C3DVector offset = {0.0f, 0.0f, 0.0f};
        mod->Evaluate(&offset);
        // The modifier is evaluated in either case, but its offset is dropped when a vertex
        // position modifier writes into the model. The scale modifier below follows the same rule.
        if (!vertexPosition)
            add(offset.x, offset.y, offset.z);
    }
    math->Translate(&m, pos.x, pos.y, pos.z);

    // Scale and turn about the centre.
    float scale = 1.0f;
    if (e->m_pScales && e->m_nScaleCount) {
        // The current entry replaces entry 0 here, whereas rotations are summed. With scales 1.0
        // and 1.5, current index 1, m_fScale 0.25 and a modifier value of 2, the result is (1.5 +
        // 0.25) * 2 = 3.5.
        const uint32_t k = (e->m_nCurrentScale > 0 && (uint32_t)e->m_nCurrentScale < e->m_nScaleCount)
                               ? (uint32_t)e->m_nCurrentScale
                               : 0;
        scale = e->m_pScales[k].fValue;
    }
    scale += e->m_fScale;
    if (C3DObjectModifier* mod = GetModifier(index, SLOT_SCALE)) {
        float value = 1.0f;
        mod->Evaluate(&value);
        if (!vertexPosition)
            scale *= value;
    }
    float angle = e->m_fTurnAngle + e->m_fRotation;
    if (e->m_pRotations && e->m_nRotationCount) {
        angle += e->m_pRotations[0].fValue;
        if (e->m_nCurrentRotation > 0 && (uint32_t)e->m_nCurrentRotation < e->m_nRotationCount)
            angle += e->m_pRotations[e->m_nCurrentRotation].fValue;
    }
    if (C3DObjectModifier* mod = GetModifier(index, SLOT_ROTATION)) {
        C3DVector turn = {0.0f, 0.0f, 0.0f};
        mod->Evaluate(&turn);
        angle += turn.z;
    }
    // The two moves around the turn and the scale keep the centre in place. With centre 50 and
    // scale 2, a point at 60 becomes (60 - 50) * 2 + 50 = 70, while 50 stays 50.
    math->Translate(&m, e->m_vCentre.x, e->m_vCentre.y, 0.0f);
    math->RotateZ(&m, angle);
    math->ScaleUniform(&m, scale);
    math->Translate(&m, -e->m_vCentre.x, -e->m_vCentre.y, 0.0f);

    // Colour and opacity.
    uint32_t red = (e->m_nColorBase >> 16) & 0xFF, green = (e->m_nColorBase >> 8) & 0xFF, blue = e->m_nColorBase & 0xFF;
    uint32_t alpha = e->m_nColorBase >> 24;
    if (C3DObjectModifier* mod = GetModifier(index, SLOT_COLOR)) {
        C3DColor c = 0xFFFFFFFF;
        mod->Evaluate(&c);
        // Both factors run from 0 to 255, so the product is divided by 255 to stay in a byte: 200
        // by 128 gives 100, and 255 leaves the channel unchanged.
        red = red * ((c >> 16) & 0xFF) / 255;
        green = green * ((c >> 8) & 0xFF) / 255;
        blue = blue * (c & 0xFF) / 255;
    }
    if (C3DObjectModifier* mod = GetModifier(index, SLOT_ALPHA)) {
        int32_t a = 255;
        mod->Evaluate(&a);
        // Clamped before the cast, because a negative value would turn into a huge unsigned one
        // and spill out of the alpha byte.
        alpha = alpha * (uint32_t)(a < 0 ? 0 : (a > 255 ? 255 : a)) / 255;
    }
    e->m_nColor = (alpha << 24) | (red << 16) | (green << 8) | blue;
    // The fades go into m_cAlpha only; m_nColor keeps the unfaded alpha. From 255, with an object
    // opacity of 0.5 and an opacity of 0.5, 63.75 is cut to 63.
    const float cAlpha = (float)alpha * e->m_fOpacityFactor * m_fOpacity * opacity;
    e->m_cAlpha = (uint8_t)(cAlpha <= 0.0f ? 0 : (cAlpha >= 255.0f ? 255 : (int)cAlpha));

    // Animation finished once every present modifier has (a looping texture never ends).
    bool any = false, finished = true;
    for (int slot = 0; slot < ELEMENT_MODIFIER_SLOTS; slot++) {
        C3DObjectModifier* mod = GetModifier(index, slot);
        if (!mod || (slot == SLOT_VERTEX_TEXTURE && e->m_bTextureAnim && e->m_bTextureLoop))
            continue;
        any = true;
        finished = finished && mod->IsFinished();
    }
    // An element with no modifier that counts is never finished, so its animation commands do not
    // run.
    finished = finished && any;
    CObjectServices* services = Services();
    // The commands run before the new matrices, finished flag and pass are stored, so what they
    // read of those is still from the previous update.
    if (finished && m_ppElementAnimation && m_ppElementAnimation[index] && services)
        services->BurnCommands(m_ppElementAnimation[index], 1, m_nObjectIndex, index, -1);

    e->m_mWorld = m;
    math->Multiply(&e->m_mWorldView, &e->m_mWorld, GetElementViewMatrix(index));
    e->m_bAnimFinished = finished ? 1 : 0;
    // A hidden element whose m_fAlpha is not yet 0 still counts as visible, so it can fade out
    // before it disappears.
    const bool visible = !e->m_bAuxiliary && (forceVisible || !(e->m_nFlags & ELEMENT_HIDDEN) || e->m_fAlpha != 0.0f);
    e->m_nDrawPass = visible ? DRAWPASS_VISIBLE : DRAWPASS_SKIPPED;
    return QS_OK;
}

// Draws one element's mesh from the values stored by UpdateElementTransform, without looking at
// its pass. The element index is also the model's material index, hence the check against the
// material count.
QSTATUS CObjectsBase::DrawElement(int32_t index)
{
    SElementInfo* e = GetElement((uint32_t)index);
    if (!e || !m_pModel || (uint32_t)index >= m_pModel->GetMaterialCount())
        return QS_FAIL;
    auto channel = [&](int shift) {
        // Both brightness factors may exceed 1, so the product is clamped: 200 at 1.5 gives 300
        // and is cut to 255. Without the clamp it would run into the next channel.
        float v = (float)((e->m_nColor >> shift) & 0xFF) * e->m_fElementBrightness * m_fBrightness;
        return (uint32_t)(v <= 0.0f ? 0 : (v >= 255.0f ? 255 : (int)v)) << shift;
    };
    m_pModel->SetColor((e->m_nColor & 0xFF000000u) | channel(16) | channel(8) | channel(0));
    m_pModel->SetAlpha(e->m_cAlpha);
    // Textures are shared between models: their type is set before each draw.
    if (C3DTexture* texture = m_pModel->GetTexture((uint32_t)index, 0)) {
        // The bits are cleared first so that none set for another element's draw survives into
        // this one.
        texture->m_nType &= ~(TEXTYPE_ADDITIVE | TEXTYPE_WRAP_U | TEXTYPE_WRAP_V);
        if (e->m_bTextureFlag)
            texture->m_nType |= TEXTYPE_ADDITIVE;
        if (e->m_nEffect == EFFECT_SWING)
            texture->m_nType |= TEXTYPE_WRAP_U | TEXTYPE_WRAP_V;
    }
    m_pModel->SetMatrix(&e->m_mWorldView);
    int32_t fadeKind = 0;
    float fadeValue = 0.0f;
    CObjectServices* services = Services();
    const SharedInfos* s = Shared();
    // Only a fade of the transition kind needs the shader. Any other fade, or a handle the
    // services no longer know, gives the plain draw.
    if (e->m_hFade && services && s && services->GetFade(e->m_hFade, &fadeKind, &fadeValue) &&
        (uint32_t)fadeKind == FADE_KIND_TRANSITION) {
        float zoom = s->m_fZoom;
        if (s->m_fScreenScaleX > 0.0f)
            zoom *= s->m_fScrollScale / s->m_fScreenScaleX;
        if (m_bScrollCamera && s->m_bScrolling)
            zoom *= 1.1f;
        const float w = m_pContext->m_nRealWidth ? (float)m_pContext->m_nRealWidth : 1.0f;
        const float h = m_pContext->m_nRealHeight ? (float)m_pContext->m_nRealHeight : 1.0f;
        const float x = e->m_mWorldView.m[12], y = e->m_mWorldView.m[13];
        // The shader gets the bounds as fractions of the real screen size. With x 100, bounds -50
        // to 50, zoom 2 and width 800, the sides are 0 and 200 / 800 = 0.25. A size of 0 was
        // replaced by 1 above to avoid dividing by zero.
        const float rect[4] = {(x + e->m_rcBounds[0] * zoom) / w, (y + e->m_rcBounds[1] * zoom) / h,
                               (x + e->m_rcBounds[2] * zoom) / w, (y + e->m_rcBounds[3] * zoom) / h};
        services->BeginTransitionShader(rect, fadeValue);
        m_pModel->RenderRange((uint32_t)index);
        services->EndTransitionShader();
    } else {
        m_pModel->RenderRange((uint32_t)index);
    }
    e->m_nDrawPass = DRAWPASS_DRAWN;
    return QS_OK;
}

// Draws an element outside the ordered pass: a hidden one is shown, and layers, texts and outline
// are left out. Ancestors are not updated, so their matrices must already be current.
QSTATUS CObjectsBase::UpdateAndDrawElement(int32_t index, float opacity)
{
    if (QFailed(UpdateElementTransform(index, opacity, true)))
        return QS_FAIL;
    return DrawElement(index);
}

// Developer outline: the element drawn again as a wire frame.
void CObjectsBase::DrawOutline(int32_t index)
{
    const SharedInfos* s = Shared();
    SElementInfo* e = GetElement((uint32_t)index);
    if (!s || !s->m_bDeveloperMode || !s->m_bShowLevelLine || m_bBackground || !e)
        return;
    const bool interactive = (e->m_nFlags & (ELEMENT_CLICKABLE | ELEMENT_DRAGGABLE | ELEMENT_ROTABLE)) &&
                             !(e->m_nFlags & ELEMENT_CONSUMED);
    // Elements that cannot be clicked, dragged or turned get an outline only when object texts are
    // switched on too.
    if (!interactive && !s->m_bShowObjectText)
        return;
    C3DColor color;
    if (interactive) {
        color = (e->m_nFlags & ELEMENT_HINTABLE) ? 0xFFFF00FFu : 0xFF00FF00u;
    } else {
        // A ramp over the elements: red, then green, then blue rise over the three thirds.
        const float t = m_nElementCount ? (float)index / (float)m_nElementCount : 0.0f;
        // Halfway through the elements t is 0.5: red is at its full value, green has risen by half
        // to 151 and blue is still at its floor of 48.
        const float r = t < 1.0f / 3.0f ? t * 3.0f : 1.0f;
        const float g = t < 1.0f / 3.0f ? 0.0f : (t < 2.0f / 3.0f ? (t - 1.0f / 3.0f) * 3.0f : 1.0f);
        const float b = t < 2.0f / 3.0f ? 0.0f : (t - 2.0f / 3.0f) * 3.0f;
        color = 0xFF000000u | ((uint32_t)((0.65f + 0.35f * r) * 255.0f) << 16) |
                ((uint32_t)((0.39f + 0.41f * g) * 255.0f) << 8) | (uint32_t)((0.19f + 0.61f * b) * 255.0f);
    }
    // The flags belong to the whole model and must be put back, or the following elements would be
    // drawn as wire frames. Colour and matrix need no restoring, as DrawElement sets them before
    // each draw.
    const uint32_t flags = m_pModel->m_nRenderFlags;
    m_pModel->m_nRenderFlags |= OBJRENDER_WIREFRAME;
    m_pModel->SetColor(color);
    m_pModel->SetMatrix(&e->m_mWorldView);
    m_pModel->RenderRange((uint32_t)index);
    m_pModel->m_nRenderFlags = flags;
}

// ---------------------------------------------------------------------------------------------
// Texts and score of an element

int32_t CObjectsBase::GetElementScoreBase(int32_t index) const
{
    // A score parameter of -1 means that no score was set, so a leftover m_nScore is not reported.
    const SElementInfo* e = GetElement((uint32_t)index);
    return (e && e->m_nScoreParam != -1) ? e->m_nScore : 0;
}

STextRect CObjectsBase::ElementTextRect(int32_t index) const
{
    const SElementInfo* e = GetElement((uint32_t)index);
    float r[4];
    GetElementRect(r, index, e ? e->m_nTextZone : -1, false);
    return {r[0], r[1], r[2], r[3]};
}

QSTATUS CObjectsBase::UpdateElementText(int32_t index, int32_t textIndex, uint32_t flag)
{
    SElementInfo* e = GetElement((uint32_t)index);
    CObjectServices* services = Services();
    const SharedInfos* s = Shared();
    if (!e || !services || !s)
        return QS_FAIL;
    if (!e->m_pText && !(e->m_pText = new (std::nothrow) CExtraDimTextString(m_pContext))) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    CExtraDimTextString* text = e->m_pText;
    // DrawElementTexts comes here on each draw, so a text with the same id, source and alignment
    // is kept. The rectangle is not compared: a new one takes effect only after the text was
    // cleared, as ReleaseElementTexts does.
    if (!text->IsEmpty() && text->GetStringId() == textIndex && text->IsCommons() == (flag != 0) &&
        text->GetAlignment() == e->m_nTextFormat)
        return QS_OK;
    text->Clear();
    const STextRect rect = ElementTextRect(index);
    return text->BuildFromId(textIndex, flag != 0, e->m_nTextFormat, TEXTLINE_CLICK | TEXTLINE_HOVER, 0,
                             TEXTMODE_SHRINK_ARROWS, services->GetTextFont(), s->m_afTextSize[0], s->m_afTextSize[1],
                             rect, this, index, nullptr);
}

QSTATUS CObjectsBase::UpdateElementScore(int32_t index, int32_t ease, int32_t value, float seconds, uint32_t flag)
{
    SElementInfo* e = GetElement((uint32_t)index);
    CObjectServices* services = Services();
    const SharedInfos* s = Shared();
    if (!e || !services || !s)
        return QS_FAIL;
    if (!e->m_pScoreText && !(e->m_pScoreText = new (std::nothrow) CExtraDimTextCounter(m_pContext))) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    CExtraDimTextCounter* counter = e->m_pScoreText;
    // Compared with the target, not with the number shown. A count still running towards 500 is
    // left alone when the draw asks for 500 again with 0 seconds.
    if (!counter->IsEmpty() && counter->GetTarget() == value)
        return QS_OK;
    const STextRect rect = ElementTextRect(index);
    return counter->SetValue(value, seconds, ease, e->m_nTextFormat, 0, 0, TEXTMODE_OVERRUN,
                             services->GetScoreFont(), s->m_afScoreSize[0], s->m_afScoreSize[1], rect, this, index,
                             nullptr);
}

// Lays the score out again in the element's present rectangle without giving it a new value. An
// element without a counter has nothing to lay out, which is a success.
QSTATUS CObjectsBase::LayoutElementScore(int32_t index)
{
    SElementInfo* e = GetElement((uint32_t)index);
    if (!e || !e->m_pScoreText)
        return QS_OK;
    CObjectServices* services = Services();
    const SharedInfos* s = Shared();
    if (!services || !s)
        return QS_FAIL;
    const STextRect rect = ElementTextRect(index);
    return e->m_pScoreText->Rebuild(e->m_nTextFormat, 0, 0, TEXTMODE_OVERRUN, services->GetScoreFont(),
                                    s->m_afScoreSize[0], s->m_afScoreSize[1], rect, this, index, nullptr);
}

QSTATUS CObjectsBase::ReleaseElementTexts(int32_t index)
{
    SElementInfo* e = GetElement((uint32_t)index);
    if (e && e->m_pText)
        e->m_pText->Clear();
    // The qualified call runs the base class's Clear even if the counter has one of its own. Both
    // text objects stay allocated for the next build.
    if (e && e->m_pScoreText)
        e->m_pScoreText->CExtraDimTextBase::Clear();
    return QS_OK;
}

QSTATUS CObjectsBase::DrawElementTexts(int32_t index, SElementInfo* e)
{
    // Tested before the services, so an element without text and score succeeds even when there
    // are none.
    if (e->m_nTextIndex == -1 && e->m_nScoreParam == -1)
        return QS_OK;
    CObjectServices* services = Services();
    const SharedInfos* s = Shared();
    if (!services || !s)
        return QS_FAIL;
    const C3DColor textColor = e->m_bTextColor ? e->m_nTextColor : s->m_colorText;
    // The element's alpha replaces that of the text colour, so texts fade together with their
    // mesh. Colour 0xFF102030 at alpha 128 is drawn as 0x80102030.
    const C3DColor alpha = (C3DColor)e->m_cAlpha << 24;
    if (e->m_nTextIndex != -1) {
        // The stored index is relative to the services' base: index 5 with base 100 asks for text
        // 105. After success m_pText exists, which the draw below relies on.
        if (QFailed(UpdateElementText(index, e->m_nTextIndex + services->GetTextBaseIndex(), 0)))
            return QS_FAIL;
        e->m_pText->Draw((textColor & 0x00FFFFFFu) | alpha, &e->m_vTextOffset, 1);
    }
    // The score shows once it was set (its ease is kept beside it), whatever its value.
    if (e->m_nScoreParam != -1) {
        if (QFailed(UpdateElementScore(index, e->m_nScoreParam, e->m_nScore, 0.0f, 0)))
            return QS_FAIL;
        CExtraDimTextCounter* counter = e->m_pScoreText;
        // The counter advances before the draw, and a change that needs new lines is laid out
        // first, so the current number is the one drawn.
        counter->Update();
        if (counter->NeedsRebuild() && QFailed(LayoutElementScore(index)))
            return QS_FAIL;
        const C3DColor color = e->m_bTextColor ? e->m_nTextColor : s->m_colorScore;
        counter->Draw((color & 0x00FFFFFFu) | alpha, &e->m_vTextOffset, 1);
    }
    return QS_OK;
}
