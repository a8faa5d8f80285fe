/*
 * Turns fade keywords into mode bits and mode bits into running fade items. AddFade reads the
 * item's current state through the item access, then either changes the item at once and returns
 * 0, or creates one of the fade classes and hands it to StartItem. MakeTransition chooses between
 * the shader hide and a plain alpha fade. BringToTopOfSuperposition works without any running item
 * and rewrites the draw order directly.
 */
#include "HiddenObjects/src.v3/motion/FadeManager.h"

#include <new>
#include <vector>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "Qualtro3D/3DEngine.h"
#include "QualtroUtils/UtilsString.h"

namespace {

struct FadeKeyword {
    const char* szName;
    uint32_t nMode;
};

// The numbers are sums of the FADE_MODE bits: force_show is 8 + 1, force_hide 8 + 2 and
// force_invert 8 + 4.
const FadeKeyword kFadeKeywords[] = {
    {"none", 0},           {"fade_show", 1},     {"force_show", 9},    {"fade_hide", 2},
    {"force_hide", 10},    {"fade_invert", 4},   {"force_invert", 12}, {"fade_transition", 512},
};

// The looped words combine several bits: 176 is velocity 128, slide x 32 and looped 16; 208 has
// slide y 64 instead of 32; the randomized ones add 1024. A change to the bits in the header must
// be carried over here by hand.
const FadeKeyword kVelocityFadeKeywords[] = {
    {"none", 0},
    {"fade_hide", 2},
    {"force_hide", 10},
    {"fade_velocity", 128},
    {"fade_hide_velocity", 130},
    {"fade_velocity_looped_x", 176},
    {"fade_velocity_looped_y", 208},
    {"fade_velocity_looped_randomized_x", 1200},
    {"fade_velocity_looped_randomized_y", 1232},
    {"superposition", 256},
};

// A NULL or unknown name gives 0, the same value as "none", so callers can't tell the two apart.
template <size_t N>
uint32_t FindKeyword(const FadeKeyword (&table)[N], const char* name)
{
    if (!name)
        return 0;
    for (const FadeKeyword& k : table)
        if (StrCompareA(k.szName, name) == 0)
            return k.nMode;
    return 0;
}

// Shows or hides the item at once.
void ApplyAtOnce(SItemFields& fields, bool show)
{
    if (fields.pAlpha)
        *fields.pAlpha = show ? 1.0f : 0.0f;
    if (fields.pFlags)
        *fields.pFlags = show ? (*fields.pFlags & ~ITEM_FLAG_HIDDEN) : (*fields.pFlags | ITEM_FLAG_HIDDEN);
}

}  // namespace

uint32_t GetFadeModeByName(const char* name)
{
    return FindKeyword(kFadeKeywords, name);
}

uint32_t GetVelocityFadeModeByName(const char* name)
{
    return FindKeyword(kVelocityFadeKeywords, name);
}

// Superposition is compared as a whole value, not as a bit: 256 is immediate, but 258 counts as
// timed. The force bit makes any mode immediate, so 10 gives false and 2 gives true.
bool IsTimedFadeMode(uint32_t mode)
{
    if ((mode & FADE_MODE_FORCE) || mode == FADE_MODE_SUPERPOSITION)
        return false;
    return mode != 0;
}

// For example 0x182 becomes 0x101, while 0x100 stays as it is.
uint32_t NormalizeFadeFlags(uint32_t flags)
{
    return (flags & ~0xFFu) | ((flags & 0xFFu) ? 1u : 0u);
}

// The plain fade is used when there is no engine, when its shader check fails, or when the shared
// block turns the transition off.
CFadeItem* CFadeManager::MakeTransition(float seconds, int32_t object, int32_t item, const CommandHandle* command,
                                        SItemFields& fields)
{
    C3DEngine* engine = m_pContext->m_p3DEngine;
    SharedInfos* shared = m_pContext->m_pSharedInfos;
    bool shaders = engine && QSucceeded(engine->IsShaderSupported());
    if (!shaders || (shared && shared->m_bNoTransitionShader)) {
        // Replaces the whole mode word, so the item reads as a plain fade out and no longer as a
        // transition.
        if (fields.pFadeMode)
            *fields.pFadeMode = FADE_MODE_OUT;
        return new (std::nothrow)
            CFadeItemAlpha(m_pContext, FADE_KIND_ALPHA_PLAIN, object, item, seconds, command, FADE_OUT);
    }
    // The ratio stretches the shader hide only: 2 seconds at a ratio of 1.5 run for 3. The plain
    // fade above keeps the seconds it was given.
    float ratio = shared ? shared->m_fDefaultTransitionRatioSeconds : 1.0f;
    return new (std::nothrow) CFadeItemTransition(m_pContext, object, item, seconds * ratio, command);
}

// The order of the branches decides between combined bits: fade in first, then slides, fade out,
// superposition and last the transition.
uint32_t CFadeManager::AddFade(uint32_t mode, float seconds, int32_t object, int32_t item,
                               const CommandHandle* command)
{
    CItemAccess* access = GetItemAccess(m_pContext);
    SItemFields fields;
    if (!access || !access->GetItem(m_pContext, object, item, &fields))
        return 0;
    bool force = (mode & FADE_MODE_FORCE) != 0;
    // An item without flags counts as shown, so inverting it fades it out.
    bool hidden = fields.pFlags && (*fields.pFlags & ITEM_FLAG_HIDDEN);
    // Invert turns into a fade out of a shown item or a fade in of a hidden one.
    bool in = (mode & FADE_MODE_INVERT) ? hidden : (mode & FADE_MODE_IN) != 0;
    // With the invert bit exactly one of the two is true, and the mode's own in and out bits are
    // ignored.
    bool out = (mode & FADE_MODE_INVERT) ? !hidden : (mode & FADE_MODE_OUT) != 0;
    CFadeItem* fade = nullptr;
    if (in) {
        if (force) {
            ApplyAtOnce(fields, true);
            return 0;
        }
        fade = new (std::nothrow) CFadeItemAlpha(m_pContext, FADE_KIND_ALPHA, object, item, seconds, command, FADE_IN);
    } else if ((mode & FADE_MODE_VELOCITY) && !(mode & FADE_MODE_INVERT)) {
        // Slides are tested before the plain fade out because 130 carries the out bit too; the
        // other way round its slide would be lost. Here that bit becomes the hide argument.
        C3DVector2 velocity;
        float friction;
        access->GetThrow(m_pContext, &velocity, &friction);
        // Looped slides take neither the seconds nor the out bit, since they end by speed alone.
        // With both slide bits set, x wins.
        if (mode & (FADE_MODE_SLIDE_X | FADE_MODE_SLIDE_Y))
            fade = new (std::nothrow) CFadeItemVelocityLooped(m_pContext, object, item, command,
                                                              (mode & FADE_MODE_SLIDE_X) ? 0 : 1, velocity, friction);
        else
            fade = new (std::nothrow) CFadeItemVelocity(m_pContext, FADE_KIND_VELOCITY, object, item, seconds, command,
                                                        (mode & FADE_MODE_OUT) != 0, velocity, friction);
    } else if (out) {
        if (force) {
            ApplyAtOnce(fields, false);
            return 0;
        }
        fade =
            new (std::nothrow) CFadeItemAlpha(m_pContext, FADE_KIND_ALPHA, object, item, seconds, command, FADE_OUT);
    } else if (mode == FADE_MODE_SUPERPOSITION) {
        BringToTopOfSuperposition(object, item);
        return 0;
    } else if (!(mode & FADE_MODE_TRANSITION)) {
        return 0;
    } else if (force) {
        ApplyAtOnce(fields, false);
        return 0;
    } else {
        fade = MakeTransition(seconds, object, item, command, fields);
    }
    // The immediate cases have already returned, so NULL here means that the allocation failed.
    if (!fade) {
        m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return 0;
    }
    return StartItem(fade);
}

// Deals the superposed items out again over the draw positions they already hold, so other items
// don't move. With order 0, 1, 2, 3, where all but 1 are superposed, raising 0 makes the group 2,
// 3, 0 and the order 2, 1, 3, 0.
void CFadeManager::BringToTopOfSuperposition(int32_t object, int32_t item)
{
    CItemAccess* access = GetItemAccess(m_pContext);
    int32_t count = access ? access->GetItemCount(m_pContext, object) : 0;
    if (count <= 0 || item < 0 || item >= count)
        return;
    // The order is copied in full first, because the last loop overwrites the fields that hold it.
    std::vector<int32_t> order((size_t)count);
    std::vector<int32_t> group;
    bool member = false;
    for (int32_t position = 0; position < count; position++) {
        int32_t drawn = access->GetDrawOrder(m_pContext, object, position);
        order[(size_t)position] = drawn;
        SItemFields fields;
        // Entries outside the item range stay in the copied order but never join the group.
        if (drawn >= 0 && drawn < count && access->GetItem(m_pContext, object, drawn, &fields) && fields.pFadeMode &&
            (*fields.pFadeMode & ITEM_FADE_MODE_SUPERPOSED)) {
            if (drawn == item)
                member = true;
            else
                group.push_back(drawn);
        }
    }
    // Nothing has been written yet, so an item that isn't superposed leaves the order unchanged.
    if (!member)
        return;
    group.push_back(item);
    size_t next = 0;
    for (int32_t position = 0; position < count; position++) {
        int32_t drawn = order[(size_t)position];
        SItemFields fields;
        // The same test as in the first loop, so there are as many places to fill as there are
        // group entries.
        bool superposed = drawn >= 0 && drawn < count && access->GetItem(m_pContext, object, drawn, &fields) &&
                          fields.pFadeMode && (*fields.pFadeMode & ITEM_FADE_MODE_SUPERPOSED);
        if (superposed && next < group.size())
            order[(size_t)position] = group[next++];
    }
    // The item at index p holds the item drawn at draw position p.
    for (int32_t position = 0; position < count; position++) {
        SItemFields fields;
        if (access->GetItem(m_pContext, object, position, &fields) && fields.pDrawOrder)
            *fields.pDrawOrder = order[(size_t)position];
    }
}
