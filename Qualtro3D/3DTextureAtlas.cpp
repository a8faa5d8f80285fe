// Texture atlas: packs the used parts of the stage-0 textures into power-of-two pages.
#include "Qualtro3D/3DTextureAtlas.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Qualtro3D/3DObjectIndex.h"
#include "Qualtro3D/3DObjectPrivate.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DTextureRaw.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsString.h"

// Doubles from 1 until v is reached: 300 gives 512 and 0 gives 1. The bound at 0x80000000 stops
// the loop before the shift could turn p into 0, which would never reach v.
uint32_t AtlasNextPowerOfTwo(uint32_t v)
{
    uint32_t p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

// Picks the tallest item not yet taken, once per item, so the time grows with the square of the
// count. Heights 10, 30, 30 give the order 2, 1, 0. Excluded and sharing items are listed too; the
// packer skips them.
std::vector<uint32_t> AtlasOrder(const std::vector<AtlasItem>& items)
{
    std::vector<uint32_t> order;
    std::vector<uint8_t> taken(items.size(), 0);
    for (size_t n = 0; n < items.size(); n++) {
        int32_t best = -1;
        for (size_t i = 0; i < items.size(); i++) {
            if (taken[i])
                continue;
            if (best < 0 || items[i].h >= items[(size_t)best].h)
                best = (int32_t)i;  // ties: the later (higher) number wins
        }
        taken[(size_t)best] = 1;
        order.push_back((uint32_t)best);
    }
    return order;
}

// Tries the pages from the oldest and each page's free list from the front; the first rectangle
// that fits is removed and its remainder cut in up to two. The items must come in with placed at
// 0. An item larger than a page still opens a new one, and the size worked out at the end then
// shows the excess.
QSTATUS PackTextureAtlas(std::vector<AtlasItem>& items, uint32_t PW, uint32_t PH, std::vector<AtlasPage>* pages,
                         uint32_t maxPages)
{
    pages->clear();
    QSTATUS status = QS_OK;
    for (uint32_t idx : AtlasOrder(items)) {
        AtlasItem& it = items[idx];
        if (it.excluded || it.shared >= 0)
            continue;
        int32_t w = (int32_t)it.w, h = (int32_t)it.h;
        bool done = false;
        for (size_t p = 0; p < pages->size() && !done; p++) {
            std::vector<AtlasFreeRect>& list = (*pages)[p].free;
            for (size_t i = 0; i < list.size(); i++) {
                // A copy, since erase below shifts the list and a reference would then name
                // another rectangle.
                AtlasFreeRect F = list[i];
                if (F.w < w || F.h < h)
                    continue;
                it.page = (int32_t)p;
                it.x = (uint32_t)F.x;
                it.y = (uint32_t)F.y;
                it.placed = 1;
                list.erase(list.begin() + (ptrdiff_t)i);
                // each new rectangle goes before the last inserted one, at F's place
                auto insert = [&](AtlasFreeRect r) { list.insert(list.begin() + (ptrdiff_t)i, r); };
                // With little height left under the item, the strip to its right gets the full
                // height of F. For F 100 x 40 at (0, 0) and an item of 60 x 30, 10 rows remain,
                // fewer than 30, so the right strip is 38 x 40 at (62, 0).
                if (F.h - h < h && F.w - w > 8 && F.h > 8) {
                    insert({F.x + w + 2, F.y, F.w - w - 2, F.h});
                    if (w > 8 && F.h - h > 8)
                        insert({F.x + 2, F.y + h + 2, w, F.h - h - 2});
                } else {
                    // Otherwise the strip below gets the full width: F 100 x 100 at (0, 0) and an
                    // item of 40 x 30 leave 100 x 68 at (0, 32) and 58 x 30 at (42, 0). The right
                    // strip is inserted last and so is tried first. A remainder must exceed 8
                    // pixels, which also keeps the size positive after the 2-pixel gap.
                    if (F.w > 8 && F.h - h > 8)
                        insert({F.x, F.y + h + 2, F.w, F.h - h - 2});
                    if (F.w - w > 8 && h > 8)
                        insert({F.x + w + 2, F.y, F.w - w - 2, h});
                }
                done = true;
                break;
            }
        }
        if (done)
            continue;
        if (pages->size() >= maxPages) {
            status = QS_FAIL;
            break;
        }
        AtlasPage page;
        int32_t pw = (int32_t)PW, ph = (int32_t)PH;
        if (ph - h < h && pw - w > 8 && h > 8) {
            page.free.insert(page.free.begin(), {w, 0, pw - w, h});
            if (ph - h > 8)
                page.free.push_back({0, h, pw, ph - h});
        } else {
            if (ph - h > 8)
                page.free.push_back({0, h + 2, pw, ph - h - 2});
            if (pw - w > 8 && h > 8)
                page.free.insert(page.free.begin(), {w + 2, 0, pw - w - 2, h});
        }
        it.page = (int32_t)pages->size();
        it.x = it.y = 0;
        it.placed = 1;
        pages->push_back(page);
    }
    for (size_t p = 0; p < pages->size(); p++) {
        // The furthest right and bottom edges decide the size: items reaching 300 and 120 give 512
        // x 128, whatever PW and PH are.
        uint32_t mw = 0, mh = 0;
        for (const AtlasItem& it : items)
            if (it.placed && it.page == (int32_t)p) {
                mw = it.x + it.w > mw ? it.x + it.w : mw;
                mh = it.y + it.h > mh ? it.y + it.h : mh;
            }
        (*pages)[p].width = AtlasNextPowerOfTwo(mw);
        (*pages)[p].height = AtlasNextPowerOfTwo(mh);
    }
    return status;
}

namespace {

// Source region of one material: its clamped texture coordinates, the index in the texture list
// (-1 when it takes no part), the texture's size, the first texel and the fraction cut off by
// rounding down to it.
struct AtlasRecord {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    int32_t texture = -1;
    uint32_t W = 0, H = 0;
    int32_t x0 = 0, y0 = 0;
    float fu0 = 0, fv0 = 0;
};

float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }  // also NaN to 0

bool JoinPath(char16_t* out, size_t cap, const char16_t* a, const char16_t* b)
{
    int n = StrFormatW(out, cap, u"%s%s", a ? a : u"", b ? b : u"");
    return n >= 0 && (size_t)n + 1 < cap;
}

// Records the used region of each material's stage-0 texture and the textures taking part; a
// region equal to an earlier one shares it.
void MeasureAtlasItems(C3DObject* obj, const uint32_t* skipTable, const uint8_t* includeFlags,
                       std::vector<AtlasRecord>& recs, std::vector<AtlasItem>& items,
                       std::vector<C3DTexture*>& textures, std::vector<uint8_t>& skipped)
{
    const uint32_t count = (uint32_t)items.size();
    for (uint32_t i = 0; i < count; i++) {
        // skipTable has seven values per material and the last one decides: material 2 reads entry
        // 20.
        skipped[i] = skipTable && skipTable[7 * i + 6] != 0;
        C3DTexture* tex = obj->GetTexture(i, 0);
        // materials without a texture, left out or skipped take no part
        if ((includeFlags && !includeFlags[i]) || skipped[i] || !tex || !tex->GetName()) {
            items[i].excluded = 1;
            continue;
        }
        AtlasRecord& r = recs[i];
        C3DVector2 lo, hi;
        obj->GetRangeUVBounds(i, &lo, &hi);
        r.u0 = Clamp01(lo.x);
        r.v0 = Clamp01(lo.y);
        r.u1 = Clamp01(hi.x);
        r.v1 = Clamp01(hi.y);
        // a range without vertices has no region to pack (its bounds stay inverted)
        if (r.u1 < r.u0 || r.v1 < r.v0) {
            items[i].excluded = 1;
            continue;
        }
        int32_t t = -1;
        for (size_t k = 0; k < textures.size(); k++)
            if (textures[k] == tex)
                t = (int32_t)k;
        if (t < 0) {
            textures.push_back(tex);
            t = (int32_t)textures.size() - 1;
        }
        r.texture = t;
        r.W = tex->GetWidth();
        r.H = tex->GetHeight();
        // The region grows outwards to whole texels. With a width of 256, u from 0.1 to 0.5 covers
        // 25.6 to 128, so x0 is 25, the width 103 and the fraction 0.6.
        float fx0 = r.u0 * r.W, fy0 = r.v0 * r.H;
        r.x0 = (int32_t)std::floor(fx0);
        r.y0 = (int32_t)std::floor(fy0);
        int32_t x1 = (int32_t)std::ceil(r.u1 * r.W), y1 = (int32_t)std::ceil(r.v1 * r.H);
        r.fu0 = fx0 - std::trunc(fx0);
        r.fv0 = fy0 - std::trunc(fy0);
        items[i].w = (uint32_t)(x1 - r.x0);
        items[i].h = (uint32_t)(y1 - r.y0);
        // Only an item with a place of its own can be shared, so following shared once reaches the
        // placed one.
        for (uint32_t k = 0; k < i; k++)
            if (!items[k].excluded && items[k].shared < 0 && recs[k].texture == t && recs[k].x0 == r.x0 &&
                recs[k].y0 == r.y0 && items[k].w == items[i].w && items[k].h == items[i].h) {
                items[i].shared = (int32_t)k;
                break;
            }
    }
}

// Writes page p of the atlas from the placed regions of the sources and leaves its file's path
// in path; QS_OUTOFMEMORY without its pixels, QS_FAIL when it cannot be saved.
QSTATUS WriteAtlasPage(WorldContext* context, const AtlasPage& atlasPage, size_t p,
                       const std::vector<AtlasItem>& items, const std::vector<AtlasRecord>& recs,
                       const std::vector<C3DTextureRaw*>& sources, const char16_t* baseFolder,
                       const char16_t* nameFormat, char16_t* path, size_t pathSize)
{
    uint32_t pw = atlasPage.width, ph = atlasPage.height;
    uint8_t* buf = (uint8_t*)QCALLOC((size_t)pw * ph, 4);
    if (!buf)
        return QS_OUTOFMEMORY;
    for (uint32_t i = 0; i < (uint32_t)items.size(); i++) {
        const AtlasItem& it = items[i];
        if (it.excluded || it.shared >= 0 || !it.placed || it.page != (int32_t)p)
            continue;
        const AtlasRecord& r = recs[i];
        const C3DTextureRaw* src = sources[(size_t)r.texture];
        uint32_t bpp = src->m_nBpp / 8, W = src->m_nWidth, H = src->m_nHeight;
        for (uint32_t yy = 0; yy < it.h; yy++)
            for (uint32_t xx = 0; xx < it.w; xx++) {
                // Picture rows count from the top while the source stores the bottom row first:
                // with H 64 and y0 10, the first row comes from source row 53. buf is filled top
                // row first.
                int64_t sy = (int64_t)H - r.y0 - yy - 1, sx = (int64_t)r.x0 + xx;
                uint64_t qx = it.x + xx, qy = it.y + yy;
                // The file read again may differ in size from the texture measured earlier, so
                // texels outside it are passed over.
                if (sy < 0 || sy >= H || sx < 0 || sx >= W || qx >= pw || qy >= ph)
                    continue;
                const uint8_t* s = src->m_pPixels + ((size_t)sy * W + (size_t)sx) * bpp;
                uint8_t* d = buf + ((size_t)qy * pw + qx) * 4;
                switch (bpp) {
                case 1: d[0] = d[1] = d[2] = s[0]; d[3] = 255; break;
                case 2: d[0] = d[1] = d[2] = s[0]; d[3] = s[1]; break;
                case 3: d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d[3] = 255; break;
                case 4: memcpy(d, s, 4); break;
                default: break;
                }
            }
    }
    char16_t name[WORLD_TEXT_SIZE];
    // nameFormat must take one int and needs the .png extension, since SaveToFile refuses 32-bit
    // pixels for .jpg.
    StrFormatW(name, WORLD_TEXT_SIZE, nameFormat, (int)p);
    C3DTextureRaw page(context);
    // page takes buf over without copying, so its Release below frees it whether or not the save
    // worked.
    page.SetPixels((uint16_t)pw, (uint16_t)ph, 32, buf);
    QSTATUS saved = JoinPath(path, pathSize, baseFolder, name) ? page.SaveToFile(path, true) : QS_FAIL;
    page.Release();
    return QFailed(saved) ? QS_FAIL : QS_OK;
}

}  // namespace

// Measures, packs and writes the pages first, and only then rewrites coordinates and textures, so
// a failure up to that point leaves the object as it was. QS_OK also covers the cases where
// nothing is done: no materials, no usable texture, or an atlas that does not pay off.
QSTATUS C3DObjectPrivate::BuildTextureAtlas(const char16_t* baseFolder, const char16_t* nameFormat,
                                            const uint32_t* skipTable, const uint8_t* includeFlags,
                                            uint16_t pageWidth, uint16_t pageHeight, uint8_t force)
{
    uint32_t count = m_nMaterials;
    if (count == 0 || !nameFormat || !m_pIndex)
        return QS_OK;
    std::vector<AtlasRecord> recs(count);
    std::vector<AtlasItem> items(count);
    std::vector<C3DTexture*> textures;
    std::vector<uint8_t> skipped(count, 0);
    MeasureAtlasItems(this, skipTable, includeFlags, recs, items, textures, skipped);
    if (textures.empty())
        return QS_OK;
    std::vector<AtlasPage> pages;
    if (QFailed(PackTextureAtlas(items, pageWidth, pageHeight, &pages)))
        return QS_FAIL;
    // sources, read again from the data folder
    std::vector<C3DTextureRaw*> sources(textures.size(), nullptr);
    auto freeSources = [&]() {
        for (C3DTextureRaw* s : sources)
            if (s) {
                s->Release();
                delete s;
            }
    };
    uint64_t sourceArea = 0;
    char16_t path[WORLD_TEXT_SIZE * 2];
    for (size_t k = 0; k < textures.size(); k++) {
        sources[k] = new (std::nothrow) C3DTextureRaw(m_pContext);
        if (!sources[k] || !JoinPath(path, sizeof(path) / 2, m_pContext ? m_pContext->m_szDataFolder : u"",
                                      textures[k]->GetName()) ||
            QFailed(sources[k]->LoadFromFile(path))) {
            freeSources();
            return QS_FAIL;
        }
        sourceArea += (uint64_t)sources[k]->m_nWidth * sources[k]->m_nHeight;
    }
    uint64_t pageArea = 0;
    bool fits = true;
    for (const AtlasPage& p : pages) {
        pageArea += (uint64_t)p.width * p.height;
        if (p.width > pageWidth || p.height > pageHeight)
            fits = false;
    }
    // force waives the area comparison but not the page limit. Two 256 x 256 sources equal one 512
    // x 256 page in area, so without force that atlas is dropped.
    if (!fits || (!force && pageArea >= sourceArea)) {
        freeSources();
        return QS_OK;
    }
    // pages: every page is written before anything of the object changes
    std::vector<std::u16string> pagePaths;
    for (size_t p = 0; p < pages.size(); p++) {
        const QSTATUS written = WriteAtlasPage(m_pContext, pages[p], p, items, recs, sources, baseFolder, nameFormat,
                                               path, sizeof(path) / 2);
        if (QFailed(written)) {
            freeSources();
            if (written == QS_OUTOFMEMORY && m_pContext)
                m_pContext->m_nLastError = QS_OUTOFMEMORY;
            return written;
        }
        pagePaths.push_back(path);
    }
    freeSources();
    // coordinates and textures
    Lock();
    // Marks vertices already moved: triangles share them, and a second pass would shift
    // coordinates that already refer to the page.
    std::vector<uint8_t> seen(m_nVertices, 0);
    QSTATUS result = QS_OK;
    for (uint32_t j = 0; j < count; j++) {
        if (items[j].excluded || skipped[j])
            continue;
        uint32_t e = items[j].shared >= 0 ? (uint32_t)items[j].shared : j;
        const AtlasItem& E = items[e];
        const AtlasRecord& R = recs[e];
        if (!E.placed)
            continue;
        const AtlasPage& page = pages[(size_t)E.page];
        C3DMaterialRange* own = m_pIndex->GetRange(j);
        C3DMaterialRange* range = own ? m_pIndex->GetRange((uint32_t)own->nMaterial) : nullptr;
        if (range) {
            std::fill(seen.begin(), seen.end(), 0);
            for (int64_t k = range->nStartIndex; k < (int64_t)range->nStartIndex + range->nIndexCount; k++) {
                if (k < 0 || (uint64_t)k >= m_pIndex->GetIndexCount())
                    break;
                // A sum below zero wraps to a huge unsigned value and is refused by the same test
                // as one past the end.
                uint64_t v = (uint64_t)GetIndex((uint32_t)k) + (int64_t)range->nBaseVertex;
                if (v >= m_nVertices || seen[v])
                    continue;
                seen[v] = 1;
                C3DVector2 uv;
                GetVertexUV(&uv, (uint32_t)v);
                // Texels from the region's start, plus its place on the page, divided by the page
                // size. For W 256, u0 0.1, E.x 130 and a 512 page, u 0.5 gives (102.4 + 130 + 0.6)
                // / 512, about 0.455.
                float u = ((uv.x - R.u0) * R.W + E.x + R.fu0) / page.width;
                float w = ((uv.y - R.v0) * R.H + E.y + R.fv0) / page.height;
                SetVertexUV((uint32_t)v, u, w);
            }
        }
        if (QFailed(LoadOneTextureFromFile(TEXFLAG_SHARED, TEXTYPE_SPRITE, pagePaths[(size_t)E.page].c_str(),
                                           (int32_t)j, 0)))
            result = QS_FAIL;
    }
    CommitVertices(1);
    return result;
}
