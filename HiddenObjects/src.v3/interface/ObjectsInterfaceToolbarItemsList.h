// The items-to-find toolbar: one list per scene object that asked for one (_onToolbarList), the
// list of the current scene object drawn as a grid of captions inside the bounding box, entries
// struck as their items are clicked (the list's command sits in each item's click list), found
// entries replaced by waiting ones, pages, the hint highlight, and the waiting script resumed once
// every entry is found. The rules of one list are CToolbarList's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/objects/InterfaceServices.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceBase.h"
#include "HiddenObjects/src.v3/interface/ToolbarList.h"

// Longest caption drawn, in UTF-16 units; longer names are cut.
constexpr uint32_t LIST_CAPTION_MAX = 127;

class CObjectsInterfaceToolbarItemsList : public CObjectsInterfaceToolbarBase, public IItemsListService {
public:
    CObjectsInterfaceToolbarItemsList(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0)
        : CObjectsInterfaceToolbarBase(context, OBJECT_KIND_ITEMS_LIST, objectIndex, constructValue) {}

    // Service of _onToolbarList.
    QSTATUS SetListOptions(int32_t caller, const char* options) override;
    QSTATUS AddListItem(int32_t caller, int32_t element) override;
    QSTATUS AddNegativeItem(int32_t caller, int32_t element) override;
    // Orders, lays out and shows the caller's list; QS_FAIL when it cannot be laid out.
    QSTATUS StartList(int32_t caller, int32_t function) override;

    // The hint: highlights the entry of the element on the caller's current page for seconds.
    QSTATUS HighlightItem(int32_t caller, int32_t element, float seconds);
    // The check mark over the entry just found ended.
    void FadeOutEntry(CToolbarList* list, uint32_t position);
    // Lays out one list in the bounding box; QS_FAIL without box, entries or room.
    QSTATUS LayoutList(CToolbarList* list);
    void ClearHintHighlight();
    // True when the current object has no list or nothing left to find.
    bool IsListEmpty() const;

    QSTATUS Release() override;
    QSTATUS UpdateComponents() override;
    QSTATUS Update() override;
    void Render() override;
    bool DispatchCommand(const CommandHandle* handle, int32_t event, int32_t objectIndex, int32_t element,
                         int32_t argument) override;
    QSTATUS UpdateElementTransform(int32_t index, float opacity, bool forceVisible) override;
    QSTATUS DrawElement(int32_t index) override;
    QSTATUS OnClick(float x, float y, int flag) override;
    QSTATUS PrepareRun() override;
    QSTATUS CheatStep(bool next) override;
    QSTATUS LoadFromProfile(CChunk* chunk) override;
    QSTATUS SaveExtraToProfile(CChunkDocument* document, CChunk* chunk) override;
    QSTATUS SetObjectParameters(ScriptCallRecord* call) override;
    QSTATUS GetObjectParameters(ScriptCallRecord* call) override;

    // The list of a scene object, NULL when it has none.
    CToolbarList* GetList(int32_t objectIndex) const;
    // The scene object whose list is shown (the current one while none is).
    int32_t ShownObject() const;
    // The caption of an entry of the shown object's list, as drawn.
    std::u16string Caption(const CToolbarList& list, const SToolbarListEntry& entry) const;

    int32_t m_nCheckMark = -1;
    int32_t m_nAnimatingObject = -1;
    int32_t m_nAnimatingElement = -1;
    int32_t m_nAnimatingPosition = -1;
    std::vector<std::unique_ptr<CToolbarList>> m_lists;   // one slot per object of the scene
    int32_t m_nShownObject = -1;
    SListHighlight m_highlight;

private:
    int32_t CurrentObject() const;
    CObjectsBase* SceneObject(int32_t index) const;
    // Creates the lists array on first use; false when the scene has no objects.
    bool EnsureLists();
    QSTATUS AddItem(int32_t caller, int32_t element, bool negative);
    void OnEntryFound(uint32_t element, CToolbarList* list, uint32_t entry, uint32_t position, bool animate);
    void SetElementFlags(CObjectsBase* owner, uint32_t element, uint32_t set, uint32_t clear);
    void RenderEntry(CToolbarList& list, const SToolbarListPage& page, uint32_t position, bool* clearHighlight);
    void DrawCheckMark(const C3DVector& at, float alpha);
    bool SyncLists(CChunkSync& s);
};
