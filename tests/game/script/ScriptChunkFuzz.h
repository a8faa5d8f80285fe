// The world of the script chunk fuzzer and of its seeds: two objects and a main script with
// waits. An input is one reader byte (0 scripts, 1 timers, 2 commands, 3 a command list) and a
// chunk document whose first chunk is read.
#pragma once

#include <cstdint>
#include <vector>

#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "QualtroUtils/Chunk.h"
#include "tests/game/script/ScriptCoreWorld.h"

enum { FUZZ_SCRIPTS = 0, FUZZ_TIMERS = 1, FUZZ_COMMANDS = 2, FUZZ_COMMAND_LIST = 3, FUZZ_READER_COUNT = 4 };

struct ScriptChunkWorld : ScriptCoreWorld {
    CCommandList list;

    ScriptChunkWorld()
        : ScriptCoreWorld(2, "var g = 1;\n"
                             "function main() { var a = 2; _waitSeconds(1.0); g = a; }\n"
                             "function other() { _waitSeconds(2.0); }\n"),
          list(ctx)
    {
    }

    // Everything a saved game holds: waits, events, timers, commands and handles.
    void MakeState()
    {
        CScriptBase* main = scripts.GetMainScript();
        scripts.OnMain();
        scripts.CallFunctionByName(main, "other", false, nullptr, 0, -1);
        scripts.QueueScriptEvent(main, 1, 42);
        timers.AddTimer("f", "p", TIMER_MODE_MULTI, SCRIPT_TAG_TIMER, 3.0f, 1, 0);
        CommandHandle h;
        commands.AddCommand(0, COMMAND_KIND_SCRIPT, COMMAND_ACTION_SCRIPT_EVENT, 1, 0, 0, 0, &h);
        list.AddCommand(&h);
        commands.AddCommand(1, COMMAND_KIND_OBJECT, COMMAND_ACTION_SHOW_OBJECT, 0, COMMAND_STANDING, 0, 0, &h);
        list.AddCommand(&h);
    }

    QSTATUS Load(int reader, CChunkDocument* doc, CChunk* chunk)
    {
        switch (reader) {
        case FUZZ_SCRIPTS:
            return scripts.LoadFromProfile(doc, chunk);
        case FUZZ_TIMERS:
            return timers.LoadFromProfile(chunk);
        case FUZZ_COMMANDS:
            return commands.LoadFromProfile(chunk);
        default:
            return list.LoadFromProfile(chunk);
        }
    }

    QSTATUS Save(int reader, CChunkDocument* doc, CChunk* chunk)
    {
        switch (reader) {
        case FUZZ_SCRIPTS:
            return scripts.SaveToProfile(doc, chunk);
        case FUZZ_TIMERS:
            return timers.SaveToProfile(doc, chunk);
        case FUZZ_COMMANDS:
            return commands.SaveToProfile(doc, chunk);
        default:
            return list.SaveToProfile(doc, chunk);
        }
    }

    static int32_t ChunkId(int reader)
    {
        const int32_t ids[FUZZ_READER_COUNT] = {SCRIPT_CHUNK_ID, TIMER_CHUNK_ID, COMMAND_CHUNK_ID, 20000};
        return ids[reader];
    }

    // The seed of a reader: its byte, then a document of the chunk saved from MakeState.
    std::vector<uint8_t> Seed(int reader)
    {
        CStreamStatic out(STREAM_MEMORY | STREAM_GROW | STREAM_READ | STREAM_WRITE, nullptr, 0, 0);
        out.Open();
        std::vector<uint8_t> bytes(1, (uint8_t)reader);
        {
            CChunkDocument doc(&out, 0);
            CChunk* chunk = doc.CreateChunk(ChunkId(reader), nullptr);
            if (!chunk || QFailed(Save(reader, &doc, chunk)) || !doc.Save())
                return {};
        }
        bytes.insert(bytes.end(), out.GetBuffer(), out.GetBuffer() + out.GetSize());
        return bytes;
    }
};
