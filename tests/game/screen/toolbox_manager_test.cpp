/*
 * Takes the toolbox manager through opening, closing, queueing and saving by ticks, and reads the
 * outcome from objects that note what they were told. AskToolbox stands for a script asking for
 * the toolbox and Frames for the passing of time. A request opens a hidden toolbox at once, while
 * one made during another's turn is queued and served by a later update. A script told to wait
 * finds its wait tag in its scene's resumed list when the closing starts. The profile tests carry
 * this state into a fresh world, whole or with damaged bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "QualtroUtils/Chunk.h"
#include "tests/game/support/ProfileWorld.h"
#include "tests/support/ChunkRoundTrip.h"

namespace {

// Only the toolbox is updated, one tick per call, so nothing else in the world moves. Opening
// takes ten ticks, 0.1 of progress each.
void Frames(ProfileWorld& w, int count)
{
    w.ctx->m_dFrameStep = 1.0;
    for (int i = 0; i < count; i++)
        w.toolbox->Update();
}

// The value 7 is handed on to the toolbox object, and waitTag comes back to the opener's scene.
// With noWait the answer is QS_HANDLED instead of QS_WAIT.
QSTATUS AskToolbox(ProfileWorld& w, int32_t opener, int32_t waitTag, bool noWait = false)
{
    return w.toolbox->QueueRequest(TOOLBOX_REQUEST_TOOLBOX, kToolboxObject, opener, nullptr, nullptr, waitTag, 7,
                                   noWait);
}

}  // namespace

// Request, opening, Escape, the waiting script resumed when the closing starts, hidden, and the
// queued request of a second script opening the toolbox again.
TEST(Toolbox, TwoScriptsAskingForTheToolboxTakeTurns)
{
    ProfileWorld w(FreshAppData());
    ASSERT_EQ(QS_WAIT, AskToolbox(w, 0, 5));
    EXPECT_EQ(TOOLBOX_OPENING, w.toolbox->GetState());
    EXPECT_EQ(std::vector<int32_t>({0}), w.toolboxObject->openers);
    EXPECT_EQ(7, w.toolboxObject->value);
    EXPECT_EQ(std::vector<int32_t>({3, 4}), w.toolboxObject->events);
    ASSERT_EQ(QS_WAIT, AskToolbox(w, 1, 6));
    // The same request again is refused while the first is still queued. The count is 1 because
    // scene 0's request left the queue when the toolbox opened.
    EXPECT_EQ(QS_FAIL, AskToolbox(w, 1, 6));
    EXPECT_EQ(1u, w.toolbox->GetRequestCount());

    Frames(w, 5);
    EXPECT_NEAR(0.5f, w.toolbox->GetProgress(), 1e-4);
    EXPECT_TRUE(w.toolboxObject->m_bShown);
    Frames(w, 6);
    EXPECT_EQ(TOOLBOX_OPEN, w.toolbox->GetState());
    EXPECT_TRUE(w.Scene(0)->resumed.empty());

    w.ctx->m_abKeyReleased[KEY_ESCAPE] = 1;
    Frames(w, 1);
    EXPECT_EQ(0, w.ctx->m_abKeyReleased[KEY_ESCAPE]);
    EXPECT_EQ(TOOLBOX_CLOSING, w.toolbox->GetState());
    EXPECT_EQ(std::vector<int32_t>({5}), w.Scene(0)->resumed);
    EXPECT_EQ(std::vector<int32_t>({3, 4, 5}), w.toolboxObject->events);

    Frames(w, 9);
    EXPECT_EQ(TOOLBOX_CLOSING, w.toolbox->GetState());
    int frames = 0;
    // The exact last tick is left open: one or two more updates may be needed after the nine
    // above.
    while (w.toolbox->GetState() == TOOLBOX_CLOSING && frames < 3) {
        Frames(w, 1);
        frames++;
    }
    EXPECT_LE(frames, 2);
    EXPECT_EQ(TOOLBOX_CLOSED, w.toolbox->GetState());
    // The queue is served by the update after the closing has ended, so the closed state can be
    // seen for a frame.
    Frames(w, 1);
    EXPECT_EQ(TOOLBOX_OPENING, w.toolbox->GetState());
    EXPECT_EQ(1, w.toolbox->GetOpener());
    EXPECT_EQ(0u, w.toolbox->GetRequestCount());
    EXPECT_EQ(std::vector<int32_t>({5}), w.Scene(0)->resumed);
    EXPECT_TRUE(w.Scene(1)->resumed.empty());

    // Only one tick of the opening has passed. Closing this early still resumes the waiting scene.
    w.ctx->m_abKeyReleased[KEY_SPACE] = 1;
    Frames(w, 1);
    EXPECT_EQ(std::vector<int32_t>({6}), w.Scene(1)->resumed);
}

TEST(Toolbox, AQueuedRequestOpensOnceAToolboxClosedAtOnce)
{
    ProfileWorld w(FreshAppData());
    ASSERT_EQ(QS_HANDLED, AskToolbox(w, 0, 5, true));
    ASSERT_EQ(QS_WAIT, AskToolbox(w, 2, 8));
    // Without the animation the toolbox is hidden at once, but the queued request still waits for
    // the next update.
    w.toolbox->CloseToolbox(false);
    EXPECT_EQ(TOOLBOX_HIDDEN, w.toolbox->GetState());
    Frames(w, 1);
    EXPECT_EQ(2, w.toolbox->GetOpener());
    EXPECT_EQ(TOOLBOX_OPENING, w.toolbox->GetState());
}

TEST(Toolbox, ARequestThatCannotBeShownIsDeleted)
{
    ProfileWorld w(FreshAppData());
    // No object has index 99. The answer is a failure rather than QS_WAIT, so the script is not
    // left waiting for a resume.
    EXPECT_EQ(QS_FAIL, w.toolbox->QueueRequest(TOOLBOX_REQUEST_TOOLBOX, 99, 0, nullptr, nullptr, 5, 0, false));
    EXPECT_EQ(0u, w.toolbox->GetRequestCount());
    EXPECT_EQ(TOOLBOX_HIDDEN, w.toolbox->GetState());
    // A popup request without a popup manager cannot be shown either.
    EXPECT_EQ(QS_FAIL, w.toolbox->QueueRequest(TOOLBOX_REQUEST_POPUP_MESSAGE, 0, 1, "a", "b", 5, 0, false));
    EXPECT_EQ(0u, w.toolbox->GetRequestCount());
}

TEST(Toolbox, ClosingWhileOpeningKeepsTheProgressAndReopeningToo)
{
    ProfileWorld w(FreshAppData());
    ASSERT_EQ(QS_HANDLED, AskToolbox(w, 0, 5, true));
    // Four ticks give 0.4 and one tick of closing takes it to 0.3. Opening again goes on from
    // there instead of from 0.
    Frames(w, 4);
    w.toolbox->CloseToolbox(true);
    EXPECT_EQ(TOOLBOX_CLOSING, w.toolbox->GetState());
    Frames(w, 1);
    EXPECT_NEAR(0.3f, w.toolbox->GetProgress(), 1e-4);
    w.toolbox->OpenToolbox(1);
    EXPECT_EQ(TOOLBOX_OPENING, w.toolbox->GetState());
    EXPECT_NEAR(0.3f, w.toolbox->GetProgress(), 1e-4);
}

TEST(Toolbox, ClicksWhileOpen)
{
    ProfileWorld w(FreshAppData());
    ASSERT_EQ(QS_WAIT, AskToolbox(w, 0, 5));
    Frames(w, 11);
    // The object's answer decides what a click does: a tool hit is passed on, 0 leaves the toolbox
    // open, and a close hit starts the closing.
    w.toolboxObject->hit = TOOLBOX_HIT_TOOL;
    EXPECT_EQ(QS_OK, w.toolbox->OnMouseUp(1.0f, 1.0f, 0));
    EXPECT_EQ(1, w.toolboxObject->clicks);
    w.toolboxObject->hit = 0;
    EXPECT_EQ(QS_OK, w.toolbox->OnMouseUp(1.0f, 1.0f, 0));
    EXPECT_EQ(TOOLBOX_OPEN, w.toolbox->GetState());
    w.toolboxObject->hit = TOOLBOX_HIT_CLOSE;
    EXPECT_EQ(QS_OK, w.toolbox->OnMouseUp(1.0f, 1.0f, 0));
    EXPECT_EQ(TOOLBOX_CLOSING, w.toolbox->GetState());
    EXPECT_EQ(std::vector<int32_t>({5}), w.Scene(0)->resumed);
}

// Saved while open with a second request waiting: a fresh world goes on from the same point.
TEST(Toolbox, AProfileSavedWithTheToolboxOpenComesBackOpen)
{
    ProfileWorld w(FreshAppData());
    ASSERT_EQ(QS_WAIT, AskToolbox(w, 0, 5));
    ASSERT_EQ(QS_WAIT, w.toolbox->QueueRequest(TOOLBOX_REQUEST_TOOLBOX, kToolboxObject, 2, "one", nullptr, 9, 3,
                                               false));
    // Five ticks are half of the opening, so the restored state below is TOOLBOX_OPENING at 0.5.
    Frames(w, 5);
    std::vector<uint8_t> saved = SaveOneChunk(TOOLBOX_CHUNK_ID, [&](CChunkDocument& doc, CChunk* chunk) {
        return QSucceeded(w.commands->SaveToProfile(&doc, doc.CreateChunk(COMMAND_CHUNK_ID, nullptr))) &&
               QSucceeded(w.toolbox->SaveToProfile(&doc, chunk));
    });
    ASSERT_FALSE(saved.empty());

    ProfileWorld fresh(FreshAppData());
    // The fresh world gets an opener of its own, scene 3, to show that loading replaces it.
    ASSERT_EQ(QS_WAIT, AskToolbox(fresh, 3, 1));
    LoadedChunk loaded(saved);
    ASSERT_NE(nullptr, loaded.chunk);
    ASSERT_EQ(QS_OK, fresh.toolbox->LoadFromProfile(loaded.chunk));
    // What the fresh toolbox held went without resuming anything.
    EXPECT_TRUE(fresh.Scene(3)->resumed.empty());
    EXPECT_EQ(TOOLBOX_OPENING, fresh.toolbox->GetState());
    EXPECT_NEAR(0.5f, fresh.toolbox->GetProgress(), 1e-4);
    EXPECT_EQ(0, fresh.toolbox->GetOpener());
    EXPECT_EQ(1u, fresh.toolbox->GetRequestCount());
}

TEST(Toolbox, BrokenChunksLeaveTheToolboxHiddenAndEmpty)
{
    ProfileWorld w(FreshAppData());
    ASSERT_EQ(QS_WAIT, AskToolbox(w, 0, 5));
    ASSERT_EQ(QS_WAIT, AskToolbox(w, 1, 6));
    std::vector<uint8_t> saved =
        SaveOneChunk(TOOLBOX_CHUNK_ID, [&](CChunkDocument& doc, CChunk* chunk) {
            return QSucceeded(w.toolbox->SaveToProfile(&doc, chunk));
        });
    ASSERT_FALSE(saved.empty());
    for (size_t i = 20; i < saved.size(); i++) {
        std::vector<uint8_t> flipped = saved;
        flipped[i] ^= 0xFF;
        ProfileWorld fresh(FreshAppData());
        LoadedChunk loaded(flipped);
        // Some flipped bytes still give a chunk that loads. Only loads that fail are checked.
        if (!loaded.chunk || QSucceeded(fresh.toolbox->LoadFromProfile(loaded.chunk)))
            continue;
        EXPECT_EQ(TOOLBOX_HIDDEN, fresh.toolbox->GetState()) << i;
        EXPECT_EQ(0u, fresh.toolbox->GetRequestCount()) << i;
        EXPECT_EQ(-1, fresh.toolbox->GetOpener()) << i;
    }
}
