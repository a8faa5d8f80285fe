/*
 * Creates network objects and keeps each in the list for its kind until it is deleted or the
 * engine is released. The OS engine's create methods pass a new object through Adopt, which
 * initialises and lists it; the engine then owns it. Deletion goes through Destroy, and Release
 * empties what is left. The world context points to the OS engine's device field from construction
 * on.
 */
#include "QualtroAudio/NetworkEngine.h"

#include <new>

#include "QualtroAudio/ModuleAudio.h"
#include "QualtroUtils/RegisterModules.h"
#include "QualtroUtils/UtilsString.h"

// ---------------------------------------------------------------------------------------------
// Engine base

QSTATUS CNetworkEngine::Release()
{
    // Pointers to members let one loop serve all five lists; a new list needs a row here to be
    // emptied.
    static const struct {
        CFIFOList CNetworkEngine::*list;
        const char16_t* leak;
    } lists[] = {
        {&CNetworkEngine::m_listNertworkClientHTTP, u"# CNetworkEngine::m_listNertworkClientHTTP detected memory leaks !\n"},
        {&CNetworkEngine::m_listNertworkClientTCP, u"# CNetworkEngine::m_listNertworkClientTCP detected memory leaks !\n"},
        {&CNetworkEngine::m_listNertworkServerTCP, u"# CNetworkEngine::m_listNertworkServerTCP detected memory leaks !\n"},
        {&CNetworkEngine::m_listNertworkClientUDP, u"# CNetworkEngine::m_listNertworkClientUDP detected memory leaks !\n"},
        {&CNetworkEngine::m_listNertworkServerUDP, u"# CNetworkEngine::m_listNertworkServerUDP detected memory leaks !\n"},
    };
    for (const auto& row : lists) {
        CFIFOList& list = this->*row.list;
        while (CNetworkObject* object = (CNetworkObject*)list.GetFirst()) {
            // Unlinked before it is deleted, so the list does not keep a freed pointer and the
            // next GetFirst moves on.
            list.RemoveCurrent();
            object->Release();
            delete object;
        }
        if (!list.IsEmpty())
            WriteLog(m_pContext ? m_pContext->m_szLogPath : nullptr, 0, row.leak);
    }
    return QS_OK;
}

CNetworkObject* CNetworkEngine::Adopt(CFIFOList& list, CNetworkObject* object)
{
    if (!object)
        return nullptr;
    if (QFailed(object->Init()) || QFailed(list.AddTail((uintptr_t)object))) {
        // Release runs even when Init failed, so an object's Release must cope with being partly
        // set up.
        object->Release();
        delete object;
        return nullptr;
    }
    return object;
}

QSTATUS CNetworkEngine::Destroy(CFIFOList& list, CNetworkObject* object)
{
    if (!object)
        return QS_FAIL;
    // The lookup goes by the pointer's value before anything is called through it, and leaves the
    // entry current for RemoveCurrent.
    if (!list.Find((uintptr_t)object))
        return QS_OK;
    list.RemoveCurrent();
    QSTATUS status = object->Release();
    delete object;
    return status;
}

// ---------------------------------------------------------------------------------------------
// OS engine

CNetworkEngineOS::CNetworkEngineOS(WorldContext* context) : CNetworkEngine(context), m_nDevice(0)
{
    if (context)
        context->m_pNetworkDevice = &m_nDevice;
}

CNetworkEngineOS::~CNetworkEngineOS()
{
    // Cleared only if it is still this engine's field, so a later engine's device stays in place.
    if (m_pContext && m_pContext->m_pNetworkDevice == &m_nDevice)
        m_pContext->m_pNetworkDevice = nullptr;
}

CNetworkClientHTTP* CNetworkEngineOS::CreateClientHTTP(PFN_HTTPRECEIVED received, uintptr_t userData)
{
    CNetworkClientHTTP* client = new (std::nothrow) CNetworkClientHTTP(m_pContext);
    if (client) {
        // Set before Adopt so that Init and later requests find the callback in place.
        client->m_pfnReceived = received;
        client->m_nUserData = userData;
    }
    return static_cast<CNetworkClientHTTP*>(Adopt(m_listNertworkClientHTTP, client));
}

CNetworkClientTCP* CNetworkEngineOS::CreateClientTCP()
{
    // A failed allocation arrives in Adopt as null and comes back as null; the cast is valid
    // because Adopt returns the object it was given.
    return static_cast<CNetworkClientTCP*>(Adopt(m_listNertworkClientTCP, new (std::nothrow) CNetworkClientTCP(m_pContext)));
}

CNetworkServerTCP* CNetworkEngineOS::CreateServerTCP()
{
    return static_cast<CNetworkServerTCP*>(Adopt(m_listNertworkServerTCP, new (std::nothrow) CNetworkServerTCP(m_pContext)));
}

CNetworkClientUDP* CNetworkEngineOS::CreateClientUDP()
{
    return static_cast<CNetworkClientUDP*>(Adopt(m_listNertworkClientUDP, new (std::nothrow) CNetworkClientUDP(m_pContext)));
}

CNetworkServerUDP* CNetworkEngineOS::CreateServerUDP()
{
    return static_cast<CNetworkServerUDP*>(Adopt(m_listNertworkServerUDP, new (std::nothrow) CNetworkServerUDP(m_pContext)));
}

// ---------------------------------------------------------------------------------------------
// Module

QSTATUS RegisterModuleNetwork_OS(WorldContext* context)
{
    return RegisterEngineModule(MODULE_NETWORK, context, &g_NetworkDescriptors[NETWORK_OS], CreateModuleNetwork_OS);
}

CRoot* CreateModuleNetwork_OS(WorldContext* context) { return new (std::nothrow) CNetworkEngineOS(context); }
