// The game world of the rings level tests: frames, pointer messages through the world, the
// scene's doors and script parameters, the script error reports and the level's saved record.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/objects/ScriptBase.h"
#include "QualtroUtils/Chunk.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/ChunkRoundTrip.h"
#include "tests/support/MemoryRenderer.h"
#include "tests/utils_core/ScratchFolder.h"

// Drives a whole game from a test: a clock moved by hand, frames run one by one, and pointer
// messages posted to the world as a player would cause them. A test calls StartToScene first, then
// Enter to go through a door into a level, and BackToScene once the level is over. The free
// functions below call a level's script entry points, catch script error reports, and save a
// level's chunk so that RunMutations can damage it and load it again.
struct LevelWorld {
    // Declared before f, so it exists before the fixture is built and is destroyed after it.
    FakeClock clock;
    GameFixture f;

    void Frames(int n)
    {
        for (int i = 0; i < n; i++) {
            clock.Advance(100000);   // one tick
            const QSTATUS status = f.world->RunFrame();
            // The log is reported before the ASSERT below, which leaves the function at once.
            if (status != QS_OK)
                for (const std::string& line : f.LogLines())
                    ADD_FAILURE() << line;
            ASSERT_EQ(QS_OK, status);
        }
    }
    CObjectsBase* Current() const { return f.world->m_pObjectsManager->m_pCurrent; }
    template <class T>
    T* Level(const char* name) const
    {
        CObjectsManager* objects = f.world->m_pObjectsManager;
        return dynamic_cast<T*>(objects->GetObject(objects->FindObjectIndex(name)));
    }
    void Send(uint32_t message, float x, float y)
    {
        // Adding 0.5 before the cast rounds to the nearest pixel for coordinates of zero and
        // above: 10.6 becomes 11.
        SWorldMessage m = {nullptr, message, 0, WorldMessagePair((int32_t)(x + 0.5f), (int32_t)(y + 0.5f))};
        f.world->OnMessage(&m);
    }
    void Click(float x, float y)
    {
        Send(WORLDMSG_MOUSEMOVE, x, y);
        Send(WORLDMSG_LBUTTONDOWN, x, y);
        Send(WORLDMSG_LBUTTONUP, x, y);
        Frames(1);
    }
    // Press, moves through the points with a frame each, release at the last.
    void Drag(const std::vector<std::pair<float, float>>& points)
    {
        // The list must hold at least one point. With a single one the loop is skipped and the
        // drag becomes a press and release in place.
        Send(WORLDMSG_MOUSEMOVE, points[0].first, points[0].second);
        Send(WORLDMSG_LBUTTONDOWN, points[0].first, points[0].second);
        for (size_t i = 1; i < points.size(); i++) {
            Send(WORLDMSG_MOUSEMOVE, points[i].first, points[i].second);
            Frames(1);
        }
        Send(WORLDMSG_LBUTTONUP, points.back().first, points.back().second);
        Frames(1);
    }
    void StartToScene()
    {
        ASSERT_EQ(QS_OK, f.Start());
        ASSERT_TRUE(f.PlayFromTitle([&] {
            Frames(1);
            return QS_OK;
        }));
        ASSERT_NE(nullptr, Current());
        ASSERT_STREQ("scene", Current()->m_pszName);
        Frames(40);
    }
    // Clicks the scene's door and waits until the level is current and ready.
    template <class T, class Ready>
    T* Enter(const char* door, const char* level, Ready ready)
    {
        CObjectsBase* scene = Current();
        // The element is used without a check, so the door must exist in the scene.
        const SElementInfo* e = scene->GetElement((uint32_t)scene->FindElementIndex(door));
        // Entries 12 and 13 of the matrix are its x and y translation, which gives the door's
        // place on the screen.
        Click(e->m_mWorldView.m[12], e->m_mWorldView.m[13]);
        T* object = Level<T>(level);
        for (int i = 0; i < 200 && !(Current() == object && ready(object)); i++)
            Frames(1);
        Frames(30);
        // Checked again because the extra frames may have changed the current object. A null
        // result means the level was not reached in time.
        return Current() == object && ready(object) ? object : nullptr;
    }
    // Frames until the scene is current again.
    void BackToScene(CObjectsBase* level)
    {
        for (int i = 0; i < 300 && Current() == level; i++)
            ASSERT_NO_FATAL_FAILURE(Frames(1));
        // The loop also ends after 300 frames, so this is what tells a return to the scene from a
        // timeout.
        ASSERT_STREQ("scene", Current()->m_pszName);
        ASSERT_NO_FATAL_FAILURE(Frames(30));
    }
    int32_t ScriptLong(CObjectsBase* o, const char* name)
    {
        uint32_t value = 0;
        EXPECT_EQ(QS_OK, o->m_pScript->GetLong(name, &value, true));
        // The cast restores the sign: a stored 0xFFFFFFFF comes back as -1.
        return (int32_t)value;
    }
};

inline void ForgetProfiles()
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(ScratchDir() + "appdata"), ignored);
}

// The record only points at args, so the array must outlive the call made with it.
inline ScriptCallRecord Call2(const char** args)
{
    ScriptCallRecord call = {};
    call.pArgs = (uintptr_t*)args;
    call.nArgCount = 2;
    return call;
}

inline QSTATUS Param(CObjectsBase* level, const char* name, const char* value)
{
    const char* args[2] = {name, value};
    ScriptCallRecord call = Call2(args);
    return level->SetObjectParameters(&call);
}

inline QSTATUS Skip(CObjectsBase* level)
{
    const char* args[2] = {"event", "skip"};
    ScriptCallRecord call = Call2(args);
    return level->SetObjectExtraRender(&call);
}

// The script error reports while alive, their texts with each %S filled in turn.
struct ReportLog {
    // The hook is a plain function pointer with no room for an object, so the lines live in a
    // static shared by all logs.
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Record(const char16_t* builtin, const char16_t* format, const char* argument)
    {
        std::string text;
        for (const char16_t* p = format; p && *p; p++) {
            // Every %S in one format gets the same argument, and a null argument adds nothing: "%S
            // in %S" with e0 gives "e0 in e0".
            if (p[0] == u'%' && p[1] == u'S') {
                text += argument ? argument : "";
                p++;
            } else {
                text += (char)*p;
            }
        }
        Lines().push_back(text);
    }
    // Creating a log empties the shared list, so lines of an enclosing log are lost. Logs must end
    // in reverse order to put the right hook back.
    ReportLog() : old(g_pfnScriptErrorHook)
    {
        g_pfnScriptErrorHook = Record;
        Lines().clear();
    }
    ~ReportLog() { g_pfnScriptErrorHook = old; }
    PFN_SCRIPTERRORHOOK old;
};

// The level's record: the bytes after the common state's closing marker.
inline size_t RecordOffset(const std::vector<uint8_t>& bytes)
{
    const uint8_t marker[4] = {0xBE, 0xBA, 0xFE, 0xCA};
    for (size_t i = 0; i + 4 <= bytes.size(); i++)
        if (std::memcmp(&bytes[i], marker, 4) == 0)
            return i + 4;
    // Zero cannot be a real result, since a marker found at the very start already gives 4.
    return 0;
}

inline std::vector<uint8_t> SaveLevel(CObjectsBase* level)
{
    return SaveOneChunk(1, [level](CChunkDocument& doc, CChunk* chunk) {
        return QSucceeded(level->SaveToProfile(&doc, chunk));
    });
}

// Offset of a byte sequence at or after from, or 0.
inline size_t Find(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& needle, size_t from)
{
    for (size_t i = from; i + needle.size() <= bytes.size(); i++)
        if (std::memcmp(&bytes[i], needle.data(), needle.size()) == 0)
            return i;
    return 0;
}

// The offset counts from the start of the whole saved chunk, and the bytes overwrite what is
// there, so the length stays the same.
struct Mutation {
    const char* name;
    size_t offset;
    std::vector<uint8_t> bytes;
};

// Each damaged record is refused whole; the intact one loads before and after each.
template <class Check>
void RunMutations(CObjectsBase* level, const std::vector<uint8_t>& saved, const std::vector<Mutation>& mutations,
                  Check leftEmpty)
{
    for (const Mutation& m : mutations) {
        SCOPED_TRACE(m.name);
        // RecordOffset and Find give 0 for a miss, so a failed lookup passed on as the offset
        // stops here.
        ASSERT_GT(m.offset, 0u);
        ASSERT_LE(m.offset + m.bytes.size(), saved.size());
        std::vector<uint8_t> bad = saved;
        std::copy(m.bytes.begin(), m.bytes.end(), bad.begin() + (std::ptrdiff_t)m.offset);
        {
            // The good record goes in first, so the level holds a game and leftEmpty can show that
            // the refused load cleared it.
            LoadedChunk intact(saved);
            ASSERT_EQ(QS_OK, level->LoadFromProfile(intact.chunk));
        }
        LoadedChunk loaded(bad);
        ASSERT_NE(nullptr, loaded.chunk);
        EXPECT_TRUE(QFailed(level->LoadFromProfile(loaded.chunk)));
        leftEmpty();
    }
}
