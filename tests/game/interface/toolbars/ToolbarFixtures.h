// The four toolbar objects (items list, inventory, hint, monitor) made by the factory over test
// element-info files, each with a state that uses every part of its profile record.
#pragma once

#include <memory>
#include <vector>

#include "HiddenObjects/src.v3/interface/ObjectsInterfaceHint.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceMonitor.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceToolbarInventory.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceToolbarItemsList.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/interface/frames/InterfaceFixtures.h"

const int32_t kToolbarKinds[] = {OBJECT_KIND_ITEMS_LIST, OBJECT_KIND_INVENTORY, OBJECT_KIND_HINT,
                                 OBJECT_KIND_MONITOR};

// A loaded object of the kind with elements "e0" ... of its own.
inline std::unique_ptr<CObjectsBase> MakeToolbarObject(ObjectWorld& w, int32_t kind, uint32_t elements = kFrameElements)
{
    std::unique_ptr<CObjectsBase> o(CreateObjectOfKind(w.ctx.get(), kind, 0, 0));
    const std::vector<uint8_t> bytes = WriteElementInfo(MakeElementInfo(elements));
    if (!o || QFailed(o->Load()) || QFailed(o->ReadElementInfosFromMemory(bytes.data(), bytes.size())))
        return nullptr;
    return o;
}

// Gives the object a state touching every part of its record; the scene has objects of 14
// elements, and scene object 1 holds the list, the monitor record and the hint's target.
inline void FillToolbarState(CObjectsBase* o)
{
    if (auto* list = dynamic_cast<CObjectsInterfaceToolbarItemsList*>(o)) {
        SetParameter(o, "toolbar_boundingbox", "e2");
        SetParameter(o, "toolbar_check_mark", "e3");
        list->m_lists.resize((size_t)list->Services()->GetObjectCount());
        list->m_lists[1].reset(new CToolbarList());
        CToolbarList& l = *list->m_lists[1];
        l.m_nOwner = 1;
        l.m_nOptions = LIST_OPTION_MULTI_PAGE;
        for (uint32_t i = 0; i < 6; i++)
            l.AddEntry(1 + i, ELEMENT_CLICKABLE, i == 2 ? std::vector<uint32_t>{9, 10} : std::vector<uint32_t>{}, false);
        l.AddEntry(12, 0, {13}, true);
        l.BuildOrder(nullptr);
        l.m_nRemaining = 6;
        l.m_nState = LIST_RUNNING;
        l.Layout({0.0f, 0.0f, 300.0f, 40.0f, 30.0f, 1.0f, false});
        l.PlaceEntries();
        l.CountClick(0);
        l.m_command = {0, 3, 77, 0, 0};
        list->m_nShownObject = 1;
        list->m_nAnimatingObject = 1;
        list->m_nAnimatingPosition = 0;
        list->m_nAnimatingElement = 1;
    } else if (auto* inventory = dynamic_cast<CObjectsInterfaceToolbarInventory*>(o)) {
        SetParameter(o, "toolbar_boundingbox", "e0");
        const float box[4] = {100.0f, 600.0f, 700.0f, 700.0f};
        inventory->m_slots.Layout(box);
        inventory->AddItem(1, 4, 3);
        inventory->AddItem(1, 6, 1);
    } else if (auto* hint = dynamic_cast<CObjectsInterfaceHint*>(o)) {
        SetParameter(o, "hint_click", "e1");
        SetParameter(o, "help_click", "e2");
        SetParameter(o, "hint_effect", "e3");
        SetParameter(o, "hint_click_test", "MayHint");
        hint->m_marker.Restart();
        hint->m_nTargetObject = 1;
        hint->m_nTargetElement = 5;
    } else if (auto* monitor = dynamic_cast<CObjectsInterfaceMonitor*>(o)) {
        SetParameter(o, "monitor_item_name", "e4");
        monitor->SetMonitorParameters(nullptr, 1, "monitor_type", "score_count");
        monitor->SetMonitorParameters(nullptr, 1, "set_score_to_win", "6");
        monitor->SetMonitorParameters(nullptr, 1, "callback_events", "OnLimit");
        monitor->OnMonitorUpdate(1, "add_score", 2.0f);
        monitor->SetMonitorParameters(nullptr, 2, "monitor_type", "score");
    }
}
