// The sample game's maze scene: a board drawn from the maze's rows, a token, a sliding block, a
// toggle switch with its gate, the four arrows and the reset arrow, with the element-info file,
// the drawn and collision models (one quad per element), an empty modifiers file and the script.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/fixtures/Fixtures.h"
#include "tools/packtools/PackTools.h"
#include "tools/sampledata/SampleData.h"

namespace {

// Draws and packs the maze scene from two lists that are built once and shared by reference. The
// rows of letters give the board its size and its painted cells; the list of elements gives each
// quad its name, picture entry, place and size. The packing function first paints and adds one
// picture per element, paired by position in the list. It then derives the info, both models and
// the modifiers from that same list, and adds them with the caller's script once the models and
// modifiers are known to have been built.
typedef std::vector<uint8_t> Bytes;

std::string LabyrintheFile(const std::string& appName, const char* suffix)
{
    return "_raw.full.Win32/" + appName + "_object_" + std::to_string(kSampleLabyrintheObject) + suffix;
}

// Colours without alpha, which is added when a pixel is written. Shades are made by adding or
// subtracting a small amount in each byte, so a new value must leave room for it: kWall + 0x080808
// gives 0x424058 with no carry from one channel into the next.
constexpr uint32_t kWall = 0x3A3850, kFloor = 0xC8B888, kGoal = 0xF0D020, kBackdrop = 0x182030;

// Board cell colour at a pixel of the board picture (one picture pixel per screen unit).
uint32_t BoardColour(uint32_t x, uint32_t y)
{
    // x and y count board units from the board's top-left corner, not pixels of the stored
    // picture. Both must lie inside the board, because the row and column found here are used
    // without a check.
    const std::vector<std::string>& rows = SampleLabyrintheRows();
    const uint32_t cell = (uint32_t)kSampleLabyrintheCell, c = x / cell, r = y / cell;
    const char ch = rows[r][c];
    // Walls alternate between two shades in squares of 16 units; the square at (0, 0) has an even
    // sum and takes the lighter one.
    if (ch == '#')
        return ((x / 16 + y / 16) % 2) ? kWall : kWall + 0x080808;
    // 31.5 is the middle of pixels 0 to 63, so the goal disc is centred for a cell of 64 units.
    // Letters other than '#' and 'G' are painted as plain floor.
    const float dx = (float)(x % cell) - 31.5f, dy = (float)(y % cell) - 31.5f;
    if (ch == 'G' && dx * dx + dy * dy < 22.0f * 22.0f)
        return kGoal;
    // A faint grid on the floor.
    return (x % cell == 0 || y % cell == 0) ? kFloor - 0x101010 : kFloor;
}

// Pictures of 64 x 64 cells: a shape of a colour, transparent around it.
Bytes Disc(uint32_t rgb, float radius)
{
    return qfix::MakePngOfArgb(64, 64, [&](uint32_t x, uint32_t y) -> uint32_t {
        // Distance from the picture's centre decides the pixel. With radius 26, pixels beyond 26
        // are clear, those beyond 23 form the dark rim and the rest take the colour.
        const float dx = (float)x - 31.5f, dy = (float)y - 31.5f, d = std::sqrt(dx * dx + dy * dy);
        return d > radius ? 0 : (d > radius - 3.0f ? 0xFF101010u : 0xFF000000u | rgb);
    });
}

Bytes Crate(uint32_t rgb)
{
    return qfix::MakePngOfArgb(64, 64, [&](uint32_t x, uint32_t y) -> uint32_t {
        // The dark lines are a border six pixels wide and both diagonals; y never exceeds 63, so
        // 63 - y cannot wrap.
        const bool rim = x < 6 || y < 6 || x >= 58 || y >= 58 || x == y || x == 63 - y;
        return rim ? 0xFF402010u : 0xFF000000u | rgb;
    });
}

// Takes the alpha in its argument, unlike the other shapes, so that the same bars can be drawn
// opaque (0xFF) or see-through (0x50).
Bytes Bars(uint32_t argb)
{
    return qfix::MakePngOfArgb(64, 64, [&](uint32_t x, uint32_t y) -> uint32_t {
        // Upright bars six pixels wide repeat every 16 pixels, from columns 0, 16, 32 and 48,
        // joined by a six-pixel band at top and bottom.
        return (x % 16 < 6 || y < 6 || y >= 58) ? argb : 0;
    });
}

// An arrow pointing in a direction (0 up, 1 down, 2 left, 3 right), or a ring for the reset.
Bytes Arrow(int direction, uint32_t rgb)
{
    return qfix::MakePngOfArgb(64, 64, [&](uint32_t x, uint32_t y) -> uint32_t {
        float u = (float)x - 31.5f, v = (float)y - 31.5f;
        // A negative direction selects the ring, before any direction is looked at.
        if (direction < 0) {
            const float d = std::sqrt(u * u + v * v);
            return (d > 16.0f && d < 26.0f) ? 0xFF000000u | rgb : 0;
        }
        // Turn the point so that the arrow points up.
        float along = direction == 0 ? -v : direction == 1 ? v : direction == 2 ? -u : u;
        // Distance sideways from the arrow's axis; its sign does not matter, as both tests below
        // take the absolute value.
        float across = direction < 2 ? u : v;
        // The head narrows from a half-width of 30 at its base to nothing at its tip. For
        // direction 0, pixel (31, 10) has along 21.5 and across -0.5, and 0.5 is below 4.5, so it
        // is painted.
        const bool head = along > -4.0f && along < 26.0f && std::fabs(across) < (26.0f - along);
        const bool tail = along <= -4.0f && along > -26.0f && std::fabs(across) < 8.0f;
        return head || tail ? 0xFF000000u | rgb : 0;
    });
}

}  // namespace

// Rows must all have the same length, since the first one gives the board's width: 9 columns by 5
// rows here.
const std::vector<std::string>& SampleLabyrintheRows()
{
    static const std::vector<std::string> rows = {
        "#########",
        "#T..s...#",
        "####.##.#",
        "#G.d..B.#",
        "#########",
    };
    return rows;
}

// The order matters: pictures are matched to these entries by index when they are packed.
const std::vector<SampleSceneElement>& SampleLabyrintheElements()
{
    const float cell = kSampleLabyrintheCell;
    const float boardW = cell * (float)SampleLabyrintheRows()[0].size(), boardH = cell * (float)SampleLabyrintheRows().size();
    // Centre of the cross of arrows: each arrow lies 80 units from it and the reset arrow 200
    // units below it.
    const float ax = 860.0f, ay = 400.0f;
    static const std::vector<SampleSceneElement> elements = {
        {"background", "labyrinthe/background.png", 512.0f, 384.0f, 1024.0f, 768.0f, 0, false, kBackdrop},
        {"board", "labyrinthe/board.png", kSampleLabyrintheBoardX, kSampleLabyrintheBoardY, boardW, boardH, 1, false, kFloor},
        {"token", "labyrinthe/token.png", 0.0f, 0.0f, cell, cell, 0, false, 0xD03030},
        {"block", "labyrinthe/block.png", 0.0f, 0.0f, cell, cell, 0, false, 0x9A6A3A},
        {"gate_closed", "labyrinthe/gate_closed.png", 0.0f, 0.0f, cell, cell, 0, false, 0x707888},
        {"gate_open", "labyrinthe/gate_open.png", 0.0f, 0.0f, cell, cell, 0, false, 0x707888},
        {"switch_up", "labyrinthe/switch_up.png", 0.0f, 0.0f, cell, cell, 0, false, 0x30C060},
        {"switch_down", "labyrinthe/switch_down.png", 0.0f, 0.0f, cell, cell, 0, false, 0x207040},
        {"arrow_up", "labyrinthe/arrow_up.png", ax, ay - 80.0f, cell, cell, 1, false, 0xE0E0F0},
        {"arrow_down", "labyrinthe/arrow_down.png", ax, ay + 80.0f, cell, cell, 1, false, 0xE0E0F0},
        {"arrow_left", "labyrinthe/arrow_left.png", ax - 80.0f, ay, cell, cell, 1, false, 0xE0E0F0},
        {"arrow_right", "labyrinthe/arrow_right.png", ax + 80.0f, ay, cell, cell, 1, false, 0xE0E0F0},
        {"arrow_reset", "labyrinthe/arrow_reset.png", ax, ay + 200.0f, cell, cell, 1, false, 0xE0A040},
        // The title: the text "labyrinthe_title" over a clear quad.
        {"title", "labyrinthe/title.png", 512.0f, 90.0f, 768.0f, 64.0f, 0, false, 0x000000},
    };
    return elements;
}

bool AddLabyrintheSampleData(CPackWriter& pack, const std::string& appName, const std::vector<uint8_t>& script,
                             std::string* error)
{
    const std::vector<SampleSceneElement>& elements = SampleLabyrintheElements();
    const std::vector<std::string>& rows = SampleLabyrintheRows();
    // Pictures have sides of powers of two; the board's is stretched over the board.
    const float boardW = kSampleLabyrintheCell * (float)rows[0].size(), boardH = kSampleLabyrintheCell * (float)rows.size();
    // One picture per element, in the order of the elements' list. The colours repeat those given
    // there, so keep the two in step.
    const Bytes pictures[] = {
        qfix::MakePngOfArgb(256, 256, [](uint32_t x, uint32_t y) { return 0xFF000000u | (kBackdrop + ((x / 32 + y / 32) % 2) * 0x040404); }),
        qfix::MakePngOfArgb(512, 256,
                            [&](uint32_t x, uint32_t y) {
                                // Scales picture pixels to board units. The last column, 511,
                                // lands 511 * 9 / 512 = 8.98 cells in, so it still reads column 8
                                // and stays inside the rows.
                                return 0xFF000000u | BoardColour((uint32_t)((float)x * boardW / 512.0f),
                                                                 (uint32_t)((float)y * boardH / 256.0f));
                            }),
        Disc(0xD03030, 26.0f),
        Crate(0x9A6A3A),
        Bars(0xFF707888),
        Bars(0x50707888),
        Disc(0x30C060, 18.0f),
        Disc(0x207040, 14.0f),
        Arrow(0, 0xE0E0F0),
        Arrow(1, 0xE0E0F0),
        Arrow(2, 0xE0E0F0),
        Arrow(3, 0xE0E0F0),
        Arrow(-1, 0xE0A040),
        qfix::MakePngOfArgb(16, 16, [](uint32_t, uint32_t) -> uint32_t { return 0; }),
    };
    // The loop is bounded by the elements alone, so a new element needs its picture at the same
    // index above.
    for (size_t i = 0; i < elements.size(); i++)
        pack.Add(elements[i].picture, pictures[i].data(), pictures[i].size());
    const Bytes info = SampleElementInfoFile(elements, "labyrinthe"), model = SampleQuadModel(elements, true),
                collision = SampleQuadModel(elements, false), modifiers = SampleModifierFile(elements);
    // An empty result stands for a failed build. The pictures are already in the pack by then, but
    // none of the object's own files are.
    if (model.empty() || collision.empty() || modifiers.empty()) {
        *error = "cannot build the maze's models";
        return false;
    }
    pack.Add(LabyrintheFile(appName, ".raw"), info.data(), info.size());
    pack.Add(LabyrintheFile(appName, ".obj.3dx"), model.data(), model.size());
    pack.Add(LabyrintheFile(appName, ".col.3dx"), collision.data(), collision.size());
    pack.Add(LabyrintheFile(appName, ".ani.raw"), modifiers.data(), modifiers.size());
    pack.Add(LabyrintheFile(appName, ".0.script"), script.data(), script.size());
    return true;
}
