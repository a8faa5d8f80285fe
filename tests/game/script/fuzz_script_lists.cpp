// Object and item lists of the built-ins walked from any text: the text is never changed and
// every step yields an object and an item that exist.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/objects/Groups.h"
#include "QualtroUtils/UtilsStream.h"
#include "tests/game/script/ScriptCoreWorld.h"
#include "tools/fixtures/FixturesGroups.h"

namespace {

// An object with items named "a", "b" ... (as many as its index plus one).
class CNamedObject : public CObjectsBase {
public:
    CNamedObject(WorldContext* context, int32_t index, const char* name) : CObjectsBase(context, 512, index)
    {
        m_pszName = StrDuplicateA(name);
        // Index 0 gets one item, "a", and index 2 gets three, "a" to "c".
        m_nElementCount = (uint32_t)index + 1;
        m_bInUse = 1;
    }
    int32_t FindElementIndex(const char* name) const override
    {
        // Accepts a single letter within the item count: with two items "b" gives 1, while "c" and
        // "ab" give -1. An empty name fails the first test, so name[1] is never read past its end.
        return name[0] >= 'a' && (uint32_t)(name[0] - 'a') < m_nElementCount && !name[1] ? name[0] - 'a' : -1;
    }
};

class CFuzzGroups : public CGroups {
public:
    explicit CFuzzGroups(WorldContext* context) : CGroups(context)
    {
        // Group "g" has two members that exist in ListFuzzWorld, the last being item 2 of object
        // 2, and "e" is empty to cover a group without members.
        std::vector<uint8_t> bytes = qfix::MakeGroupFile({{"g", {"@0@0", "@2@2"}}, {"e", {}}}, false);
        CStreamStatic stream(STREAM_READ, bytes.data(), (uint32_t)bytes.size(), 0);
        stream.Open();
        ReadGroupFile(
            &stream,
            [](void*, const char* reference, int32_t* object, int32_t* element) {
                // Splits "@2@2" into object 2 and item 2: the first strtol stops at the second
                // "@", which end + 1 skips. Nothing is validated, so the references above must be
                // well formed.
                char* end = nullptr;
                *object = (int32_t)std::strtol(reference + 1, &end, 10);
                *element = (int32_t)std::strtol(end + 1, &end, 10);
                return QS_OK;
            },
            nullptr, &m_table);
    }
};

struct ListFuzzWorld {
    ScriptCoreWorld core{0, ""};
    CFuzzGroups groups{core.ctx};

    ListFuzzWorld()
    {
        const char* names[] = {"room", "desk", "OBJ001"};
        // The table that core came with is replaced by one with three slots, and m_nObjectCount
        // below has to match that size.
        QFREE(core.objects.m_ppObjects);
        core.objects.m_ppObjects = (CObjectsBase**)QCALLOC(3, sizeof(CObjectsBase*));
        for (int32_t i = 0; i < 3; i++)
            core.objects.m_ppObjects[i] = new CNamedObject(core.ctx, i, names[i]);
        core.objects.m_nObjectCount = 3;
        core.objects.GetObject(1)->m_nDependencyMode = 1;
        core.world.m_pGroups = &groups;
    }
    ~ListFuzzWorld() { core.world.m_pGroups = nullptr; }
};

void Check(bool ok)
{
    // Aborting makes the fuzzer stop and keep the input, and unlike assert it also works in builds
    // with NDEBUG.
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built once and reused for every input, so a walk must not change the world.
    static ListFuzzWorld* world = new ListFuzzWorld();
    if (size < 2 || size > 4096)
        return 0;
    int32_t caller = (int32_t)(data[0] % 5) - 1;  // -1 (the main script) to 3 (no such object)
    // Shares the byte with caller: 0x83 is 131, which gives caller 0 and silent on.
    const bool silent = data[0] & 0x80;
    const std::string original(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string text = original.c_str();  // up to the first NUL, as a script's text
    // The walks get a writable pointer into text, so this copy is what shows a change.
    const std::string before = text;
    CScriptManager& scripts = world->core.scripts;
    CObjectsManager& objects = world->core.objects;

    SObjectListIterator o;
    int guard = 0;
    for (bool found = scripts.FindFirstObject(&o, &text[0], caller, u"fuzz", 0, 0, silent); found;
         found = scripts.FindNextObject(&o, u"fuzz", 0, 0, silent)) {
        // The step limit turns an endless walk into a failure: an input of 2 bytes allows 3 steps.
        Check(text == before && objects.GetObject(o.nObject) && ++guard <= (int)size + 1);
    }
    // Also covers a walk that found nothing: the iterator must be marked done even when the first
    // find fails.
    Check(text == before && o.bDone);

    SElementListIterator e;
    guard = 0;
    for (bool found = scripts.FindFirstElement(&e, &text[0], caller, u"fuzz", 0, 0, silent); found;
         found = scripts.FindNextElement(&e, u"fuzz", 0, 0, silent)) {
        CObjectsBase* object = objects.GetObject(e.nObject);
        // The object is tested before its item count is read, and the sign before the cast to
        // unsigned.
        Check(text == before && object && e.nElement >= 0 && (uint32_t)e.nElement < object->m_nElementCount);
        // Items get a wider limit than objects: 16 steps for 2 bytes.
        Check(++guard <= 4 * (int)size + 8);
    }
    Check(text == before && e.bDone);
    return 0;
}
