#include "HiddenObjects/src.v3/motion/ItemAccess.h"

#include "HiddenObjects/src.v3/core/SharedInfos.h"
#include "Qualtro3D/3DWorld.h"

namespace {

// A context without a game: no object and no item exists, nothing is thrown.
class CNoItemAccess : public CItemAccess {
public:
    bool GetItem(WorldContext*, int32_t, int32_t, SItemFields*) override { return false; }
    bool GetObjectPosition(WorldContext*, int32_t, SItemFields*) override { return false; }
    int32_t GetItemCount(WorldContext*, int32_t) override { return 0; }
    int32_t GetDrawOrder(WorldContext*, int32_t, int32_t position) override { return position; }
    void SnapDragOffset(WorldContext*, int32_t, int32_t) override {}
    void WrapDragOffset(WorldContext*, int32_t, int32_t) override {}
    void FireDragCommands(WorldContext*, int32_t, int32_t) override {}
    void GetThrow(WorldContext*, C3DVector2* velocity, float* friction) override
    {
        *velocity = C3DVector2{0.0f, 0.0f};
        *friction = 0.0f;
    }
};

CNoItemAccess g_noItems;

}  // namespace

CItemAccess* GetItemAccess(WorldContext* context)
{
    SharedInfos* shared = context ? context->m_pSharedInfos : nullptr;
    return shared && shared->m_pItemAccess ? shared->m_pItemAccess : &g_noItems;
}
