// A game world for the popup manager: a strings table whose entries are the popup texts, the
// extra-text and label tables naming them, a scene object that notes the commands fired at it,
// a popups frame that answers hit tests and notes what it is asked and drawn, a labels object
// whose pictures load on demand, and the layout font of the text tests (letters 10 wide, the
// space 5) on a 100 x 60 screen with lines 20 high: three lines of 100 units per page.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/objects/CommandManager.h"
#include "HiddenObjects/src.v3/objects/ExtraTextManager.h"
#include "HiddenObjects/src.v3/objects/Labels.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/objects/ObjectsManager.h"
#include "HiddenObjects/src.v3/screen/PopupManager.h"
#include "HiddenObjects/src.v3/world/HiddenObjectsWorld.h"
#include "Qualtro3D/3DObject.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsManager.h"
#include "Qualtro3D_ToolBox/ManagedWorld/StringsRaw.h"
#include "QualtroUtils/UtilsString.h"
#include "tests/support/ChunkRoundTrip.h"
#include "tests/text/TableFont.h"
#include "tests/text/text_fixtures.h"

namespace popuptest {

// Strings table of given texts; the last `common` of them are the common texts.
class CTestStrings : public CStringsManager {
public:
    explicit CTestStrings(WorldContext* context) : CStringsManager(context, nullptr) {}
    // Packs the texts into one block, each with its terminator, and records where each begins in
    // char16_t units. For "ab" and "c" the block is a, b, 0, c, 0, the offsets are 0 and 3, and
    // the size is 5.
    void SetTexts(const std::vector<std::u16string>& texts, uint32_t common)
    {
        std::u16string all;
        // The extra entry keeps the request above zero bytes when the list is empty; the same
        // holds for the other tables built here.
        uint32_t* offsets = (uint32_t*)QCALLOC(texts.size() + 1, sizeof(uint32_t));
        for (size_t i = 0; i < texts.size(); i++) {
            offsets[i] = (uint32_t)all.size();
            all += texts[i];
            all.push_back(0);
        }
        char16_t* block = (char16_t*)QCALLOC(all.size() + 1, sizeof(char16_t));
        std::memcpy(block, all.data(), all.size() * sizeof(char16_t));
        // The raw table is created on the first call and reused afterwards, so texts can be set
        // again in the same world. The block and offsets are handed to Adopt and not freed here.
        if (!m_pStrings)
            m_pStrings = new CStringsRaw(m_pContext);
        m_pStrings->Adopt(block, (uint32_t)all.size(), offsets, (uint32_t)texts.size());
        m_nCommonCount = common;
    }
};

// Extra texts: name i is popup text i (the base index is 0).
class CTestExtraTexts : public CExtraTextManager {
public:
    explicit CTestExtraTexts(WorldContext* context) : CExtraTextManager(context) {}
    // Frees the former table first, so a later call replaces the names. Each name is duplicated
    // because the table must not point into the caller's strings.
    void SetNames(const std::vector<std::string>& names)
    {
        m_table.Free();
        m_table.pRecords = (ExtraTextRecord*)QCALLOC(names.size() + 1, sizeof(ExtraTextRecord));
        for (size_t i = 0; i < names.size(); i++) {
            m_table.pRecords[i].nTextNumber = (uint32_t)i;
            m_table.pRecords[i].szName = StrDuplicateA(names[i].c_str());
        }
        m_table.nCount = (uint32_t)names.size();
        m_nNextObjectId = 0;
    }
};

// A frame or title of -1 means none; SetLabels stores it in an unsigned field, where it becomes
// 0xFFFFFFFF.
struct TestLabel {
    std::string name;
    std::vector<std::pair<int32_t, int32_t>> items;   // object, element
    int32_t frame = -1;
    int32_t title = -1;
    uint8_t showAll = 0;
    uint8_t dim = 0;
};

// Labels given in name order.
class CTestLabels : public CLabels {
public:
    explicit CTestLabels(WorldContext* context) : CLabels(context) {}
    void SetLabels(const std::vector<TestLabel>& labels)
    {
        m_table.Free();
        m_table.pRecords = (LabelRecord*)QCALLOC(labels.size() + 1, sizeof(LabelRecord));
        m_table.pIndex = (uint32_t*)QCALLOC(labels.size() + 1, sizeof(uint32_t));
        for (size_t i = 0; i < labels.size(); i++) {
            LabelRecord& r = m_table.pRecords[i];
            r.szName = StrDuplicateA(labels[i].name.c_str());
            r.pItems = (GroupItem*)QCALLOC(labels[i].items.size() + 1, sizeof(GroupItem));
            for (size_t k = 0; k < labels[i].items.size(); k++)
                r.pItems[k] = {0, nullptr, labels[i].items[k].first, labels[i].items[k].second};
            r.nItemCount = (uint32_t)labels[i].items.size();
            r.nFirstValue = (uint32_t)labels[i].frame;
            r.nSecondValue = (uint32_t)labels[i].title;
            r.nThirdValue = labels[i].showAll;
            r.nFourthValue = labels[i].dim;
            // The index lists the records in name order. It can be the plain sequence 0, 1, 2 only
            // because the labels are given already sorted; an unsorted list would need a real sort
            // here.
            m_table.pIndex[i] = (uint32_t)i;
        }
        m_table.nCount = (uint32_t)labels.size();
    }
};

// Elements named e0, e1, ... with rectangles of 20 x 10 at their own place.
inline void GiveElements(CObjectsBase* o, uint32_t count)
{
    // The elements must exist before GetElement and SetRect can be used on them. The names made
    // here are what CNamedElements searches, so an element without one would break its strcmp.
    o->m_pElements = o->AllocateElements(count);
    o->m_nElementCount = count;
    for (uint32_t i = 0; i < count; i++) {
        SElementInfo* e = o->GetElement(i);
        ResetElementInfo(e, (int32_t)i);
        e->m_pszName = StrDuplicateA(("e" + std::to_string(i)).c_str());
        e->m_rcBounds[0] = e->m_rcBounds[1] = 0.0f;
        e->m_rcBounds[2] = 20.0f;
        e->m_rcBounds[3] = 10.0f;
    }
}

// The bounds are stored as left, top, right, bottom. The element must already have been made by
// GiveElements.
inline void SetRect(CObjectsBase* o, int32_t element, float left, float top, float right, float bottom)
{
    SElementInfo* e = o->GetElement((uint32_t)element);
    e->m_vPivot = {0.0f, 0.0f, 0.0f};
    e->m_rcBounds[0] = left;
    e->m_rcBounds[1] = top;
    e->m_rcBounds[2] = right;
    e->m_rcBounds[3] = bottom;
}

// Finds elements by their names without a name index.
template <class Base>
class CNamedElements : public Base {
public:
    using Base::Base;
    // Compares the names one by one and returns the first exact match, or -1 if there is none. The
    // members need this-> because they come from a base that depends on the template argument.
    int32_t FindElementIndex(const char* name) const override
    {
        for (uint32_t i = 0; i < this->m_nElementCount; i++)
            if (std::strcmp(this->GetElement(i)->m_pszName, name) == 0)
                return (int32_t)i;
        return -1;
    }
    // Reports success without moving anything, so the rectangles given by GiveElements and SetRect
    // stay as the tests set them.
    QSTATUS LayoutElement(int32_t) override { return QS_OK; }
};

class CPopupTestScene : public CNamedElements<CObjectsBase> {
public:
    CPopupTestScene(WorldContext* context, int32_t index) : CNamedElements(context, OBJECT_KIND_LEVEL, index) {}
    // Accepts every command and keeps only the handle's first user value, so a test can read in
    // resumed which tags were fired and in what order.
    bool DispatchCommand(const CommandHandle* handle, int32_t, int32_t, int32_t, int32_t) override
    {
        resumed.push_back(handle->nUserA);
        return true;
    }
    void RefreshGlobalDim() override { dims++; }
    std::vector<int32_t> resumed;
    int dims = 0;
};

// Roles are the elements of the same number; the message elements are 7 and 5.
class CPopupTestFrame : public CNamedElements<CObjectsBase>, public CPopupsFrame {
public:
    CPopupTestFrame(WorldContext* context, int32_t index) : CNamedElements(context, OBJECT_KIND_POPUPS, index) {}
    // Role and element number are the same here; a role outside 0 to POPUP_ELEMENT_ROLES - 1 gives
    // -1.
    int32_t GetPopupElement(int32_t role) const override
    {
        return role >= 0 && role < POPUP_ELEMENT_ROLES ? role : -1;
    }
    // The returned pointer refers to the frame's own array: the caller must not free it, and it is
    // valid only while the frame lives.
    const int32_t* GetMessageElements(uint32_t* count) const override
    {
        *count = 2;
        return messageElements;
    }
    // Ignores the position and answers whatever the test put in hit. Only the calls that asked for
    // a sound are counted.
    int32_t HitTest(float, float, int32_t, bool playSound) override
    {
        sounds += playSound ? 1 : 0;
        return hit;
    }
    // Keeps the latest request only, in the order previous, next, close; the vector is empty until
    // the first call.
    QSTATUS SetPageButtons(bool previous, bool next, bool close) override
    {
        buttons = {previous, next, close};
        return QS_OK;
    }
    // Copies the shared popup matrix as it is at the moment of the call. The matrix can change
    // between two draws, so a look at it after the frame would not show where each element was
    // drawn.
    QSTATUS UpdateAndDrawElement(int32_t index, float opacity) override
    {
        draws.push_back({index, opacity, Shared()->m_matPopup});
        return QS_OK;
    }
    QSTATUS CallScriptEvent(int32_t event) override
    {
        events.push_back(event);
        return QS_OK;
    }
    QSTATUS Update() override
    {
        updates++;
        return QS_OK;
    }
    // The press result is chosen by the test through downResult and is a failure unless changed,
    // while every release is counted and succeeds.
    QSTATUS OnMouseDown(float, float, int) override { return downResult; }
    QSTATUS OnMouseUp(float, float, int) override
    {
        ups++;
        return QS_OK;
    }

    struct Draw {
        int32_t element;
        float alpha;
        C3DMatrix view;
    };
    int32_t messageElements[2] = {7, 5};
    int32_t hit = POPUP_HIT_NOTHING;
    int sounds = 0;
    std::vector<bool> buttons;
    std::vector<Draw> draws;
    std::vector<int32_t> events;
    int updates = 0;
    QSTATUS downResult = QS_FAIL;
    int ups = 0;
};

// A picture that loads from nowhere and counts its loads.
class CCountedTexture : public C3DTexture {
public:
    explicit CCountedTexture(WorldContext* context) : C3DTexture(context) {}
    // Opens no file, so the made-up picture names need nothing on disk. The size stays unset until
    // the first load, and loads shows whether a picture was fetched once, repeatedly or not at
    // all.
    QSTATUS LoadTextureFromFile(const char16_t*) override
    {
        loads++;
        m_nWidth = m_nHeight = 4;
        m_nBitsPerPixel = 32;
        return QS_OK;
    }
    int loads = 0;
};

// The labels object's mesh: element i shows picture i.
class CPictureModel : public C3DObject {
public:
    explicit CPictureModel(WorldContext* context) : C3DObject(context) {}
    // A stage other than 0, or a material past the end of the list, gives null, as does a picture
    // that was entered as null. The model does not own the pictures; PopupWorld deletes them.
    C3DTexture* GetTexture(uint32_t material, uint32_t stage) override
    {
        return stage == 0 && material < pictures.size() ? pictures[material] : nullptr;
    }
    std::vector<C3DTexture*> pictures;
};

class CPopupTestLabels : public CNamedElements<CObjectsBase> {
public:
    CPopupTestLabels(WorldContext* context, int32_t index) : CNamedElements(context, OBJECT_KIND_LABELS, index) {}
};

// A popup manager whose click sounds are noted.
class CTestPopupManager : public CPopupManager {
public:
    using CPopupManager::CPopupManager;
    // Notes the click in place of playing it, keeping which of the two sounds was asked for.
    void PlayClick(bool defaultClick) override { clicks.push_back(defaultClick ? "default" : "null"); }
    std::vector<std::string> clicks;
};

// These numbers are positions in the objects manager's array, so they must agree with the order of
// the all array in the PopupWorld constructor.
constexpr int32_t kScene = 0;
constexpr int32_t kPopups = 1;
constexpr int32_t kLabels = 2;
constexpr int32_t kObjectCount = 3;
constexpr uint32_t kLabelElements = 5;

class PopupWorld {
public:
    // Builds the world from the bottom up: context values first, then font and tables, then the
    // objects with their elements and pictures, and the popup manager last, since it works on all
    // of these.
    PopupWorld()
    {
        world = new CHiddenObjectsWorld();
        ctx = world->GetContext();
        shared = world->GetSharedInfos();
        ctx->m_nVirtualWidth = 100;
        ctx->m_nVirtualHeight = 60;
        ctx->m_dFrameStep = 1.0;
        world->m_nLoadSources = LOAD_SOURCE_FILE;
        shared->m_stylePopup = {1.0f, 20.0f, 0xFF000000};
        shared->m_styleNarrator = {1.0f, 20.0f, 0xFF000000};
        shared->m_styleMessage = {1.0f, 20.0f, 0xFF000000};
        shared->m_fPopupTextSizeBorder = 1.0f;
        shared->m_fTextScale = 1.0f;
        shared->m_afLayoutScale[0] = shared->m_afLayoutScale[1] = shared->m_afLayoutScale[2] = 1.0f;

        font.reset(new CTableFont(ctx));
        std::vector<uint8_t> cache = MakeLayoutGlyphCache();
        font->MakeGlyphTableFromAddress(cache.data(), (uint32_t)cache.size());
        world->m_pMainFont = font.get();
        strings = new CTestStrings(ctx);
        world->m_pStringsManager = strings;
        texts = new CTestExtraTexts(ctx);
        world->m_pExtraTextManager = texts;
        labelTable = new CTestLabels(ctx);
        world->m_pLabels = labelTable;

        objects = world->m_pObjectsManager = new CObjectsManager(ctx);
        objects->m_ppObjects = (CObjectsBase**)QCALLOC(kObjectCount, sizeof(CObjectsBase*));
        scene = new CPopupTestScene(ctx, kScene);
        frame = new CPopupTestFrame(ctx, kPopups);
        labels = new CPopupTestLabels(ctx, kLabels);
        CObjectsBase* all[kObjectCount] = {scene, frame, labels};
        // Each object is marked in use, loaded and shown by hand, because no construction file is
        // read that would do it.
        for (int i = 0; i < kObjectCount; i++) {
            all[i]->m_bInUse = all[i]->m_bModelLoaded = all[i]->m_bShown = 1;
            all[i]->m_pszName = StrDuplicateA(("object" + std::to_string(i)).c_str());
            objects->m_ppObjects[i] = all[i];
        }
        GiveElements(scene, 2);
        // Eight elements are the least that will do, as the message elements include number 7.
        GiveElements(frame, 8);
        GiveElements(labels, kLabelElements);
        // The role serves directly as an element number because the frame maps each role to
        // itself. This must follow GiveElements, which would otherwise set the rectangle back to
        // 20 x 10.
        SetRect(frame, POPUP_ELEMENT_MESSAGE_FRAME, 0.0f, 0.0f, 80.0f, 40.0f);
        objects->m_nObjectCount = kObjectCount;
        objects->m_nPopupsObject = kPopups;
        objects->m_nLabelsObject = kLabels;
        objects->m_pCurrent = scene;

        model = new CPictureModel(ctx);
        // Element i gets pictures[i]. Number 4 is a separate texture object with the same name as
        // number 3, so the two can be told apart by their load counts. Number 0 is created too,
        // but the model lists null in its place.
        for (uint32_t i = 0; i < kLabelElements; i++) {
            CCountedTexture* t = new CCountedTexture(ctx);
            // Elements 3 and 4 share one picture; element 0 (the frame) has none.
            t->SetName(i == 4 ? u"picture3.png" : (u"picture" + std::u16string(1, (char16_t)(u'0' + i)) + u".png").c_str());
            pictures.push_back(t);
            model->pictures.push_back(i == 0 ? nullptr : t);
        }
        labels->m_pModel = model;

        commands = world->m_pCommandManager = new CCommandManager(ctx);
        commands->Load();
        popups = new CTestPopupManager(ctx);
        world->m_pPopupManager = popups;
        // The services are handed over before Load, so they are in place when the manager starts
        // its work.
        popups->SetServices(world->GetScreenServices());
        popups->Load();
    }

    // Takes things down in reverse: the popup manager goes before the commands, objects and texts
    // it uses, and the world goes last because the others were made with its context.
    ~PopupWorld()
    {
        popups->Release();
        delete popups;
        commands->Release();
        delete commands;
        // Detaches the mesh from the labels object before the objects are released, since the
        // model is deleted separately below and must not be reached through the object as well.
        labels->m_pModel = nullptr;
        objects->Release();
        delete objects;
        delete model;
        for (C3DTexture* t : pictures)
            delete t;
        delete labelTable;
        texts->Release();
        delete texts;
        delete strings;
        // The managers are already deleted, so their pointers in the world are cleared before its
        // own destructor runs; otherwise it would find dangling addresses.
        world->m_pPopupManager = nullptr;
        world->m_pCommandManager = nullptr;
        world->m_pObjectsManager = nullptr;
        world->m_pLabels = nullptr;
        world->m_pExtraTextManager = nullptr;
        world->m_pStringsManager = nullptr;
        // The font is still alive here. Its unique_ptr frees it after this body has ended, so the
        // world must let go of it first.
        world->m_pMainFont = nullptr;
        delete world;
    }

    // Popup texts by name (popup text i is name i) and the common texts after them.
    void SetTexts(const std::vector<std::pair<std::string, std::u16string>>& named,
                  const std::vector<std::u16string>& common = {})
    {
        std::vector<std::string> names;
        std::vector<std::u16string> all;
        for (const auto& n : named) {
            names.push_back(n.first);
            all.push_back(n.second);
        }
        // The common texts have to come last, because the strings table takes its common part from
        // the end. With three named and two common texts, numbers 0 to 2 are the named ones and 3
        // and 4 the common ones.
        all.insert(all.end(), common.begin(), common.end());
        strings->SetTexts(all, (uint32_t)common.size());
        texts->SetNames(names);
    }

    // A command that resumes the scene's function tag when the popups fire their list.
    void WaitOnPopup(int32_t tag)
    {
        // AddCommand fills the handle, which is then queued with the popups. When their list is
        // fired, the tag arrives in scene->resumed.
        CommandHandle handle;
        commands->AddCommand(kScene, COMMAND_KIND_SCRIPT, COMMAND_ACTION_SCRIPT_EVENT, COMMAND_EVENT_DONE, tag, tag, 0,
                             &handle);
        popups->AddCommand(&handle);
    }

    // Shows the key as released for exactly one update and clears it again, so later frames do not
    // see the same release twice. This update counts as a frame of its own.
    void Release(uint32_t key)
    {
        ctx->m_abKeyReleased[key] = 1;
        popups->Update();
        ctx->m_abKeyReleased[key] = 0;
    }

    // Each update advances by the fixed frame step of 1.0 set in the constructor, so a test's
    // timing depends on the count alone and not on the clock.
    void Frames(int count)
    {
        for (int i = 0; i < count; i++)
            popups->Update();
    }

    CHiddenObjectsWorld* world = nullptr;
    // The context and the shared infos belong to the world and end with it, which is why the
    // destructor does not delete them.
    WorldContext* ctx = nullptr;
    SharedInfos* shared = nullptr;
    // This member also makes PopupWorld impossible to copy, so the raw pointers around it cannot
    // be deleted twice.
    std::unique_ptr<CVessaFont> font;
    CTestStrings* strings = nullptr;
    CTestExtraTexts* texts = nullptr;
    CTestLabels* labelTable = nullptr;
    CObjectsManager* objects = nullptr;
    CPopupTestScene* scene = nullptr;
    CPopupTestFrame* frame = nullptr;
    CPopupTestLabels* labels = nullptr;
    CPictureModel* model = nullptr;
    std::vector<CCountedTexture*> pictures;
    CCommandManager* commands = nullptr;
    CTestPopupManager* popups = nullptr;
};

// Texts and labels of a scene with a labelled section, a message and a narrator line.
inline void SetStoryTexts(PopupWorld& w)
{
    // The group points at elements 1 and 3 of the labels object, which show picture1.png and
    // picture3.png. Its frame and title stay at none.
    w.labelTable->SetLabels({{"cats", {{kLabels, 1}, {kLabels, 3}}}});
    // The order fixes the numbers used elsewhere: story is text 0, note is 1 and voice is 2.
    w.SetTexts({{"story", u"aa#\\L=cats\\bb|cc|dd|ee|ff#gg"}, {"note", u"hello"}, {"voice", u"\\narrator\\hi"}});
    // Comes after SetLabels because the texture table is built from the labels present at that
    // moment.
    w.popups->BuildLabelTextureTable();
}

// The popups' chunk with everything shown: a labelled page typing, a message fading in and a
// narrator line, and a command waiting on the popup.
inline std::vector<uint8_t> MakePopupChunk(PopupWorld& w)
{
    // The saved state depends on the exact order and frame counts. Release and Frames make five
    // updates in all: two before the message is shown, two while it is the newest popup, and one
    // after the narrator line, so changing a count changes the chunk.
    SetStoryTexts(w);
    w.popups->ShowPopupText(0);
    // Added while the popup text is showing, so the chunk also contains a waiting command, with
    // tag 4.
    w.WaitOnPopup(4);
    w.Release(KEY_SPACE);
    w.Frames(1);
    // The target "e1" is found because the scene was given the two elements e0 and e1.
    w.popups->ShowPopupMessage(kScene, "note", "e1");
    w.Frames(2);
    w.popups->ShowPopupText(2);
    w.Frames(1);
    // The callback passes on whether SaveToProfile succeeded, so a failed save is reported to
    // SaveOneChunk.
    return SaveOneChunk(POPUP_CHUNK_ID, [&](CChunkDocument& doc, CChunk* chunk) {
        return QSucceeded(w.popups->SaveToProfile(&doc, chunk));
    });
}

}  // namespace popuptest
