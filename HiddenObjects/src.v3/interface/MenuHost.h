// What the menu asks of the game besides the profiles and the screen texts: the style of its
// texts, the music and sounds volumes, the display mode, the web links, the language, the start
// of a game and the credits' files. The world answers it; a menu without one shows only its lists.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DTypes.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedWorld.h"
#include "QualtroUtils/UtilsTypes.h"

class CStream;

class IMenuHost {
public:
    virtual ~IMenuHost() {}
    virtual SManagedTextStyle GetMenuStyle() = 0;
    // The music and the sounds: whether the game plays them, and their volume (0 is off).
    virtual bool HasMusic() = 0;
    virtual float GetMusicVolume() = 0;
    virtual void SetMusicVolume(float volume) = 0;
    virtual bool HasSounds() = 0;
    virtual float GetSoundVolume() = 0;
    virtual void SetSoundVolume(float volume) = 0;
    // Window and full screen change places; a switch that fails ends the program.
    virtual void ToggleFullscreen() = 0;
    // A web link kept until the player confirms quitting (an empty link drops it).
    virtual void QueueWebLink(const char16_t* link) = 0;
    virtual QSTATUS ChangeLanguage(uint32_t language) = 0;
    // The current profile's game starts.
    virtual QSTATUS StartGame() = 0;
    // Where the data files come from (4: plain files in the data folder), one opened (NULL when
    // it cannot be), and the main font's type, whose strings files the credits read.
    virtual uint32_t GetDataFileSource() = 0;
    virtual CStream* OpenDataFile(const char16_t* path) = 0;
    virtual int32_t GetMainFontType() = 0;
    // How far the player's last drag still pushes what it moved.
    virtual C3DVector GetDragPush() = 0;
};
