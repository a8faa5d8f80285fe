// Drag and drop of items: one drop rule per droppable item (its places, how often each accepts
// it, what a drop uses up, the functions to call), the drop of a carried item, and the bounce
// back of an item dropped where it may not go.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedObject.h"

struct WorldContext;
struct CommandHandle;
class CChunk;
class CChunkDocument;
class CChunkSync;
class CCommandList;
class CDropObjects;

// Profile chunk of the rules and the drop command list.
constexpr int32_t DRAGDROP_CHUNK_ID = 150000;
// Uses left of a place that accepts any number of drops.
constexpr uint32_t DROP_USES_UNLIMITED = 0xFFFFFFFFu;

struct DropPlace {
    uint32_t nUsesLeft;
    int32_t nObject;
    int32_t nElement;
    int32_t nFunctionObject;   // -1: the dropped item's object
    char* szFunction;          // NULL: none
};

struct DropRule {
    int32_t nRule;             // its own index, -1 for a free slot
    int32_t nObject;           // the droppable item
    int32_t nElement;
    uint32_t nItemsToConsume;  // 0 none; counts down as places are used up
    uint32_t nConsumePlace;    // 1: a drop uses up the place (a click on it)
    DropPlace* pPlaces;
    uint32_t nPlaceCount;
    int32_t nFunctionObject;   // -1: the dropped item's object
    char* szFunction;          // called when a drop misses or the place is used up
};

// What a drop hit, for the object that dropped the item.
struct DropResult {
    uint32_t* pItemsToConsume;
    uint32_t* pConsumePlace;
    int32_t nObject;           // the place hit
    int32_t nElement;
    int32_t nRule;
    int32_t nPlace;
};

class CDragDropManager : public CManagedObject {
public:
    explicit CDragDropManager(WorldContext* context);
    ~CDragDropManager() override;

    // Creates the drop command list.
    QSTATUS Load() override;
    // Frees the rules, forgets the returning item and deletes the command list.
    QSTATUS Release() override;
    // The bounce back of a returning item.
    QSTATUS Update() override;
    virtual QSTATUS LoadFromProfile(CChunk* chunk);
    virtual QSTATUS SaveToProfile(CChunkDocument* document, CChunk* chunk);

    // Makes an item of an object droppable on the places of a list with the consumption words
    // ("consume_src", "consume_src_on_or", "consume_src_on_and", "consume_dst", "none"); the
    // place function is called when a place takes the item, the rule function when a drop
    // misses. The built-in name and call position go with the list's error reports.
    QSTATUS AddDropTarget(int32_t objectIndex, const char* item, const char* places, const char* consumption,
                          const char* placeFunction, const char* ruleFunction, const char16_t* builtin, int32_t file,
                          int32_t line);
    // Frees the rule of that number + 1 (nothing for a free one).
    void RemoveDropTarget(uint32_t rule);
    // Drops the carried item of a rule (number + 1) at (x, y): QS_OK when a place took it;
    // QS_FAIL sends the item back.
    QSTATUS DropItem(float x, float y, uint32_t rule, int32_t objectIndex, int32_t element, DropResult* result);
    // Starts the bounce of an item back to its place (ending any other at once).
    void ReturnItem(int32_t objectIndex, int32_t element);
    // Ends the bounce at once: the item is at its place.
    void EndDrag();
    // An item is bouncing back, and which.
    bool IsDragging() const { return m_nReturnObject != -1; }
    bool IsCarried(int32_t objectIndex, int32_t element) const
    {
        return m_nReturnObject == objectIndex && m_nReturnElement == element && objectIndex != -1;
    }
    // Fired with event 0 when a drop is made.
    QSTATUS AddCommand(const CommandHandle* handle);

    uint32_t GetRuleCount() const { return m_nRuleCount; }
    const DropRule* GetRule(uint32_t index) const { return index < m_nRuleCount ? &m_pRules[index] : nullptr; }
    float GetReturnProgress() const { return m_fReturnProgress; }
    CCommandList* GetCommands() const { return m_pCommands; }
    // The objects the rules name (the world's by default; not owned).
    void SetObjects(CDropObjects* objects) { m_pObjects = objects ? objects : m_pWorldObjects; }

protected:
    // The rules, in both directions.
    bool SyncRules(CChunkSync& sync);
    void FreeRules();
    static void FreeRule(DropRule* rule);
    // The rule of that item (by element name), else a free or new slot; NULL when out of memory.
    DropRule* TakeRule(int32_t objectIndex, int32_t element);
    QSTATUS AddPlace(DropRule* rule, int32_t objectIndex, int32_t element, const char* function);
    // "@object@function" or a function of the dropped item's object.
    QSTATUS ParseFunction(const char* text, int32_t* object, char** function);
    QSTATUS ApplyDrop(int32_t objectIndex, int32_t element, DropRule* rule, uint32_t place, DropResult* result);
    QSTATUS CallRuleFunction(const DropRule* rule, int32_t objectIndex, int32_t element, const char* other);
    QSTATUS CallFunction(int32_t functionObject, const char* function, int32_t objectIndex, int32_t element,
                         const char* other);

    WorldContext* m_pContext;
    DropRule* m_pRules;
    uint32_t m_nRuleCount;
    float m_fReturnProgress;
    C3DVector m_vReturnStart;   // the item's offset when its bounce began
    int32_t m_nReturnObject;    // -1 when no item returns
    int32_t m_nReturnElement;
    CCommandList* m_pCommands;
    CDropObjects* m_pObjects;
    CDropObjects* m_pWorldObjects;
};
