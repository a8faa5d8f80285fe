/*
 * Handles the memory, the option words and the saved record of a tutorial step. A step owns its
 * two texts; ClearTutoStep frees them and resets the step, and the functions that create, copy,
 * free or reject a step go through it. ParseWords matches option lists against the word tables,
 * and SyncTutoStep passes the fields in one fixed order both ways, checking their values when
 * loading.
 */
#include "HiddenObjects/src.v3/objects/TutoStep.h"

#include <cmath>
#include <cstring>

#include "QualtroUtils/ChunkSync.h"
#include "QualtroUtils/UtilsString.h"

namespace {

struct OptionWord {
    const char* text;
    uint32_t flags;
};

const OptionWord kExitWords[] = {
    {"skippable", TUTO_EXIT_SKIPPABLE},
    {"exit_click_in", TUTO_EXIT_CLICK_IN},
    {"exit_click_out", TUTO_EXIT_CLICK_OUT},
};

const OptionWord kItemWords[] = {
    {"force_consume_item", TUTO_ITEM_FORCE_CONSUME},
    {"exit_click_item", TUTO_ITEM_EXIT_CLICK},
    {"exit_drag_item", TUTO_ITEM_EXIT_DRAG},
    {"exit_drop_item", TUTO_ITEM_EXIT_DROP},
    {"arrow_item", TUTO_ITEM_ARROW},
};

// The words of a comma list: each token runs to the next comma, blanks after a comma skipped.
template <size_t N>
uint32_t ParseWords(const char* list, const OptionWord (&words)[N])
{
    uint32_t flags = 0;
    for (const char* token = list; token;) {
        const char* comma = std::strchr(token, ',');
        // The length has to match as well as the letters, so "arrow" does not select "arrow_item".
        // The list "skippable, exit_click_in" gives 1 | 2 = 3, and a null list gives 0.
        const size_t length = comma ? (size_t)(comma - token) : std::strlen(token);
        for (const OptionWord& w : words)
            if (std::strlen(w.text) == length && std::strncmp(w.text, token, length) == 0)
                flags |= w.flags;
        token = comma ? comma + 1 : nullptr;
        while (token && *token == ' ')
            token++;
    }
    return flags;
}

}  // namespace

TutoStep* NewTutoStep()
{
    TutoStep* step = (TutoStep*)QCALLOC(1, sizeof(TutoStep));
    if (step)
        ClearTutoStep(step);
    return step;
}

void FreeTutoStep(TutoStep* step)
{
    if (!step)
        return;
    ClearTutoStep(step);
    QFREE(step);
}

// The text pointers must be null or owned by the step, which is why NewTutoStep starts from zeroed
// memory. The indices become -1 because 0 is a valid object and element.
void ClearTutoStep(TutoStep* step)
{
    QFREE(step->szPopup);
    QFREE(step->szFunction);
    std::memset(step, 0, sizeof(*step));
    step->nOwner = -1;
    step->nItemObject = -1;
    step->nItemElement = -1;
}

bool CopyTutoStep(TutoStep* to, const TutoStep& from)
{
    // The destination's old texts are freed before the source is read, so the two must be
    // different steps.
    ClearTutoStep(to);
    *to = from;
    // Both pointers are replaced before either is checked; otherwise the clearing below could free
    // the source's texts.
    to->szPopup = from.szPopup ? StrDuplicateA(from.szPopup) : nullptr;
    to->szFunction = from.szFunction ? StrDuplicateA(from.szFunction) : nullptr;
    if ((from.szPopup && !to->szPopup) || (from.szFunction && !to->szFunction)) {
        ClearTutoStep(to);
        return false;
    }
    return true;
}

bool SameTutoStep(const TutoStep& a, const TutoStep& b)
{
    return a.nOwner == b.nOwner && a.nItemObject == b.nItemObject && a.nItemElement == b.nItemElement &&
           a.nPosition == b.nPosition && a.nText == b.nText;
}

uint32_t ParseTutoExitOptions(const char* list) { return ParseWords(list, kExitWords); }

uint32_t ParseTutoItemOptions(const char* list) { return ParseWords(list, kItemWords); }

bool SyncTutoStep(CChunkSync& s, TutoStep& step, const TutoStepLimits& limits, bool* valid)
{
    s.I32(step.nOwner);
    s.I32(step.nItemObject);
    s.I32(step.nItemElement);
    s.I32(step.nPosition);
    s.I32(step.nText);
    s.U32(step.nExitFlags);
    s.Float(step.fDelay);
    s.U32(step.nItemFlags);
    s.StringA(step.szPopup, false);
    s.StringA(step.szFunction, false);
    s.U8(step.bExiting);
    // A failed load returns before the clearing below, so the step keeps whatever was read into
    // it.
    if (s.IsSaving() || !s.Ok()) {
        *valid = s.Ok();
        return s.Ok();
    }
    const bool objects = step.nOwner >= 0 && step.nOwner < limits.nObjects && step.nItemObject >= 0 &&
                         step.nItemObject < limits.nObjects;
    const bool element =
        objects && (step.nItemElement == -1 ||
                    (step.nItemElement >= 0 && (uint32_t)step.nItemElement < limits.elementCount(step.nItemObject)));
    const bool position = step.nPosition >= 0 && step.nPosition < limits.nPositions;
    // The difference is taken in 64 bits so that it cannot overflow. With a first text of 100 and
    // a count of 20, indices 100 to 119 pass.
    const bool text = step.nText >= limits.nFirstText && (int64_t)step.nText - limits.nFirstText < limits.nTexts;
    *valid = element && position && text && step.bExiting <= 1 && std::isfinite(step.fDelay);
    if (!*valid)
        ClearTutoStep(&step);
    return true;
}
