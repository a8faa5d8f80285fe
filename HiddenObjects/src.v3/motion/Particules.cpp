/*
 * Adds the game's own effects on top of CParticulesBase: explosions, score texts and hint emitters
 * that circle a point. Init reads the explosion ranges from the application parameters, and the
 * Add methods draw random values within them for each spangle. Hint emitters are heap objects
 * owned through m_emitters, so each path that drops an entry must also delete the object. Update
 * advances the base particles first and then the emitters, which spawn new spangles in pairs until
 * their time runs out.
 */
#include "HiddenObjects/src.v3/motion/Particules.h"

#include <cmath>
#include <new>

#include "HiddenObjects/src.v3/motion/MotionServices.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D_ToolBox/Font/Font.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedWorld.h"
#include "QualtroUtils/UtilsParameters.h"
#include "QualtroUtils/UtilsString.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr C3DColor kWhite = 0xFFFFFFFFu;
constexpr C3DColor kScoreGreen = 0xFF00FF00u;
constexpr C3DColor kScoreRed = 0xFFFF0000u;
// Centred on both axes, with a shadow.
constexpr uint16_t kScoreTextFlags = 0x103;
constexpr uint32_t kEmitterSlot = 1;
constexpr float kEmitterRadius = 100.0f;

// Draws a text particle with the world's main font.
void DrawWithMainFont(const C3DVector* position, C3DColor color, const C3DVector2* pair, uint16_t flags,
                      const char16_t* text, void* data)
{
    // The data pointer is the world that InitForWorld registers; without a world or a main font
    // the text is not drawn.
    CManagedWorld* world = static_cast<CManagedWorld*>(data);
    if (world && world->m_pMainFont)
        world->m_pMainFont->DrawText(text, position->x, position->y, position->z, flags, color, pair->x, pair->y,
                                     nullptr, nullptr, 0);
}

}  // namespace

// From entry 4 on, a step of 4 keeps the quarter and changes the size: entry 5 is quarter 2 at 15,
// entry 9 the same at 20. The explosions and SpawnPair rely on this order.
const ParticuleSprite GameParticuleSprites[PARTICULE_SPRITE_COUNT] = {
    {15.0f, 0}, {20.0f, 0}, {25.0f, 0}, {100.0f, 0},   // whole texture
    {15.0f, 1}, {15.0f, 2}, {15.0f, 3}, {15.0f, 4},    // quarters of each size
    {20.0f, 1}, {20.0f, 2}, {20.0f, 3}, {20.0f, 4},
    {25.0f, 1}, {25.0f, 2}, {25.0f, 3}, {25.0f, 4},
    {50.0f, 1}, {50.0f, 2}, {50.0f, 3}, {50.0f, 4},
};

// These ranges stay in force when Init finds no application parameters.
CParticules::CParticules(WorldContext* context)
    : CParticulesBase(context),
      m_up{30, 60, 0.5f, 0.8f, 5.0f, 10.0f},
      m_around{15, 30, 0.0f, 0.0f, 3.0f, 8.0f}
{
}

CParticules::~CParticules()
{
    FreeEmitters();
}

QSTATUS CParticules::InitForWorld(uint32_t blendFlags)
{
    SetKindFlags(GAME_PARTICULE_KINDS);
    SetTextCallback(DrawWithMainFont);
    SetTextCallbackData(m_pContext->m_pWorld);
    return Init(GameParticuleSprites, blendFlags);
}

QSTATUS CParticules::Init(const ParticuleSprite sprites[PARTICULE_SPRITE_COUNT], uint32_t blendFlags)
{
    if (QFailed(CParticulesBase::Init(sprites, blendFlags)))
        return QS_FAIL;
    CParameters* app = m_pContext->m_pAppParams;
    // The parameters are optional, so their absence still counts as success.
    if (!app)
        return QS_OK;
    const char16_t* s = u"PARTICULES";
    // Each fallback repeats the constructor's value, so the two places must be changed together.
    m_up.nMinCount = app->GetChar(s, u"EXPLOSION_UP_MIN_COUNT", 30);
    m_up.nMaxCount = app->GetChar(s, u"EXPLOSION_UP_MAX_COUNT", 60);
    m_up.fMinGravity = app->GetFloat(s, u"EXPLOSION_UP_MIN_GRAVITY", 0.5f);
    m_up.fMaxGravity = app->GetFloat(s, u"EXPLOSION_UP_MAX_GRAVITY", 0.8f);
    m_up.fMinSpeed = app->GetFloat(s, u"EXPLOSION_UP_MIN_VELOCITY", 5.0f);
    m_up.fMaxSpeed = app->GetFloat(s, u"EXPLOSION_UP_MAX_VELOCITY", 10.0f);
    m_around.nMinCount = app->GetChar(s, u"EXPLOSION_AROUND_MIN_COUNT", 15);
    m_around.nMaxCount = app->GetChar(s, u"EXPLOSION_AROUND_MAX_COUNT", 30);
    m_around.fMinSpeed = app->GetFloat(s, u"EXPLOSION_AROUND_MIN_VELOCITY", 3.0f);
    m_around.fMaxSpeed = app->GetFloat(s, u"EXPLOSION_AROUND_MAX_VELOCITY", 8.0f);
    return QS_OK;
}

// The list holds plain integers and knows nothing of the objects behind them, so each emitter is
// deleted before the entries are removed.
void CParticules::FreeEmitters()
{
    for (uintptr_t v = m_emitters.GetFirst(); v; v = m_emitters.GetNext())
        delete (ParticleEmitter*)v;
    m_emitters.RemoveAll();
}

// The emitters are freed even when the base release fails, and the failure is still reported.
QSTATUS CParticules::Release()
{
    QSTATUS result = CParticulesBase::Release();
    FreeEmitters();
    return QFailed(result) ? QS_FAIL : QS_OK;
}

void CParticules::ClearAll()
{
    CParticulesBase::ClearAll();
    FreeEmitters();
}

// The mask applies to the base particles only; emitters go whatever it holds.
void CParticules::ClearByMask(uint32_t mask)
{
    CParticulesBase::ClearByMask(mask);
    FreeEmitters();
}

// Emitters keep a bare pointer to their parent matrix and hand it to each new spangle, so they
// must go before the matrix does.
void CParticules::ReleaseParentMatrix(const C3DMatrix* matrix)
{
    CParticulesBase::ReleaseParentMatrix(matrix);
    // Without this return, a NULL matrix would match and delete the emitters that have no parent.
    if (!matrix)
        return;
    for (uintptr_t v = m_emitters.GetFirst(); v;) {
        ParticleEmitter* emitter = (ParticleEmitter*)v;
        if (emitter->pParent == matrix) {
            // RemoveCurrent already gives the following entry, so calling GetNext as well would
            // skip one.
            v = m_emitters.RemoveCurrent();
            delete emitter;
        } else {
            v = m_emitters.GetNext();
        }
    }
}

// No emitters are read from the profile; those still running are dropped so they don't carry over
// into the loaded state.
QSTATUS CParticules::LoadFromProfile(CChunk* chunk)
{
    FreeEmitters();
    return QS_OK;
}

// Divides the draw by 2^32 to get a fraction and maps it onto the range from a to b. The bounds
// may run downwards, as in -0.5 to -1. Rounding to float can turn a draw close to the top into
// exactly 1, so b itself is possible.
float CParticules::Between(float a, float b)
{
    float fraction = (float)((double)RandomNext(m_pContext) / 4294967296.0);
    return a + fraction * (b - a);
}

// Throws the spangles towards negative y with a spread to both sides: speed 10 with dx 0.5 and dy
// -1 gives the velocity (5, -10). The passed colour is not used; spangles are white.
QSTATUS CParticules::AddExplosionUp(C3DVector position, uint32_t textureSlot, uint32_t baseSprite, int32_t curve,
                                    float life, C3DColor ignored, const C3DMatrix* parent)
{
    // The cast cuts off the fraction, so the maximum count comes up only when Between returns its
    // upper bound.
    int count = (int)Between((float)m_up.nMinCount, (float)m_up.nMaxCount);
    for (int i = 0; i < count; i++) {
        float gravity = Between(m_up.fMinGravity, m_up.fMaxGravity);
        float dx = Between(-0.5f, 0.5f);
        float dy = Between(-0.5f, -1.0f);
        float speed = Between(m_up.fMinSpeed, m_up.fMaxSpeed);
        // Picks one of three sizes of the same quarter: base 5 gives 5, 9 or 13. In the rare case
        // that Between returns exactly 3, the step is 12.
        uint32_t sprite = baseSprite + 4 * (uint32_t)Between(0.0f, 3.0f);
        float spangleLife = Between(0.5f, 1.0f) * life;
        AddSpangle(position, textureSlot, sprite, curve, C3DVector{speed * dx, speed * dy, 0.0f}, gravity, spangleLife,
                   kWhite, parent, true);
    }
    return QS_OK;
}

// Unlike the upward explosion, both components run from -1 to 1 and gravity is 0. The direction is
// not normalized, so with speed 8 a corner such as (1, 1) flies at about 11.3.
QSTATUS CParticules::AddExplosionAround(C3DVector position, uint32_t textureSlot, uint32_t baseSprite,
                                        int32_t curve, float life, C3DColor ignored, const C3DMatrix* parent)
{
    int count = (int)Between((float)m_around.nMinCount, (float)m_around.nMaxCount);
    for (int i = 0; i < count; i++) {
        float dx = Between(-1.0f, 1.0f);
        float dy = Between(-1.0f, 1.0f);
        float speed = Between(m_around.fMinSpeed, m_around.fMaxSpeed);
        uint32_t sprite = baseSprite + 4 * (uint32_t)Between(0.0f, 3.0f);
        float spangleLife = Between(0.5f, 1.0f) * life;
        AddSpangle(position, textureSlot, sprite, curve, C3DVector{speed * dx, speed * dy, 0.0f}, 0.0f, spangleLife,
                   kWhite, parent, true);
    }
    return QS_OK;
}

CParticule* CParticules::AddPulseAt(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve,
                                    float period, bool randomPhase, C3DColor ignored, const C3DMatrix* parent)
{
    return AddPulse(position, textureSlot, sprite, curve, period, randomPhase, kWhite, parent);
}

CParticule* CParticules::AddStarAt(C3DVector position, uint32_t textureSlot, uint32_t sprite, int32_t curve,
                                   float life, C3DColor color, const C3DMatrix* parent)
{
    return AddStar(position, textureSlot, sprite, curve, life, color, parent);
}

CParticule* CParticules::AddFireworkShortcut(C3DVector position, uint32_t textureSlot, uint32_t sprite,
                                             int32_t curve, float life, C3DColor color, const C3DMatrix* parent)
{
    return AddFirework(position, textureSlot, sprite, curve, life, color, parent);
}

// Starts an emitter at a random angle. Its lifetime is kept in ticks of a thirtieth of a second,
// the unit Update subtracts, so 2 seconds become 60.
QSTATUS CParticules::AddHintParticle(C3DVector position, const C3DMatrix* parent, float seconds, int32_t ignored)
{
    // The negated test also turns away NaN; a refused duration still returns QS_OK.
    if (!(seconds > 0.0f) || !std::isfinite(seconds))
        return QS_OK;
    ParticleEmitter* emitter = new (std::nothrow) ParticleEmitter{0.0f, position, kEmitterRadius,
                                                                  Between(0.0f, 2.0f * kPi), seconds * 30.0f, 0,
                                                                  parent};
    // An emitter that didn't get into the list has no owner, so it is deleted here.
    if (emitter && QFailed(m_emitters.AddTail((uintptr_t)emitter)))
        delete emitter;
    return QS_OK;
}

QSTATUS CParticules::AddScoreText(C3DVector position, int32_t value, C3DVector2 pair, float life)
{
    WorldContext* ctx = m_pContext;
    // The sign is always written, so 50 reads "+50". The symbol conversion works on this buffer in
    // place and so has to follow the formatting.
    StrFormatW(ctx->m_szScratchPath, WORLD_TEXT_SIZE, u"%+d", value);
    if (CMotionServices* services = GetMotionServices(ctx))
        services->TextToFontSymbols(ctx->m_szScratchPath);
    AddText(position, ctx->m_szScratchPath, true, pair, kScoreTextFlags, life, value >= 0 ? kScoreGreen : kScoreRed);
    return QS_OK;
}

// Places two spangles at opposite ends of a diameter, with the angle measured from the y axis: at
// angle 0 and radius 100 they start at y + 100 and y - 100. The random factors on the angle bend
// the outward flight a little, and more so as the angle grows.
void CParticules::SpawnPair(const ParticleEmitter& emitter)
{
    for (int side = 0; side < 2; side++) {
        float a = emitter.fAngle + (side ? kPi : 0.0f);
        C3DVector at = {emitter.center.x + std::sin(a) * emitter.fRadius,
                        emitter.center.y + std::cos(a) * emitter.fRadius, emitter.center.z};
        float fy = Between(0.95f, 1.05f);
        float fx = Between(0.95f, 1.05f);
        // Entries 18 and 19 are the third and fourth quarters at size 50.
        uint32_t sprite = Between(0.0f, 1.0f) <= 0.5f ? 18 : 19;
        float life = Between(0.6f, 1.0f);
        AddSpangle(at, kEmitterSlot, sprite, emitter.nCurve, C3DVector{std::sin(fx * a), std::cos(fy * a), 0.0f},
                   0.0f, life, kWhite, emitter.pParent, true);
    }
}

QSTATUS CParticules::Update()
{
    // Running the base first means that spangles spawned below move for the first time on the next
    // frame.
    CParticulesBase::Update();
    float ticks = (float)m_pContext->m_dFrameStep;
    for (uintptr_t v = m_emitters.GetFirst(); v;) {
        ParticleEmitter* emitter = (ParticleEmitter*)v;
        emitter->fRemaining -= ticks;
        if (emitter->fRemaining < 0.0f) {
            v = m_emitters.RemoveCurrent();
            delete emitter;
            continue;
        }
        // At 0.15 radians per tick a full turn takes about 42 ticks.
        emitter->fAngle += 0.15f * ticks;
        // A pair needs more than one whole tick: with steps of exactly 1 the total reaches 2 on
        // the second frame, so pairs come every other frame. The surplus is dropped on the reset
        // to 0.
        emitter->fAccumulator += ticks;
        // One pair at most, however long the frame.
        if (emitter->fAccumulator > 1.0f) {
            emitter->fAccumulator = 0.0f;
            SpawnPair(*emitter);
        }
        v = m_emitters.GetNext();
    }
    return QS_OK;
}
