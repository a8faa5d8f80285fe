// The popups' profile chunk from any bytes, then a few frames, keys, clicks and draws of what it
// restored, and a save: whatever the bytes, the popups end in a state the game can use.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/game/screen/PopupWorld.h"

using namespace popuptest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PopupWorld* s_world = [] {
        PopupWorld* w = new PopupWorld();
        SetStoryTexts(*w);
        return w;
    }();
    PopupWorld& w = *s_world;
    LoadedChunk loaded(std::vector<uint8_t>(data, data + size));
    if (!loaded.chunk || QFailed(w.popups->LoadFromProfile(loaded.chunk)))
        return 0;
    w.Frames(2);
    w.popups->Render();
    w.popups->RenderPopupMessage(kScene);
    w.popups->UpdateComponents();
    w.popups->PreviousPopupPage();
    w.frame->hit = POPUP_HIT_NEXT;
    w.popups->OnMouseUp(1.0f, 1.0f, 0);
    w.Release(KEY_SPACE);
    SaveOneChunk(POPUP_CHUNK_ID, [&](CChunkDocument& doc, CChunk* chunk) {
        return QSucceeded(w.popups->SaveToProfile(&doc, chunk));
    });
    w.Release(KEY_ESCAPE);
    w.popups->HidePopupMessage(false);
    return 0;
}
