// The HTTP fetch through WinINet against a loopback server thread: bodies of several sizes, one
// sent in two delayed writes, the request's agent line, and a closed port.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "QualtroAudio/NetworkEngine.h"

namespace {

// Runs the HTTP client against a small socket server on its own thread and records what the
// callback is given. The server is already listening when its constructor returns, so a test can
// pass its Url to RequestUrl at once; the callback then fills a Received through the user value. A
// server answers one connection, so each table row builds a new one. The second test needs no
// server, just a port that was bound and closed again.
struct Received {
    // Tells one delivery of the whole body from a delivery for each piece.
    int calls = 0;
    std::vector<uint8_t> bytes;   // the count given, plus the byte after it
    uint32_t count = 0;
};

void OnReceived(const uint8_t* data, uint32_t size, uintptr_t user)
{
    Received* r = (Received*)user;
    r->calls++;
    r->count = size;
    // Reads one byte past the count so that the terminator can be checked. The caller must
    // therefore provide size + 1 readable bytes, even for an empty body.
    r->bytes.assign(data, data + size + 1);
}

// A one-request HTTP server on 127.0.0.1: answers with the body, or with the body in two chunks
// sent with a pause between them.
class LoopbackServer {
public:
    LoopbackServer(const std::string& body, bool split) : m_body(body), m_bSplit(split)
    {
        m_listen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still zero here, so the system picks a free one, and getsockname reads it
        // back for Url.
        bind(m_listen, (sockaddr*)&a, sizeof(a));
        int len = sizeof(a);
        getsockname(m_listen, (sockaddr*)&a, &len);
        m_nPort = ntohs(a.sin_port);
        // Listening comes before the thread starts, so a client that connects before accept is
        // reached waits in the queue instead of being refused.
        listen(m_listen, 1);
        m_thread = std::thread([this] { Serve(); });
    }
    ~LoopbackServer()
    {
        // Closing the listening socket makes a waiting accept fail, so Serve returns and the join
        // ends even if no client ever connected.
        closesocket(m_listen);
        m_thread.join();
    }
    std::u16string Url() const
    {
        std::string u = "http://127.0.0.1:" + std::to_string(m_nPort) + "/data.bin";
        // Copying char by char is enough to widen the string, since the URL is plain ASCII.
        return std::u16string(u.begin(), u.end());
    }
    std::string m_request;

private:
    void Serve()
    {
        SOCKET c = accept(m_listen, nullptr, nullptr);
        if (c == INVALID_SOCKET)
            return;
        char chunk[1024];
        // A request may arrive in several pieces, so reading goes on to the blank line that ends
        // the headers. A closed or failed connection ends the loop early.
        while (m_request.find("\r\n\r\n") == std::string::npos) {
            int n = recv(c, chunk, sizeof(chunk), 0);
            if (n <= 0)
                break;
            m_request.append(chunk, n);
        }
        if (m_bSplit) {
            // Two chunks with a pause between them: the client sees the body in two pieces.
            std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
            send(c, head.data(), (int)head.size(), 0);
            size_t half = m_body.size() / 2;
            SendChunk(c, m_body.substr(0, half));
            Sleep(300);
            SendChunk(c, m_body.substr(half));
            // An empty chunk is the mark that ends a chunked body; without it the client would not
            // know the body is complete.
            SendChunk(c, "");
        } else {
            std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(m_body.size()) +
                               "\r\nConnection: close\r\n\r\n" + m_body;
            send(c, head.data(), (int)head.size(), 0);
        }
        shutdown(c, SD_SEND);
        closesocket(c);
    }

    static void SendChunk(SOCKET c, const std::string& data)
    {
        char size[16];
        // Chunk sizes are written in hexadecimal: each 6000-byte half of the 12000-byte body is
        // announced as 1770.
        snprintf(size, sizeof(size), "%zx\r\n", data.size());
        std::string chunk = size + data + "\r\n";
        send(c, chunk.data(), (int)chunk.size(), 0);
    }

    std::string m_body;
    bool m_bSplit;
    SOCKET m_listen;
    int m_nPort = 0;
    std::thread m_thread;
};

std::string Body(size_t n)
{
    std::string b(n, 0);
    // The repeating alphabet makes a lost or swapped piece visible: 6000 is not a multiple of 26,
    // so the two halves start on different letters.
    for (size_t i = 0; i < n; i++)
        b[i] = (char)('a' + i % 26);
    return b;
}

class NetworkHttpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WSADATA wsa;
        // Winsock has to be started before the first socket call; TearDown gives back this start.
        WSAStartup(MAKEWORD(2, 2), &wsa);
    }
    void TearDown() override { WSACleanup(); }
};

}  // namespace

TEST_F(NetworkHttpTest, BodiesReachTheCallbackCutAndTerminated)
{
    struct {
        size_t size;
        bool split;
        // These rows hold only while HTTP_RECEIVE_SIZE lies between 12000 and 20000: the
        // 12000-byte body must arrive whole, and the 20000-byte one must be cut to that size. The
        // last row fills it exactly.
        uint32_t expected;
    } rows[] = {{0, false, 0}, {100, false, 100}, {20000, false, HTTP_RECEIVE_SIZE}, {12000, true, 12000},
                {HTTP_RECEIVE_SIZE, true, HTTP_RECEIVE_SIZE}};
    CNetworkEngineOS engine(nullptr);
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.size << (r.split ? " in two writes" : ""));
        std::string body = Body(r.size);
        Received got;
        CNetworkClientHTTP* client = engine.CreateClientHTTP(OnReceived, (uintptr_t)&got);
        {
            // The server lives in its own scope, so its thread has been joined before the received
            // bytes are compared.
            LoopbackServer server(body, r.split);
            EXPECT_EQ(QS_OK, client->RequestUrl(server.Url().c_str()));
            EXPECT_NE(std::string::npos, server.m_request.find("GET /data.bin HTTP/1.1\r\n")) << server.m_request;
            EXPECT_NE(std::string::npos, server.m_request.find("\r\nUser-Agent: WebForm 1\r\n")) << server.m_request;
        }
        // This has to stop the test on failure, since back() below needs a vector the callback has
        // filled.
        ASSERT_EQ(1, got.calls);
        EXPECT_EQ(r.expected, got.count);
        EXPECT_EQ(body.substr(0, r.expected), std::string(got.bytes.begin(), got.bytes.end() - 1));
        EXPECT_EQ(0, got.bytes.back());  // the byte after the data is zero
        engine.DeleteClientHTTP(client);
    }
    engine.Release();
}

TEST_F(NetworkHttpTest, ClosedPortFailsWithoutCallback)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, (sockaddr*)&a, sizeof(a));
    int len = sizeof(a);
    getsockname(s, (sockaddr*)&a, &len);
    closesocket(s);  // the port is free again, and nobody listens on it
    std::string url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/";
    Received got;
    CNetworkClientHTTP client(nullptr);
    // No engine creates this client, so the callback and its user value are set by hand.
    client.m_pfnReceived = OnReceived;
    client.m_nUserData = (uintptr_t)&got;
    EXPECT_EQ(QS_FAIL, client.RequestUrl(std::u16string(url.begin(), url.end()).c_str()));
    EXPECT_EQ(0, got.calls);
}
