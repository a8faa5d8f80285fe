// The network engine's object lists: creation, deletion and what release leaves.
#include <gtest/gtest.h>

#include <cstdlib>

#include "QualtroAudio/NetworkEngine.h"

namespace {

// Takes the engine through create, delete and release, checking the steps by the lists it keeps
// for each kind of object. The inner scope ends the engine's life before the context's, so the
// last checks can see what the engine left in the context. The callback is empty because only its
// address is compared and no request is made.
void Received(const uint8_t*, uint32_t, uintptr_t) {}

}  // namespace

TEST(NetworkEngine, ListsTheObjectsItCreates)
{
    WorldContext* ctx = static_cast<WorldContext*>(std::calloc(1, sizeof(WorldContext)));
    {
        CNetworkEngineOS engine(ctx);
        // The context points into the engine itself, so this pointer has to be cleared by the time
        // the engine is gone.
        EXPECT_EQ(&engine.m_nDevice, ctx->m_pNetworkDevice);
        CNetworkClientHTTP* http = engine.CreateClientHTTP(Received, 42);
        ASSERT_NE(nullptr, http);
        EXPECT_EQ(42u, http->m_nUserData);
        EXPECT_EQ(&Received, http->m_pfnReceived);
        CNetworkClientTCP* tcp = engine.CreateClientTCP();
        // Three of these pointers are not kept, so the engine's lists are the only way left to
        // reach those objects.
        ASSERT_TRUE(tcp && engine.CreateServerTCP() && engine.CreateClientUDP() && engine.CreateServerUDP());
        EXPECT_EQ(1, engine.m_listNertworkClientHTTP.GetCount());
        EXPECT_EQ(1, engine.m_listNertworkServerUDP.GetCount());

        CNetworkClientHTTP stranger(ctx);  // not the engine's: left alone
        EXPECT_EQ(QS_OK, engine.DeleteClientHTTP(&stranger));
        EXPECT_EQ(1, engine.m_listNertworkClientHTTP.GetCount());
        EXPECT_EQ(QS_FAIL, engine.DeleteClientHTTP(nullptr));
        EXPECT_EQ(QS_OK, engine.DeleteClientHTTP(http));
        EXPECT_TRUE(engine.m_listNertworkClientHTTP.IsEmpty());
        EXPECT_EQ(QS_OK, engine.DeleteClientTCP(tcp));

        EXPECT_EQ(QS_OK, engine.Release());  // the other three go with the engine
        EXPECT_TRUE(engine.m_listNertworkServerTCP.IsEmpty() && engine.m_listNertworkClientUDP.IsEmpty() &&
                    engine.m_listNertworkServerUDP.IsEmpty());
    }
    EXPECT_EQ(nullptr, ctx->m_pNetworkDevice);
    CNetworkEngine base(ctx);  // creates nothing
    // Creation on the base class gives null, so a caller has to check the pointer before using it.
    EXPECT_EQ(nullptr, base.CreateClientHTTP(Received, 0));
    EXPECT_EQ(QS_FAIL, base.DeleteClientHTTP(nullptr));
    std::free(ctx);
}
