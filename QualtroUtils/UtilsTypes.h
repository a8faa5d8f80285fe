// Basic types shared by every layer: status codes and the common root class.
#pragma once

#include <cstddef>
#include <cstdint>

// A status is a signed 32-bit result: 0 is success, negative is a failure.
typedef int32_t QSTATUS;

#define Q_STATUS(v) ((QSTATUS)(uint32_t)(v))

constexpr QSTATUS QS_OK = 0;
constexpr QSTATUS QS_FAIL = Q_STATUS(0x80000001);               // general failure
constexpr QSTATUS QS_OUTOFMEMORY = Q_STATUS(0x80000002);        // out of memory
constexpr QSTATUS QS_INVALIDDATA = Q_STATUS(0x80000003);        // invalid construction data
constexpr QSTATUS QS_NOTREADY = Q_STATUS(0x80000004);           // asked for before it exists
constexpr QSTATUS QS_NOMODULE = Q_STATUS(0x80000006);           // no window / no renderer module
constexpr QSTATUS QS_NODEVICE = Q_STATUS(0x80000007);           // no compatible device or window
constexpr QSTATUS QS_TEXTURENOTFOUND = Q_STATUS(0x80000009);    // texture named by a model missing
constexpr QSTATUS QS_VIDEONOTPOW2 = Q_STATUS(0x8000000c);       // video frame size not a power of two
constexpr QSTATUS QS_WAIT = Q_STATUS(0x80000020);               // script: wait
constexpr QSTATUS QS_HANDLED = Q_STATUS(0x80000021);            // script: handled / true / value
constexpr QSTATUS QS_NOTHANDLED = Q_STATUS(0x80000022);         // script: not handled / false
constexpr QSTATUS QS_NOTCREATED = Q_STATUS(0x8001000a);         // renderer object not created
constexpr QSTATUS QS_NOTOPENED = Q_STATUS(0x8001000b);          // file not opened for reading
constexpr QSTATUS QS_PACKNOTPOW2 = Q_STATUS(0x8001000c);        // pack/file image not a power of two
constexpr QSTATUS QS_MEMNOTPOW2 = Q_STATUS(0x8003000c);         // memory image not a power of two
constexpr QSTATUS QS_PACKMISSING = Q_STATUS(0x8004000b);        // resource pack missing
constexpr QSTATUS QS_NOTCREATEDFILE = Q_STATUS(0x8005000b);     // file not created

inline bool QFailed(QSTATUS s) { return s < 0; }
inline bool QSucceeded(QSTATUS s) { return s >= 0; }

// Common root of the engine and game classes: no data, one virtual destructor.
class CRoot {
public:
    virtual ~CRoot() {}
};
