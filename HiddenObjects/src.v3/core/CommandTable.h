// A command's handle, as whoever fires the command later keeps it, and the command table as the
// managers and the objects' command lists reach it. The world puts its command manager's table in
// the shared block; without one nothing is locked or fired.
#pragma once

#include <cstdint>

struct WorldContext;

struct CommandHandle {
    int32_t nAction;
    int32_t nSlot;      // -1 when detached
    uint32_t nMagic;    // 0 when detached
    int32_t nUserA;     // for a script wait: the registered function index
    int32_t nUserB;
};

class CCommandTable {
public:
    virtual ~CCommandTable() {}

    // False when the world keeps no command table (a list's burn then does nothing).
    virtual bool HasCommands() = 0;
    virtual void LockCommand(const CommandHandle& handle) = 0;
    virtual void UnlockCommand(const CommandHandle& handle) = 0;
    // Runs one command for an event; true when it is spent (or gone).
    virtual bool BurnCommand(const CommandHandle& handle, int32_t event, int32_t a, int32_t b, int32_t c) = 0;
    virtual void RemoveCommand(int32_t slot, uint32_t magic) = 0;
};

// The command table of the world's shared block (NULL when there is none).
CCommandTable* GetCommandTable(WorldContext* context);
