// Scale and position changes along a named easing curve, and the easing table that names them.
#pragma once

#include "HiddenObjects/src.v3/motion/TweenItem.h"
#include "QualtroUtils/EaseCurves.h"

// Easing rows: row 0 is "none" (the caller applies the change at once), rows 1 to 25 the curves.
constexpr int EASE_ROW_COUNT = EASE_CURVE_COUNT + 1;

// Row of a name, -1 when the name is not in the table.
int GetEaseIndexByName(const char* name);
// Curve of a name, NULL for "none" and for names not in the table.
EaseCurveProc GetEaseCurveByName(const char* name);
// The table's own copy of a name, NULL when the name is not in the table.
const char* GetEaseNameByName(const char* name);
// Name of a row, NULL out of range.
const char* GetEaseRowName(int row);

// Ease items have one kind.
constexpr uint32_t EASE_KIND = 1;

class CEaseItem : public CTweenItem {
public:
    // row: an easing row from 1 to 25.
    CEaseItem(WorldContext* context, int32_t targetSlot, int row, float seconds, int32_t object, int32_t item,
              const CommandHandle* command);
    ~CEaseItem() override {}

    QSTATUS Update() override;
    // Offset back to 0, running handle 0, current slot = the target slot; fires the command.
    QSTATUS Stop() override;

    int32_t GetTargetSlot() const { return m_nTargetSlot; }
    float GetRemaining() const { return m_fRemaining; }
    float GetValue() const { return m_fValue; }
    const char* GetCurveName() const { return m_szCurveName; }

protected:
    // Offset of the target = the change x value.
    virtual void ApplyOffset(SItemFields& fields) = 0;
    // Offset 0, running handle 0 and the current slot.
    virtual void WriteEnd(SItemFields& fields) = 0;
    // Remaining time, value and speed (the change and the command follow, then the curve name).
    bool SyncTiming(CChunkSync& sync);
    bool SyncCurve(CChunkSync& sync);

    int32_t m_nTargetSlot;
    float m_fRemaining;   // from 1 down to 0
    float m_fValue;       // 1 - curve(remaining)
    float m_fSpeed;
    EaseCurveProc m_pfnCurve;
    const char* m_szCurveName;
};

class CScalingItemEase : public CEaseItem {
public:
    CScalingItemEase(WorldContext* context, int32_t targetSlot, int row, float seconds, int32_t object, int32_t item,
                     const CommandHandle* command, float delta);

    bool Sync(CChunkSync& sync) override;

protected:
    void ApplyOffset(SItemFields& fields) override;
    void WriteEnd(SItemFields& fields) override;

    float m_fDelta;
};

class CPositionEase : public CEaseItem {
public:
    // item: WHOLE_OBJECT moves the object.
    CPositionEase(WorldContext* context, int32_t targetSlot, int row, float seconds, int32_t object, int32_t item,
                  const CommandHandle* command, C3DVector delta);

    bool Sync(CChunkSync& sync) override;

protected:
    void ApplyOffset(SItemFields& fields) override;
    void WriteEnd(SItemFields& fields) override;

    C3DVector m_delta;
};
