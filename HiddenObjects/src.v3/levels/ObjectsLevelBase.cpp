/*
 * Passes the steps of a scene object on to CObjectsBase, reduces most answers to QS_OK or QS_FAIL,
 * and adds the extras of the level kinds. Extra-render calls go down a chain: the exploration
 * scene asks the level base, which asks CObjectsBase, and each looks at the words itself only when
 * the answer is not QS_HANDLED. Those answers are therefore compared before any reduction. The
 * flashlight comes from the context's hosts and is tested for null before use. The helpers for
 * pausing and solving work on flags the caller owns.
 */
#include "HiddenObjects/src.v3/levels/ObjectsLevelBase.h"

#include <cmath>
#include <cstring>

#include "HiddenObjects/src.v3/core/ObjectHosts.h"
#include "HiddenObjects/src.v3/screen/ScreenControls.h"

namespace {

// Anything that is not a failure becomes QS_OK, so a caller that needs a finer status must call
// CObjectsBase directly.
QSTATUS Mapped(QSTATUS status)
{
    return QFailed(status) ? QS_FAIL : QS_OK;
}

IFlashlightControl* FlashlightOf(WorldContext* context)
{
    return GetObjectHosts(context).flashlight;
}

// Sets or clears a flag for the value "on" or "off"; other values leave it.
template <class T>
void Switch(T* flags, T bit, const char* value)
{
    // The comparison is case-sensitive. The cast below narrows the inverted bit, which C++ widens
    // to int for small flag types.
    if (std::strcmp(value, "on") == 0)
        *flags |= bit;
    else if (std::strcmp(value, "off") == 0)
        *flags &= (T)~bit;
}

// A missing argument becomes a non-null string, so the result can go straight to strcmp.
const char* Text(const ScriptCallRecord* call, uint32_t i)
{
    return call->ArgText(i) ? call->ArgText(i) : "";
}

}  // namespace

QSTATUS CObjectsLevelBase::Load()
{
    return Mapped(CObjectsBase::Load());
}

QSTATUS CObjectsLevelBase::Release()
{
    return Mapped(CObjectsBase::Release());
}

QSTATUS CObjectsLevelBase::UpdateComponents()
{
    return Mapped(CObjectsBase::UpdateComponents());
}

QSTATUS CObjectsLevelBase::RegisterScriptFunctions()
{
    return Mapped(CObjectsBase::RegisterScriptFunctions());
}

QSTATUS CObjectsLevelBase::OnClick(float x, float y, int flag)
{
    return Mapped(CObjectsBase::OnClick(x, y, flag));
}

QSTATUS CObjectsLevelBase::UpdateElementTransform(int32_t index, float opacity, bool forceVisible)
{
    return Mapped(CObjectsBase::UpdateElementTransform(index, opacity, forceVisible));
}

QSTATUS CObjectsLevelBase::DrawElement(int32_t index)
{
    return Mapped(CObjectsBase::DrawElement(index));
}

QSTATUS CObjectsLevelBase::CheatStep(bool next)
{
    return Mapped(CObjectsBase::CheatStep(next));
}

QSTATUS CObjectsLevelBase::LoadReleaseModel(int32_t objectIndex)
{
    return Mapped(CObjectsBase::LoadReleaseModel(objectIndex));
}

QSTATUS CObjectsLevelBase::ReleaseModel(bool force)
{
    return Mapped(CObjectsBase::ReleaseModel(force));
}

QSTATUS CObjectsLevelBase::OnMouseDown(float x, float y, int flag)
{
    return Mapped(CObjectsBase::OnMouseDown(x, y, flag));
}

QSTATUS CObjectsLevelBase::OnMouseMove(float x, float y, int flag)
{
    return Mapped(CObjectsBase::OnMouseMove(x, y, flag));
}

QSTATUS CObjectsLevelBase::OnMouseUp(float x, float y, int flag)
{
    return Mapped(CObjectsBase::OnMouseUp(x, y, flag));
}

QSTATUS CObjectsLevelBase::LoadFromProfile(CChunk* chunk)
{
    return Mapped(CObjectsBase::LoadFromProfile(chunk));
}

QSTATUS CObjectsLevelBase::SaveExtraToProfile(CChunkDocument* document, CChunk* chunk)
{
    return Mapped(CObjectsBase::SaveExtraToProfile(document, chunk));
}

QSTATUS CObjectsLevelBase::LoadElementFromProfile(CChunk* chunk, int32_t index)
{
    return Mapped(CObjectsBase::LoadElementFromProfile(chunk, index));
}

QSTATUS CObjectsLevelBase::SaveElementToProfile(CChunkDocument* document, CChunk* chunk, int32_t index)
{
    return Mapped(CObjectsBase::SaveElementToProfile(document, chunk, index));
}

QSTATUS CObjectsLevelBase::SetObjectExtraRender(ScriptCallRecord* call)
{
    QSTATUS base = CObjectsBase::SetObjectExtraRender(call);
    if (base == QS_HANDLED)
        return base;
    // Interface objects do not take this word, whatever its value.
    if (IsInterface() || std::strcmp(Text(call, 0), "abuse") != 0)
        return QS_NOTHANDLED;
    // Changes the lowest bit alone. A value other than "on" or "off" leaves it, yet the call still
    // resets the flashlight and counts as handled.
    Switch<uint8_t>(&m_bLevel, 1, Text(call, 1));
    if (IFlashlightControl* light = FlashlightOf(m_pContext))
        light->ResetFlashlight();
    return QS_HANDLED;
}

bool CObjectsLevelBase::ApplyPauseWord(const char* word, uint8_t& paused)
{
    if (std::strcmp(word, "pause") != 0 && std::strcmp(word, "resume") != 0)
        return false;
    // Just two words get this far, so the first letter tells them apart. For other words the flag
    // keeps its value.
    paused = word[0] == 'p' ? 1 : 0;
    return true;
}

QSTATUS CObjectsLevelBase::SetExtraRenderOrSkip(ScriptCallRecord* call, uint8_t& solved)
{
    // The qualified name bypasses virtual dispatch, so an override may call this helper without
    // ending up in itself again.
    const QSTATUS base = CObjectsLevelBase::SetObjectExtraRender(call);
    if (base == QS_HANDLED)
        return base;
    if (std::strcmp(Text(call, 0), "event") != 0 || std::strcmp(Text(call, 1), "skip") != 0)
        return QS_NOTHANDLED;
    solved = 1;
    Finish(1);
    return QS_HANDLED;
}

QSTATUS CObjectsLevelBase::CheatSolve(bool next, uint8_t& paused, uint8_t& solved)
{
    // A paused level answers QS_OK with nothing done, so success does not prove that it was
    // solved.
    if (paused)
        return QS_OK;
    // A failed step leaves both flags as this helper found them and does not finish the level.
    if (QFailed(CObjectsLevelBase::CheatStep(next)))
        return QS_FAIL;
    // The step may have reached the caller's flag, so the pause is cleared once more before
    // solving.
    paused = 0;
    solved = 1;
    Finish(1);
    return QS_OK;
}

// Takes off or adds whole turns until the angle is in range: 4.0 becomes about -2.283. Exactly
// half a turn either way stays as it is.
float CObjectsLevelBase::WrapHalfTurn(float angle)
{
    const float pi = 3.14159265359f;
    // Subtracting from infinity never brings it into range, so the loops below would not end.
    if (!std::isfinite(angle))
        return angle;
    while (angle > pi)
        angle -= 2.0f * pi;
    while (angle < -pi)
        angle += 2.0f * pi;
    return angle;
}

void CObjectsLevelBase::PlayElementClick(int32_t element)
{
    CPointerServices* pointer = Pointer();
    // An invalid index becomes null here, so it takes the same path as an element whose click
    // sound is 0.
    const SElementInfo* e = IsValidElement(element) ? GetElement((uint32_t)element) : nullptr;
    if (!pointer)
        return;
    if (e && e->m_nClickSound)
        pointer->PlayObjectSound(m_nObjectIndex, e->m_nClickSound);
    else
        pointer->PlayDefaultClick();
}

QSTATUS CObjectsLevelExploration::Update()
{
    QSTATUS status = CObjectsLevelBase::Update();
    if (m_nObjectFlags & OBJECT_FLAG_FLASHLIGHT)
        if (IFlashlightControl* light = FlashlightOf(m_pContext))
            light->UpdateFlashlight();
    // The base's status is returned whether or not there is a flashlight to update.
    return status;
}

void CObjectsLevelExploration::Render()
{
    // The scene is drawn first so that the flashlight lies over it.
    CObjectsLevelBase::Render();
    if (m_nObjectFlags & OBJECT_FLAG_FLASHLIGHT)
        if (IFlashlightControl* light = FlashlightOf(m_pContext))
            light->RenderFlashlight();
}

QSTATUS CObjectsLevelExploration::SetObjectExtraRender(ScriptCallRecord* call)
{
    QSTATUS base = CObjectsLevelBase::SetObjectExtraRender(call);
    if (base == QS_HANDLED)
        return base;
    if (std::strcmp(Text(call, 0), "flashlight") != 0)
        return QS_NOTHANDLED;
    Switch<uint32_t>(&m_nObjectFlags, OBJECT_FLAG_FLASHLIGHT, Text(call, 1));
    // Runs for every "flashlight" call, even when the value changed nothing.
    if (IFlashlightControl* light = FlashlightOf(m_pContext))
        light->ResetFlashlight();
    return QS_HANDLED;
}

QSTATUS CObjectsLevelPlain::ExecuteCommand(const char* word)
{
    if (QSucceeded(CObjectsLevelBase::ExecuteCommand(word)))
        return QS_OK;
    // Reached when the base refuses the word: "reset" is then accepted without doing anything
    // here, and other words fail.
    return std::strcmp(word, "reset") == 0 ? QS_OK : QS_FAIL;
}
