// Shader program base: name and the loading, binding and constant interface.
#pragma once

#include "Qualtro3D/3DTypes.h"

struct WorldContext;
struct ResPacker;
class C3DTexture;

class C3DShader : public CRoot {
public:
    explicit C3DShader(WorldContext* context);
    ~C3DShader() override;

    virtual QSTATUS Create() { return QS_OK; }
    virtual QSTATUS Release();
    // Unused slots: keep the operations in the interface's order; no kind gives them a body.
    virtual void Reserved0() {}
    virtual void Reserved1(int a, int b) {}
    virtual void CopyScreenToTexture(C3DTexture* texture, int value) {}
    virtual void Bind(C3DTexture* texture0, C3DTexture* texture1, C3DTexture* texture2) {}
    virtual void Unbind() {}
    virtual QSTATUS LoadFromAddress(const void* data, uint32_t size, const char16_t* name);
    virtual QSTATUS LoadFromPacker(ResPacker* entry);
    virtual QSTATUS LoadFromFile(const char16_t* path);
    // Unused slot: keeps the operations in the interface's order; no kind gives it a body.
    virtual QSTATUS Reserved2(int value) { return QS_FAIL; }
    virtual QSTATUS SetInt(const char* name, int32_t value) { return QS_FAIL; }
    virtual QSTATUS SetFloat(const char* name, float value) { return QS_FAIL; }
    virtual QSTATUS SetVector2(const char* name, float x, float y) { return QS_FAIL; }
    virtual QSTATUS SetVector3(const char* name, float x, float y, float z) { return QS_FAIL; }
    virtual QSTATUS SetVector4(const char* name, float x, float y, float z, float w) { return QS_FAIL; }

    const char16_t* GetName() const { return m_szName; }

    WorldContext* m_pContext;
    uintptr_t m_nBackEnd0;   // back-end fields
    uintptr_t m_nBackEnd1;
    char16_t* m_szName;

protected:
    void ReplaceName(const char16_t* name);
    // A source text read whole into a buffer one byte larger (terminated), freed with QFREE.
    // QS_OUTOFMEMORY (also the last error) when it cannot be had, QS_FAIL on a short read or a
    // size of 0 or above the limit; from a file QS_NOTOPENED (also the last error) when it
    // cannot be opened.
    QSTATUS ReadPackerSource(ResPacker* entry, char** outText, uint32_t* outSize);
    QSTATUS ReadFileSource(const char16_t* path, char** outText, uint32_t* outSize);
};
