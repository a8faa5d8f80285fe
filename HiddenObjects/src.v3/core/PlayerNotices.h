// What the player is told about failures the game survives (a save that could not be written, a
// saved game that could not be read): each kind once per run, shown by the shell between frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

struct SaveFileFailure;
struct WorldContext;

enum PlayerNotice : uint32_t {
    NOTICE_PROFILE_REFUSED,
    NOTICE_PROFILE_SAVE,
    NOTICE_OPTIONS_SAVE,
    NOTICE_COUNT,
};

class CPlayerNotices {
public:
    // Keeps the text for the player unless a notice of that kind was given already; true when kept.
    bool Give(PlayerNotice kind, const std::u16string& text);
    // Takes the oldest notice not shown yet; false when none waits.
    bool Take(std::u16string& text);
    bool WasGiven(PlayerNotice kind) const { return (m_nGiven >> kind) & 1u; }

private:
    uint32_t m_nGiven = 0;
    std::deque<std::u16string> m_pending;
};

// Name of a step of the saved-file writer ("open", "write", ...).
const char16_t* SaveStepName(uint32_t step);

// A save that failed: the log line with the path, the step and the system's reason (every time),
// and the player's notice of that kind (once). what: "options" or "profile".
void ReportSaveFailure(WorldContext* ctx, PlayerNotice kind, const char16_t* what, const char16_t* path,
                       const SaveFileFailure& failure);
