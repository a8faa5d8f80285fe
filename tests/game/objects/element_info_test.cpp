// The element-info file: every field read back, the name index, and the files that must be
// refused without touching the object.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/game/objects/ObjectFixtures.h"

namespace {

// Three elements covering the optional parts: effect parameters, empty names, animations,
// zones and object positions.
EIFile ThreeElements()
{
    // The counts here set the bounds the other tests rely on: three elements, so element
    // references run from 0 to 2, and two zones, so zone references run from 0 to 1. RefusedFiles
    // breaks these bounds one at a time, so adding an element or a zone means changing its table
    // too.
    EIFile f;
    f.scrollCamera = 1;
    f.textureLevel = -2;
    f.textureCost = 4096;
    f.name = "kitchen";
    f.layerMin = 1;
    f.layerMax = 3;
    EIElement cup;
    cup.name = "cup";
    cup.kindByte = 9;
    // The highest draw order accepted with three elements; RefusedFiles shows that 3 is turned
    // away.
    cup.drawOrder = 2;
    cup.auxiliary = 1;
    cup.textureFlag = 1;
    cup.pickable = 0;
    cup.infoByte = 5;
    cup.type = 5;
    cup.lockRef = 2;
    cup.color = 0x80112233u;
    cup.effect = 3;
    cup.effectPeriod = 2.5f;
    cup.effectLow = 7;
    cup.effectHigh = 200;
    cup.effectAngle = -45.0f;
    cup.layer = 2;
    cup.textFormat = 4;
    cup.textZone = 1;
    cup.hitElement = 0;        // itself: none
    cup.hitZone = 0;
    // Element 0 points at element 1 here, so the number must survive the read, unlike the two
    // references to itself.
    cup.highlightElement = 1;
    cup.highlightZone = -1;
    cup.zone = 1;
    cup.value = 0;             // itself: none
    // The first entry of each list has an empty name and the second a real one, because the reader
    // turns an empty name into a null pointer here and both outcomes are checked.
    cup.positions = {{1.0f, 2.0f, 3.0f, ""}, {4.0f, 5.0f, 6.0f, "shelf"}};
    cup.rotations = {{0.5f, ""}, {1.5f, "tilted"}};
    cup.scales = {{2.0f, ""}, {0.5f, "small"}};
    cup.animations = {{1, 9, 2.5f, 0, 3, ""}, {0, 0, 1.0f, 4, 4, "jump"}};
    cup.textureAnim = 1;
    cup.extra = {{{1, 2, 3, 4}}, {{5, 6, 7, 8}}};
    cup.bounds = {{-1.0f, -2.0f, 3.0f, 4.0f}};
    cup.size = {{10.0f, 20.0f, 30.0f}};
    cup.pivot = {{1.5f, 2.5f, 3.5f}};
    cup.anchor = {{4.5f, 5.5f, 6.5f}};
    cup.centre = {{7.5f, 8.5f, 9.5f}};
    cup.textureLoop = 1;
    // Apple and box set no positions, rotations or scales, yet the file loads. The defaults of
    // EIElement therefore hold at least one of each, since a file in which one of these lists is
    // empty is refused.
    EIElement apple;
    apple.name = "apple";
    apple.hitElement = 0;      // another element
    apple.highlightElement = 1;  // itself: none
    EIElement box;
    box.name = "box";
    box.drawOrder = 0;
    box.value = 1;
    f.elements = {cup, apple, box};
    f.zones = {{"door", 3, 1, 0.0f, 1.0f, 2.0f, 3.0f}, {"", 4, 0, 10.0f, 11.0f, 12.0f, 13.0f}};
    f.positions = {{5.0f, 6.0f, 7.0f, ""}, {8.0f, 9.0f, 10.0f, "far away"}};
    f.steps = {1, 0, 1};
    // The repeated sound shows that the object's sound list is a set: three entries in the file
    // become two in the list.
    f.sounds = {"click", "bell", "click"};
    return f;
}

}  // namespace

// Nearly every value in the fixture differs from its neighbours, so a field read at the wrong
// offset or in the wrong order shows up as a mismatch. The fatal ASSERT checks stand before
// pointers and arrays that the following lines dereference.
TEST(ElementInfo, EveryFieldIsReadBack)
{
    ObjectWorld w;
    w.Put(0, u".raw", WriteElementInfo(ThreeElements()));
    auto o = w.MakeObject(0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_bScrollCamera, 1);
    EXPECT_EQ(o->m_cTextureLevel, -2);
    EXPECT_EQ(o->m_nTextureCost, 4096u);
    EXPECT_STREQ(o->m_pszName, "kitchen");
    EXPECT_EQ(o->m_nLayerMin, 1);
    EXPECT_EQ(o->m_nLayerMax, 3);
    ASSERT_EQ(o->m_nElementCount, 3u);

    const SElementInfo* cup = o->GetElement(0);
    EXPECT_EQ(cup->m_nIndex, 0);
    EXPECT_EQ(cup->m_cKindByte, 9);
    EXPECT_EQ(cup->m_nDrawOrder, 2);
    EXPECT_EQ(cup->m_bAuxiliary, 1);
    EXPECT_EQ(cup->m_bTextureFlag, 1);
    EXPECT_EQ(cup->m_bPickable, 0);
    EXPECT_EQ(cup->m_cInfoByte, 5);
    EXPECT_EQ(cup->m_nType, 5);
    EXPECT_EQ(cup->m_nLockScreenRef, 2);
    EXPECT_EQ(cup->m_nColorBase, 0x80112233u);
    EXPECT_EQ(cup->m_nEffect, 3);
    ASSERT_NE(cup->m_pEffectParams, nullptr);
    EXPECT_EQ(cup->m_pEffectParams->fPeriod, 2.5f);
    EXPECT_EQ(cup->m_pEffectParams->bLow, 7);
    EXPECT_EQ(cup->m_pEffectParams->bHigh, 200);
    EXPECT_EQ(cup->m_pEffectParams->fAngle, -45.0f);
    EXPECT_EQ(cup->m_nLayer, 2);
    EXPECT_EQ(cup->m_nTextFormat, 4);
    EXPECT_EQ(cup->m_nTextZone, 1);
    // The file says 0 and this is element 0, so the reference to itself becomes -1. The same rule
    // gives -1 for m_nInfoValue below.
    EXPECT_EQ(cup->m_nHitElement, -1);
    EXPECT_EQ(cup->m_nHitZone, 0);
    EXPECT_EQ(cup->m_nHighlightElement, 1);
    EXPECT_EQ(cup->m_nHighlightZone, -1);
    EXPECT_EQ(cup->m_nZone, 1);
    EXPECT_EQ(cup->m_nInfoValue, -1);
    EXPECT_STREQ(cup->m_pszName, "cup");
    ASSERT_EQ(cup->m_nPositionCount, 2u);
    // An empty position name is stored as null, so code that compares these names must test the
    // pointer first. The rotations, scales and animations follow the same rule.
    EXPECT_EQ(cup->m_pPositions[0].pszName, nullptr);
    EXPECT_FLOAT_EQ(cup->m_pPositions[0].z, 3.0f);
    EXPECT_STREQ(cup->m_pPositions[1].pszName, "shelf");
    EXPECT_FLOAT_EQ(cup->m_pPositions[1].x, 4.0f);
    ASSERT_EQ(cup->m_nRotationCount, 2u);
    EXPECT_FLOAT_EQ(cup->m_pRotations[1].fValue, 1.5f);
    EXPECT_STREQ(cup->m_pRotations[1].pszName, "tilted");
    ASSERT_EQ(cup->m_nScaleCount, 2u);
    EXPECT_FLOAT_EQ(cup->m_pScales[0].fValue, 2.0f);
    EXPECT_EQ(cup->m_pScales[0].pszName, nullptr);
    ASSERT_EQ(cup->m_nAnimationCount, 2u);
    EXPECT_EQ(cup->m_pAnimations[0].nMode, 1);
    EXPECT_EQ(cup->m_pAnimations[0].bByte, 9);
    EXPECT_FLOAT_EQ(cup->m_pAnimations[0].fSeconds, 2.5f);
    EXPECT_EQ(cup->m_pAnimations[0].nLastFrame, 3u);
    EXPECT_EQ(cup->m_pAnimations[0].pszName, nullptr);
    EXPECT_STREQ(cup->m_pAnimations[1].pszName, "jump");
    EXPECT_EQ(cup->m_pAnimations[1].nFirstFrame, 4u);
    EXPECT_EQ(cup->m_bTextureAnim, 1);
    ASSERT_EQ(cup->m_nExtraCount, 2u);
    // The last value of the second row: with four values to a row, [1][3] is the eighth number, so
    // a wrong row length would give something else.
    EXPECT_EQ(cup->m_pExtra[1][3], 8u);
    EXPECT_FLOAT_EQ(cup->m_rcBounds[3], 4.0f);
    EXPECT_FLOAT_EQ(cup->m_fHeight, 20.0f);
    EXPECT_FLOAT_EQ(cup->m_fDepth, 30.0f);
    EXPECT_FLOAT_EQ(cup->m_vPivot.z, 3.5f);
    EXPECT_FLOAT_EQ(cup->m_vAnchor.x, 4.5f);
    EXPECT_FLOAT_EQ(cup->m_vCentre.y, 8.5f);
    EXPECT_EQ(cup->m_bTextureLoop, 1);
    // Run-time defaults.
    EXPECT_EQ(cup->m_nDrawOrderOverride, -1);
    EXPECT_EQ(cup->m_nTextIndex, -1);
    EXPECT_EQ(cup->m_nScoreParam, -1);
    EXPECT_EQ(cup->m_nLayerMask, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(cup->m_fAlpha, 1.0f);
    EXPECT_EQ(cup->m_cAlpha, 255);

    // The mirror of element 0: for apple, 0 names another element and is kept, while its highlight
    // reference 1 is its own index and becomes -1.
    EXPECT_EQ(o->GetElement(1)->m_nHitElement, 0);
    EXPECT_EQ(o->GetElement(1)->m_nHighlightElement, -1);
    // The parameter block exists only where an effect needs it, so readers of m_pEffectParams must
    // expect null. Cup with effect 3 has one, apple with the default effect has none.
    EXPECT_EQ(o->GetElement(1)->m_pEffectParams, nullptr);
    EXPECT_EQ(o->GetElement(2)->m_nInfoValue, 1);
    EXPECT_EQ(o->GetDrawOrder(2), 0);

    ASSERT_EQ(o->m_nZoneCount, 2u);
    EXPECT_STREQ(o->m_pZones[0].pszName, "door");
    EXPECT_EQ(o->m_pZones[0].nValue, 3);
    EXPECT_EQ(o->m_pZones[0].bByte, 1);
    // The last of the four floats of the second zone, which also proves that the empty name before
    // it was consumed correctly.
    EXPECT_FLOAT_EQ(o->m_pZones[1].y1, 13.0f);
    ASSERT_NE(o->m_pZones[1].pszName, nullptr);  // zone names are always kept
    EXPECT_STREQ(o->m_pZones[1].pszName, "");
    ASSERT_EQ(o->m_nPositionCount, 2u);
    EXPECT_EQ(o->m_pPositions[0].pszName, nullptr);
    EXPECT_FLOAT_EQ(o->m_pPositions[0].x, 5.0f);
    EXPECT_STREQ(o->m_pPositions[1].pszName, "far away");
    ASSERT_EQ(o->m_nChapterStepCount, 3u);
    EXPECT_EQ(o->m_pChapterSteps[2], 1);
    EXPECT_EQ(o->m_listSounds.GetCount(), 2);  // "click" once
}

// By name the order is apple, box, cup, which is not the file order, so a look-up that returned
// the place in the sorted index would give 0 for "apple" and not 1.
TEST(ElementInfo, FindsEveryElementByNameAndNothingElse)
{
    ObjectWorld w;
    w.Put(0, u".raw", WriteElementInfo(ThreeElements()));
    auto o = w.MakeObject(0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->FindElementIndex("cup"), 0);
    EXPECT_EQ(o->FindElementIndex("apple"), 1);
    EXPECT_EQ(o->FindElementIndex("box"), 2);
    // The absent names probe each edge of a binary search: "a" sorts before all the elements,
    // "zzz" after them, "bowl" between apple and box, "cu" is a prefix of a real name and
    // "cupboard" an extension of one.
    for (const char* absent : {"bowl", "a", "zzz", "cu", "cupboard", ""})
        EXPECT_EQ(o->FindElementIndex(absent), -1) << absent;
    EXPECT_EQ(o->FindElementIndex(nullptr), -1);

    // A file without elements is valid, and the search must cope with an empty index.
    w.Put(1, u".raw", WriteElementInfo(EIFile{}));
    auto empty = w.MakeObject(1);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->m_nElementCount, 0u);
    EXPECT_EQ(empty->FindElementIndex("cup"), -1);
}

TEST(ElementInfo, ManyElementsAreFoundThroughTheSortedIndex)
{
    ObjectWorld w;
    // The names e0 to e36 sort as text, so e10 comes straight after e1 and before e2. The sorted
    // place and the element number therefore differ for most entries, and the result must be the
    // element number.
    EIFile f = MakeElementInfo(37);
    w.Put(0, u".raw", WriteElementInfo(f));
    auto o = w.MakeObject(0);
    ASSERT_NE(o, nullptr);
    for (uint32_t i = 0; i < 37; i++)
        EXPECT_EQ(o->FindElementIndex(("e" + std::to_string(i)).c_str()), (int32_t)i);
}

TEST(ElementInfo, AnEmptyStepTableKeepsTheTableMadeByLoad)
{
    ObjectWorld w;
    // The number of chapters sizes the step table that Load makes, filled with zeros. A file with
    // steps replaces that table, as the three steps of ThreeElements do; a file with none must
    // leave all six entries alone.
    w.services.chapters = 6;
    EIFile f = MakeElementInfo(1);
    f.steps.clear();
    w.Put(0, u".raw", WriteElementInfo(f));
    auto o = w.MakeObject(0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_nChapterStepCount, 6u);
    for (uint32_t i = 0; i < 6; i++)
        EXPECT_EQ(o->m_pChapterSteps[i], 0);
}

TEST(ElementInfo, EveryTruncatedPrefixFailsAndLeavesTheObjectAsItWas)
{
    ObjectWorld w;
    const std::vector<uint8_t> full = WriteElementInfo(ThreeElements());
    // The object starts with two elements named by MakeElementInfo while the file under test has
    // three, so even a partly applied read would change the count or the name checked in the loop.
    w.Put(0, u".raw", WriteElementInfo(MakeElementInfo(2)));
    auto o = w.MakeObject(0);
    ASSERT_NE(o, nullptr);
    // The loop stops one byte short of the whole file, so even a file lacking only its last byte
    // must fail. The same object is used for every length, which also shows that a failed read
    // leaves nothing behind to disturb the next one.
    for (size_t n = 0; n < full.size(); n++) {
        EXPECT_TRUE(QFailed(o->ReadElementInfosFromMemory(full.data(), n))) << n;
        ASSERT_EQ(o->m_nElementCount, 2u) << n;
        ASSERT_STREQ(o->GetElement(1)->m_pszName, "e1") << n;
    }
    // After all those failures the complete file still replaces the old contents.
    EXPECT_EQ(o->ReadElementInfosFromMemory(full.data(), full.size()), QS_OK);
    EXPECT_EQ(o->m_nElementCount, 3u);
}

TEST(ElementInfo, RefusedFiles)
{
    ObjectWorld w;
    // In the case names E is the element count, 3, and Z the zone count, 2. Each case spoils one
    // thing in an otherwise valid file, so the refusal can only come from that change.
    const struct {
        const char* what;
        std::function<void(EIFile&)> change;
        QSTATUS expected;
    } cases[] = {
        {"version 494", [](EIFile& f) { f.version = 494; }, QS_INVALIDDATA},
        {"index count E + 1", [](EIFile& f) { f.indexCount = 4; f.nameIndex = {0, 1, 2, 0}; }, QS_INVALIDDATA},
        {"index count E - 1", [](EIFile& f) { f.indexCount = 2; f.nameIndex = {0, 1}; }, QS_INVALIDDATA},
        {"index entry past the elements", [](EIFile& f) { f.nameIndex = {0, 1, 3}; }, QS_INVALIDDATA},
        {"a 5,000-byte text", [](EIFile& f) { f.elements[1].name = std::string(5000, 'x'); }, QS_INVALIDDATA},
        {"a 4,097-byte object name", [](EIFile& f) { f.name = std::string(4097, 'n'); }, QS_INVALIDDATA},
        {"type 30", [](EIFile& f) { f.elements[0].type = 30; }, QS_INVALIDDATA},
        {"type -1", [](EIFile& f) { f.elements[0].type = -1; }, QS_INVALIDDATA},
        {"effect 6", [](EIFile& f) { f.elements[2].effect = 6; }, QS_INVALIDDATA},
        {"lock reference -5", [](EIFile& f) { f.elements[0].lockRef = -5; }, QS_INVALIDDATA},
        {"lock reference E", [](EIFile& f) { f.elements[0].lockRef = 3; }, QS_INVALIDDATA},
        {"draw order E", [](EIFile& f) { f.elements[1].drawOrder = 3; }, QS_INVALIDDATA},
        {"hit element E", [](EIFile& f) { f.elements[1].hitElement = 3; }, QS_INVALIDDATA},
        {"highlight element -2", [](EIFile& f) { f.elements[1].highlightElement = -2; }, QS_INVALIDDATA},
        {"value E", [](EIFile& f) { f.elements[1].value = 7; }, QS_INVALIDDATA},
        {"text zone Z", [](EIFile& f) { f.elements[0].textZone = 2; }, QS_INVALIDDATA},
        {"hit zone Z", [](EIFile& f) { f.elements[1].hitZone = 2; }, QS_INVALIDDATA},
        {"highlight zone -3", [](EIFile& f) { f.elements[1].highlightZone = -3; }, QS_INVALIDDATA},
        {"clip zone Z", [](EIFile& f) { f.elements[2].zone = 5; }, QS_INVALIDDATA},
        {"no position", [](EIFile& f) { f.elements[2].positions.clear(); }, QS_INVALIDDATA},
        {"no rotation", [](EIFile& f) { f.elements[2].rotations.clear(); }, QS_INVALIDDATA},
        {"no scale", [](EIFile& f) { f.elements[0].scales.clear(); }, QS_INVALIDDATA},
        {"E = 0x7FFFFFFF", [](EIFile& f) { f.elementCount = 0x7FFFFFFF; }, QS_INVALIDDATA},
        {"E = 4 with three records", [](EIFile& f) { f.elementCount = 4; }, QS_OK},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one case's damage out of the next.
        EIFile f = ThreeElements();
        c.change(f);
        const std::vector<uint8_t> bytes = WriteElementInfo(f);
        w.Put(0, u".raw", WriteElementInfo(MakeElementInfo(2)));
        auto o = w.MakeObject(0);
        ASSERT_NE(o, nullptr);
        // Cleared so that the error checked at the end of the loop can only come from this read.
        w.ctx->m_nLastError = 0;
        // QS_OK in the table: any failure (where the reading stops depends on the bytes).
        const QSTATUS status = o->ReadElementInfosFromMemory(bytes.data(), bytes.size());
        if (c.expected == QS_OK) {
            EXPECT_TRUE(QFailed(status)) << c.what;
        } else {
            EXPECT_EQ(status, c.expected) << c.what;
        }
        EXPECT_EQ(o->m_nElementCount, 2u) << c.what;
        EXPECT_STREQ(o->m_pszName, "object") << c.what;
        // With an element count of 0x7FFFFFFF, the reader must turn the file down by checking the
        // count, not by trying a huge allocation and failing.
        EXPECT_NE(w.ctx->m_nLastError, QS_OUTOFMEMORY) << c.what;
    }
}

TEST(ElementInfo, AnOldVersionTellsTheWorldToRebuild)
{
    ObjectWorld w;
    EIFile f = MakeElementInfo(1);
    f.version = 494;
    w.Put(0, u".raw", WriteElementInfo(f));
    // The object is built by hand so that Load and the file read are separate steps. Load succeeds
    // although the stored file is of the wrong version, which pins the failure on
    // ReadElementInfos.
    CTestObject o(w.ctx.get(), 513, 0);
    ASSERT_EQ(o.Load(), QS_OK);
    EXPECT_EQ(o.ReadElementInfos(ObjectWorld::FileName(0, u".raw").c_str()), QS_INVALIDDATA);
    EXPECT_EQ(w.ctx->m_nLastError, QS_INVALIDDATA);
    // The context keeps the text shown to the user as well as the status; the line break is part
    // of the message.
    EXPECT_EQ(QUtf16ToUtf8(w.ctx->m_szLastError), "Invalid construction,\na new construction must be made");
    // A missing file is a plain failure.
    EXPECT_EQ(o.ReadElementInfos(u"missing.raw"), QS_FAIL);
}

TEST(ElementInfo, ReloadingReadsTheFileAgainAfterReleasingTheModel)
{
    ObjectWorld w;
    EIFile f = MakeElementInfo(2);
    w.PutObject(0, f, ModelRecipe{2});
    auto o = w.MakeObject(0);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->LoadReleaseModel(0), QS_OK);
    // The text is a heap copy handed over with the message. The message is left waiting so that
    // the reload has something to discard.
    o->PostObjectMessage(StrDuplicateA("pending"), 1, 2);
    f.elements[1].name = "renamed";
    // The new file must be in place before the reload, and the call log is emptied after the
    // set-up so that the count of ResetScript covers the reload alone.
    w.Put(0, u".raw", WriteElementInfo(f));
    w.services.calls.clear();
    EXPECT_EQ(o->ReloadElementInfos(), QS_OK);
    EXPECT_FALSE(o->IsModelLoaded());
    EXPECT_EQ(o->m_listMessages.GetCount(), 0);
    EXPECT_EQ(w.services.Count("ResetScript"), 1u);
    // Finding the new name shows that the name index was rebuilt along with the elements.
    EXPECT_EQ(o->FindElementIndex("renamed"), 1);

    // With the file gone the reload reports the same plain failure as a direct read of a missing
    // file.
    w.files.erase(ObjectWorld::FileName(0, u".raw"));
    EXPECT_EQ(o->ReloadElementInfos(), QS_FAIL);
}
