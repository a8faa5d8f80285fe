// The drop rules and the drop command list in the profile.
#include "HiddenObjects/src.v3/core/GameWorldBase.h"
#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/objects/DragDropManager.h"
#include "HiddenObjects/src.v3/objects/DropObjects.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Saved bytes of a used rule and of a place, without their functions' texts.
constexpr uint32_t DROP_RULE_MIN_SIZE = 1;
constexpr uint32_t DROP_PLACE_MIN_SIZE = 16 + 4;

}  // namespace

bool CDragDropManager::SyncRules(CChunkSync& s)
{
    CDropObjects* objects = m_pObjects;
    uint32_t objectCount = objects ? (uint32_t)objects->GetCount() : 0;
    // Elements of an object index already checked (0 for none or after a failed read).
    auto elementCount = [&](int32_t object) {
        return s.Ok() && object >= 0 && (uint32_t)object < objectCount ? objects->GetElementCount(object) : 0u;
    };
    uint32_t count = m_nRuleCount;
    if (!s.Count(count, DROP_RULE_MIN_SIZE))
        return false;
    if (s.IsLoading() && count) {
        m_pRules = (DropRule*)QCALLOC(count, sizeof(DropRule));
        if (!m_pRules)
            return s.FailOutOfMemory();
        for (uint32_t i = 0; i < count; i++)
            m_pRules[i].nRule = -1;
        m_nRuleCount = count;
    }
    for (uint32_t i = 0; i < count && s.Ok(); i++) {
        DropRule& r = m_pRules[i];
        uint8_t used = r.nRule != -1;
        if (!s.U8(used) || !s.Check(used <= 1) || !used)
            continue;
        s.I32(r.nRule);
        s.Index(r.nObject, objectCount);
        s.Index(r.nElement, elementCount(r.nObject));
        s.U32(r.nItemsToConsume);
        s.U32(r.nConsumePlace);
        uint32_t places = r.nPlaceCount;
        s.Count(places, DROP_PLACE_MIN_SIZE);
        // A used rule is at its own index and names an item; it uses up at most its places.
        if (s.IsLoading() && !s.Check(r.nRule == (int32_t)i && r.nObject >= 0 && r.nElement >= 0 &&
                                      r.nConsumePlace <= 1 && r.nItemsToConsume <= (places ? places : 1)))
            break;
        if (s.IsLoading() && places) {
            r.pPlaces = (DropPlace*)QCALLOC(places, sizeof(DropPlace));
            if (!r.pPlaces)
                return s.FailOutOfMemory();
            r.nPlaceCount = places;
        }
        for (uint32_t p = 0; p < places && s.Ok(); p++) {
            DropPlace& place = r.pPlaces[p];
            s.U32(place.nUsesLeft);
            s.Index(place.nObject, objectCount);
            s.Index(place.nElement, elementCount(place.nObject));
            s.Index(place.nFunctionObject, objectCount);
            s.StringA(place.szFunction, true);
            s.Check(s.IsSaving() || (place.nObject >= 0 && place.nElement >= 0));
        }
        s.Index(r.nFunctionObject, objectCount);
        s.StringA(r.szFunction, true);
    }
    return s.Ok();
}

QSTATUS CDragDropManager::SaveToProfile(CChunkDocument* document, CChunk* chunk)
{
    if (!m_pCommands)
        return QS_FAIL;
    // A bouncing item is put at its place first.
    EndDrag();
    CChunkSync s(chunk, true);
    if (!SyncRules(s))
        return QS_FAIL;
    return m_pCommands->SaveToProfile(document, chunk);
}

QSTATUS CDragDropManager::LoadFromProfile(CChunk* chunk)
{
    Release();
    QSTATUS result = Load();
    if (QFailed(result))
        return result;
    CChunkSync s(chunk, false);
    result = SyncRules(s) ? m_pCommands->LoadFromProfile(chunk) : s.Status(&m_pContext->m_nLastError);
    if (QFailed(result)) {
        // Nothing of a broken chunk stays.
        FreeRules();
        m_pCommands->Release();
    }
    return result;
}
