// Raw meshes (.3dx, .obj, builder) and keyframe modifiers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Qualtro3D/3DObjectModifier.h"
#include "Qualtro3D/3DObjectRaw.h"
#include "Qualtro3D/3DTextureRaw.h"
#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsFile.h"
#include "QualtroUtils/UtilsStream.h"
#include "tests/engine_assets/AssetsTestUtil.h"
#include "tools/fixtures/Fixtures.h"
#include "tools/fixtures/FixturesMesh.h"

using qfix::Bytes;

// Gives each test its own context, made before the body and freed after it. Modifiers and meshes
// take a pointer to it, so a test has to release them before it ends. Step() also writes the frame
// length into it, so that value carries over between objects within one test.
class MeshesTest : public ::testing::Test {
protected:
    void SetUp() override { ctx = NewTestContext(); }
    void TearDown() override { FreeTestContext(ctx); }
    WorldContext* ctx = nullptr;
};

namespace {

// Modifier of a kind built in code from (duration, values...) records.
C3DObjectModifier* MakeModifier(WorldContext* ctx, uint32_t type, const std::vector<float>& words, uint32_t records)
{
    // The order is Build, then Create with the records. The caller owns the result and ends it
    // with Release() followed by delete, as the tests below do. EXPECT is used because ASSERT
    // cannot appear in a function that returns a value.
    C3DObjectModifier* m = CreateObjectModifier(type, ctx);
    EXPECT_EQ(m->Build(nullptr, 0, 0, 0, 1.0f), QS_OK);
    // The floats are copied bit for bit, not converted, so a colour can travel through the same
    // vector as a raw 32-bit word. records counts records, not words: a scale record takes 2
    // words, a rotation record 4.
    std::vector<uint32_t> raw(words.size());
    memcpy(raw.data(), words.data(), words.size() * 4);
    EXPECT_EQ(m->Create(nullptr, 0, raw.data(), records, 64, 1.0f), QS_OK);
    return m;
}

// Evaluate() takes no time argument: the frame length goes in through the context. It advances
// first and then writes the value, so one step of 0.5 gives the value at 0.5. out must point to
// the type of the kind: float for scale, C3DVector for rotation and position, int32_t for alpha,
// C3DColor for colour.
void Step(WorldContext* ctx, C3DObjectModifier* m, double ticks, void* out)
{
    ctx->m_dFrameStep = ticks;
    m->Evaluate(out);
}

}  // namespace

TEST_F(MeshesTest, ModifierBlendingTable)
{
    // Both records are 1 long, with values 1 and 2. A step of 0.5 blends to 1 + 0.5 * (2 - 1) =
    // 1.5. Steps of 0.5 and 1.0 stand half way through record 1, where blending back gives 2 + 0.5
    // * (1 - 2) = 1.5 and plain LOOP holds 2. One more step of 1.0 makes 2.5, which wraps at 2 to
    // the middle of record 0.
    struct Case {
        int32_t mode;
        std::vector<double> steps;
        float expected;
        bool finished;
    } cases[] = {
        {MODIFIER_MODE_LOOP_BLEND, {0.5}, 1.5f, false},
        {MODIFIER_MODE_LOOP_BLEND, {0.5, 1.0}, 1.5f, false},  // second record blends back to the first
        {MODIFIER_MODE_LOOP, {0.5, 1.0}, 2.0f, false},        // last record without blending
        {MODIFIER_MODE_LOOP, {0.5, 1.0, 1.0}, 1.5f, false},   // wrapped to the first record
        {MODIFIER_MODE_ONCE, {0.5, 1.0, 1.0}, 2.0f, true},    // finished, stays on the last record
        {MODIFIER_MODE_STOP, {0.5}, 1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        C3DObjectModifier* m = MakeModifier(ctx, MODIFIER_SCALE, {1, 1, 1, 2}, 2);
        m->SetMode(c.mode, true);
        // Starts at -1, which no case expects, so a call that writes nothing is noticed.
        float v = -1;
        for (double s : c.steps)
            Step(ctx, m, s, &v);
        EXPECT_FLOAT_EQ(v, c.expected);
        EXPECT_EQ(m->IsFinished(), c.finished);
        m->Release();
        delete m;
    }
}

TEST_F(MeshesTest, ModifierKindsValues)
{
    // rotation the short way: 3.0 to -3.0 passes through pi
    C3DObjectModifier* rot = MakeModifier(ctx, MODIFIER_ROTATION, {1, 3.0f, 0, 0, 1, -3.0f, 0, 0}, 2);
    C3DVector r;
    Step(ctx, rot, 0.5, &r);
    // The plain difference is -6, so a full turn is added and the way is 0.2832. Half of it on top
    // of 3.0 gives about 3.1416; blending the raw numbers would give 0.
    EXPECT_NEAR(r.x, 3.0f + 0.5f * (6.2831855f - 6.0f), 1e-4);
    rot->Release();
    delete rot;
    // alpha 0 to 1 at half gives 127
    C3DObjectModifier* alpha = MakeModifier(ctx, MODIFIER_ALPHA, {1, 0.0f, 1, 1.0f}, 2);
    int32_t a = 0;
    Step(ctx, alpha, 0.5, &a);
    // Half of 255 is 127.5 and the fraction is cut off, not rounded up.
    EXPECT_EQ(a, 127);
    alpha->Release();
    delete alpha;
    // colour channels blend separately
    std::vector<float> cw(4);
    // As a float, 0xFF804020 is a NaN pattern, so memcpy puts it in the vector without a float
    // conversion that could change the bits. Half way from 0, each byte is halved and cut: FF to
    // 7F, 80 to 40, 40 to 20, 20 to 10.
    uint32_t c0 = 0x00000000u, c1 = 0xFF804020u;
    cw[0] = 1;
    memcpy(&cw[1], &c0, 4);
    cw[2] = 1;
    memcpy(&cw[3], &c1, 4);
    C3DObjectModifier* col = MakeModifier(ctx, MODIFIER_COLOR, cw, 2);
    C3DColor c = 0;
    Step(ctx, col, 0.5, &c);
    EXPECT_EQ(c, 0x7F402010u);
    col->Release();
    delete col;
    // position records become relative to the first and are not blended
    C3DObjectModifier* pos = MakeModifier(ctx, MODIFIER_POSITION, {1, 5, 5, 5, 1, 6, 7, 8}, 2);
    C3DVector p;
    // 1.5 is half way through record 1. Its value is (6,7,8) - (5,5,5) = (1,2,3), taken whole; a
    // blend back to the first record would give x = 0.5.
    Step(ctx, pos, 1.5, &p);
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.z, 3.0f);
    pos->Release();
    delete pos;
    // a paused modifier returns the same value each frame
    C3DObjectModifier* sc = MakeModifier(ctx, MODIFIER_SCALE, {1, 1, 1, 2}, 2);
    float v1, v2;
    // This step gives 1.25. Without the pause the two later steps would bring the value to 1.75.
    Step(ctx, sc, 0.25, &v1);
    sc->SetPaused(true);
    Step(ctx, sc, 0.25, &v2);
    Step(ctx, sc, 0.25, &v2);
    EXPECT_FLOAT_EQ(v1, v2);
    sc->Release();
    delete sc;
}

TEST_F(MeshesTest, ModifierRangeAndPosition)
{
    // Ten records of length 1 give ten keys, so key numbers and record numbers are the same in the
    // checks that follow.
    std::vector<float> recs;
    for (int i = 0; i < 10; i++)
        recs.insert(recs.end(), {1.0f, (float)i});
    C3DObjectModifier* m = MakeModifier(ctx, MODIFIER_SCALE, recs, 10);
    ASSERT_EQ(m->GetKeyCount(), 10u);
    // A range of 0 to 0 covers all ten keys here, not just key 0, and the return value is the
    // number of keys covered.
    EXPECT_EQ(m->SetRange(0, 0, 2.0f, true), 10u);
    EXPECT_FLOAT_EQ(m->GetState()->fSpeed, 10.0f / 60.0f);
    // The end key is part of the range, and play moves to record 3, where the start key lies.
    m->SetRange(3, 5, 0.0f, true);
    EXPECT_EQ(m->GetState()->nRecord, 3u);
    EXPECT_EQ(m->GetState()->nEndKey, 5u);
    // SetPosition picks record i (the records are 1 long: 0.45 of 10 is record 4)
    m->SetPosition(0.45f);
    EXPECT_EQ(m->GetState()->nRecord, 4u);
    EXPECT_NEAR(m->GetState()->fTime, 0.5f, 1e-5);
    m->SetPosition(1.0f);  // the end of the last record changes nothing
    EXPECT_EQ(m->GetState()->nRecord, 4u);
    m->Release();
    delete m;
    // keys every key duration within a record, but only one in the last record
    C3DObjectModifier* k = MakeModifier(ctx, MODIFIER_SCALE, {2.5f, 1, 2.5f, 2}, 2);
    ASSERT_EQ(k->GetKeyCount(), 4u);
    EXPECT_EQ(k->GetKeys()[2].nRecord, 0u);
    EXPECT_FLOAT_EQ(k->GetKeys()[2].fTime, 2.0f);
    EXPECT_EQ(k->GetKeys()[3].nRecord, 1u);
    k->Release();
    delete k;
}

TEST_F(MeshesTest, ModifierPlayPositionSpeedAndTarget)
{
    // The lengths are 1, 4 and 1, so a time of 2.5 is valid in record 1 but would be past the end
    // of either other record.
    C3DObjectModifier* m = MakeModifier(ctx, MODIFIER_SCALE, {1.0f, 1.0f, 4.0f, 2.0f, 1.0f, 3.0f}, 3);
    m->SetPlayPosition(1, 2.5f);
    uint32_t record = 0;
    float time = 0.0f;
    m->GetPlayPosition(&record, &time);
    EXPECT_EQ(record, 1u);
    EXPECT_FLOAT_EQ(time, 2.5f);
    // A position the records do not have restarts at the first one.
    for (auto bad : {std::make_pair(3u, 0.5f), std::make_pair(0u, NAN), std::make_pair(1u, -1.0f)}) {
        m->SetPlayPosition(bad.first, bad.second);
        m->GetPlayPosition(&record, &time);
        EXPECT_EQ(record, 0u);
        EXPECT_FLOAT_EQ(time, 0.0f);
    }
    m->SetSpeed(0.25f);
    EXPECT_FLOAT_EQ(m->GetState()->fSpeed, 0.25f);
    float value = 0.0f;
    // Speed multiplies the frame length: 2.0 * 0.25 = 0.5. This relies on the loop above having
    // left the play time at 0.
    Step(ctx, m, 2.0, &value);
    EXPECT_FLOAT_EQ(m->GetState()->fTime, 0.5f);
    m->SetTarget(7);
    EXPECT_EQ(m->GetTarget(), 7u);
    m->Release();
    delete m;
}

namespace {

// Modifier data (after the record count) of a scale modifier.
Bytes ScaleModifierData(uint32_t version, uint32_t keys, const std::vector<std::pair<uint32_t, float>>& keyList,
                        const std::vector<float>& records)
{
    // The layout is version at byte 0, target at 4, key duration at 8, key count at 12, then 8
    // bytes per key (record number and time), then the records. Tests that patch bytes depend on
    // these offsets.
    Bytes b;
    auto put = [&](const void* p, size_t n) { b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
    float kd = 1.0f;
    uint32_t target = 0;
    put(&version, 4);
    put(&target, 4);
    put(&kd, 4);
    // The count is written as given and not taken from keyList, so a caller can make the header
    // disagree with the keys that follow.
    put(&keys, 4);
    for (auto& k : keyList) {
        put(&k.first, 4);
        put(&k.second, 4);
    }
    for (float f : records)
        put(&f, 4);
    return b;
}

// The record count is passed beside the stream because the data does not hold it. The modifier is
// released and deleted whether or not Load() succeeded, so a refused load must leave it in a state
// that Release() can handle.
QSTATUS LoadModifierBytes(WorldContext* ctx, uint32_t type, const Bytes& b, uint32_t records)
{
    C3DObjectModifier* m = CreateObjectModifier(type, ctx);
    CStreamStatic s(STREAM_READ, const_cast<uint8_t*>(b.data()), (uint32_t)b.size(), 0);
    s.Open();
    QSTATUS r = m->Load(&s, records);
    m->Release();
    delete m;
    return r;
}

}  // namespace

TEST_F(MeshesTest, ModifierLoadRefusesBadData)
{
    // Version 3 with two keys and two records: 16 + 2 * 8 + 2 * 8 = 48 bytes. The refused variants
    // that follow mostly change one thing in it, so a failure points to one check.
    Bytes good = ScaleModifierData(3, 2, {{0, 0}, {1, 0}}, {1, 1, 1, 2});
    EXPECT_EQ(LoadModifierBytes(ctx, MODIFIER_SCALE, good, 2), QS_OK);
    EXPECT_EQ(LoadModifierBytes(ctx, MODIFIER_SCALE, ScaleModifierData(2, 2, {{0, 0}, {1, 0}}, {1, 1, 1, 2}), 2), QS_FAIL);
    EXPECT_EQ(LoadModifierBytes(ctx, MODIFIER_SCALE, ScaleModifierData(3, 0, {}, {1, 1, 1, 2}), 2), QS_FAIL);
    EXPECT_EQ(LoadModifierBytes(ctx, MODIFIER_SCALE, ScaleModifierData(3, 2, {{0, 0}, {2, 0}}, {1, 1, 1, 2}), 2),
              QS_FAIL);  // key names record 2 of 2
    EXPECT_EQ(LoadModifierBytes(ctx, MODIFIER_SCALE, ScaleModifierData(3, 2, {{0, 0}, {1, 0}}, {1, 1, 0, 2}), 2),
              QS_FAIL);  // zero duration
    EXPECT_EQ(LoadModifierBytes(ctx, MODIFIER_SCALE, ScaleModifierData(3, 2, {{0, 0}, {1, 0}}, {1, 1, -1, 2}), 2),
              QS_FAIL);
    // The header claims a million keys while the data has bytes for one key and one record.
    EXPECT_EQ(LoadModifierBytes(ctx, MODIFIER_SCALE, ScaleModifierData(3, 1000000, {{0, 0}}, {1, 1}), 1), QS_FAIL);
    // Cuts the good data at each length from 0 to 47 bytes, so the end falls inside each field
    // once. Any status but QS_OK will do, as the kind of failure is not part of the rule.
    for (size_t n = 0; n < good.size(); n++)
        EXPECT_NE(LoadModifierBytes(ctx, MODIFIER_SCALE, Bytes(good.begin(), good.begin() + n), 2), QS_OK) << n;
    // The types used as slots in an .ani.raw file run from 0 to 6, so 7 is the first number past
    // them, and the answer is a null pointer, not an object of some default kind.
    EXPECT_EQ(CreateObjectModifier(7, ctx), nullptr);
}

TEST_F(MeshesTest, ModifierLoadChecksKeyTimesAndKeyDuration)
{
    // A key time is measured inside its record, here 1 long, and both ends count: 1.0 is accepted,
    // while 1.5 and -0.5 are refused. The key duration has to be finite.
    struct Case {
        float keyTime, keyDuration;
        QSTATUS expected;
    } cases[] = {
        {0.5f, 1.0f, QS_OK},   {1.0f, 1.0f, QS_OK},   {-0.5f, 1.0f, QS_FAIL},
        {1.5f, 1.0f, QS_FAIL}, {1e30f, 1.0f, QS_FAIL}, {0.0f, NAN, QS_FAIL}, {0.0f, INFINITY, QS_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyTime);
        Bytes b = ScaleModifierData(3, 2, {{0, 0}, {1, c.keyTime}}, {1, 1, 1, 2});
        // Byte 8 is where ScaleModifierData() puts the key duration, after the version and the
        // target.
        memcpy(&b[8], &c.keyDuration, 4);
        EXPECT_EQ(LoadModifierBytes(ctx, MODIFIER_SCALE, b, 2), c.expected);
    }
}

// A frame far longer than the records (or records too short to shrink the frame time) ends with a
// value of the range instead of walking records without end.
TEST_F(MeshesTest, ModifierFrameMuchLongerThanRecords)
{
    // Taking off one record at a time cannot end in the first and third case: 1.0 - 1e-30 rounds
    // back to 1.0, and 1e30 - 1.0 back to 1e30. In the second, 1e6 / 1e-6 gives the 1e12 steps.
    struct Case {
        int32_t mode;
        float duration;
        double ticks;
    } cases[] = {
        {MODIFIER_MODE_LOOP_BLEND, 1e-30f, 1.0},  // the frame time does not shrink by a record
        {MODIFIER_MODE_LOOP, 1e-6f, 1e6},         // about 1e12 records to walk
        {MODIFIER_MODE_LOOP_BLEND, 1.0f, 1e30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        std::vector<float> recs;
        for (int i = 0; i < 4; i++)
            recs.insert(recs.end(), {c.duration, 1.0f + (float)i});
        C3DObjectModifier* m = MakeModifier(ctx, MODIFIER_SCALE, recs, 4);
        m->SetMode(c.mode, true);
        // Three such frames in a row check that the state left by one is a valid start for the
        // next. The record values run from 1 to 4, and a blend of two of them stays within those
        // limits too.
        for (int i = 0; i < 3; i++) {
            float v = -1;
            Step(ctx, m, c.ticks, &v);
            EXPECT_GE(v, 1.0f);
            EXPECT_LE(v, 4.0f);
            EXPECT_LT(m->GetState()->nRecord, 4u);
            EXPECT_LE(m->GetState()->fTime, c.duration);
        }
        EXPECT_FALSE(m->IsFinished());
        m->Release();
        delete m;
    }
    // alpha records far out of 0..1 give the ends of the byte range
    C3DObjectModifier* alpha = MakeModifier(ctx, MODIFIER_ALPHA, {1, 1e30f, 1, -1e30f}, 2);
    int32_t a = -1;
    Step(ctx, alpha, 0.25, &a);
    EXPECT_EQ(a, 255);
    Step(ctx, alpha, 1.0, &a);
    EXPECT_EQ(a, 0);
    alpha->Release();
    delete alpha;
}

TEST_F(MeshesTest, ThreeDxSaveLoadByteCompareAndTruncation)
{
    // Saves, loads and saves again, then compares the two files byte by byte. Whatever the writer
    // stores but the reader drops or alters shows up as a difference, without a check per field.
    C3DObjectRaw mesh(ctx);
    ASSERT_EQ(qfix::BuildSampleMesh(&mesh, ctx, true), QS_OK);
    TempFile a("a.3dx"), b("b.3dx");
    ASSERT_EQ(mesh.SaveToFile(U16(a.path).c_str(), RAW3DX_ALL), QS_OK);
    C3DObjectRaw back(ctx);
    ASSERT_EQ(back.LoadFromFile(U16(a.path).c_str()), QS_OK);
    ASSERT_EQ(back.SaveToFile(U16(b.path).c_str(), RAW3DX_ALL), QS_OK);
    Bytes ba, bb;
    ASSERT_TRUE(qfix::ReadFileBytes(a.path, &ba));
    ASSERT_TRUE(qfix::ReadFileBytes(b.path, &bb));
    EXPECT_EQ(ba, bb);
    C3DObjectRawMesh* m = back.GetMesh();
    ASSERT_EQ(m->nSubMeshes, 2u);
    EXPECT_STREQ(m->ppTextureNames[1], "tex1.png");
    EXPECT_FLOAT_EQ(m->pPositions[2].x, 1.0f);
    ASSERT_NE(back.GetModifier(0, MODIFIER_SCALE), nullptr);
    EXPECT_EQ(back.GetModifier(0, MODIFIER_SCALE)->GetRecordCount(), 2u);
    EXPECT_NE(back.GetModifier(1, MODIFIER_VERTEX_TEXTURE), nullptr);
    // from memory, every prefix fails cleanly
    EXPECT_EQ(back.LoadFromAddress(ba.data(), (uint32_t)ba.size(), u"X.3DX"), QS_OK);
    EXPECT_EQ(back.LoadFromAddress(ba.data(), (uint32_t)ba.size(), u"x.3ds"), QS_FAIL);
    // The same object takes all the loads with no Release() in between, so a failed load must also
    // leave it fit for the next one.
    for (size_t n = 0; n < ba.size(); n++)
        EXPECT_TRUE(QFailed(back.LoadFromAddress(ba.data(), (uint32_t)n, u"x.3dx"))) << n;
    back.Release();
    mesh.Release();
}

TEST_F(MeshesTest, ThreeDxTagsDefaultsAndWidths)
{
    // tag 32 and tag 64 files of the same content load alike
    Bytes t32 = qfix::MakeTinyThreeDx(32, true);
    Bytes t64 = qfix::MakeTinyThreeDx(64, true);
    C3DObjectRaw a(ctx), b(ctx);
    ASSERT_EQ(a.LoadFromAddress(t32.data(), (uint32_t)t32.size(), u"t.3dx"), QS_OK);
    ASSERT_EQ(b.LoadFromAddress(t64.data(), (uint32_t)t64.size(), u"t.3dx"), QS_OK);
    EXPECT_STREQ(a.GetMesh()->ppNames[0], "part");
    EXPECT_STREQ(b.GetMesh()->ppNames[0], "part");
    EXPECT_EQ(a.GetMesh()->pIndices[2], 2u);
    EXPECT_FLOAT_EQ(a.GetMesh()->pMaterials[0].power, 20.0f);  // no material flag: default
    EXPECT_EQ(a.GetMesh()->nIndexWidth, 1u);
    // bad tag, counts larger than the data
    Bytes bad = t64;
    // Byte 12 belongs to the tag, and 33 is neither of the two widths, 32 and 64.
    bad[12] = 33;
    EXPECT_EQ(a.LoadFromAddress(bad.data(), (uint32_t)bad.size(), u"t.3dx"), QS_FAIL);
    // Starts again from the good bytes so that the tag is valid and only the count is wrong. Three
    // bytes of FF make it at least 16777215 in little-endian order.
    bad = t64;
    bad[4] = 0xFF;
    bad[5] = 0xFF;
    bad[6] = 0xFF;
    EXPECT_EQ(a.LoadFromAddress(bad.data(), (uint32_t)bad.size(), u"t.3dx"), QS_FAIL);
    a.Release();
    b.Release();
}

TEST_F(MeshesTest, BuilderAndBounds)
{
    C3DObjectRaw raw(ctx);
    ASSERT_EQ(raw.AddSubMeshes(2, PRIM_TRIANGLELIST, 0, nullptr, "one"), QS_OK);
    // Seven vertices make two whole triangles with one vertex left over, so the count below is 7 /
    // 3 = 2.
    for (int i = 0; i < 7; i++)
        raw.AddVertex(0, (float)i, -(float)i, 0, 0xFFFFFFFF, 0, 0, 0, 0, 1, 0);
    for (int i = 0; i < 3; i++)
        raw.AddVertex(1, 10, 10, (float)i, 0xFFFFFFFF, 0, 0, 0, 0, 1, 0);
    ASSERT_EQ(raw.BuildRanges(), QS_OK);
    C3DObjectRawMesh* m = raw.GetMesh();
    EXPECT_EQ(m->pRanges[0].nPrimitiveCount, 2);
    EXPECT_EQ(m->pRanges[1].nStartIndex, 7);
    EXPECT_EQ(m->pRanges[1].nBaseVertex, 7);
    // Indices are relative to the base vertex of their sub-mesh: entry 8 is the second one of
    // sub-mesh 1, so it holds 8 - 7 = 1.
    EXPECT_EQ(m->pIndices[8], 1u);
    m->pRanges[0].nPrimitiveType = PRIM_LINESTRIP;
    // The primitive count is worked out from the type only when the ranges are built, so a changed
    // type needs another call. A strip of 7 vertices has 6 lines.
    raw.BuildRanges();
    EXPECT_EQ(m->pRanges[0].nPrimitiveCount, 6);
    C3DVector lo, hi;
    raw.GetSubMeshBounds(1, &lo, &hi);
    EXPECT_FLOAT_EQ(lo.z, 0.0f);
    EXPECT_FLOAT_EQ(hi.z, 2.0f);
    raw.GetBounds(&lo, &hi);
    // The two limits come from different sub-meshes: y = -6 from the last vertex of the first, x =
    // 10 from the second.
    EXPECT_FLOAT_EQ(lo.y, -6.0f);
    EXPECT_FLOAT_EQ(hi.x, 10.0f);
    C3DObjectRaw copy(ctx);
    ASSERT_EQ(copy.CopySubMeshFrom(1, &raw), QS_OK);
    EXPECT_EQ(copy.GetMesh()->nVertices, 3u);
    copy.Release();
    raw.Release();
}

TEST_F(MeshesTest, ObjImport)
{
    TempFile f("q.obj"), g("bad.obj");
    // The comment line at the top decides whether the file is accepted; the text with another
    // header below is refused. Line ends are mixed on purpose, \r\n at the top and \n after it.
    std::string text = "# WaveFront *.obj file (generated by Cinema4D)\r\n"
                       "g quad\r\nusemtl wall.png\r\n"
                       "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                       "vt 0 0 0\nvt 1 0 0\nvt 1 1 0\nvt 0 1 0\n"
                       "f 1/1 2/2 3/3 4/4\n";
    ASSERT_TRUE(qfix::WriteFileBytes(f.path, Bytes(text.begin(), text.end())));
    C3DObjectRaw raw(ctx);
    ASSERT_EQ(raw.LoadFromFile(U16(f.path).c_str()), QS_OK);
    C3DObjectRawMesh* m = raw.GetMesh();
    // The quad is split into (0, 1, 2) and (0, 2, 3): six indices over four shared vertices, with
    // entry 4 being 2.
    EXPECT_EQ(m->nIndices, 6u);
    EXPECT_EQ(m->nVertices, 4u);
    EXPECT_EQ(m->pIndices[4], 2u);
    // The v coordinate is turned over on loading: 1 - 1 = 0.
    EXPECT_FLOAT_EQ(m->pUVs[2].y, 0.0f);
    EXPECT_STREQ(m->ppTextureNames[0], "wall.png");
    EXPECT_EQ(m->pTextureTypes[0], 82u);
    raw.Release();
    std::string other = "# some other exporter\nv 0 0 0\n";
    ASSERT_TRUE(qfix::WriteFileBytes(g.path, Bytes(other.begin(), other.end())));
    EXPECT_EQ(raw.LoadFromFile(U16(g.path).c_str()), QS_FAIL);
    // The face names position 9 where the file has four, so the whole file is refused even though
    // the faces before it are good.
    std::string outOfRange = text + "f 1/1 2/2 9/3\n";
    ASSERT_TRUE(qfix::WriteFileBytes(g.path, Bytes(outOfRange.begin(), outOfRange.end())));
    EXPECT_EQ(raw.LoadFromFile(U16(g.path).c_str()), QS_FAIL);
    raw.Release();
    // A file that cannot be opened has its own status, apart from QS_FAIL for content that is
    // refused.
    EXPECT_EQ(raw.LoadFromFile(u"missing.obj"), QS_NOTOPENED);
}

TEST_F(MeshesTest, ObjGroupsOfTheSecondExporter)
{
    TempFile f("groups.obj");
    // Numbers in the faces start at 1 and run on through the whole file. The second group
    // therefore uses positions 4 to 7, and it has no vt lines of its own but takes up those of the
    // first group.
    std::string text = "# 3ds Max Wavefront OBJ Exporter v0.94b - (c)2007 guruware\n"
                       "g _ first\nusemtl a.png\n"
                       "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
                       "vt 0 0 0\nvt 1 0 0\nvt 0 0.25 0\n"
                       "f 1/1 2/2 3/3\n"
                       "g _ second\nusemtl b.png\n"
                       "v 5 5 5\nv 6 5 5\nv 5 6 5\nv 6 6 5\n"
                       "f 4/1 5/2 6/3 7/2\n";
    ASSERT_TRUE(qfix::WriteFileBytes(f.path, Bytes(text.begin(), text.end())));
    C3DObjectRaw raw(ctx);
    ASSERT_EQ(raw.LoadFromFile(U16(f.path).c_str()), QS_OK);
    C3DObjectRawMesh* m = raw.GetMesh();
    ASSERT_EQ(m->nSubMeshes, 2u);
    EXPECT_EQ(m->nVertices, 7u);
    EXPECT_EQ(m->nIndices, 9u);
    // The second range starts after the 3 vertices and 3 indices of the first group. Its quad
    // gives 4 vertices and 6 indices, or two triangles.
    const C3DMaterialRange& r = m->pRanges[1];
    EXPECT_EQ(r.nMaterial, 1);
    EXPECT_EQ(r.nBaseVertex, 3);
    EXPECT_EQ(r.nVertexCount, 4);
    EXPECT_EQ(r.nStartIndex, 3);
    EXPECT_EQ(r.nIndexCount, 6);
    EXPECT_EQ(r.nPrimitiveCount, 2);
    // the quad (4, 5, 6, 7) becomes (4, 5, 6) and (4, 6, 7), relative to the group's first position
    const uint32_t want[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(m->pIndices[3 + i], want[i]) << i;
    EXPECT_FLOAT_EQ(m->pPositions[6].x, 6.0f);
    EXPECT_FLOAT_EQ(m->pUVs[2].y, 0.75f);  // v is turned over
    // The text has no colours, so these are the values the importer fills in.
    EXPECT_EQ(m->pColors[4], 0xFFFFFFFFu);
    EXPECT_EQ(m->pSpeculars[4], 0xFF000000u);
    EXPECT_STREQ(m->ppTextureNames[0], "a.png");
    EXPECT_STREQ(m->ppTextureNames[1], "b.png");
    EXPECT_EQ(m->pTextureFlags[1], 1u);
    raw.Release();
}

TEST_F(MeshesTest, ThreeDxFromAPackEntry)
{
    Bytes mesh = qfix::MakeTinyThreeDx(64, true);
    TempFile pack("mesh_pack.bin");
    // 64 bytes before the entry and 32 after it, sized once.
    Bytes blob(64 + mesh.size() + 32, 0xCD);
    std::fill_n(blob.begin(), 64, 0xAB);
    std::copy(mesh.begin(), mesh.end(), blob.begin() + 64);
    ASSERT_TRUE(qfix::WriteFileBytes(pack.path, blob));
    struct Case {
        std::u16string name;
        uint32_t size;
        bool ok;
    } cases[] = {
        {u"meshes\\part.3DX", (uint32_t)mesh.size(), true},
        {u"meshes\\part.obj", (uint32_t)mesh.size(), false},
        {u"meshes\\part.3dx", (uint32_t)mesh.size() - 3, false},  // the entry ends inside the indices
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Zeroing the struct also ends the name: the std::copy below writes the characters without
        // a terminator.
        ResPacker pak{};
        pak.pFile = QFileOpenA(pack.path.c_str(), "rb");
        ASSERT_NE(pak.pFile, nullptr);
        // The entry is read from where the file stands, so the position has to be set before
        // LoadFromPacker().
        fseek(pak.pFile, 64, SEEK_SET);
        pak.nEntrySize = c.size;
        std::copy(c.name.begin(), c.name.end(), pak.szEntryName);
        C3DObjectRaw raw(ctx);
        QSTATUS s = raw.LoadFromPacker(&pak);
        EXPECT_EQ(QSucceeded(s), c.ok);
        if (c.ok) {
            EXPECT_STREQ(raw.GetMesh()->ppNames[0], "part");
            EXPECT_FLOAT_EQ(raw.GetMesh()->pPositions[2].x, 2.0f);
            EXPECT_EQ(raw.GetMesh()->pIndices[1], 1u);
        }
        raw.Release();
        // The test opened the file and closes it itself, also after a failed load.
        fclose(pak.pFile);
    }
}

// The standard fixture set reads back through the engine's own readers.
TEST_F(MeshesTest, StandardFixtureSetReadsBack)
{
    const std::string dir = "i5_fixture_set";
    // The result is not checked because the directory may be there already; a real problem shows
    // in the write that follows.
    QCreateDirectoryW(U16(dir).c_str());
    ASSERT_TRUE(qfix::WriteStandardFixtures(dir));
    struct Image {
        const char* name;
        uint8_t bpp;
    } images[] = {{"checker.tga", 24}, {"checker_rle.tga", 32}, {"checker.png", 32},
                  {"checker_grey.png", 8}, {"checker.jpg", 24}};
    for (const Image& im : images) {
        SCOPED_TRACE(im.name);
        C3DTextureRaw raw(ctx);
        EXPECT_EQ(raw.LoadFromFile(U16(dir + "/" + im.name).c_str()), QS_OK);
        EXPECT_EQ(raw.m_nWidth, 16);
        EXPECT_EQ(raw.m_nBpp, im.bpp);
        raw.Release();
        QFileDeleteA((dir + "/" + im.name).c_str());
    }
    C3DObjectRaw mesh(ctx);
    // The last extension counts, so this name is read as .3dx in spite of the .obj before it.
    EXPECT_EQ(mesh.LoadFromFile(U16(dir + "/sample.obj.3dx").c_str()), QS_OK);
    EXPECT_NE(mesh.GetModifier(0, MODIFIER_SCALE), nullptr);
    mesh.Release();
    // .ani.raw: the element count, then seven slots, each a record count and the modifier's data
    Bytes ani;
    ASSERT_TRUE(qfix::ReadFileBytes(dir + "/sample_object_0.ani.raw", &ani));
    CStreamStatic s(STREAM_READ, ani.data(), (uint32_t)ani.size(), 0);
    ASSERT_EQ(s.Open(), QS_OK);
    uint32_t elements = 0, records = 0;
    ASSERT_TRUE(s.Read(&elements, 4, 1));
    EXPECT_EQ(elements, 1u);
    // The slot number is also the modifier type. An empty slot is just its 4-byte count, so the
    // next count follows at once.
    for (uint32_t slot = 0; slot < 7; slot++) {
        ASSERT_TRUE(s.Read(&records, 4, 1)) << slot;
        if (slot != MODIFIER_SCALE) {
            EXPECT_EQ(records, 0u) << slot;
            continue;
        }
        EXPECT_EQ(records, 3u);
        C3DObjectModifier* m = CreateObjectModifier(slot, ctx);
        // Load() has to take exactly its own bytes, or the next slot's count would be read from
        // the wrong place. The check that no bytes are left after the loop covers the last slots
        // as well.
        EXPECT_EQ(m->Load(&s, records), QS_OK);
        EXPECT_FLOAT_EQ(m->GetRecordDuration(1), 2.0f);
        m->Release();
        delete m;
    }
    EXPECT_EQ(s.GetBytesLeft(), 0);
    for (const char* name : {"sample.obj.3dx", "sample_object_0.ani.raw", "colours_silent.ogv", "colours_stereo.ogv"})
        QFileDeleteA((dir + "/" + name).c_str());
}

TEST_F(MeshesTest, ModifierPlayStateSaveAndLoad)
{
    std::vector<float> recs;
    for (int i = 0; i < 4; i++)
        recs.insert(recs.end(), {1.0f, 1.0f + (float)i});
    C3DObjectModifier* a = MakeModifier(ctx, MODIFIER_SCALE, recs, 4);
    a->SetRange(1, 3, 2.0f, true);
    a->SetMode(MODIFIER_MODE_LOOP, false);
    float v = 0;
    Step(ctx, a, 3.5, &v);
    // The saved state is eight 32-bit words, 32 bytes in all, which the checks below address by
    // word number.
    uint8_t buf[32] = {};
    CStreamStatic out(STREAM_WRITE, buf, sizeof(buf), 0);
    ASSERT_EQ(out.Open(), QS_OK);
    ASSERT_EQ(a->SaveState(&out), QS_OK);
    uint32_t w[8];
    memcpy(w, buf, 32);
    EXPECT_EQ(w[0], (uint32_t)MODIFIER_MODE_LOOP);
    EXPECT_EQ(w[3], 1u);  // start key
    EXPECT_EQ(w[4], 3u);  // end key
    EXPECT_EQ(w[5], a->GetState()->nRecord);

    // a second modifier of the same records continues exactly where the first stands
    C3DObjectModifier* b = MakeModifier(ctx, MODIFIER_SCALE, recs, 4);
    CStreamStatic in(STREAM_READ, buf, sizeof(buf), 0);
    ASSERT_EQ(in.Open(), QS_OK);
    ASSERT_EQ(b->LoadState(&in), QS_OK);
    float va = 0, vb = 0;
    Step(ctx, a, 0.25, &va);
    Step(ctx, b, 0.25, &vb);
    EXPECT_FLOAT_EQ(va, vb);
    EXPECT_EQ(a->GetState()->nRecord, b->GetState()->nRecord);

    // saved states that do not fit this modifier are refused and leave it as it was
    struct Case {
        int word;
        uint32_t value;
    } bad[] = {{0, 7}, {3, 5}, {4, 5}, {5, 4}, {6, 0x7FC00000u}, {2, 0x7F800000u}};
    for (const Case& c : bad) {
        SCOPED_TRACE(c.word);
        uint8_t copy[32];
        memcpy(copy, buf, 32);
        memcpy(copy + 4 * c.word, &c.value, 4);
        CStreamStatic s(STREAM_READ, copy, sizeof(copy), 0);
        s.Open();
        // LoadState() has to check all the words before it changes anything, so the state is
        // compared whole with this copy.
        C3DModifierState before = *b->GetState();
        EXPECT_EQ(b->LoadState(&s), QS_FAIL);
        EXPECT_EQ(memcmp(&before, b->GetState(), sizeof(before)), 0);
    }
    // One byte short of the full 32.
    CStreamStatic shortIn(STREAM_READ, buf, 31, 0);
    shortIn.Open();
    EXPECT_EQ(b->LoadState(&shortIn), QS_FAIL);

    // an owner may keep the play state elsewhere
    C3DModifierState shared = *a->GetState();
    b->SetStatePtr(&shared);
    Step(ctx, b, 0.1, &vb);
    EXPECT_NE(shared.fTime, a->GetState()->fTime);
    // Detached before b is released: shared is a local of this test and not b's to keep.
    b->SetStatePtr(nullptr);
    a->Release();
    delete a;
    b->Release();
    delete b;
}
