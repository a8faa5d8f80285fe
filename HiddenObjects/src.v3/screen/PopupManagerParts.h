// Constants and small helpers shared by the popup manager's source files.
#pragma once

#include <cmath>
#include <cstdint>

#include "HiddenObjects/src.v3/objects/GroupFile.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"

namespace popup {

constexpr char16_t LINE_FEED = 10;
constexpr float LABEL_FADE_SPEED = 0.1f;
constexpr float MESSAGE_FADE_SPEED = 0.1f;
constexpr float TYPEWRITER_SPEED = 2.0f;
// Layouts a label picture stays loaded after its page was left.
constexpr uint8_t LABEL_TEXTURE_LAYOUTS = 3;
// Label elements before a section is laid out: hidden, drawn only in their layer's pass, not drawn.
constexpr uint32_t LABEL_HIDDEN_FLAGS = ELEMENT_HIDDEN | ELEMENT_LAYERED | ELEMENT_LOCKED;
// Label elements of a page: shown in their layer's pass.
constexpr uint32_t LABEL_SHOWN_CLEARED = ELEMENT_HIDDEN | ELEMENT_LOCKED;
constexpr int32_t LABEL_LAYER_ALL = 1;
constexpr int32_t LABEL_LAYER_DOCKED = 2;
constexpr int32_t LABEL_LAYER_ITEMS = 3;
constexpr int32_t ELEMENT_TYPE_DOCKED = 16;
constexpr int32_t ANIMATION_MODE_ONCE = 3;
constexpr float DIMMED_BRIGHTNESS = 0.5f;
constexpr char16_t MISSING_STRING[] = u"MISSING STRING !!!";
constexpr char16_t NARRATOR_PREFIX[] = u"\\narrator\\";
constexpr uint32_t NARRATOR_PREFIX_LENGTH = 10;

// The four values of a label as the popup reads them: the frame element of the labels object
// (-1 none), the title flag (-1 no title), the show-all byte and the dim byte.
struct SLabelLook {
    int32_t frame;
    int32_t title;
    bool showAll;
    bool dim;
};

inline SLabelLook LabelLook(const LabelRecord* label)
{
    return {(int32_t)label->nFirstValue, (int32_t)label->nSecondValue, label->nThirdValue != 0,
            label->nFourthValue != 0};
}

inline bool Finite(float v)
{
    return std::isfinite(v);
}


}  // namespace popup
