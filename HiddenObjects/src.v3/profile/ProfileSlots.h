// The player profiles as the menu lists and changes them. The world answers with its profile
// manager; without one there are no profiles.
#pragma once

#include <cstdint>

#include "QualtroUtils/UtilsTypes.h"

struct ProfileRecord;

class IProfileSlots {
public:
    virtual ~IProfileSlots() {}
    virtual int32_t GetProfileCount() = 0;
    // True when no slot holds a profile.
    virtual bool IsNoProfile() = 0;
    // The record of a slot, NULL outside the slots.
    virtual ProfileRecord* GetProfile(int32_t slot) = 0;
    virtual ProfileRecord* GetCurrentProfile() = 0;
    virtual int32_t GetCurrentIndex() = 0;
    virtual void SetCurrentProfile(int32_t slot) = 0;
    virtual QSTATUS DeleteProfile(int32_t slot) = 0;
    virtual QSTATUS RenameProfile(int32_t slot, const char16_t* name) = 0;
    virtual QSTATUS EndGame(int32_t slot, bool save) = 0;
    // The play time of a slot as text; the length written.
    virtual uint32_t FormatProfileTime(int32_t slot, char16_t* out, uint32_t capacity) = 0;
};
