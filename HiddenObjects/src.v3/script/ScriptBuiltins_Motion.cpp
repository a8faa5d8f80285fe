// Built-ins of item motion, animation, texts and particles: moves and scales between named
// entries through the tween managers, their pause marks, named keyframe animations, item texts,
// scores and colours, and particles at items.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/motion/EaseItems.h"
#include "HiddenObjects/src.v3/motion/Particules.h"
#include "HiddenObjects/src.v3/motion/PositionManager.h"
#include "HiddenObjects/src.v3/motion/ScalingManager.h"
#include "HiddenObjects/src.v3/objects/ExtraTextManager.h"
#include "HiddenObjects/src.v3/script/ScriptBuiltins.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsString.h"

namespace {

// Runs the script calls that change listed items: how they are placed and scaled, which animation,
// text, score or colour they have, and which particles appear at them. The built-ins that touch
// items read their other arguments first, then give WalkItems a lambda that works on one item at a
// time, so a bad shared argument stops the call before any item changes. Named positions, scales
// and animations are looked up per item, because each item has its own tables. Plain forms return
// QS_HANDLED once the change has begun, while the wait forms attach a command handle to the eases
// or the animation list so the script can resume later.
const char16_t* const kForeignMove = u"invalid out of object item %S";

// Index of a name in a named table (an unnamed entry is "default"), -1 when absent.
template <class Entry>
int32_t FindNamed(const Entry* table, uint32_t count, const char* name)
{
    // A null table gives -1 whatever the count says, and the first of two entries with the same
    // name wins. A null name is compared as an empty string, so it does not select "default".
    for (uint32_t i = 0; table && i < count; i++) {
        const char* entry = table[i].pszName ? table[i].pszName : "default";
        if (std::strcmp(entry, name ? name : "") == 0)
            return (int32_t)i;
    }
    return -1;
}

// True when the comma list holds the word.
bool ListHas(const char* list, const char* word)
{
    // Lengths are compared before the text, so "scale" is not found in "scales" or the other way
    // round. The match is case sensitive.
    size_t n = std::strlen(word);
    for (const char* at = list; at && *at;) {
        // Only blanks before a word are skipped. In "pause, resume" the second word is found, but
        // a blank before a comma counts as part of the word.
        while (*at == ' ' || *at == '\t')
            at++;
        const char* end = std::strchr(at, ',');
        size_t length = end ? (size_t)(end - at) : std::strlen(at);
        if (length == n && std::strncmp(at, word, n) == 0)
            return true;
        at = end ? end + 1 : nullptr;
    }
    return false;
}

// Moves or scales every item of the caller to a named entry, with the call's resume command on
// every ease started; counts the eases.
enum Tween { TWEEN_POSITION, TWEEN_SCALE };

// The ease name and the duration are checked before the walk, so a wrong one leaves every item as
// it was. A wrong entry name is only noticed item by item, and nothing here undoes the items
// already handled.
QSTATUS StartTweens(CObjectsBase* caller, ScriptCallRecord* call, Tween tween, const CommandHandle* command,
                    uint32_t* started)
{
    float seconds = 0.0f;
    int ease = GetEaseIndexByName(call->ArgText(2));
    if (ease < 0) {
        BuiltinReport(caller, call, tween == TWEEN_POSITION ? u"invalid position type %S" : u"invalid scale type %S",
                      call->ArgText(2));
        return QS_FAIL;
    }
    if (!BuiltinSeconds(caller, call, 3, &seconds))
        return QS_FAIL;
    CPositionManager* positions = BuiltinService(caller, &CScriptServices::GetPositions);
    CScalingManager* scales = BuiltinService(caller, &CScriptServices::GetScales);
    const char* name = call->ArgText(1);
    // Only the tweens pass a message for this argument; the other walks in the file pass null.
    return WalkItems(caller, call, 0, kForeignMove, [&](CObjectsBase* owner, int32_t index) {
        SElementInfo* e = owner->GetElement((uint32_t)index);
        int32_t entry;
        if (tween == TWEEN_POSITION) {
            // The running move is stopped before the name is looked up, so an item that lacks the
            // entry still loses its old move. Moves and scales are stopped separately: starting
            // one leaves the other running.
            owner->StopElementMove(index);
            entry = FindNamed(e->m_pPositions, e->m_nPositionCount, name);
        } else {
            owner->StopElementScale(index);
            entry = FindNamed(e->m_pScales, e->m_nScaleCount, name);
        }
        if (entry < 0) {
            BuiltinReport2(caller, call, tween == TWEEN_POSITION ? "invalid position name %s on %s" : "invalid scale name %s on %s",
                           name, e->m_pszName);
            return QS_FAIL;
        }
        // Ease 0 applies the entry at once by storing its index. No handle is made and started
        // does not grow, so a waiting caller does not count an ease that will never report back.
        if (ease == 0) {
            (tween == TWEEN_POSITION ? e->m_nCurrentPosition : e->m_nCurrentScale) = entry;
            return QS_OK;
        }
        // The result is stored in the item even when it is 0, which stands for no ease started.
        // With the manager missing, the item keeps its stored handle, is not counted, and the walk
        // still goes on.
        uint32_t handle = 0;
        if (tween == TWEEN_POSITION && positions)
            handle = e->m_hPositionMove =
                positions->AddPosition(entry, ease, seconds, owner->m_nObjectIndex, index, command);
        else if (tween == TWEEN_SCALE && scales)
            handle = e->m_hScale =
                scales->AddScaling(entry, ease, seconds, owner->m_nObjectIndex, index, command);
        if (handle)
            (*started)++;
        return QS_OK;
    });
}

QSTATUS Tweens(CObjectsBase* object, ScriptCallRecord* call, Tween tween)
{
    // The count is needed only by the waiting form. With a null command the eases run on their
    // own, and the script continues without them.
    uint32_t started = 0;
    QSTATUS status = StartTweens(object, call, tween, nullptr, &started);
    return QFailed(status) ? status : QS_HANDLED;
}

QSTATUS TweensAndWait(CObjectsBase* object, ScriptCallRecord* call, Tween tween)
{
    // The callback reports through held how many eases were given the command. If every item used
    // ease 0, it reports zero.
    return WaitOnHeldCommand(object, call, [&](const CommandHandle* command, uint32_t* held) {
        return StartTweens(object, call, tween, command, held);
    });
}

// Plays a named animation on every item; once: play-once mode and the wait byte set.
QSTATUS PlayAnimations(CObjectsBase* caller, ScriptCallRecord* call, bool once, CObjectsBase** first,
                       int32_t* firstIndex, uint32_t* count)
{
    // A null flag argument is read as an empty list, so none of the three words is set.
    const char* flags = call->ArgText(2) ? call->ArgText(2) : "";
    bool pause = ListHas(flags, "pause"), resume = ListHas(flags, "resume"), invert = ListHas(flags, "invert");
    const char* name = call->ArgText(1);
    return WalkItems(caller, call, 0, nullptr, [&](CObjectsBase* owner, int32_t index) {
        SElementInfo* e = owner->GetElement((uint32_t)index);
        int32_t entry = FindNamed(e->m_pAnimations, e->m_nAnimationCount, name);
        if (entry < 0) {
            BuiltinReport2(caller, call, "invalid animation name %s on %s", name, e->m_pszName);
            return QS_FAIL;
        }
        const SNamedAnimation& a = e->m_pAnimations[entry];
        // The table stores the last frame itself, while the call gets one past it: an entry with
        // frames 0 to 9 is passed as 0 and 10. Either "pause" or "resume" turns the final argument
        // off.
        owner->SetElementModifiersRange(index, a.nFirstFrame, a.nLastFrame + 1, a.fSeconds, !pause && !resume);
        // Playing once replaces the entry's own mode with 0. The texture loop setting is passed on
        // only for an item that also has a texture animation.
        owner->SetElementModifiersMode(index, once ? 0 : a.nMode, e->m_bTextureAnim && e->m_bTextureLoop, invert,
                                       pause, false);
        // These fields are all rewritten on each call, so leaving "pause" or "invert" out of the
        // list clears what an earlier call had set.
        e->m_bAnimStopped = once ? 1 : 0;
        e->m_bAnimInverted = invert;
        e->m_bAnimPaused = pause;
        e->m_bAnimResumed = resume;
        e->m_nCurrentAnimation = entry;
        // The waiting form hangs its command on a single item, so the first one that started is
        // remembered and the later ones are only counted.
        if (!*first) {
            *first = owner;
            *firstIndex = index;
        }
        (*count)++;
        return QS_OK;
    });
}

// Particle settings of addParticulesOnItems.
struct ParticleSettings {
    // These values hold for any key the script leaves out. Texture 1 is "star" in the name table
    // of ReadParticleSettings, and quarter is stored from zero.
    uint32_t size = 16;
    uint32_t texture = 1;
    uint32_t quarter = 0;
    float seconds = 1.0f;
    C3DColor color = 0xFFFFFFFFu;
};

// Reads "key=value" words separated by commas; unknown keys are ignored and the last of a repeated
// key wins. For example, "size=2, texture=pulse, quarter=3" gives size 8, texture 2 and quarter 2,
// with the default duration and colour.
ParticleSettings ReadParticleSettings(const char* text)
{
    ParticleSettings s;
    for (const char* at = text; at && *at;) {
        while (*at == ' ' || *at == '\t')
            at++;
        const char* end = std::strchr(at, ',');
        char word[64];
        size_t length = end ? (size_t)(end - at) : std::strlen(at);
        // A word needs room for its closing zero, so one of 64 characters or more is skipped whole
        // rather than cut.
        if (length < sizeof(word)) {
            std::memcpy(word, at, length);
            word[length] = 0;
            const char* value = std::strchr(word, '=');
            value = value ? value + 1 : "";
            if (std::strncmp(word, "size=", 5) == 0) {
                // Codes 1, 2 and 3 give 4, 8 and 12; anything else, including text that is not a
                // number, gives 16.
                int n = std::atoi(value);
                s.size = n == 1 ? 4 : n == 2 ? 8 : n == 3 ? 12 : 16;
            } else if (std::strncmp(word, "texture=", 8) == 0) {
                // The position in this list is the texture number handed to the particle calls, so
                // the order matters. An unknown name keeps the texture set so far.
                static const char* const names[] = {"firework", "star", "pulse", "extra"};
                for (uint32_t i = 0; i < 4; i++)
                    if (std::strcmp(value, names[i]) == 0)
                        s.texture = i;
            } else if (std::strncmp(word, "quarter=", 8) == 0) {
                int n = std::atoi(value);
                // Script quarters 1 to 4 become 0 to 3. Zero, which atoi also returns for plain
                // text, gives 0, and any other number gives 3.
                s.quarter = n >= 1 && n <= 4 ? (uint32_t)(n - 1) : n == 0 ? 0 : 3;
            } else if (std::strncmp(word, "seconds=", 8) == 0) {
                float f = (float)std::atof(value);
                // Zero is accepted as a duration; negative, infinite and not-a-number values fall
                // back to one second.
                s.seconds = std::isfinite(f) && f >= 0.0f ? f : 1.0f;
            } else if (std::strncmp(word, "color=", 6) == 0) {
                s.color = ParseHexColor(value, 0xFFFFFFFFu);
            }
        }
        at = end ? end + 1 : nullptr;
    }
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Moves and scales

QSTATUS BuiltinSetItemsCommand(CObjectsBase* object, ScriptCallRecord* call)
{
    // Anything but "resume" pauses, an empty argument included. Despite the field names, the marks
    // set below hold 1 for paused and 0 for running.
    uint8_t paused = ListHas(call->ArgText(1), "resume") ? 0 : 1;
    // Only the listed parts are touched, so pausing "position" leaves the rotation and scale marks
    // alone. With no part listed, nothing changes.
    const char* parts = call->ArgText(2);
    bool position = ListHas(parts, "position"), rotation = ListHas(parts, "rotation"), scale = ListHas(parts, "scale");
    QSTATUS status = WalkItems(object, call, 0, nullptr, [&](CObjectsBase* owner, int32_t index) {
        SElementInfo* e = owner->GetElement((uint32_t)index);
        if (position)
            e->m_bPositionMoving = paused;
        if (rotation)
            e->m_bRotating = paused;
        if (scale)
            e->m_bScaling = paused;
        return QS_OK;
    });
    return QFailed(status) ? status : QS_HANDLED;
}

QSTATUS BuiltinSetItemsPosition(CObjectsBase* object, ScriptCallRecord* call)
{
    return Tweens(object, call, TWEEN_POSITION);
}

QSTATUS BuiltinSetItemsPositionWait(CObjectsBase* object, ScriptCallRecord* call)
{
    return TweensAndWait(object, call, TWEEN_POSITION);
}

QSTATUS BuiltinSetItemsScale(CObjectsBase* object, ScriptCallRecord* call)
{
    return Tweens(object, call, TWEEN_SCALE);
}

QSTATUS BuiltinSetItemsScaleWait(CObjectsBase* object, ScriptCallRecord* call)
{
    return TweensAndWait(object, call, TWEEN_SCALE);
}

QSTATUS BuiltinIsItemsPosition(CObjectsBase* object, ScriptCallRecord* call)
{
    // Stays true when no item is visited, so an empty walk that succeeds answers yes.
    bool all = true;
    const char* name = call->ArgText(1);
    QSTATUS status = WalkItems(object, call, 0, nullptr, [&](CObjectsBase* owner, int32_t index) {
        SElementInfo* e = owner->GetElement((uint32_t)index);
        // The item must have the named entry as its current one and both its drag and move offsets
        // at exactly zero, so an item still displaced from that entry does not count as being
        // there.
        all = FindNamed(e->m_pPositions, e->m_nPositionCount, name) == e->m_nCurrentPosition &&
              e->m_vDragOffset.x == 0.0f && e->m_vDragOffset.y == 0.0f && e->m_vPositionMove.x == 0.0f &&
              e->m_vPositionMove.y == 0.0f;
        // Failing on the first mismatch must end the walk, since a later matching item would
        // overwrite the answer in all.
        return all ? QS_OK : QS_FAIL;
    });
    // Tested before the status because a mismatch also makes the walk fail. In the other order a
    // plain "no" would reach the script as an error.
    if (!all)
        return QS_NOTHANDLED;
    return QFailed(status) ? status : QS_HANDLED;
}

QSTATUS BuiltinDoneAtOnce(CObjectsBase*, ScriptCallRecord*)
{
    // Accepts the call without reading its arguments or changing anything.
    return QS_HANDLED;
}

QSTATUS BuiltinRefused(CObjectsBase*, ScriptCallRecord*)
{
    // Fails without a report and without looking at the call.
    return QS_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Animations

QSTATUS BuiltinSetItemsAnimation(CObjectsBase* object, ScriptCallRecord* call)
{
    CObjectsBase* first = nullptr;
    int32_t index = -1;
    uint32_t count = 0;
    QSTATUS status = PlayAnimations(object, call, false, &first, &index, &count);
    return QFailed(status) ? status : QS_HANDLED;
}

QSTATUS BuiltinSetItemsAnimationWait(CObjectsBase* object, ScriptCallRecord* call)
{
    CObjectsBase* first = nullptr;
    int32_t index = -1;
    uint32_t count = 0;
    QSTATUS status = PlayAnimations(object, call, true, &first, &index, &count);
    if (QFailed(status))
        return status;
    // With no item started there is nothing that could resume the script, and after the last
    // statement there is nothing left to resume. The animations keep playing in both cases.
    if (!first || call->bLastStatement)
        return QS_HANDLED;
    // This is a notice, not a failure: all the items play, but the wait hangs on the first.
    if (count > 1)
        BuiltinReport(object, call, u"only the first listed elem will resume the script %S", call->ArgText(0));
    // The address of the item's list slot is taken, not the list itself, so that the append can
    // work on the slot. It is null when the object has no such table or the index is not valid.
    CCommandList** list =
        first->m_ppElementAnimation && first->IsValidElement(index) ? &first->m_ppElementAnimation[index] : nullptr;
    // The handle joins the list of the item's owner, which can be another object than the caller
    // whose script waits.
    QSTATUS waited = BuiltinScripts(object)->WaitForCommand(
        object->m_nObjectIndex, call, COMMAND_EVENT_ITEM, [&](const CommandHandle& h) { return AppendToCommandList(first, list, h); });
    if (waited == QS_FAIL)
        BuiltinReport(object, call, u"can't allocate command on object %S", object->m_pszName);
    return waited;
}

QSTATUS BuiltinSetItemsAnimationRandom(CObjectsBase* object, ScriptCallRecord* call)
{
    QSTATUS status = WalkItems(object, call, 0, nullptr, [&](CObjectsBase* owner, int32_t index) {
        owner->SetElementAnimationRandomSpeed(index);
        return QS_OK;
    });
    return QFailed(status) ? status : QS_HANDLED;
}

// ---------------------------------------------------------------------------------------------
// Texts, scores and colours

QSTATUS BuiltinSetItemsText(CObjectsBase* object, ScriptCallRecord* call)
{
    const char* name = BuiltinName(object, call, 1);
    if (!name)
        return QS_FAIL;
    // An empty name keeps -1 and so takes the text off the items. A name that is not found, or a
    // missing text manager, fails before any item is touched.
    int32_t text = -1;
    if (*name) {
        CExtraTextManager* texts = BuiltinService(object, &CScriptServices::GetExtraTexts);
        text = texts ? texts->FindExtraText(name) : -1;
        if (text < 0) {
            BuiltinReport(object, call, u"unrecognize popup name %S", name);
            return QS_FAIL;
        }
    }
    QSTATUS status = WalkItems(object, call, 0, nullptr, [&](CObjectsBase* owner, int32_t index) {
        owner->GetElement((uint32_t)index)->m_nTextIndex = text;
        return QS_OK;
    });
    return QFailed(status) ? status : QS_HANDLED;
}

QSTATUS BuiltinSetItemTextScore(CObjectsBase* object, ScriptCallRecord* call)
{
    int ease = GetEaseIndexByName(call->ArgText(2));
    if (ease < 0) {
        BuiltinReport(object, call, u"invalid ease type %S", call->ArgText(2));
        return QS_FAIL;
    }
    float value = 0.0f, seconds = 0.0f;
    if (!BuiltinFloat(object, call, 3, &value) || !BuiltinSeconds(object, call, 4, &seconds))
        return QS_FAIL;
    CObjectsBase* owner = nullptr;
    int32_t index = -1;
    // Only the first item is wanted, so the lambda fails on purpose to end the walk. The status is
    // dropped for that reason, and a walk that finds no item ends as handled.
    WalkItems(object, call, 0, nullptr, [&](CObjectsBase* o, int32_t i) {
        owner = o;
        index = i;
        return QS_FAIL;
    });
    if (!owner)
        return QS_HANDLED;
    SElementInfo* e = owner->GetElement((uint32_t)index);
    // The value is clamped to the score's range before it is truncated.
    double v = std::trunc((double)value);
    // Truncation goes toward zero, so 2.9 becomes 2 and -2.9 becomes -2. This happens before the
    // operation, so a factor of 2.9 multiplies by 2.
    v = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v;
    const char* op = call->ArgText(1) ? call->ArgText(1) : "";
    // From a score of 100 and a value of 2, an empty operation or "add_score" gives 102,
    // "mul_score" gives 200, and any other word sets the score to 2.
    double score = (*op == 0 || std::strcmp(op, "add_score") == 0) ? (double)e->m_nScore + v
                   : std::strcmp(op, "mul_score") == 0              ? (double)e->m_nScore * v
                                                                    : v;
    // The sum or product is worked out in double so that it cannot wrap around: 2000000000 plus
    // 1000000000 is stored as 2147483647.
    score = score > INT32_MAX ? INT32_MAX : score < INT32_MIN ? INT32_MIN : score;
    // The final score is stored before the display update, so a second call adds to the full
    // result even if the first is still easing. If the update fails, the new score stays.
    e->m_nScore = (int32_t)score;
    e->m_nScoreParam = ease;
    return QFailed(owner->UpdateElementScore(index, ease, e->m_nScore, seconds, 1)) ? QS_FAIL : QS_HANDLED;
}

QSTATUS BuiltinSetItemsTextColor(CObjectsBase* object, ScriptCallRecord* call)
{
    const char* text = call->ArgText(1) ? call->ArgText(1) : "";
    // An empty argument or "default" drops the item's own colour. The separate flag is needed
    // because 0 is also a possible custom colour and is what unreadable text falls back to.
    bool custom = *text && std::strcmp(text, "default") != 0;
    C3DColor color = custom ? ParseHexColor(text, 0) : 0;
    QSTATUS status = WalkItems(object, call, 0, nullptr, [&](CObjectsBase* owner, int32_t index) {
        SElementInfo* e = owner->GetElement((uint32_t)index);
        e->m_nTextColor = color;
        e->m_bTextColor = custom ? 1 : 0;
        return QS_OK;
    });
    return QFailed(status) ? status : QS_HANDLED;
}

// ---------------------------------------------------------------------------------------------
// Particles

QSTATUS BuiltinAddParticulesOnItems(CObjectsBase* object, ScriptCallRecord* call)
{
    CParticules* particles = BuiltinService(object, &CScriptServices::GetParticles);
    const char* command = call->ArgText(1) ? call->ArgText(1) : "";
    const char* parameters = call->ArgText(2) ? call->ArgText(2) : "";
    // The same argument serves two uses: a key list for the shaped particles and a plain number
    // for "add_particule_text", where "250" shows 250.
    ParticleSettings s = ReadParticleSettings(parameters);
    SharedInfos* shared = object->Shared();
    QSTATUS status = WalkItems(object, call, 0, nullptr, [&](CObjectsBase* owner, int32_t index) {
        // Without a particle manager the items are still walked and the call succeeds with nothing
        // added.
        if (!particles)
            return QS_OK;
        // The item's world position through its view matrix: the screen point the item is drawn at.
        SElementInfo* e = owner->GetElement((uint32_t)index);
        C3DVector point;
        // Elements 12 to 14 of the world matrix are its translation. The view matrix is asked for
        // per item, from the item's owner rather than the caller.
        WorldMath(owner->m_pContext)
            ->TransformCoord(&point, e->m_mWorld.m[12], e->m_mWorld.m[13], e->m_mWorld.m[14],
                             owner->GetElementViewMatrix(index));
        if (std::strcmp(command, "add_particule_text") == 0) {
            float size = shared ? shared->m_fTextScale : 1.0f;
            // The text scale is multiplied by each axis scale: 2 with an X scale of 0.5 gives 1.
            // Without the shared data both factors are 1.
            C3DVector2 pair = {size * (shared ? shared->m_fScaleX : 1.0f), size * (shared ? shared->m_fScaleY : 1.0f)};
            particles->AddScoreText(point, std::atoi(parameters), pair, 1.0f);
        } else if (std::strcmp(command, "add_particule_star") == 0) {
            // Size and quarter travel as one number: size=2 and quarter=3 give 8 + 2 = 10. Sizes
            // are multiples of 4 and quarters stay below 4, so the two never overlap.
            particles->AddStarAt(point, s.texture, s.size + s.quarter, 3, s.seconds, s.color, nullptr);
        } else if (std::strcmp(command, "add_particule_pulse") == 0) {
            particles->AddPulseAt(point, s.texture, s.size + s.quarter, 3, s.seconds, false, s.color, nullptr);
        } else if (std::strcmp(command, "add_particule_explosion_up") == 0) {
            // Both explosions use a fixed 4 in place of the size setting, so only the quarter
            // varies: quarter=3 gives 6.
            particles->AddExplosionUp(point, s.texture, 4 + s.quarter, 3, s.seconds, s.color, nullptr);
        } else if (std::strcmp(command, "add_particule_explosion_around") == 0) {
            particles->AddExplosionAround(point, s.texture, 4 + s.quarter, 3, s.seconds, s.color, nullptr);
        }
        // An unknown command adds nothing and still counts as success.
        return QS_OK;
    });
    return QFailed(status) ? status : QS_HANDLED;
}
