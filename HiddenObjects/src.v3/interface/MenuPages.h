// The menu's pages and the moves between them: which page an input leads to, what the menu asks
// of the game on the way and which click sound it plays. The object carries the action out.
#pragma once

#include <cstdint>

enum {
    MENU_PAGE_MAIN = 0,
    MENU_PAGE_PROFILES = 1,
    MENU_PAGE_PROFILE_NAME = 2,
    MENU_PAGE_OPTIONS = 3,
    MENU_PAGE_LANGUAGES = 4,
    MENU_PAGE_CREDITS = 5,
    MENU_PAGE_QUIT = 14,
    MENU_PAGE_WEBLINK = MENU_PAGE_QUIT,   // a chosen web link asks first to quit
    MENU_PAGE_DELETE = 15,
    MENU_PAGE_MORE = 17,
    MENU_PAGE_MORE_NEXT = 18,
};

// What the player (or the world) did.
enum {
    MENU_INPUT_PLAY = 0,          // main button: play or continue
    MENU_INPUT_OPTIONS,
    MENU_INPUT_EXIT,
    MENU_INPUT_LINK,              // a social-link button
    MENU_INPUT_CLOSE,             // the popup's close button
    MENU_INPUT_ROW,               // a profile row
    MENU_INPUT_ROW_DELETE,
    MENU_INPUT_ROW_RENAME,
    MENU_INPUT_NAME_OK,           // OK or Enter on the profile name
    MENU_INPUT_NAME_CANCEL,
    MENU_INPUT_MUSIC,
    MENU_INPUT_SOUNDS,
    MENU_INPUT_FULLSCREEN,
    MENU_INPUT_LANGUAGES,
    MENU_INPUT_CREDITS,
    MENU_INPUT_DELETE_PROGRESS,
    MENU_INPUT_LANGUAGE,          // a language of the languages page
    MENU_INPUT_YES,
    MENU_INPUT_NO,
    MENU_INPUT_EVENT_MORE,        // world events 18, 19, 20
    MENU_INPUT_EVENT_NEXT,
    MENU_INPUT_EVENT_BACK,
    MENU_INPUT_COUNT,
};

// What the menu asks of the game. Actions that may fail leave the page as it was.
enum {
    MENU_ACTION_NONE = 0,
    MENU_ACTION_START_GAME,       // the current slot's game (with the row: that slot first)
    MENU_ACTION_NEW_NAME,         // slot (0 from the main page, else the row's) becomes current, name emptied
    MENU_ACTION_SELECT_SLOT,      // the row's slot becomes current
    MENU_ACTION_CONFIRM_NAME,     // the typed name is checked; the object picks the page
    MENU_ACTION_QUEUE_LINK,
    MENU_ACTION_DROP_LINK,
    MENU_ACTION_QUIT,
    MENU_ACTION_DELETE_PROFILE,   // the current slot, then a relayout
    MENU_ACTION_RELAYOUT,
    MENU_ACTION_TOGGLE_MUSIC,
    MENU_ACTION_TOGGLE_SOUNDS,    // the click follows only when the sounds come back
    MENU_ACTION_TOGGLE_FULLSCREEN,
    MENU_ACTION_LOAD_CREDITS,
    MENU_ACTION_RELEASE_CREDITS,
    MENU_ACTION_CHANGE_LANGUAGE,
};

// Click sound of a move.
enum { MENU_SOUND_NONE = 0, MENU_SOUND_DEFAULT = 1, MENU_SOUND_ELEMENT = 2 };

// The game as the moves depend on it.
struct SMenuSituation {
    int32_t nProfileCount;
    bool bAllSlotsEmpty;
    bool bSlotExists;             // the slot of the row clicked
};

struct SMenuStep {
    int32_t nPage;                // the page after the move (kept when there is no move)
    int32_t nAction;
    int32_t nSound;
    bool bMoved;                  // the input means something on that page
};

// The move of an input on a page.
SMenuStep MenuTransition(int32_t page, int32_t input, const SMenuSituation& situation);
