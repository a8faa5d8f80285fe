// The interface objects' own records in the profile: what a save writes a load gives back, and
// a record with an element out of range, a count larger than the bytes or the elements, or too
// few bytes fails the load and leaves the object as it was.
#include <gtest/gtest.h>

#include "HiddenObjects/src.v3/interface/ObjectsInterfaceEffects.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceFrames.h"
#include "tests/game/interface/frames/InterfaceFixtures.h"

namespace {

// Checks the profile records by writing and reading them as chunks in a small object world,
// without running the game. One test sets members through script parameters, saves the object and
// loads the bytes into a second one; the other feeds hand-made records to a fresh object. Both
// compare objects through the list of members that Saved returns, so a member left out there goes
// unchecked. The toolbar class only gives the toolbar base a constructor with a fixed kind.
class CTestToolbar : public CObjectsInterfaceToolbarBase {
public:
    CTestToolbar(WorldContext* context, int32_t index) : CObjectsInterfaceToolbarBase(context, OBJECT_KIND_INVENTORY, index) {}
};

// Kind 0 stands for the toolbar, which is built here and given kFrameElements elements, so that
// element numbers in a record have a range to be checked against. Returns null when loading fails.
std::unique_ptr<CObjectsBase> Make(ObjectWorld& w, int32_t kind)
{
    if (kind != 0)
        return MakeInterfaceObject(w, kind);
    std::unique_ptr<CObjectsBase> o(new CTestToolbar(w.ctx.get(), 0));
    const std::vector<uint8_t> bytes = WriteElementInfo(MakeElementInfo(kFrameElements));
    if (QFailed(o->Load()) || QFailed(o->ReadElementInfosFromMemory(bytes.data(), bytes.size())))
        return nullptr;
    return o;
}

// The saved members of each class, in record order.
std::vector<int32_t> Saved(CObjectsBase* o)
{
    if (auto* t = dynamic_cast<CObjectsInterfaceToolbarBase*>(o))
        return {t->m_nPreviousButton, t->m_nNextButton, t->m_nBoundingBox};
    if (auto* p = dynamic_cast<CObjectsInterfacePopups*>(o)) {
        // Follows the popup record: seven element numbers, then the item count, then that many
        // items.
        std::vector<int32_t> v = {p->m_nBackground, p->m_nPreviousButton, p->m_nNextButton, p->m_nUpperBand,
                                  p->m_nLowerBand,  p->m_nCloseButton,    p->m_nItemReference};
        v.push_back((int32_t)p->m_nMessageItemCount);
        for (uint32_t i = 0; i < p->m_nMessageItemCount; i++)
            v.push_back(p->m_pMessageItems[i]);
        return v;
    }
    if (auto* t = dynamic_cast<CObjectsInterfaceToolbox*>(o))
        return {t->m_nCloseButton, t->m_anKept[0], t->m_anKept[1]};
    if (auto* e = dynamic_cast<CObjectsInterfaceEffects*>(o))
        return {e->m_nOwner, e->m_nEffectElement};
    // A class without a branch above yields an empty list, and two empty lists compare equal; a
    // new kind needs its own branch or its checks pass without testing anything.
    return {};
}

}  // namespace

TEST(InterfaceProfile, EachRecordComesBackAsSaved)
{
    const struct {
        int32_t kind;
        std::vector<std::pair<const char*, const char*>> parameters;
    } rows[] = {
        {0, {{"toolbar_click_prev", "e3"}, {"toolbar_click_next", "e4"}, {"toolbar_boundingbox", "e13"}}},
        {OBJECT_KIND_POPUPS,
         {{"popup_background", "e0"}, {"popup_band_down", "e6"}, {"popup_message_items", "e9,e2,e13"}}},
        {OBJECT_KIND_TOOLBOX, {{"toolbox_message_close_button", "e7"}}},
        {OBJECT_KIND_EFFECTS, {{"register_click_effect", "e5"}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.kind);
        ObjectWorld w;
        // The second object gets none of the parameters, so the values set on the first can reach
        // it only through the saved bytes.
        std::unique_ptr<CObjectsBase> saved = Make(w, r.kind), loaded = Make(w, r.kind);
        for (const auto& p : r.parameters)
            ASSERT_EQ(SetParameter(saved.get(), p.first, p.second), QS_HANDLED);
        // The effects object's owner is an object of the game: none in this world.
        if (auto* e = dynamic_cast<CObjectsInterfaceEffects*>(saved.get()))
            e->m_nOwner = -1;
        const std::vector<uint8_t> bytes = SaveObjectChunk(saved.get());
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(LoadObjectChunk(loaded.get(), bytes), QS_OK);
        EXPECT_EQ(Saved(loaded.get()), Saved(saved.get()));
        saved->Release();
        loaded->Release();
    }
}

TEST(InterfaceProfile, ABadRecordFailsTheLoadAndChangesNothing)
{
    // The number of elements is also the first index out of range, so the rows use n - 1 as the
    // last good value and n as the first bad one.
    const int32_t n = (int32_t)kFrameElements;
    const std::vector<int32_t> sevenParts = {0, 1, 2, 3, 4, 5, 6};
    // Puts the seven valid parts in front of a tail that begins with the item count: {2, 8, 9}
    // means two items, 8 and 9, while {2, 8} promises two and holds one. The count 0x40000000
    // times four bytes is 2^32, which wraps to 0 in 32 bits, so a size check by plain
    // multiplication would let it through.
    auto popups = [&](std::vector<int32_t> tail) {
        std::vector<int32_t> v = sevenParts;
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    const struct {
        int32_t kind;
        std::vector<int32_t> record;
        bool good;
    } rows[] = {
        {0, {1, 2, 3}, true},
        {0, {1, -1, n - 1}, true},
        {0, {1, 2, n}, false},
        {0, {-2, 2, 3}, false},
        {0, {1, 2}, false},
        {OBJECT_KIND_POPUPS, popups({2, 8, 9}), true},
        {OBJECT_KIND_POPUPS, popups({0}), true},
        {OBJECT_KIND_POPUPS, popups({2, 8}), false},
        {OBJECT_KIND_POPUPS, popups({2, 8, n}), false},
        {OBJECT_KIND_POPUPS, popups({2, 8, -1}), false},
        {OBJECT_KIND_POPUPS, popups({0x40000000, 1, 2}), false},
        {OBJECT_KIND_POPUPS, popups({-1, 1, 2}), false},
        {OBJECT_KIND_POPUPS, popups(std::vector<int32_t>(1, n + 1)), false},
        {OBJECT_KIND_POPUPS, {0, 1, 2, 3, 4, 5, n, 0}, false},
        {OBJECT_KIND_TOOLBOX, {0, -1, -1}, true},
        {OBJECT_KIND_TOOLBOX, {n, -1, -1}, false},
        {OBJECT_KIND_TOOLBOX, {0, -1}, false},
        {OBJECT_KIND_EFFECTS, {-1, 3}, true},
        {OBJECT_KIND_EFFECTS, {-1, n}, false},
        {OBJECT_KIND_EFFECTS, {7, 3}, false},
        {OBJECT_KIND_EFFECTS, {-1}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.kind) + " " + testing::PrintToString(r.record));
        ObjectWorld w;
        std::unique_ptr<CObjectsBase> o = Make(w, r.kind);
        ASSERT_NE(o, nullptr);
        // Taken before the load, since a failed one must leave these values alone.
        const std::vector<int32_t> before = Saved(o.get());
        // Only the object's own record is varied; the chunk around it comes from the helper.
        const QSTATUS status = LoadObjectChunk(o.get(), ChunkWithRecord(w, Words(r.record)));
        if (r.good) {
            EXPECT_EQ(status, QS_OK);
        } else {
            EXPECT_TRUE(QFailed(status));
            // A record can fail at its last value: {1, 2, n} must not leave 1 and 2 behind in the
            // first two members.
            EXPECT_EQ(Saved(o.get()), before);
        }
        o->Release();
    }
}
