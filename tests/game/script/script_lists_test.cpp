// Object and item lists of the built-ins: what each walk yields, what it reports, and that the
// list text is the same after every step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/objects/Groups.h"
#include "QualtroUtils/UtilsStream.h"
#include "tests/game/support/ScriptWorld.h"
#include "tools/fixtures/FixturesGroups.h"

namespace {

// Groups read from bytes; "@<object>@<element>" references with decimal numbers.
class CTestGroups : public CGroups {
public:
    explicit CTestGroups(WorldContext* context) : CGroups(context) {}
    QSTATUS Read(const std::vector<qfix::GroupFileRecord>& records)
    {
        std::vector<uint8_t> bytes = qfix::MakeGroupFile(records, false);
        CStreamStatic stream(STREAM_READ, bytes.data(), (uint32_t)bytes.size(), 0);
        stream.Open();
        return ReadGroupFile(&stream, ResolveNumbers, nullptr, &m_table);
    }

private:
    static QSTATUS ResolveNumbers(void*, const char* reference, int32_t* object, int32_t* element)
    {
        char* end = nullptr;
        *object = (int32_t)std::strtol(reference + 1, &end, 10);
        if (end == reference + 1)
            return QS_FAIL;
        *element = (int32_t)std::strtol(end + 1, &end, 10);
        return QS_OK;
    }
};

std::vector<std::string> g_reports;

void CollectReport(const char16_t*, const char16_t* format, const char* argument)
{
    std::string f;
    for (const char16_t* p = format; *p; p++)
        f += (char)*p;
    g_reports.push_back(f.replace(f.find("%S"), 2, argument ? argument : ""));
}

// Object 0 "room" (the caller) has x, y, z; object 1 "obj" has x, w; object 2 "desk" is the
// parent with a, b.
struct ListWorld {
    ScriptWorld w{{{ScriptWorld::kMainName, ""}}, 3};
    CTestGroups groups{w.ctx};

    ListWorld()
    {
        w.Object(0)->Name("room", {"x", "y", "z"});
        w.Object(1)->Name("obj", {"x", "w"});
        w.Object(2)->Name("desk", {"a", "b"});
        w.Object(2)->m_nDependencyMode = 1;
        EXPECT_EQ(QS_OK, groups.Read({{"keys", {"@1@1", "@gone@x", "@2@0"}}, {"empty", {}}, {"lost", {"@gone@x"}}}));
        w.world->m_pGroups = &groups;
        g_reports.clear();
        g_pfnScriptErrorHook = CollectReport;
    }
    ~ListWorld()
    {
        g_pfnScriptErrorHook = nullptr;
        w.world->m_pGroups = nullptr;
    }

    // "i" per object found ("i*" with the prefix), each step checking the list is unchanged.
    std::string Objects(const std::string& list, bool silent = false)
    {
        std::string text = list, out;
        SObjectListIterator it;
        for (bool found = w.scripts->FindFirstObject(&it, &text[0], 0, u"test", 0, 0, silent); found;
             found = w.scripts->FindNextObject(&it, u"test", 0, 0, silent)) {
            EXPECT_EQ(list, text);
            out += std::to_string(it.nObject) + (it.nPrefixMode ? "*" : "") + ";";
        }
        EXPECT_EQ(list, text);
        EXPECT_TRUE(it.bDone);
        return out;
    }

    // "object.element" per item found.
    std::string Items(const std::string& list, bool silent = false)
    {
        std::string text = list, out;
        SElementListIterator it;
        for (bool found = w.scripts->FindFirstElement(&it, &text[0], 0, u"test", 0, 0, silent); found;
             found = w.scripts->FindNextElement(&it, u"test", 0, 0, silent)) {
            EXPECT_EQ(list, text);
            out += std::to_string(it.nObject) + "." + std::to_string(it.nElement) + (it.nPrefixMode ? "*" : "") + ";";
        }
        EXPECT_EQ(list, text);
        EXPECT_TRUE(it.bDone);
        return out;
    }

    std::string Reports()
    {
        std::string out;
        for (const std::string& r : g_reports)
            out += r + ";";
        g_reports.clear();
        return out;
    }
};

struct ListCase {
    const char* list;
    const char* found;
    const char* reports;
};

}  // namespace

TEST(ScriptLists, ObjectListTable)
{
    const ListCase cases[] = {
        {"room, obj", "0;1;", ""},
        {"room,obj", "0;1;", ""},
        // Leading blanks go after a comma; trailing ones stay and name nothing.
        {"room ,obj", "1;", "unrecognized object \"room \";"},
        {" room", "", "unrecognized object \" room\";"},
        {"this, parent", "0;2;", ""},
        {"nobody, desk", "2;", "unrecognized object \"nobody\";"},
        // A "*" on a token that names nothing carries to the next token of the step.
        {"*nobody, desk, room", "2*;0;", "unrecognized object \"nobody\";"},
        {"*desk, room", "2*;0;", ""},
        {"*nobody,, desk", "2;", "unrecognized object \"nobody\";unrecognized object \"\";"},
        {"", "", "unrecognized object \"\";"},
        {"room,", "0;", "unrecognized object \"\";"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.list);
        ListWorld l;
        EXPECT_EQ(c.found, l.Objects(c.list));
        EXPECT_EQ(c.reports, l.Reports());
    }
}

TEST(ScriptLists, ParentIsNobodyWithoutADependencyAndSilentWalksReportNothing)
{
    ListWorld l;
    l.w.Object(2)->m_nDependencyMode = 0;
    EXPECT_EQ("0;", l.Objects("parent, this", true));
    EXPECT_EQ("", l.Reports());
}

TEST(ScriptLists, ItemListTable)
{
    const ListCase cases[] = {
        {"x, y", "0.0;0.1;", ""},
        {"x ,y", "0.1;", "unrecognized element \"x \";"},
        {"@OBJ002@x", "1.0;", ""},
        {"@OBJ001@z, @OBJ003@b", "0.2;2.1;", ""},
        // Object numbers start at 001; outside the table the token is skipped.
        {"@OBJ000@x, y", "0.1;", ""},
        {"@OBJ004@x", "", ""},
        {"@obj@w", "1.1;", ""},
        {"@obj@y", "", "unrecognized element \"y\";"},
        {"@nobody@x, z", "0.2;", "unrecognized object \"nobody\";"},
        {"@OBJ02@x", "", "unrecognized object \"OBJ02\";"},
        {"*", "0.0;0.1;0.2;", ""},
        {"*, y", "0.0;0.1;0.2;", ""},
        {"* y", "0.0;0.1;0.2;", ""},
        {"*y, x", "0.1*;0.0;", ""},
        {"*nothing, y, x", "0.1*;0.0;", "unrecognized element \"nothing\";"},
        {"@GP@keys, z", "1.1;2.0;0.2;", ""},
        {"*@GP@keys, z", "1.1*;2.0*;0.2;", ""},
        // A group without members ends the whole walk.
        {"x, @GP@empty, z", "0.0;", ""},
        // Members that named nothing when the file was read are passed over.
        {"x, @GP@lost, z", "0.0;0.2;", ""},
        {"@GP@none, z", "0.2;", "unrecognized group \"none\";"},
        {"nothing", "", "unrecognized element \"nothing\";"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.list);
        ListWorld l;
        EXPECT_EQ(c.found, l.Items(c.list));
        EXPECT_EQ(c.reports, l.Reports());
    }
}

TEST(ScriptLists, EveryItemOfACallerWithoutItemsIsNone)
{
    ListWorld l;
    l.w.Object(0)->Name("room", {});
    EXPECT_EQ("", l.Items("*, @obj@x"));
    EXPECT_EQ("", l.Reports());
}

TEST(ScriptLists, AWalkFromAScriptLeavesItsTextAsItWas)
{
    ScriptWorld w({{ScriptWorld::kMainName, ""},
                   {"o.script", "var t = \"x ,y, @obj@w, @GP@none, @OBJ000@x\";\n"
                                "function f() { walkItems(t); walkItems(t);\n"
                                "  if (t == \"x ,y, @obj@w, @GP@none, @OBJ000@x\") { note(\"same\"); } }\n"}},
                  2);
    w.Object(0)->Name("room", {"x", "y"});
    w.Object(1)->Name("obj", {"w"});
    ASSERT_EQ(QS_OK, w.LoadObjectScript(0, "o.script"));
    ASSERT_EQ(QS_OK, w.Object(0)->CallScriptFunction("f", 0, false, nullptr, 0));
    EXPECT_EQ("0.1;1.0;0.1;1.0;same;", w.TakeTrace());
}
