// Text blocks of the string tables (one string by id, or records sharing a rectangle) and the
// counter that counts a number to a new value with an ease.
#pragma once

#include "HiddenObjects/src.v3/objects/ExtraDimTextBase.h"

// One record of a block built from several strings.
struct STextRecord {
    int32_t nStringId;
    uint8_t bCommons;
    int32_t nAlignment;
    float fShare;        // part of the rectangle's height
    uint8_t bFlags;      // entry flags
    int32_t nValue;
};

class CExtraDimTextString : public CExtraDimTextBase {
public:
    explicit CExtraDimTextString(WorldContext* context);

    QSTATUS Clear() override;
    virtual QSTATUS BuildFromRecords(const STextRecord* records, uint32_t count, int32_t mode, CVessaFont* font,
                                     float scaleX, float scaleY, const STextRect& rect, CObjectsBase* object,
                                     int32_t element, C3DVector* outSize);
    virtual QSTATUS BuildFromId(int32_t id, bool commons, int32_t alignment, uint32_t flags, int32_t value,
                                int32_t mode, CVessaFont* font, float scaleX, float scaleY, const STextRect& rect,
                                CObjectsBase* object, int32_t element, C3DVector* outSize);

    int32_t GetStringId() const { return m_nStringId; }
    bool IsCommons() const { return m_bCommons != 0; }

protected:
    bool SyncState(CChunkSync& sync) override;
    // A new copy of the string of an id (or of the missing-string text); NULL when out of memory.
    char16_t* CopyString(int32_t id, bool commons) const;
    QSTATUS BuildOne(int32_t id, bool commons, int32_t alignment, uint32_t flags, int32_t value, int32_t mode,
                     CVessaFont* font, float scaleX, float scaleY, const STextRect& rect, CObjectsBase* object,
                     int32_t element, C3DVector* outSize);

    int32_t m_nStringId;
    uint8_t m_bCommons;
};

class CExtraDimTextCounter : public CExtraDimTextBase {
public:
    explicit CExtraDimTextCounter(WorldContext* context);

    QSTATUS Clear() override;   // Reset
    QSTATUS Update() override;
    // Shows value at once and counts to it from the previous target over seconds (ease -1: linear).
    virtual QSTATUS SetValue(int32_t value, float seconds, int32_t ease, int32_t alignment, uint32_t flags,
                             int32_t entryValue, int32_t mode, CVessaFont* font, float scaleX, float scaleY,
                             const STextRect& rect, CObjectsBase* object, int32_t element, C3DVector* outSize);
    // Lays the shown value out again.
    virtual QSTATUS Rebuild(int32_t alignment, uint32_t flags, int32_t entryValue, int32_t mode, CVessaFont* font,
                            float scaleX, float scaleY, const STextRect& rect, CObjectsBase* object, int32_t element,
                            C3DVector* outSize);

    int32_t GetTarget() const { return m_nTarget; }
    int32_t GetShown() const { return m_nShown; }
    int32_t GetEase() const { return m_nEase; }
    bool NeedsRebuild() const { return m_bRebuild != 0; }

protected:
    bool SyncState(CChunkSync& sync) override;
    QSTATUS BuildNumber(int32_t number, int32_t alignment, uint32_t flags, int32_t entryValue, int32_t mode,
                        CVessaFont* font, float scaleX, float scaleY, const STextRect& rect, CObjectsBase* object,
                        int32_t element, C3DVector* outSize);

    int32_t m_nTarget;
    int32_t m_nEase;
    uint8_t m_bRebuild;
    int32_t m_nDelta;
    int32_t m_nShown;
    float m_fTotalFrames;
    float m_fRemainingFrames;
};

// Position of an ease name in the ease table, -1 when it is not there.
int32_t FindEaseIndex(const char* name);
