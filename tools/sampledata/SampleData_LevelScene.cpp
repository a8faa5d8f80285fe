// The files of a level object made of flat quads: element-info file, drawn and collision models
// (one quad per element, centred on the element's origin) and the script.
#include <cmath>
#include <string>
#include <vector>

#include "Qualtro3D/3DObjectRaw.h"
#include "Qualtro3D/3DTexture.h"
#include "QualtroUtils/UtilsStream.h"
#include "tools/fixtures/Fixtures.h"
#include "tools/fixtures/FixturesObjects.h"
#include "tools/packtools/PackTools.h"
#include "tools/sampledata/SampleData_LevelScene.h"

namespace {

// Turns a list of flat quads into the four pack entries of a level object, and paints the door
// picture. Places go only into the element info, while the models hold each quad around its own
// origin; the drawn and collision models therefore share their geometry and differ only in
// textures. Everything is built before the first entry is added, so a failed model leaves the pack
// untouched. Element pictures are referred to by entry name and are not added here.
typedef std::vector<uint8_t> Bytes;

std::string ObjectFile(const std::string& appName, uint32_t objectIndex, const char* suffix)
{
    return "_raw.full.Win32/" + appName + "_object_" + std::to_string(objectIndex) + suffix;
}

Bytes ElementInfo(const std::string& objectName, const std::vector<SampleLevelElement>& elements)
{
    EIFile f;
    f.name = objectName;
    f.steps = {1};   // a script for the first chapter
    for (const SampleLevelElement& s : elements) {
        EIElement e;
        e.name = s.name;
        e.pickable = s.pickable;
        // Bounds are relative to the element's origin: a width of 160 gives -80 to 80, the same
        // extent as its quad in the models.
        const float hw = s.width / 2.0f, hh = s.height / 2.0f;
        e.bounds = {{-hw, -hh, hw, hh}};
        e.size = {{s.width, s.height, 0.0f}};
        // The place is stored once, either as pivot or as position. An element with a pivot gets
        // position (0, 0), so that its place is not counted in both.
        if (s.pivot) {
            e.pivot = {{s.x, s.y, 0.0f}};
            e.positions = {EIPosition{0.0f, 0.0f, 0.0f, ""}};
        } else {
            e.positions = {EIPosition{s.x, s.y, 0.0f, ""}};
        }
        f.elements.push_back(e);
    }
    return WriteElementInfo(f);
}

Bytes Model(const std::vector<SampleLevelElement>& elements, bool textured)
{
    C3DObjectRaw raw(nullptr);
    // Creates the submeshes in list order first, so that index s below means the same element in
    // both loops.
    for (const SampleLevelElement& e : elements)
        raw.AddSubMeshes(1, PRIM_TRIANGLELIST, 0, nullptr, e.name.c_str());
    for (uint32_t s = 0; s < elements.size(); s++) {
        const float hw = elements[s].width / 2.0f, hh = elements[s].height / 2.0f;
        // Two triangles that share the diagonal from (-hw, -hh) to (hw, hh). The sign of each
        // coordinate then picks the texture coordinate, 0 on the negative side and 1 on the other,
        // which relies on sizes above zero.
        const float quad[6][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, -hh}, {hw, hh}, {-hw, hh}};
        for (const auto& v : quad)
            raw.AddVertex(s, v[0], v[1], 0.0f, 0xFFFFFFFFu, v[0] < 0 ? 0.0f : 1.0f, v[1] < 0 ? 0.0f : 1.0f, 0, 0, -1,
                          0xFF000000u);
        if (textured)
            raw.SetSubMeshTexture(s, elements[s].picture.c_str(), TEXFLAG_SHARED, TEXTYPE_SPRITE);
    }
    // Comes after the last vertex and texture, and before the mesh is tested and written.
    raw.BuildRanges();
    CStreamStatic out(STREAM_MEMORY | STREAM_GROW | STREAM_WRITE, nullptr, 0, 0);
    out.Open();
    Bytes bytes;
    // The bytes are copied out before the stream is closed. If there is no mesh or writing fails,
    // they stay empty, which the caller takes as failure.
    if (raw.GetMesh() && QSucceeded(raw.WriteStream(&out, RAW3DX_ALL)))
        bytes.assign(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    out.Close();
    raw.Release();
    return bytes;
}

}  // namespace

bool AddLevelSceneFiles(CPackWriter& pack, const std::string& appName, uint32_t objectIndex,
                        const std::string& objectName, const std::vector<SampleLevelElement>& elements,
                        const std::vector<uint8_t>& script, std::string* error)
{
    const Bytes info = ElementInfo(objectName, elements), model = Model(elements, true),
                collision = Model(elements, false);
    // Only the models are checked; the info and the script are added as they are, even when empty.
    if (model.empty() || collision.empty()) {
        *error = "cannot build the models of " + objectName;
        return false;
    }
    pack.Add(ObjectFile(appName, objectIndex, ".raw"), info.data(), info.size());
    pack.Add(ObjectFile(appName, objectIndex, ".obj.3dx"), model.data(), model.size());
    pack.Add(ObjectFile(appName, objectIndex, ".col.3dx"), collision.data(), collision.size());
    pack.Add(ObjectFile(appName, objectIndex, ".0.script"), script.data(), script.size());
    return true;
}

std::vector<uint8_t> SampleDoorPicture(uint32_t rgb)
{
    return qfix::MakePngOfArgb(128, 128, [rgb](uint32_t x, uint32_t y) -> uint32_t {
        // Inside the arch: |x - 63.5| < 48 below row 56, a half disc of radius 48 above it.
        const float dx = (float)x - 63.5f, dy = (float)y - 56.0f;
        // Signed distance to the outline, negative inside. Both formulas give |dx| - 48 at row 56,
        // so the sides meet the arch without a step.
        const float d = y >= 56 ? std::fabs(dx) - 48.0f : std::sqrt(dx * dx + dy * dy) - 48.0f;
        if (d > 0.0f || y > 124)
            return 0;
        const float kx = (float)x - 92.0f, ky = (float)y - 80.0f;
        // The frame is the outer six pixels along the outline plus rows 119 to 124; the knob, a
        // disc of radius 6 around (92, 80), shares its colour. Pixel (63, 20) has d of about -12
        // and takes the door's colour.
        if (d > -6.0f || y > 118 || kx * kx + ky * ky < 36.0f)
            return 0xFF302010u;
        return 0xFF000000u | rgb;
    });
}
