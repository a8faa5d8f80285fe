// What the surround manager asks of the game: the objects whose channels it plays, and the main
// font and strings of its debug lines. The screen managers' services extend these.
#pragma once

#include <cstdint>

class CObjectsBase;
class CStringsManager;
class CVessaFont;

// The game objects of the construction.
class IGameObjects {
public:
    virtual ~IGameObjects() {}
    virtual int32_t GetObjectCount() = 0;
    // NULL for an index outside the objects.
    virtual CObjectsBase* GetObject(int32_t index) = 0;
    // The scene being played, NULL for none.
    virtual CObjectsBase* GetCurrentObject() = 0;
};

// The strings table and the main font.
class IGameTexts {
public:
    virtual ~IGameTexts() {}
    virtual CStringsManager* GetStrings() = 0;
    virtual CVessaFont* GetMainFont() = 0;
    // The options force the charset font (texts are drawn as its symbols).
    virtual bool IsCharsetForced() = 0;
};

struct SSoundServices {
    IGameObjects* objects = nullptr;
    IGameTexts* texts = nullptr;
};
