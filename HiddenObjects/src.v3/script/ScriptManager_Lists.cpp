// Object and item lists of the built-ins: comma-separated tokens walked one found object or item
// per step. Tokens are copied for their look-up, so the script's text is never written to.
#include <cstdlib>
#include <cstring>

#include "HiddenObjects/src.v3/objects/GroupFile.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/SceneObjects.h"
#include "HiddenObjects/src.v3/script/ScriptManager.h"
#include "HiddenObjects/src.v3/script/ScriptServices.h"

namespace {

// Longest token looked up; a longer one names nothing.
constexpr size_t LIST_TOKEN_SIZE = 512;
constexpr char LIST_GROUP_PREFIX[] = "@GP@";
constexpr int32_t LIST_NOT_NUMBERED = -2;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A token runs to the next comma or the end of the list.
const char* TokenEnd(const char* token)
{
    while (*token && *token != ',')
        token++;
    return token;
}

// Start of the token after the one at token, leading blanks skipped; NULL after the last.
char* NextListToken(char* token)
{
    char* end = (char*)TokenEnd(token);
    if (*end != ',')
        return nullptr;
    end++;
    while (IsBlank(*end))
        end++;
    return end;
}

// Copies [begin, end) with its terminator; an empty copy when it does not fit.
const char* CopyToken(const char* begin, const char* end, char* out)
{
    size_t length = (size_t)(end - begin);
    if (length >= LIST_TOKEN_SIZE)
        length = 0;
    std::memcpy(out, begin, length);
    out[length] = 0;
    return out;
}

// Takes the token at it->pNext: the prefix mode it sets, its text (without "*") copied into name,
// and the start of the next token.
template <class Iterator>
void TakeToken(Iterator* it, char* name)
{
    const char* token = it->pNext;
    const char* end = TokenEnd(token);
    it->pToken = token;
    it->pNext = NextListToken(it->pNext);
    if (*token == '*') {
        it->nPrefixMode = 1;
        token++;
    } else if (token == end) {
        it->nPrefixMode = 0;
    }
    CopyToken(token, end, name);
}

// Object index of "OBJnnn" (exactly three digits; "OBJ001" is 0), else LIST_NOT_NUMBERED.
int32_t ObjectNumber(const char* name)
{
    if (std::strncmp(name, "OBJ", 3) != 0 || std::strlen(name) != 6 || std::strspn(name + 3, "0123456789") != 3)
        return LIST_NOT_NUMBERED;
    return std::atoi(name + 3) - 1;
}

}  // namespace

void CScriptManager::ReportListError(CObjectsBase* caller, const char16_t* builtin, int32_t file, int32_t line,
                                     const char16_t* format, const char* name)
{
    if (caller)
        ReportScriptError(caller, builtin, file, line, 255, format, name);
    else
        ReportScriptErrorIn(m_pMainScript, builtin, file, line, format, name);
}

// ---------------------------------------------------------------------------------------------
// Objects

bool CScriptManager::FindFirstObject(SObjectListIterator* it, char* list, int32_t caller, const char16_t* builtin,
                                     int32_t file, int32_t line, bool silent)
{
    *it = {};
    it->nCaller = caller;
    it->nObject = -1;
    it->pNext = list;
    it->bDone = list ? 0 : 1;
    return list && NextObject(it, builtin, file, line, silent);
}

bool CScriptManager::FindNextObject(SObjectListIterator* it, const char16_t* builtin, int32_t file, int32_t line,
                                    bool silent)
{
    return !it->bDone && NextObject(it, builtin, file, line, silent);
}

bool CScriptManager::NextObject(SObjectListIterator* it, const char16_t* builtin, int32_t file, int32_t line,
                                bool silent)
{
    CSceneObjects* objects = m_pObjects;
    CObjectsBase* caller = objects ? objects->GetObject(it->nCaller) : nullptr;
    it->nObject = -1;
    it->nPrefixMode = 0;
    char name[LIST_TOKEN_SIZE];
    while (it->pNext && objects) {
        TakeToken(it, name);
        int32_t index = -1;
        if (std::strcmp(name, "this") == 0) {
            index = caller ? it->nCaller : -1;
        } else if (std::strcmp(name, "parent") == 0) {
            for (int32_t i = 0; i < objects->GetObjectCount() && index < 0; i++)
                if (objects->GetObject(i) && objects->GetObject(i)->m_nDependencyMode == 1)
                    index = i;
        } else {
            index = objects->FindObjectIndex(name);
        }
        if (objects->GetObject(index)) {
            it->nObject = index;
            return true;
        }
        if (!silent)
            ReportListError(caller, builtin, file, line, u"unrecognized object \"%S\"", name);
    }
    it->pNext = nullptr;
    it->bDone = 1;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Items

bool CScriptManager::FindFirstElement(SElementListIterator* it, char* list, int32_t caller, const char16_t* builtin,
                                      int32_t file, int32_t line, bool silent)
{
    *it = {};
    it->nCaller = caller;
    it->nGroup = -1;
    it->nObject = -1;
    it->nElement = -1;
    it->pNext = list;
    it->bDone = list ? 0 : 1;
    if (!list)
        return false;
    // "*" alone (or before a blank or a comma): every item of the caller; the rest is ignored.
    if (list[0] == '*' && (list[1] == 0 || IsBlank(list[1]) || list[1] == ',')) {
        it->bAllItems = 1;
        it->pToken = list;
        it->pNext = nullptr;
    }
    return NextElement(it, builtin, file, line, silent);
}

bool CScriptManager::FindNextElement(SElementListIterator* it, const char16_t* builtin, int32_t file, int32_t line,
                                     bool silent)
{
    return !it->bDone && NextElement(it, builtin, file, line, silent);
}

bool CScriptManager::NextElement(SElementListIterator* it, const char16_t* builtin, int32_t file, int32_t line,
                                 bool silent)
{
    CScriptServices* services = m_pServices;
    CSceneObjects* objects = m_pObjects;
    CObjectsBase* caller = objects ? objects->GetObject(it->nCaller) : nullptr;
    it->nObject = -1;
    it->nElement = -1;
    // The member cursor walks the caller's items in the "*" form, else the current group.
    if (it->bAllItems) {
        if (caller && it->nGroupMember < caller->m_nElementCount) {
            it->nObject = it->nCaller;
            it->nElement = (int32_t)it->nGroupMember++;
            return true;
        }
        it->bDone = 1;
        return false;
    }
    char token[LIST_TOKEN_SIZE];
    // The step's first token starts the prefix mode afresh; a "*" on a token that names nothing
    // carries to the next.
    bool firstToken = true;
    for (;;) {
        // Members of the group being walked, then the next token.
        const GroupRecord* group = services ? services->GetGroup(it->nGroup) : nullptr;
        while (group && objects && it->nGroupMember < group->nItemCount) {
            const GroupItem& member = group->pItems[it->nGroupMember++];
            CObjectsBase* object = member.bUnresolved ? nullptr : objects->GetObject(member.nObjectIndex);
            if (object && member.nElementIndex >= 0 && (uint32_t)member.nElementIndex < object->m_nElementCount) {
                it->nObject = member.nObjectIndex;
                it->nElement = member.nElementIndex;
                return true;
            }
        }
        it->nGroup = -1;
        if (!it->pNext || !objects)
            break;
        if (firstToken)
            it->nPrefixMode = 0;
        firstToken = false;
        TakeToken(it, token);
        const char* item = token;
        CObjectsBase* object = caller;
        if (std::strncmp(token, LIST_GROUP_PREFIX, sizeof(LIST_GROUP_PREFIX) - 1) == 0) {
            const char* name = token + sizeof(LIST_GROUP_PREFIX) - 1;
            int32_t index = services ? services->FindGroup(name) : -1;
            group = services ? services->GetGroup(index) : nullptr;
            if (!group) {
                if (!silent)
                    ReportListError(caller, builtin, file, line, u"unrecognized group \"%S\"", name);
                continue;
            }
            // A group without members ends the whole walk.
            if (group->nItemCount == 0)
                break;
            it->nGroup = index;
            it->nGroupMember = 0;
            continue;
        }
        if (token[0] == '@') {
            // "@object@item", or "@OBJnnn@item" with the 1-based object number.
            char* second = std::strchr(token + 1, '@');
            const char* name = token + 1;
            if (second)
                *second = 0;
            item = second ? second + 1 : name;
            int32_t numbered = second ? ObjectNumber(name) : LIST_NOT_NUMBERED;
            if (numbered != LIST_NOT_NUMBERED) {
                // A number outside the table skips the token.
                object = objects->GetObject(numbered);
                if (!object)
                    continue;
            } else {
                object = second ? objects->GetObject(objects->FindObjectIndex(name)) : nullptr;
                if (second && !object) {
                    if (!silent)
                        ReportListError(caller, builtin, file, line, u"unrecognized object \"%S\"", name);
                    continue;
                }
            }
        }
        int32_t element = object ? object->FindElementIndex(item) : -1;
        if (element >= 0) {
            it->nObject = object->m_nObjectIndex;
            it->nElement = element;
            return true;
        }
        if (!silent)
            ReportListError(caller, builtin, file, line, u"unrecognized element \"%S\"", item);
    }
    it->pNext = nullptr;
    it->bDone = 1;
    return false;
}
