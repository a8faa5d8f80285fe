// The hint button: a click points at a random item of the current scene that the player can still
// act on and that is hintable (a marker element fades in, stays and fades out over it, or a
// particle plays without a marker), relaxes the zoom and highlights the item's entry in the
// items-to-find list; with nothing left it shows a popup instead. A script function may refuse
// hints, and an optional help button can take the popup over.
#pragma once

#include <cstdint>
#include <vector>

#include "HiddenObjects/src.v3/interface/HintMarker.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceBase.h"
#include "HiddenObjects/src.v3/objects/InterfaceServices.h"

class CObjectsInterfaceHint : public CObjectsInterfaceBase, public IHintService {
public:
    CObjectsInterfaceHint(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0)
        : CObjectsInterfaceBase(context, OBJECT_KIND_HINT, objectIndex, constructValue) {}
    ~CObjectsInterfaceHint() override;

    // The popup shown when nothing is left to hint: a name of the extra texts, else QS_FAIL.
    QSTATUS SetHintPopup(const char* name) override;
    // The items of a scene object the hint may choose.
    static std::vector<int32_t> Candidates(const CObjectsBase* scene);

    QSTATUS Load() override;
    QSTATUS Release() override;
    QSTATUS Update() override;
    QSTATUS UpdateElementTransform(int32_t index, float opacity, bool forceVisible) override;
    QSTATUS OnClick(float x, float y, int flag) override;
    QSTATUS PrepareRun() override;
    QSTATUS LoadFromProfile(CChunk* chunk) override;
    QSTATUS SaveExtraToProfile(CChunkDocument* document, CChunk* chunk) override;
    // "hint_click", "help_click", "hint_effect" name elements; "hint_click_test" names the test
    // function.
    QSTATUS SetObjectParameters(ScriptCallRecord* call) override;

    CHintMarker m_marker;
    int32_t m_nHelpButton = -1;
    int32_t m_nHintButton = -1;
    int32_t m_nMarker = -1;
    char* m_pszTestFunction = nullptr;
    int32_t m_nTargetObject = -1;
    int32_t m_nTargetElement = -1;
    char* m_pszPopupText = nullptr;

private:
    // The test function's answer: QS_OK to go on, QS_NOTHANDLED when the hint is refused (the
    // null click played), QS_FAIL when the function failed.
    QSTATUS RunTest();
    void PlayButtonSound();
    // No candidate left: the popup role's button shows the popup text or the objective's popup.
    QSTATUS ShowNothingLeft(int32_t clicked, bool* completes);
    void PointAt(CObjectsBase* scene, int32_t element);
    bool SyncHint(CChunkSync& s);
};
