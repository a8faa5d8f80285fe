// The frames that the world's managers drive: the toolbox frame (toolbox manager), the popup
// frame and the label pictures (popup manager). The managers decide when they show, lay their
// texts out and route the pointer to them through the frames' hit tests.
#pragma once

#include <cstdint>

#include "HiddenObjects/src.v3/screen/PopupManager.h"
#include "HiddenObjects/src.v3/screen/ToolboxManager.h"
#include "HiddenObjects/src.v3/interface/ObjectsInterfaceBase.h"

// Shared by the frames: the element under a point (its texture hit too), and the click sound of a
// button hit.
class CObjectsInterfaceFrame : public CObjectsInterfaceBase {
public:
    using CObjectsInterfaceBase::CObjectsInterfaceBase;

protected:
    // The element picked at the point and hit at the pointer, -1 for none.
    int32_t PickFrameElement(float x, float y);
    // The element's click sound, or the default click when it has none.
    void PlayButtonSound(int32_t element);
};

class CObjectsInterfaceToolbox : public CObjectsInterfaceFrame, public CToolboxFrame {
public:
    CObjectsInterfaceToolbox(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0)
        : CObjectsInterfaceFrame(context, OBJECT_KIND_TOOLBOX, objectIndex, constructValue) {}

    // TOOLBOX_HIT_CLOSE on the close button, TOOLBOX_HIT_TOOL on another element, else 0.
    int32_t HitTest(float x, float y, int32_t pointer, bool playSound);

    QSTATUS PrepareRun() override;
    QSTATUS LoadFromProfile(CChunk* chunk) override;
    QSTATUS SaveExtraToProfile(CChunkDocument* document, CChunk* chunk) override;
    // "toolbox_message_close_button" (a name the frame lacks stores -1); other keys fail.
    QSTATUS SetObjectParameters(ScriptCallRecord* call) override;

    // The toolbox manager's side.
    void SetToolboxOpener(int32_t opener, int32_t value) override;
    void SetOpeningAmount(float amount) override;
    int32_t HitTestTool(float x, float y, int32_t button, int32_t flag) override;

    int32_t m_nCloseButton = -1;
    int32_t m_anKept[2] = {-1, -1};   // saved and read back, not otherwise used
    int32_t m_nOpener = -1;
    int32_t m_nOpenerValue = 0;

private:
    bool SyncToolbox(CChunkSync& s);
};

class CObjectsInterfacePopups : public CObjectsInterfaceFrame, public CPopupsFrame {
public:
    CObjectsInterfacePopups(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0)
        : CObjectsInterfaceFrame(context, OBJECT_KIND_POPUPS, objectIndex, constructValue) {}
    ~CObjectsInterfacePopups() override;

    QSTATUS Release() override;
    // The popup manager updates and draws the frame.
    QSTATUS Update() override { return QS_OK; }
    void Render() override {}
    // The pointer reaches the frame only through its hit test.
    QSTATUS OnMouseDown(float, float, int) override { return QS_FAIL; }
    QSTATUS OnMouseMove(float, float, int) override { return QS_FAIL; }
    QSTATUS OnMouseUp(float, float, int) override { return QS_FAIL; }
    QSTATUS OnClick(float, float, int) override { return QS_FAIL; }
    // QS_FAIL unless every part is set and there is a message item.
    QSTATUS PrepareRun() override;
    QSTATUS LoadFromProfile(CChunk* chunk) override;
    QSTATUS SaveExtraToProfile(CChunkDocument* document, CChunk* chunk) override;
    // The seven element keys (a name the frame lacks stores -1) and "popup_message_items" (names
    // separated by commas, unknown ones skipped); other keys fail.
    QSTATUS SetObjectParameters(ScriptCallRecord* call) override;

    // The popup manager's side.
    int32_t GetPopupElement(int32_t role) const override;
    const int32_t* GetMessageElements(uint32_t* count) const override;
    // POPUP_HIT_NEXT, _PREVIOUS, _CLOSE on the buttons, _OTHER on another element, else _NOTHING.
    int32_t HitTest(float x, float y, int32_t pointer, bool playSound) override;
    // Shows and enables the previous, next and close buttons, or hides and disables them.
    QSTATUS SetPageButtons(bool previous, bool next, bool close) override;

    int32_t m_nBackground = -1;
    int32_t m_nPreviousButton = -1;
    int32_t m_nNextButton = -1;
    int32_t m_nUpperBand = -1;
    int32_t m_nLowerBand = -1;
    int32_t m_nCloseButton = -1;
    int32_t m_nItemReference = -1;
    int32_t* m_pMessageItems = nullptr;
    uint32_t m_nMessageItemCount = 0;

private:
    QSTATUS SetMessageItems(const char* names);
    bool SyncPopups(CChunkSync& s);
    void ShowButton(int32_t element, bool shown);
};

class CObjectsInterfaceLabels : public CObjectsInterfaceBase {
public:
    CObjectsInterfaceLabels(WorldContext* context, int32_t objectIndex, int32_t constructValue = 0)
        : CObjectsInterfaceBase(context, OBJECT_KIND_LABELS, objectIndex, constructValue) {}

    // The popup manager updates and draws the label pictures.
    QSTATUS Update() override { return QS_OK; }
    void Render() override {}
    // Nothing is placed or drawn while no label page shows.
    QSTATUS UpdateElementTransform(int32_t index, float opacity, bool forceVisible) override;
    QSTATUS DrawElement(int32_t index) override;
    // The model's textures are named only (the popup manager loads those of the pages shown);
    // then the popup manager builds its label texture table.
    QSTATUS LoadReleaseModel(int32_t objectIndex) override;

private:
    bool IsLabelPageShown() const;
};
