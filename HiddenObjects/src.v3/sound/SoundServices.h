// What the surround manager asks of the game: the scene's objects whose channels it plays, and the
// main font and strings of its debug lines. The screen managers' services extend the texts.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/objects/SceneObjects.h"

class CStringsManager;
class CVessaFont;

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
    CSceneObjects* objects = nullptr;
    IGameTexts* texts = nullptr;
};
