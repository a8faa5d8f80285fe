// What the rules of a level need from their object while the script sets them up: element names
// looked up, and the script error reporter. Tests give their own.
#pragma once

#include <cstdint>
#include <functional>

struct SLevelParameterHost {
    // Element index of a name, -1 when the object has none of that name.
    std::function<int32_t(const char* name)> findElement;
    // A script error of setObjectParameters: the format with one %S for the text argument.
    std::function<void(const char16_t* format, const char* argument)> report;
};

// Decimal integer at the start of text: leading blanks and a sign allowed, reading stops at the
// first other character, no digits give 0; the value saturates instead of overflowing.
int32_t LevelParseInt(const char* text);
// "%dx%d": both values; when the text does not give both, both are -1 and the answer is false.
bool LevelParseSize(const char* text, int32_t* x, int32_t* y);
// Calls visit(token, length) for each comma separated token of list, blanks before it skipped.
template <class Visit>
void LevelForEachToken(const char* list, Visit visit)
{
    if (!list)
        return;
    const char* p = list;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            p++;
        const char* start = p;
        while (*p && *p != ',')
            p++;
        visit(start, (uint32_t)(p - start));
        if (!*p)
            return;
        p++;
    }
}
