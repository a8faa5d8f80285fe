// Network engine: lists of the network objects it created (HTTP clients, TCP and UDP clients and
// servers), destroyed at release. The OS engine's HTTP client fetches one URL at a time, blocking,
// and hands the first block of the response to a callback; the TCP and UDP objects are shells.
#pragma once

#include <cstdint>

#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/FIFOList.h"

// Bytes handed to an HTTP callback: at most this many, followed by a zero byte.
constexpr uint32_t HTTP_RECEIVE_SIZE = 16535;

typedef void (*PFN_HTTPRECEIVED)(const uint8_t* data, uint32_t size, uintptr_t userData);

class CNetworkObject : public CRoot {
public:
    explicit CNetworkObject(WorldContext* context) : m_pContext(context) {}
    virtual QSTATUS Init() { return QS_OK; }
    virtual QSTATUS Release() { return QS_OK; }

    WorldContext* m_pContext;
};

class CNetworkClientHTTP : public CNetworkObject {
public:
    explicit CNetworkClientHTTP(WorldContext* context) : CNetworkObject(context), m_nUserData(0), m_pfnReceived(nullptr) {}

    // Fetches the URL (reloaded, not from a cache) and calls the callback with up to
    // HTTP_RECEIVE_SIZE bytes of the body. QS_FAIL, and no callback, when the server cannot be
    // reached; a body that cannot be read gives no callback and QS_OK.
    virtual QSTATUS RequestUrl(const char16_t* url);
    // Kept for the interface's layout; answers QS_OK.
    virtual QSTATUS Reserved() { return QS_OK; }

    uintptr_t m_nUserData;
    PFN_HTTPRECEIVED m_pfnReceived;
};

class CNetworkClientTCP : public CNetworkObject {
public:
    using CNetworkObject::CNetworkObject;
};
class CNetworkServerTCP : public CNetworkObject {
public:
    using CNetworkObject::CNetworkObject;
};
class CNetworkClientUDP : public CNetworkObject {
public:
    using CNetworkObject::CNetworkObject;
};
class CNetworkServerUDP : public CNetworkObject {
public:
    using CNetworkObject::CNetworkObject;
};

// The base creates nothing; CNetworkEngineOS fills the lists.
class CNetworkEngine : public CEngineBase {
public:
    explicit CNetworkEngine(WorldContext* context) : m_pContext(context) {}
    ~CNetworkEngine() override {}

    // Releases and deletes every listed object, list by list; a list that is not empty after
    // that gets its leak line.
    QSTATUS Release() override;
    virtual CNetworkClientHTTP* CreateClientHTTP(PFN_HTTPRECEIVED received, uintptr_t userData) { return nullptr; }
    virtual QSTATUS DeleteClientHTTP(CNetworkClientHTTP* client) { return QS_FAIL; }
    virtual CNetworkClientTCP* CreateClientTCP() { return nullptr; }
    virtual QSTATUS DeleteClientTCP(CNetworkClientTCP* client) { return QS_FAIL; }
    virtual CNetworkServerTCP* CreateServerTCP() { return nullptr; }
    virtual QSTATUS DeleteServerTCP(CNetworkServerTCP* server) { return QS_FAIL; }
    virtual CNetworkClientUDP* CreateClientUDP() { return nullptr; }
    virtual QSTATUS DeleteClientUDP(CNetworkClientUDP* client) { return QS_FAIL; }
    virtual CNetworkServerUDP* CreateServerUDP() { return nullptr; }
    virtual QSTATUS DeleteServerUDP(CNetworkServerUDP* server) { return QS_FAIL; }

    WorldContext* m_pContext;
    CFIFOList m_listNertworkClientHTTP;
    CFIFOList m_listNertworkClientTCP;
    CFIFOList m_listNertworkServerTCP;
    CFIFOList m_listNertworkClientUDP;
    CFIFOList m_listNertworkServerUDP;

protected:
    // Inits a new object and lists it at the tail; deletes it and answers NULL when either fails.
    CNetworkObject* Adopt(CFIFOList& list, CNetworkObject* object);
    // Unlinks, releases and deletes a listed object (the result of its release); QS_OK and
    // nothing else for one that is not listed, QS_FAIL for NULL.
    QSTATUS Destroy(CFIFOList& list, CNetworkObject* object);
};

class CNetworkEngineOS : public CNetworkEngine {
public:
    explicit CNetworkEngineOS(WorldContext* context);
    ~CNetworkEngineOS() override;

    CNetworkClientHTTP* CreateClientHTTP(PFN_HTTPRECEIVED received, uintptr_t userData) override;
    QSTATUS DeleteClientHTTP(CNetworkClientHTTP* client) override { return Destroy(m_listNertworkClientHTTP, client); }
    CNetworkClientTCP* CreateClientTCP() override;
    QSTATUS DeleteClientTCP(CNetworkClientTCP* client) override { return Destroy(m_listNertworkClientTCP, client); }
    CNetworkServerTCP* CreateServerTCP() override;
    QSTATUS DeleteServerTCP(CNetworkServerTCP* server) override { return Destroy(m_listNertworkServerTCP, server); }
    CNetworkClientUDP* CreateClientUDP() override;
    QSTATUS DeleteClientUDP(CNetworkClientUDP* client) override { return Destroy(m_listNertworkClientUDP, client); }
    CNetworkServerUDP* CreateServerUDP() override;
    QSTATUS DeleteServerUDP(CNetworkServerUDP* server) override { return Destroy(m_listNertworkServerUDP, server); }

    uint32_t m_nDevice;  // the world context's network device
};
