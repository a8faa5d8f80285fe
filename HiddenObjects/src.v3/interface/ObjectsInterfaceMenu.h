// Main menu object: its page and the profile name check.
#pragma once

#include "HiddenObjects/src.v3/interface/ObjectsInterfaceBase.h"

enum {
    MENU_PAGE_MAIN = 0,
    MENU_PAGE_WEBLINK = 14,
    MENU_PAGE_MORE = 17,
    MENU_PAGE_MORE_NEXT = 18,
};

class CObjectsInterfaceMenu : public CObjectsInterfaceBase {
public:
    CObjectsInterfaceMenu(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0)
        : CObjectsInterfaceBase(context, OBJECT_KIND_MENU, objectIndex, constructValue), m_nPage(MENU_PAGE_MAIN) {}

    // Sets the page; the frame timer skips its next elapsed time.
    void SetMenuState(int32_t page);
    // Trims the typed name; the developer access code (setting DEVELOPER/DEVELOPER_ACCESS_CODE,
    // off when empty) turns developer mode on instead of naming a profile. Other names belong to
    // the profile manager.
    QSTATUS ValidateProfileName(const char16_t* typed);

    int32_t m_nPage;
};
