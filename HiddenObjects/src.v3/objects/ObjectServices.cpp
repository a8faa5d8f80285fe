// What the object services do without the other managers: command lists, an object's own effect
// manager and the records of tutorial entries.
#include "HiddenObjects/src.v3/objects/ObjectServices.h"

#include <cstring>
#include <new>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/motion/EffectManager.h"
#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/TutoStep.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsString.h"

// A null or empty list counts as plain too, since the loop then finds nothing to reject. The first
// handle with another action ends the walk.
bool CObjectServices::HasOnlyPlainCommands(CCommandList* list)
{
    for (uint32_t i = 0; list && i < list->GetCount(); i++)
        if (list->GetHandle(i)->nAction != COMMAND_ACTION_COLLECT)
            return false;
    return true;
}

// Builds the manager over the effects data in the shared block. Gives null when the object has no
// context or shared block, when memory runs out, or when Load fails; in the last case the
// half-built manager is deleted here. The caller owns the result and returns it through
// DeleteEffects.
CEffectManager* CObjectServices::CreateEffects(CObjectsBase* object)
{
    SharedInfos* shared = object->m_pContext ? object->m_pContext->m_pSharedInfos : nullptr;
    if (!shared)
        return nullptr;
    CEffectManager* effects = new (std::nothrow) CEffectManager(object->m_pContext, &shared->m_effects);
    if (effects && QFailed(effects->Load())) {
        delete effects;
        effects = nullptr;
    }
    return effects;
}

// Needs a manager, as UpdateEffects does; the calls that reset, add, remove or query effects
// accept null instead.
void CObjectServices::DeleteEffects(CEffectManager* effects)
{
    effects->Release();
    delete effects;
}

void CObjectServices::UpdateEffects(CEffectManager* effects) { effects->Update(); }

void CObjectServices::ResetEffects(CEffectManager* effects)
{
    if (effects)
        effects->Reset();
}

uint32_t CObjectServices::AddEffect(CEffectManager* effects, int32_t kind, int32_t objectIndex, int32_t element)
{
    return effects ? effects->AddEffect(kind, objectIndex, element) : 0;
}

void CObjectServices::RemoveEffect(CEffectManager* effects, uint32_t handle)
{
    if (effects)
        effects->RemoveEffect(handle);
}

// An object without an effect manager simply has no dim.
bool CObjectServices::HasGlobalDim(CEffectManager* effects) { return effects && effects->GetGlobalDimCount() != 0; }

void CObjectServices::RestartGlobalDim(CEffectManager* effects)
{
    if (effects)
        effects->RestartGlobalDim();
}

void CObjectServices::GetTutoEntryRecord(uintptr_t entry, STutoEntryRecord* out)
{
    const TutoStep* step = (const TutoStep*)entry;
    // The order of these fields fixes words 0 to 4 of the record; MakeTutoEntry must list them in
    // the same order.
    const int32_t words[] = {step->nOwner, step->nItemObject, step->nItemElement, step->nPosition, step->nText};
    for (int i = 0; i < 5; i++)
        out->anWords[i] = (uint32_t)words[i];
    out->anWords[5] = step->nExitFlags;
    // Copies the bits of the float, not its value: a delay of 1.5 is kept as 0x3FC00000, where a
    // cast would cut it to 1.
    std::memcpy(&out->anWords[6], &step->fDelay, 4);
    out->anWords[7] = step->nItemFlags;
    // Only the pointers are passed on, so the record's texts are good no longer than the entry
    // itself.
    out->apszTexts[0] = step->szPopup;
    out->apszTexts[1] = step->szFunction;
    out->bDone = step->bExiting;
}

// Reverses GetTutoEntryRecord, but duplicates the texts, so the new entry does not depend on the
// record afterwards. The caller releases it with FreeTutoEntry.
uintptr_t CObjectServices::MakeTutoEntry(const STutoEntryRecord* record)
{
    TutoStep* step = NewTutoStep();
    if (!step)
        return 0;
    int32_t* words[] = {&step->nOwner, &step->nItemObject, &step->nItemElement, &step->nPosition, &step->nText};
    for (int i = 0; i < 5; i++)
        *words[i] = (int32_t)record->anWords[i];
    step->nExitFlags = record->anWords[5];
    std::memcpy(&step->fDelay, &record->anWords[6], 4);
    step->nItemFlags = record->anWords[7];
    step->bExiting = record->bDone;
    char** texts[] = {&step->szPopup, &step->szFunction};
    for (int i = 0; i < 2; i++) {
        const char* text = record->apszTexts[i];
        // A null text is skipped and is no error. If a copy fails, the whole step is released,
        // along with a first text that was already copied, and 0 is returned.
        if (text && !(*texts[i] = StrDuplicateA(text))) {
            FreeTutoStep(step);
            return 0;
        }
    }
    return (uintptr_t)step;
}

void CObjectServices::FreeTutoEntry(uintptr_t entry) { FreeTutoStep((TutoStep*)entry); }

// Default for services without scripts: there is no call to stop, so it fails, while dropping
// timers below succeeds with nothing to do.
QSTATUS CObjectServices::StopScript(CScriptBase*) { return QS_FAIL; }

QSTATUS CObjectServices::RemoveObjectTimers(int32_t) { return QS_OK; }

CObjectServices* GetObjectServices(WorldContext* context)
{
    // Accepts a null context, so callers only need to test the result.
    SharedInfos* shared = context ? context->m_pSharedInfos : nullptr;
    return shared ? shared->m_pObjectServices : nullptr;
}

IMonitorService* CObjectServices::GetMonitor(int32_t) { return nullptr; }
