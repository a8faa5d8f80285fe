/*
 * Turns an object kind number into a newly allocated game object. CreateObjectOfKind first checks
 * that the kind is known, then looks for it in a constant table that pairs kinds with instances of
 * the Create template, and calls the matching one. A known kind without a row there still gets a
 * plain CObjectsBase, so callers see null only for an unknown kind or a failed allocation.
 */
#include "HiddenObjects/src.v3/world/ObjectKinds.h"

#include <new>
#include "HiddenObjects/src.v3/levels/ObjectsLevelLabyrinthe.h"

#include "HiddenObjects/src.v3/interface/ObjectsInterfaceEffects.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceFrames.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceHint.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceMenu.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceMonitor.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceToolbarInventory.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceToolbarItemsList.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceTuto.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelBase.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelJigsaw.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelMatch3.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelPuzzle.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelSliding.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelSwitch.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelSpider.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelWheelStack.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelWheels.h"
#include "HiddenObjects/src.v3/levels/ObjectsLevelTubing.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase_Construct.h"

namespace {

// One instance per class gives the table plain function pointers of a single signature. T needs a
// constructor taking these three arguments and must convert to CObjectsBase. The kind is not
// passed on, so a class listed for a kind has to know it by itself.
template <class T>
CObjectsBase* Create(WorldContext* context, int32_t objectIndex, int32_t constructValue)
{
    // The nothrow form yields null when memory runs out, and the constructor is then not run.
    return new (std::nothrow) T(context, objectIndex, constructValue);
}

// Kinds whose own class exists; the other kinds of the table get an object with the base
// behaviour until their class is built.
const ObjectFactoryRecord ObjectFactoryTable[] = {
    {OBJECT_KIND_LABYRINTHE, &Create<CObjectsLevelLabyrinthe>},
    {OBJECT_KIND_MENU, &Create<CObjectsInterfaceMenu>},
    {OBJECT_KIND_LABELS, &Create<CObjectsInterfaceLabels>},
    {OBJECT_KIND_POPUPS, &Create<CObjectsInterfacePopups>},
    {OBJECT_KIND_TOOLBOX, &Create<CObjectsInterfaceToolbox>},
    {OBJECT_KIND_EFFECTS, &Create<CObjectsInterfaceEffects>},
    {OBJECT_KIND_TUTO, &Create<CObjectsInterfaceTuto>},
    {OBJECT_KIND_BUTTONS, &Create<CObjectsInterfaceButtons>},
    {OBJECT_KIND_ITEMS_LIST, &Create<CObjectsInterfaceToolbarItemsList>},
    {OBJECT_KIND_INVENTORY, &Create<CObjectsInterfaceToolbarInventory>},
    {OBJECT_KIND_HINT, &Create<CObjectsInterfaceHint>},
    {OBJECT_KIND_MONITOR, &Create<CObjectsInterfaceMonitor>},
    {OBJECT_KIND_EXPLORATION, &Create<CObjectsLevelExploration>},
    {OBJECT_KIND_JIGSAW, &Create<CObjectsLevelJigsaw>},
    {OBJECT_KIND_EMPTY, &Create<CObjectsLevelEmpty>},
    {OBJECT_KIND_MIXTURE, &Create<CObjectsLevelMixture>},
    {OBJECT_KIND_SWITCH, &Create<CObjectsLevelSwitch>},
    {OBJECT_KIND_SPIDER, &Create<CObjectsLevelSpider>},
    {OBJECT_KIND_MATCH3, &Create<CObjectsLevelMatch3>},
    {OBJECT_KIND_SLIDING, &Create<CObjectsLevelSliding>},
    {OBJECT_KIND_PUZZLE, &Create<CObjectsLevelPuzzle>},
    {OBJECT_KIND_WHEELS, &Create<CObjectsLevelWheels>},
    {OBJECT_KIND_WHEEL_STACK, &Create<CObjectsLevelWheelStack>},
    {OBJECT_KIND_TUBING, &Create<CObjectsLevelTubing>},
};

}  // namespace

CObjectsBase* CreateObjectOfKind(WorldContext* context, int32_t kind, int32_t objectIndex, int32_t constructValue)
{
    // This test comes first because the fallback at the end would otherwise build a base object
    // for any number at all.
    if (!FindObjectType(kind))
        return nullptr;
    // The scan stops at the first match, so a second row for the same kind would never be reached.
    for (const ObjectFactoryRecord& row : ObjectFactoryTable)
        if (row.nKind == kind)
            return row.pfnCreate(context, objectIndex, constructValue);
    // Unlike the classes of the table, the base class serves many kinds and therefore has to be
    // told which one it stands for.
    return new (std::nothrow) CObjectsBase(context, kind, objectIndex, constructValue);
}
