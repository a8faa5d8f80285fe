// The popups' profile chunk: the mouse byte and the command list, then the records of the
// narrator line, the popup text, the message and the label pages. A record read back replaces
// nothing unless every offset, page, index and level in it is one the texts and tables allow.
#include <cmath>

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "HiddenObjects/src.v3/objects/CommandList.h"
#include "HiddenObjects/src.v3/objects/Labels.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"
#include "HiddenObjects/src.v3/screen/PopupManager.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/Chunk.h"
#include "QualtroUtils/ChunkSync.h"

namespace {

// Bytes of the smallest saved string record (its length word).
constexpr uint32_t STRING_RECORD_MIN = 4;
// A label page: group index and shown byte.
constexpr uint32_t LABEL_PAGE_SIZE = 5;

bool U16(CChunkSync& s, char16_t& c)
{
    return s.Bytes(&c, 2);
}

// A NaN fails both comparisons, so it is refused along with values out of range.
bool Level(float v)
{
    return v >= 0.0f && v <= 1.0f;
}

// Offsets have no fixed range, so only infinities and NaN are refused.
bool Finite3(const float* v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

}  // namespace

// One path both writes and reads, which keeps the field order the same on both sides. The fields
// pass through local copies, and members change only after a read record has passed its checks.
bool CPopupManager::SyncPopupText(CChunkSync& s)
{
    // Saved as the text, the section and its cut, the page shown with its typewriter cut, the
    // pages and the placement.
    std::u16string text, page;
    std::vector<std::u16string> pages;
    int32_t section = -1, firstPage = -1, cut = -1, typewriter = -1, stringIndex = m_nPopupString;
    char16_t cutChar = 0, typewriterChar = 0;
    uint32_t count = 0, current = 0;
    float offset[3] = {m_afTextOffset[0], m_afTextOffset[1], m_afTextOffset[2]};
    float accumulator = m_fTypewriter;
    if (s.IsSaving() && IsPopupTextShown()) {
        text = m_pages->GetText();
        // The section start is written twice; a record whose two copies differ is refused on load.
        section = firstPage = (int32_t)m_pages->GetSectionStart();
        cut = m_pages->GetSectionCut();
        // The character at the cut is saved beside its index, so a load can tell that the index
        // still points at a separator.
        cutChar = cut >= 0 ? text[(size_t)cut] : 0;
        page = m_pages->GetPage();
        typewriter = m_nTypewriter;
        typewriterChar = typewriter >= 0 && (size_t)typewriter < page.size() ? page[(size_t)typewriter] : 0;
        pages = m_pages->GetPages();
        count = (uint32_t)pages.size();
        current = m_pages->GetCurrentPage();
    }
    s.StringW(text);
    // These fields exist only for a text that is not empty. The reader decides from the text it
    // has just read, so the text has to come first; the page and its typewriter cut follow the
    // same rule.
    if (!text.empty()) {
        s.I32(section);
        s.I32(firstPage);
        s.I32(cut);
        U16(s, cutChar);
    }
    s.StringW(page);
    if (!page.empty()) {
        s.I32(typewriter);
        U16(s, typewriterChar);
    }
    s.Count(count, STRING_RECORD_MIN);
    s.U32(current);
    // The list is resized only after a good read, so a count from a failed one is never used as a
    // size.
    if (s.IsLoading() && s.Ok())
        pages.resize(count);
    for (uint32_t i = 0; i < count && s.Ok(); i++)
        s.StringW(pages[i]);
    for (float& v : offset)
        s.Float(v);
    s.Float(accumulator);
    s.I32(stringIndex);
    // Saving ends here, and so does a failed read, before any member is touched.
    if (s.IsSaving() || !s.Ok())
        return s.Ok();

    const size_t length = text.size();
    // The separator comes from the current symbols, so a record saved with another one can fail
    // the checks below.
    const char16_t separator = m_symbols.section;
    // An empty text is accepted only without a page or a page list, and leaves the popup members
    // as they are.
    if (text.empty())
        return s.Check(page.empty() && count == 0 && current == 0);
    // The section starts the text or follows a separator; the cut is the separator that ends it.
    bool sectionOk = section >= 0 && (size_t)section <= length && firstPage == section &&
                     (section == 0 || text[(size_t)section - 1] == separator);
    // The cut must be the first separator from the section start on. With / as separator, the text
    // AB/CD needs a cut of 2 for section 0 and a cut of -1 for section 3.
    size_t end = sectionOk ? text.find(separator, (size_t)section) : std::u16string::npos;
    bool cutOk = sectionOk && (end == std::u16string::npos ? cut == -1 : (cut == (int32_t)end && cutChar == separator));
    // The page shown is saved on its own as well as in the list, and the two must agree. An empty
    // list goes only with page 0 and an empty page.
    bool pagesOk = count == 0 ? current == 0 && page.empty() : current < count && pages[current] == page;
    // Either there is no cut, as -1, or it lies inside the page and the character there matches
    // the saved one.
    bool typewriterOk = typewriter == -1 || (typewriter >= 0 && (size_t)typewriter < page.size() &&
                                             page[(size_t)typewriter] == typewriterChar);
    if (!s.Check(sectionOk && cutOk && pagesOk && typewriterOk && Finite3(offset) && Level(accumulator) &&
                 stringIndex >= -1))
        return false;
    // Restore takes the pages as saved instead of laying them out, so the tags of the section are
    // not sent a second time. It can still refuse, so it runs before the members below are set.
    if (!m_pages || !m_pages->Restore(text, (uint32_t)section, pages, current))
        return s.Fail();
    m_nTypewriter = page.empty() ? -1 : typewriter;
    m_fTypewriter = accumulator;
    for (int i = 0; i < 3; i++)
        m_afTextOffset[i] = offset[i];
    m_nPopupString = stringIndex;
    return true;
}

// Works like SyncPopupText: the members are copied to locals, and they are replaced together only
// when the whole record has been accepted.
bool CPopupManager::SyncMessage(CChunkSync& s)
{
    uint32_t objectCount = m_services.scene ? (uint32_t)m_services.scene->GetObjectCount() : 0;
    int32_t owner = m_nMessageOwner, element = m_nMessageElement, stringIndex = m_nMessageString;
    uint32_t state = m_nMessageState;
    float level = m_fMessageLevel;
    std::u16string text = m_messageText;
    float offset[3] = {m_afMessageOffset[0], m_afMessageOffset[1], m_afMessageOffset[2]};
    s.Index(owner, objectCount);
    // The range of the element depends on the owner, so the owner is read first. Without an owner
    // object the limit is 0.
    CObjectsBase* ownerObject = owner >= 0 ? GetObject(owner) : nullptr;
    s.Index(element, ownerObject ? ownerObject->m_nElementCount : 0);
    s.U32(state);
    s.Float(level);
    s.StringW(text);
    for (float& v : offset)
        s.Float(v);
    s.I32(stringIndex);
    if (s.IsSaving() || !s.Ok())
        return s.Ok();
    // A message is drawn over its owner and closes only from there: a text needs an owner.
    if (!s.Check(state <= POPUP_FADE_GONE && Level(level) && Finite3(offset) && stringIndex >= -1 &&
                 (text.empty() || owner >= 0)))
        return false;
    m_nMessageOwner = owner;
    m_nMessageElement = element;
    m_nMessageState = state;
    m_fMessageLevel = level;
    m_messageText = text;
    for (int i = 0; i < 3; i++)
        m_afMessageOffset[i] = offset[i];
    m_nMessageString = stringIndex;
    return true;
}

bool CPopupManager::SyncLabelPages(CChunkSync& s)
{
    uint32_t labelCount = m_services.texts ? m_services.texts->GetLabelCount() : 0;
    uint32_t state = m_nLabelFadeState;
    float level = m_fLabelFade;
    int32_t group = m_nLabelGroup;
    std::vector<SLabelPage> pages = m_labelPages;
    uint32_t count = (uint32_t)pages.size();
    s.U32(state);
    s.Float(level);
    s.Index(group, labelCount);
    s.Count(count, LABEL_PAGE_SIZE);
    // On load the present pages are replaced by blank entries, so nothing of the old list mixes
    // with the new one.
    if (s.IsLoading() && s.Ok())
        pages.assign(count, SLabelPage{-1, 0});
    // The current group must be -1 or appear among the pages: group 3 is accepted with pages 1 and
    // 3, and refused with pages 1 and 2.
    bool groupListed = group == -1;
    for (uint32_t i = 0; i < count && s.Ok(); i++) {
        s.Index(pages[i].group, labelCount);
        s.U8(pages[i].shown);
        if (s.IsLoading() && s.Check(pages[i].group >= 0 && pages[i].shown <= 1) && pages[i].group == group)
            groupListed = true;
    }
    if (s.IsSaving() || !s.Ok())
        return s.Ok();
    if (!s.Check(state <= POPUP_FADE_GONE && Level(level) && groupListed))
        return false;
    m_nLabelFadeState = state;
    m_fLabelFade = level;
    m_nLabelGroup = group;
    m_labelPages = pages;
    return true;
}

QSTATUS CPopupManager::SaveToProfile(CChunkDocument* document, CChunk* chunk)
{
    if (!m_pCommands || !document || !chunk)
        return QS_FAIL;
    CChunkSync s(chunk, true);
    // The byte and the command list go straight into the chunk, the byte first because
    // LoadFromProfile reads it first. The four records after them get child chunks of their own.
    if (!s.U8(m_bMouseCaptured) || QFailed(m_pCommands->SaveToProfile(document, chunk)))
        return QS_FAIL;
    CChunk* narrator = document->CreateChunk(NARRATOR_PROFILE_CHUNK, chunk);
    CChunk* text = document->CreateChunk(POPUP_TEXT_CHUNK_ID, chunk);
    CChunk* message = document->CreateChunk(POPUP_MESSAGE_CHUNK_ID, chunk);
    CChunk* labels = document->CreateChunk(POPUP_LABELS_CHUNK_ID, chunk);
    CChunkSync narratorSync(narrator, true), textSync(text, true), messageSync(message, true),
        labelsSync(labels, true);
    // The first record that fails stops the rest, and the whole save reports failure.
    bool ok = m_narrator.Sync(narratorSync) && SyncPopupText(textSync) && SyncMessage(messageSync) &&
              SyncLabelPages(labelsSync);
    return ok ? QS_OK : QS_FAIL;
}

QSTATUS CPopupManager::LoadFromProfile(CChunk* chunk)
{
    // What showed before goes without firing anything: its commands belong to the state being
    // replaced.
    Reset();
    if (!m_pCommands || !chunk)
        return QS_FAIL;
    CChunkSync s(chunk, false);
    // Held in a local until everything else has loaded, so a failed load does not apply it.
    uint8_t captured = 0;
    if (!s.U8(captured) || !s.Check(captured <= 1))
        return QS_FAIL;
    // Records are told apart by their id, so their order does not matter; an unknown id is passed
    // over, and a missing record leaves what Reset set up. Each child has its own sync object,
    // which keeps a failure in one from stopping the next.
    for (CChunk* child = chunk->ReadFirstChild(); child; child = chunk->ReadNextChild()) {
        CChunkSync cs(child, false);
        bool read = true;
        switch (child->GetId()) {
        case NARRATOR_PROFILE_CHUNK:
            read = m_narrator.Sync(cs);
            break;
        case POPUP_TEXT_CHUNK_ID:
            read = SyncPopupText(cs);
            break;
        case POPUP_MESSAGE_CHUNK_ID:
            read = SyncMessage(cs);
            break;
        case POPUP_LABELS_CHUNK_ID:
            read = SyncLabelPages(cs);
            break;
        default:
            break;
        }
        // A damaged record is dropped; the others still load.
        if (!read && cs.OutOfMemory()) {
            // Lack of memory is not treated as damage: the load ends, and the records already
            // restored are cleared again.
            Reset();
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return QS_OUTOFMEMORY;
        }
    }
    QSTATUS result = m_pCommands->LoadFromProfile(chunk);
    // The popups must not stay without their commands, so a failure here also clears what the loop
    // restored.
    if (QFailed(result)) {
        Reset();
        return result;
    }
    m_bMouseCaptured = captured;
    return QS_OK;
}
