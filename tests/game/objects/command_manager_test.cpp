// Commands and command lists: firing, stale handles, removals, lists changed by their own
// actions, and the profile layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/game/support/ScriptWorld.h"
#include "tests/support/ChunkRoundTrip.h"

namespace {

// The wait tag goes in twice, for two neighbouring arguments, and the argument after them is fixed
// at 7. The check is an EXPECT because the ASSERT macros return without a value and so cannot be
// used in a function that returns one.
CommandHandle Add(CCommandManager* m, int32_t object, int32_t action, int32_t event, int32_t waitTag,
                  uint8_t kind = COMMAND_KIND_SCRIPT)
{
    // Zeroed first, so a refused add does not hand the caller stray bytes; magic 0 belongs to a
    // free record.
    CommandHandle h = {};
    EXPECT_EQ(QS_OK, m->AddCommand(object, kind, action, event, waitTag, waitTag, 7, &h));
    return h;
}

}  // namespace

// Runs each row in a world of its own: add one command for event 1, make it stale or locked as the
// row asks, fire it once, then look at three separate results. These are the answer of
// OnBurnCommand, the number of dispatches and the state of the record, and they can differ from
// one another.
TEST(Commands, FiringTable)
{
    // What a fired handle does: the dispatch is reached or not, and the handle stays or goes.
    struct Case {
        // Printed through SCOPED_TRACE when a check of that row fails.
        const char* what;
        int32_t waitTag;
        int32_t fireEvent;
        int staleness;   // 0 fresh, 1 freed, 2 freed and the slot reused
        bool locked;
        // The dispatch answers false, which asks for the command to be kept.
        bool dispatchKeeps;
        // Expected calls of the object's dispatch, 0 or 1 since the handle is fired once.
        int dispatches;
        bool stays;      // OnBurnCommand answered false
        bool freed;      // the record is free afterwards
    };
    // In the standing, wrong-event and locked rows stays and freed are both false: the caller is
    // told to drop its handle while the record remains registered in the manager. The last row
    // also ends with a used record, but that one belongs to the newer command, which the old
    // handle must neither fire nor free.
    const Case cases[] = {
        {"one-shot fires once", 3, 1, 0, false, false, 1, false, true},
        {"standing fires and stays registered", COMMAND_STANDING, 1, 0, false, false, 1, false, false},
        {"dispatch asks to stay", 3, 1, 0, false, true, 1, true, false},
        {"wrong event code", 3, 0, 0, false, false, 0, false, false},
        {"locked", 3, 1, 0, true, false, 0, false, false},
        {"stale", 3, 1, 1, false, false, 0, false, true},
        {"slot reused by a new command", 3, 1, 2, false, false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptWorld w({{ScriptWorld::kMainName, ""}}, 1);
        CTestObject* o = w.Object(0);
        // A dispatch that answers true is done with the command, hence the negation. Capturing by
        // reference is fine because the dispatch only runs inside this loop pass.
        o->onDispatch = [&](const CommandHandle*, int32_t, int32_t) { return !c.dispatchKeeps; };
        CommandHandle h = Add(w.commands, 0, COMMAND_ACTION_SCRIPT_EVENT, 1, c.waitTag);
        // Both stale rows start with a removal; the handle h keeps the old slot and magic.
        if (c.staleness >= 1) {
            ASSERT_EQ(QS_OK, w.commands->RemoveCommandByIndex(h.nSlot, h.nMagic));
        }
        if (c.staleness == 2) {
            // The same slot has to come back, otherwise the row would not show that the magic
            // alone tells the old command from the new one.
            CommandHandle reused = Add(w.commands, 0, COMMAND_ACTION_SCRIPT_EVENT, 1, c.waitTag);
            ASSERT_EQ(h.nSlot, reused.nSlot);
        }
        if (c.locked)
            w.commands->LockCommand(&h);
        // The answer true means that the handle is finished with, fired or not, so it is the
        // opposite of stays.
        EXPECT_EQ(!c.stays, w.commands->OnBurnCommand(&h, c.fireEvent, 0, 0, -1));
        EXPECT_EQ(c.dispatches, o->dispatches);
        // Magic 0 is the mark of a free record, which is why the manager may never give it to a
        // command.
        EXPECT_EQ(c.freed, w.commands->GetRecord(h.nSlot)->nMagic == 0);
        // The burning mark must be down again on every path, including the ones that dispatch
        // nothing.
        EXPECT_EQ(0, w.commands->GetRecord(h.nSlot)->bBurning);
    }
}

// Locks are counted, not switched. Two locks and one unlock leave a count of 1, so the first
// firing is held back; the second unlock brings 0 and the command fires again. The held-back
// firing must leave the record in place, since the same handle is used for the second one.
TEST(Commands, LockCountsAndUnlockFiresAgain)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""}}, 1);
    CommandHandle h = Add(w.commands, 0, COMMAND_ACTION_SCRIPT_EVENT, 1, COMMAND_STANDING);
    w.Object(0)->onDispatch = [](const CommandHandle*, int32_t, int32_t) { return true; };
    w.commands->LockCommand(&h);
    w.commands->LockCommand(&h);
    w.commands->UnlockCommand(&h);
    w.commands->OnBurnCommand(&h, 1, 0, 0, 0);
    EXPECT_EQ(0, w.Object(0)->dispatches);
    w.commands->UnlockCommand(&h);
    // If this extra unlock took the count past 0, the count would be nonzero and the next firing
    // would be held back.
    w.commands->UnlockCommand(&h);  // not below 0
    w.commands->OnBurnCommand(&h, 1, 0, 0, 0);
    EXPECT_EQ(1, w.Object(0)->dispatches);
}

// With the next magic set to the highest 32-bit value, a takes 0xFFFFFFFF, the counter wraps to 0,
// and 0 is passed over because it marks a free record, so b gets 1.
TEST(Commands, MagicNumbersSkipZeroAndSlotZeroMeansNone)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""}}, 1);
    w.commands->SetNextMagic(0xFFFFFFFFu);
    CommandHandle a = Add(w.commands, 0, COMMAND_ACTION_SCRIPT_EVENT, 0, 1);
    CommandHandle b = Add(w.commands, 0, COMMAND_ACTION_SCRIPT_EVENT, 0, 2);
    EXPECT_EQ(0xFFFFFFFFu, a.nMagic);
    EXPECT_EQ(1u, b.nMagic);
    // The very first command does not take slot 0, so it can be removed as the last one added.
    EXPECT_EQ(1, a.nSlot);
    EXPECT_EQ(QS_OK, w.commands->RemoveLastCommand());
    // Only one step back is remembered: a is still registered in slot 1, yet a second call fails
    // instead of removing it.
    EXPECT_EQ(QS_FAIL, w.commands->RemoveLastCommand());
    EXPECT_EQ(0u, w.commands->GetRecord(b.nSlot)->nMagic);
    // Free slots are reused from the top.
    w.commands->RemoveCommandByIndex(a.nSlot, a.nMagic);
    // Slots 1 and 2 are both free here. Slot 2 comes back first although slot 1 was freed last, so
    // the order follows the slot number and not the time of removal.
    EXPECT_EQ(b.nSlot, Add(w.commands, 0, COMMAND_ACTION_SCRIPT_EVENT, 0, 3).nSlot);
    EXPECT_EQ(a.nSlot, Add(w.commands, 0, COMMAND_ACTION_SCRIPT_EVENT, 0, 3).nSlot);
    // Slot 0 plus the two reused slots: the adds filled the gaps without lengthening the table.
    EXPECT_EQ(3u, w.commands->GetRecordCount());
}

// Covers what shields a command from removal: its kind, a magic that does not match, another
// object's index, and being in the middle of its own firing.
TEST(Commands, RemovalsSpareObjectCommandsAndFiringOnes)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""}}, 2);
    CommandHandle own = Add(w.commands, 0, COMMAND_ACTION_SCRIPT_EVENT, 1, 4, COMMAND_KIND_OBJECT);
    CommandHandle ev0 = Add(w.commands, 0, COMMAND_ACTION_SCRIPT_EVENT, 0, 4);
    CommandHandle ev1 = Add(w.commands, 0, COMMAND_ACTION_SCRIPT_EVENT, 1, 4);
    CommandHandle other = Add(w.commands, 1, COMMAND_ACTION_SCRIPT_EVENT, 1, 4);
    // Slot and magic are right, so it is the kind COMMAND_KIND_OBJECT that gets this refused.
    EXPECT_EQ(QS_FAIL, w.commands->RemoveCommandByIndex(own.nSlot, own.nMagic));
    EXPECT_EQ(QS_FAIL, w.commands->RemoveCommandByIndex(ev0.nSlot, ev0.nMagic + 1));
    // Matches on object, action, event and wait tag together, with COMMAND_EVENT_ANY accepting
    // both ev0 and ev1. The command own fits on all four and is spared by its kind; other differs
    // only in its object.
    w.commands->RemoveCommandByFunctionIndex(0, COMMAND_ACTION_SCRIPT_EVENT, COMMAND_EVENT_ANY, 4);
    EXPECT_NE(0u, w.commands->GetRecord(own.nSlot)->nMagic);
    EXPECT_EQ(0u, w.commands->GetRecord(ev0.nSlot)->nMagic);
    EXPECT_EQ(0u, w.commands->GetRecord(ev1.nSlot)->nMagic);
    EXPECT_NE(0u, w.commands->GetRecord(other.nSlot)->nMagic);

    // A command whose dispatch removes every command of its object survives its own firing.
    CommandHandle self = Add(w.commands, 1, COMMAND_ACTION_SCRIPT_EVENT, 1, 5);
    // The removal runs while self is firing. It must take other, which belongs to the same object,
    // and pass over self, because OnBurnCommand still has to finish with that record.
    w.Object(1)->onDispatch = [&](const CommandHandle*, int32_t, int32_t) {
        w.commands->RemoveCommandsByObjectIndex(1);
        EXPECT_NE(0u, w.commands->GetRecord(self.nSlot)->nMagic);
        EXPECT_EQ(0u, w.commands->GetRecord(other.nSlot)->nMagic);
        return true;
    };
    EXPECT_TRUE(w.commands->OnBurnCommand(&self, 1, 0, 0, 0));
    // The dispatch answered true and the command is not a standing one, so OnBurnCommand frees the
    // record itself once the dispatch is back.
    EXPECT_EQ(0u, w.commands->GetRecord(self.nSlot)->nMagic);
}

// A dispatch may change the table that holds the record being fired. A record pointer taken before
// the dispatch cannot be relied on after it, so the record has to be found again by slot and
// magic, and may no longer be there.
TEST(Commands, DispatchThatGrowsOrReleasesTheTable)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""}}, 1);
    CommandHandle h = Add(w.commands, 0, COMMAND_ACTION_SCRIPT_EVENT, 1, 2);
    // Adding many commands moves the table while the record fires.
    w.Object(0)->onDispatch = [&](const CommandHandle*, int32_t, int32_t) {
        for (int i = 0; i < 64; i++)
            Add(w.commands, 0, COMMAND_ACTION_SCRIPT_EVENT, 0, 9);
        return true;
    };
    EXPECT_TRUE(w.commands->OnBurnCommand(&h, 1, 0, 0, 0));
    // Freed in its place in the grown table, not in memory the table has left behind.
    EXPECT_EQ(0u, w.commands->GetRecord(h.nSlot)->nMagic);
    // Releasing the table from the dispatch leaves nothing to touch afterwards.
    h = Add(w.commands, 0, COMMAND_ACTION_SCRIPT_EVENT, 1, 2);
    w.Object(0)->onDispatch = [&](const CommandHandle*, int32_t, int32_t) {
        // Nothing is left to free or to mark as no longer burning, and the answer is still true so
        // that the caller drops its handle.
        w.commands->Release();
        return true;
    };
    EXPECT_TRUE(w.commands->OnBurnCommand(&h, 1, 0, 0, 0));
    EXPECT_EQ(0u, w.commands->GetRecordCount());
}

// AddCommand accepts an object index without checking it, as the QS_OK check in Add shows, so the
// test for a missing object is made when firing. The answer is true, which lets a list get rid of
// the handle.
TEST(Commands, HandlesOfMissingObjectsAreDroppedUnfired)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""}}, 1);
    // The world has one object, index 0, so 1 is the first index past the end.
    for (int32_t object : {-1, 1, 1000}) {
        CommandHandle h = Add(w.commands, object, COMMAND_ACTION_SCRIPT_EVENT, 1, 2);
        EXPECT_TRUE(w.commands->OnBurnCommand(&h, 1, 0, 0, 0));
    }
    EXPECT_EQ(0, w.Object(0)->dispatches);
}

// Follows three handles through one walk and then through a removal by action. A second add of the
// same handle reports success but stores nothing, which is why four adds give a count of 3.
TEST(CommandLists, DuplicatesRemovalsAndBurning)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""}}, 1);
    CCommandList list(w.ctx);
    CommandHandle once = Add(w.commands, 0, COMMAND_ACTION_SCRIPT_EVENT, 1, 3);
    CommandHandle stay = Add(w.commands, 0, COMMAND_ACTION_SHOW_OBJECT, 1, COMMAND_STANDING);
    // Registered for event 0, so the walk for event 1 must drop it without a dispatch.
    CommandHandle other = Add(w.commands, 0, COMMAND_ACTION_CALL_ITEM, 0, 4);
    EXPECT_EQ(QS_OK, list.AddCommand(&once));
    EXPECT_EQ(QS_OK, list.AddCommand(&once));
    EXPECT_EQ(QS_OK, list.AddCommand(&stay));
    EXPECT_EQ(QS_OK, list.AddCommand(&other));
    EXPECT_EQ(3u, list.GetCount());
    // The script event is spent, the scene switch stays, the event-0 handle leaves unfired.
    std::vector<int32_t> fired;
    w.Object(0)->onDispatch = [&](const CommandHandle* h, int32_t, int32_t) {
        fired.push_back(h->nAction);
        // False only for COMMAND_ACTION_SHOW_OBJECT, which therefore is the one handle the list
        // keeps.
        return h->nAction != COMMAND_ACTION_SHOW_OBJECT;
    };
    list.BurnCommands(1, 0, 0, -1);
    EXPECT_EQ((std::vector<int32_t>{COMMAND_ACTION_SCRIPT_EVENT, COMMAND_ACTION_SHOW_OBJECT}), fired);
    ASSERT_EQ(1u, list.GetCount());
    EXPECT_EQ(stay.nSlot, list.GetHandle(0)->nSlot);
    // Detaching by action, removing the command from the manager too.
    list.RemoveCommands(COMMAND_ACTION_SHOW_OBJECT, true);
    // Index 0 can still be asked for after the removal and gives a blank handle, not a null
    // pointer. Its slot is -1 because 0 is a real slot number in the manager.
    EXPECT_EQ(-1, list.GetHandle(0)->nSlot);
    EXPECT_EQ(0u, list.GetHandle(0)->nMagic);
    // The flag true reaches through to the manager; the record of a standing command goes only by
    // such an explicit removal, not by firing.
    EXPECT_EQ(0u, w.commands->GetRecord(stay.nSlot)->nMagic);
}

// Three walks over one list, in each of which the first dispatch changes the list under the walk.
// The commands a and b are standing ones and their dispatch answers false, so their records
// survive from one part to the next.
TEST(CommandLists, AnActionMayAppendReleaseOrDiscardItsOwnList)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""}}, 1);
    CTestObject* o = w.Object(0);
    // On the heap because the last part ends with Discard, which disposes of the list; a delete
    // here as well would free it twice.
    CCommandList* list = new CCommandList(w.ctx);
    CommandHandle a = Add(w.commands, 0, COMMAND_ACTION_SCRIPT_EVENT, 1, COMMAND_STANDING);
    CommandHandle b = Add(w.commands, 0, COMMAND_ACTION_SCRIPT_EVENT, 1, COMMAND_STANDING);
    // Registered for event 1 like the others, so only the rule that appended handles wait for a
    // later walk keeps it from being fired.
    CommandHandle appended = Add(w.commands, 0, COMMAND_ACTION_SCRIPT_EVENT, 1, 8);
    list->AddCommand(&a);
    list->AddCommand(&b);

    // Appending from the walk: the new handle is kept (not fired), after the handles that stay.
    int calls = 0;
    o->onDispatch = [&](const CommandHandle*, int32_t, int32_t) {
        // Only the first of the two dispatches appends. The 20 adds are of one handle, so
        // duplicates fall together and the final count is 3, not 22.
        if (calls++ == 0)
            for (int i = 0; i < 20; i++)  // moves the array
                list->AddCommand(&appended);
        return false;
    };
    list->BurnCommands(1, 0, 0, 0);
    EXPECT_EQ(2, calls);
    ASSERT_EQ(3u, list->GetCount());
    EXPECT_EQ(a.nSlot, list->GetHandle(0)->nSlot);
    EXPECT_EQ(b.nSlot, list->GetHandle(1)->nSlot);
    EXPECT_EQ(appended.nSlot, list->GetHandle(2)->nSlot);

    // Releasing from the walk stops it at once.
    calls = 0;
    o->onDispatch = [&](const CommandHandle*, int32_t, int32_t) {
        calls++;
        // The dispatch then answers false, but the walk must not put the handle back into the
        // emptied list, and b must not be reached.
        list->Release();
        return false;
    };
    list->BurnCommands(1, 0, 0, 0);
    EXPECT_EQ(1, calls);
    EXPECT_EQ(0u, list->GetCount());

    // Discarding from the walk: the list goes when the walk ends (ASan checks the walk).
    list->AddCommand(&a);
    list->AddCommand(&b);
    calls = 0;
    o->onDispatch = [&](const CommandHandle*, int32_t, int32_t) {
        calls++;
        // The walk is still using the list at this point, so the memory may go only after
        // BurnCommands has finished; b is not fired. Nothing may use the pointer once the outer
        // call returns.
        list->Discard();
        return false;
    };
    list->BurnCommands(1, 0, 0, 0);
    EXPECT_EQ(1, calls);
}

// The inner call must return without dispatching. Otherwise this standing command would fire
// itself again and again without end, as its dispatch starts another walk each time.
TEST(CommandLists, FiringAListFromItsOwnWalkDoesNothing)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""}}, 1);
    CCommandList list(w.ctx);
    CommandHandle h = Add(w.commands, 0, COMMAND_ACTION_SCRIPT_EVENT, 1, COMMAND_STANDING);
    list.AddCommand(&h);
    int calls = 0;
    w.Object(0)->onDispatch = [&](const CommandHandle*, int32_t, int32_t) {
        calls++;
        list.BurnCommands(1, 0, 0, 0);
        return false;
    };
    list.BurnCommands(1, 0, 0, 0);
    EXPECT_EQ(1, calls);
    // The refused inner walk must not disturb the outer one, which keeps the handle because the
    // dispatch answered false.
    EXPECT_EQ(1u, list.GetCount());
}

// ---------------------------------------------------------------------------------------------
// Profile layouts

namespace {

// Every proper prefix of a chunk's data must be refused; the whole data must load.
template <class Load>
void EveryPrefixFails(const std::vector<uint8_t>& data, int32_t id, Load load)
{
    // The upper end is included: n == data.size() is the one length that has to load, which shows
    // that the shorter ones fail for their length.
    for (size_t n = 0; n <= data.size(); n++) {
        // Each prefix is written as a new chunk, so the chunk itself is well formed and only its
        // contents are short. For n = 0 nothing is written and the chunk stays empty.
        std::vector<uint8_t> saved = SaveOneChunk(id, [&](CChunkDocument&, CChunk* chunk) {
            return n == 0 || chunk->Write(data.data(), 1, (uint32_t)n);
        });
        LoadedChunk loaded(saved);
        ASSERT_NE(nullptr, loaded.chunk);
        EXPECT_EQ(n == data.size(), QSucceeded(load(loaded.chunk))) << "prefix of " << n << " bytes";
    }
}

std::vector<uint8_t> DataOf(const std::vector<uint8_t>& saved)
{
    LoadedChunk loaded(saved);
    CStreamStatic* data = loaded.chunk ? loaded.chunk->GetDataStream() : nullptr;
    // Copied out because the loaded chunk ends with this function. A missing chunk or stream gives
    // an empty vector, which the size checks of the callers catch.
    return data ? std::vector<uint8_t>(data->GetBuffer(), data->GetBuffer() + data->GetSize()) : std::vector<uint8_t>();
}

}  // namespace

// Numbering starts at 41, so a is 41, b is 42 and the next one is 43. Removing a leaves a gap in
// slot 1, which must be saved as well: b has to come back in slot 2, because handles kept
// elsewhere name it by slot.
TEST(Commands, ProfileRoundTripAndEveryTruncation)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""}}, 2);
    w.commands->SetNextMagic(41);
    CommandHandle a = Add(w.commands, 0, COMMAND_ACTION_SCRIPT_EVENT, 1, 3);
    CommandHandle b = Add(w.commands, 1, COMMAND_ACTION_SHOW_OBJECT, 0, COMMAND_STANDING, COMMAND_KIND_OBJECT);
    w.commands->LockCommand(&b);
    w.commands->RemoveCommandByIndex(a.nSlot, a.nMagic);
    std::vector<uint8_t> saved = SaveOneChunk(COMMAND_CHUNK_ID, [&](CChunkDocument& doc, CChunk* chunk) {
        return QSucceeded(w.commands->SaveToProfile(&doc, chunk));
    });
    std::vector<uint8_t> data = DataOf(saved);
    // Next magic, last slot, count, then 25 bytes per record (record 0 kept free).
    ASSERT_EQ(12u + 3 * 25, data.size());

    // A second manager, so that what is checked can only have come from the chunk.
    CCommandManager loaded(w.ctx);
    LoadedChunk chunk(saved);
    ASSERT_EQ(QS_OK, loaded.LoadFromProfile(chunk.chunk));
    EXPECT_EQ(43u, loaded.GetNextMagic());
    ASSERT_EQ(3u, loaded.GetRecordCount());
    EXPECT_EQ(0u, loaded.GetRecord(0)->nMagic);
    EXPECT_EQ(0u, loaded.GetRecord(a.nSlot)->nMagic);
    const CommandRecord* r = loaded.GetRecord(b.nSlot);
    EXPECT_EQ(b.nMagic, r->nMagic);
    EXPECT_EQ(COMMAND_KIND_OBJECT, r->nKind);
    EXPECT_EQ(1, r->nObjectIndex);
    EXPECT_EQ(COMMAND_STANDING, r->nWaitTag);
    EXPECT_EQ(1u, r->nLockCount);
    EXPECT_EQ(COMMAND_ACTION_SHOW_OBJECT, r->nAction);

    // The same manager is loaded over and over and starts with three records, so a refused load
    // has to clear what was there before. Lengths 0 to 86 must fail and 87 must load.
    EveryPrefixFails(data, COMMAND_CHUNK_ID, [&](CChunk* c) {
        QSTATUS st = loaded.LoadFromProfile(c);
        if (QFailed(st)) {
            EXPECT_EQ(0u, loaded.GetRecordCount());
        }
        return st;
    });
}

// Starts from a good save of two records, 12 + 2 x 25 = 62 bytes, and overwrites four bytes per
// row. A refused load must leave an empty table, not the records read so far.
TEST(Commands, ProfileValuesOutOfRangeAreRefused)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""}}, 1);
    Add(w.commands, 0, COMMAND_ACTION_SCRIPT_EVENT, 1, 3);
    std::vector<uint8_t> data = DataOf(SaveOneChunk(COMMAND_CHUNK_ID, [&](CChunkDocument& doc, CChunk* chunk) {
        return QSucceeded(w.commands->SaveToProfile(&doc, chunk));
    }));
    struct Case {
        const char* what;
        // Byte position of the overwritten value, counted from the start of the chunk's data.
        size_t offset;
        uint32_t value;
    };
    // Record 1 starts at 12 + 25: kind, magic, object index ...
    const Case cases[] = {
        {"last slot beyond the table", 4, 2},
        {"count beyond the data", 8, 3},
        {"huge count", 8, 0x7FFFFFFF},
        {"object that does not exist", 12 + 25 + 5, 1},
        {"negative object", 12 + 25 + 5, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = data;
        std::memcpy(&bad[c.offset], &c.value, 4);
        LoadedChunk chunk(SaveOneChunk(COMMAND_CHUNK_ID, [&](CChunkDocument&, CChunk* ch) {
            return ch->Write(bad.data(), 1, (uint32_t)bad.size());
        }));
        CCommandManager loaded(w.ctx);
        EXPECT_EQ(QS_FAIL, loaded.LoadFromProfile(chunk.chunk));
        EXPECT_EQ(0u, loaded.GetRecordCount());
    }
}

// A list saves its count in 4 bytes and then 20 bytes per handle, so two handles make 44 bytes.
TEST(CommandLists, ProfileRoundTripAndEveryTruncation)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""}}, 1);
    CCommandList list(w.ctx);
    CommandHandle a = Add(w.commands, 0, COMMAND_ACTION_SCRIPT_EVENT, 1, 3);
    CommandHandle b = Add(w.commands, 0, COMMAND_ACTION_CALL_ITEM, 1, COMMAND_STANDING);
    list.AddCommand(&a);
    list.AddCommand(&b);
    std::vector<uint8_t> saved = SaveOneChunk(20000, [&](CChunkDocument& doc, CChunk* chunk) {
        return QSucceeded(list.SaveToProfile(&doc, chunk));
    });
    std::vector<uint8_t> data = DataOf(saved);
    ASSERT_EQ(4u + 2 * 20, data.size());
    // Slot before action on file.
    uint32_t first[2];
    std::memcpy(first, &data[4], 8);
    EXPECT_EQ((uint32_t)a.nSlot, first[0]);
    EXPECT_EQ((uint32_t)a.nAction, first[1]);

    CCommandList loaded(w.ctx);
    LoadedChunk chunk(saved);
    ASSERT_EQ(QS_OK, loaded.LoadFromProfile(chunk.chunk));
    ASSERT_EQ(2u, loaded.GetCount());
    // Compares the whole handle, so a field that the loader leaves out shows up even though no
    // check names it.
    EXPECT_EQ(0, std::memcmp(&b, loaded.GetHandle(1), sizeof(b)));
    // The list still holds two handles when the first short prefix arrives, so a failed load must
    // empty it.
    EveryPrefixFails(data, 20000, [&](CChunk* c) {
        QSTATUS st = loaded.LoadFromProfile(c);
        if (QFailed(st)) {
            EXPECT_EQ(0u, loaded.GetCount());
        }
        return st;
    });
}
