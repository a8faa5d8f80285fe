/*
 * Builds a tree of drawable nodes, with plain containers for structure and derived ones that draw
 * an object or a text. UpdateTransform on the top node turns local matrices into world matrices
 * down the tree, and Render, hit tests and picking then read those stored results, so the update
 * has to come first after a move. Drawing and updating pass over disabled children with all they
 * hold, while changes to the tree's structure reach them too. Parents count references to children
 * but do not delete them.
 */
#include "Qualtro3D/3DContainer.h"

#include <cmath>

#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsString.h"

namespace {

void MultiplyMatrices(C3DMatrix* out, const C3DMatrix* a, const C3DMatrix* b)
{
    // The product is gathered in a local matrix, so out may be the same matrix as a or b.
    C3DMatrix r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            float s = 0.0f;
            for (int k = 0; k < 4; k++)
                s += a->m[4 * i + k] * b->m[4 * k + j];
            r.m[4 * i + j] = s;
        }
    *out = r;
}

float RowLength(const C3DMatrix* m, int row)
{
    const float* r = &m->m[4 * row];
    return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
}

template <typename Fn> void ForEachChild(CFIFOList& list, bool enabledOnly, Fn fn)
{
    // Collect first: a callback may walk other lists but must not depend on this cursor.
    int n = list.GetCount();
    if (n <= 0)
        return;
    C3DContainer* stackBuf[16];
    // Up to 16 children fit on the stack; with 17 the copy goes to the heap and is freed at the
    // end.
    C3DContainer** items = n <= 16 ? stackBuf : new C3DContainer*[n];
    int k = 0;
    for (uintptr_t v = list.GetFirst(); v && k < n; v = list.GetNext())
        items[k++] = (C3DContainer*)v;
    for (int i = 0; i < k; i++)
        if (!enabledOnly || items[i]->m_bEnabled)
            fn(items[i]);
    if (items != stackBuf)
        delete[] items;
}

}  // namespace

// A new container is its own root and group head and has no references, until AddChild ties it to
// a tree.
C3DContainer::C3DContainer(WorldContext* context, uint32_t type, bool group)
    : C3DTransform(context), m_nType(type), m_bGroup(group ? 1 : 0), m_nSubGroups(0), m_nRefCount(0),
      m_pRoot(this), m_pGroupHead(this), m_worldPosition{0.0f, 0.0f, 0.0f}, m_color(0xFFFFFFFF),
      m_margins{0.0f, 0.0f, 0.0f, 0.0f}, m_bEnabled(1)
{
    MatrixIdentity(&m_worldMatrix);
}

C3DContainer::~C3DContainer() {}

void C3DContainer::UpdateTransform()
{
    // The local matrix is taken as the world matrix, so this is the entry for a top node; a node
    // with a parent gets its matrix through UpdateFromParent. Disabled children keep their old
    // world matrix until an update after they are enabled.
    m_worldMatrix = *m_pMatrix;
    m_worldPosition = {m_worldMatrix.m[12], m_worldMatrix.m[13], m_worldMatrix.m[14]};
    const C3DMatrix* world = &m_worldMatrix;
    ForEachChild(m_children, true, [world](C3DContainer* c) { c->UpdateFromParent(world); });
}

void C3DContainer::UpdateFromParent(const C3DMatrix* parent)
{
    // The local matrix goes on the left because translation sits in elements 12 to 14. Without
    // rotation or scale, a child at x 5 under a parent at x 100 ends up at 105.
    MultiplyMatrices(&m_worldMatrix, m_pMatrix, parent);
    m_worldPosition = {m_worldMatrix.m[12], m_worldMatrix.m[13], m_worldMatrix.m[14]};
    const C3DMatrix* world = &m_worldMatrix;
    ForEachChild(m_children, true, [world](C3DContainer* c) { c->UpdateFromParent(world); });
}

void C3DContainer::RenderChildren(uint32_t value)
{
    ForEachChild(m_children, true, [value](C3DContainer* c) { c->Render(value); });
}

void C3DContainer::RenderChildrenWithMatrix(const C3DMatrix* matrix)
{
    ForEachChild(m_children, true, [matrix](C3DContainer* c) { c->RenderWithMatrix(matrix); });
}

void C3DContainer::Render(uint32_t value) { RenderChildren(value); }

void C3DContainer::RenderWithMatrix(const C3DMatrix* matrix) { RenderChildrenWithMatrix(matrix); }

bool C3DContainer::HitTest(const C3DVector2* point)
{
    // Margins reach outward from the world position, and the borders do not count: at x 100 with
    // side margins of 10, 90 misses and 91 hits. With all margins zero nothing can hit.
    float left = m_worldPosition.x - m_margins[0];
    float right = m_worldPosition.x + m_margins[2];
    float top = m_worldPosition.y - m_margins[1];
    float bottom = m_worldPosition.y + m_margins[3];
    return left < point->x && point->x < right && top < point->y && point->y < bottom;
}

// A type holds the kind in its top byte and the type number in the lower 24 bits: 0x02000005
// splits into 0x02000000 and 5.
uint32_t C3DContainer::GetKind() { return m_nType & 0xFF000000u; }
uint32_t C3DContainer::GetType() { return m_nType & 0xFFFFFFu; }
void C3DContainer::GetWorldPosition(C3DVector* out) { *out = m_worldPosition; }
C3DMatrix* C3DContainer::GetWorldMatrix() { return &m_worldMatrix; }

void C3DContainer::SetAlpha(uint32_t alpha)
{
    // Alpha 0x80 on 0xFFFFFFFF gives 0x80FFFFFF. Enabled descendants still at opaque white then
    // take this whole color, not just its alpha, while those with a color of their own keep it.
    m_color = (m_color & 0x00FFFFFFu) | ((alpha & 0xFFu) << 24);
    C3DColor color = m_color;
    ForEachChild(m_children, true, [color](C3DContainer* c) { c->SetColor(color, true, 0xFFFFFFFF); });
}

void C3DContainer::SetColor(C3DColor color, bool conditional, C3DColor previous)
{
    if (!conditional || m_color == previous)
        m_color = color;
    // The walk goes on below a node whose own color did not match, so matching nodes deeper down
    // are still changed.
    ForEachChild(m_children, true, [=](C3DContainer* c) { c->SetColor(color, conditional, previous); });
}

uint32_t C3DContainer::GetAlpha() { return m_color >> 24; }
C3DColor C3DContainer::GetColor() { return m_color; }

void C3DContainer::GetMargins(float* out4)
{
    for (int i = 0; i < 4; i++)
        out4[i] = m_margins[i];
}

void C3DContainer::SetMargins(float left, float top, float right, float bottom)
{
    m_margins[0] = left;
    m_margins[1] = top;
    m_margins[2] = right;
    m_margins[3] = bottom;
}

void C3DContainer::ClearMargins() { SetMargins(0.0f, 0.0f, 0.0f, 0.0f); }

void C3DContainer::SetEnabled(bool enabled)
{
    // The whole subtree is set to the same state, so switching a parent off and on also enables
    // children that had been disabled one by one.
    m_bEnabled = enabled ? 1 : 0;
    ForEachChild(m_children, false, [enabled](C3DContainer* c) { c->SetEnabled(enabled); });
}

bool C3DContainer::IsEnabled() { return m_bEnabled != 0; }

bool C3DContainer::Contains(const C3DContainer* container)
{
    if (container == this)
        return true;
    bool found = false;
    ForEachChild(m_children, false, [&](C3DContainer* c) {
        if (!found && c->Contains(container))
            found = true;
    });
    return found;
}

// Checks come before any change, so a refused child is left as it was. The child's subtree takes
// over this tree's root and the enabled state given. The reference added here is dropped by
// RemoveChild, which deletes nothing, so the caller still has to free the child.
QSTATUS C3DContainer::AddChild(C3DContainer* child, bool enabled)
{
    // a child that holds this container would make the tree a loop
    if (!child || child == this || child->Contains(this))
        return QS_FAIL;
    if (QFailed(m_children.AddTail((uintptr_t)child)))
        return QS_FAIL;
    child->SetRoot(m_pRoot);
    // A group stays its own head and is counted by the head above it; a child that is no group
    // joins that head. RemoveChild mirrors both cases, which keeps the count right.
    if (child->IsGroup())
        m_pGroupHead->AddSubGroup();
    else
        child->SetGroupHead(m_pGroupHead);
    child->SetEnabled(enabled);
    child->AddRef();
    return QS_OK;
}

QSTATUS C3DContainer::RemoveChild(C3DContainer* child)
{
    if (!child || child == this || !m_children.Find((uintptr_t)child))
        return QS_FAIL;
    // Remove gets 0 and not the child, so it relies on the position the Find above has just left;
    // no other use of the list may come between them.
    m_children.Remove(0);
    child->SetRoot(child);
    if (child->IsGroup())
        m_pGroupHead->ReleaseSubGroup();
    else
        child->SetGroupHead(child);
    child->ReleaseRef();
    return QS_OK;
}

C3DContainer* C3DContainer::FindByType(uint32_t type)
{
    // Only the lower 24 bits are compared, so the kind is ignored. Descendants are searched before
    // the node itself and disabled ones are included, so a match deep in the first branch wins
    // over this container.
    uint32_t want = type & 0xFFFFFFu;
    C3DContainer* found = NULL;
    ForEachChild(m_children, false, [&](C3DContainer* c) {
        if (found)
            return;
        C3DContainer* r = c->FindByType(type);
        if (r)
            found = r;
        else if (c->GetType() == want)
            found = c;
    });
    if (found)
        return found;
    return GetType() == want ? this : NULL;
}

C3DContainer* C3DContainer::PickDeep(const C3DVector2* point)
{
    int n = m_children.GetCount();
    if (n > 0) {
        C3DContainer** items = new C3DContainer*[n];
        int k = 0;
        for (uintptr_t v = m_children.GetFirst(); v && k < n; v = m_children.GetNext())
            items[k++] = (C3DContainer*)v;
        // Children are drawn in list order, so the walk runs backwards to find the one drawn last
        // first, and a child's descendants, drawn after it, come before the child itself. A
        // disabled child hides its whole subtree from picking.
        for (int i = k - 1; i >= 0; i--) {
            C3DContainer* c = items[i];
            if (!c->m_bEnabled)
                continue;
            C3DContainer* r = c->PickDeep(point);
            if (!r && c->HitTest(point))
                r = c;
            if (r) {
                delete[] items;
                return r;
            }
        }
        delete[] items;
    }
    return HitTest(point) ? this : NULL;
}

void C3DContainer::GetChildrenExtents(float* out4, uint32_t kind)
{
    float minX = m_worldPosition.x + m_margins[2];
    float minY = m_worldPosition.y + m_margins[3];
    float maxX = m_worldPosition.x - m_margins[0];
    float maxY = m_worldPosition.y - m_margins[1];
    ForEachChild(m_children, true, [&](C3DContainer* c) {
        // The kind must come in the form GetKind returns, such as 0x02000000 and not 2. Just
        // direct, enabled children count, each by its position without its margins.
        if (c->GetKind() != kind)
            return;
        C3DVector p = c->m_worldPosition;
        if (p.x < minX)
            minX = p.x;
        else if (p.x > maxX)
            maxX = p.x;
        if (p.y < minY)
            minY = p.y;
        else if (p.y > maxY)
            maxY = p.y;
    });
    out4[0] = minX;
    out4[1] = minY;
    out4[2] = maxX;
    out4[3] = maxY;
}

void C3DContainer::SetRoot(C3DContainer* root)
{
    m_pRoot = root;
    ForEachChild(m_children, false, [root](C3DContainer* c) { c->SetRoot(root); });
}

void C3DContainer::SetGroupHead(C3DContainer* head)
{
    m_pGroupHead = head;
    ForEachChild(m_children, false, [head](C3DContainer* c) { c->SetGroupHead(head); });
}

uint32_t C3DContainer::AddRef() { return ++m_nRefCount; }
uint32_t C3DContainer::ReleaseRef() { return --m_nRefCount; }
uint32_t C3DContainer::GetRefCount() { return m_nRefCount; }
bool C3DContainer::IsGroup() { return m_bGroup != 0; }
uint32_t C3DContainer::AddSubGroup() { return ++m_nSubGroups; }
uint32_t C3DContainer::ReleaseSubGroup() { return --m_nSubGroups; }
uint32_t C3DContainer::GetSubGroupCount() { return m_nSubGroups; }

bool C3DContainer::IsInGroup()
{
    if (m_bGroup)
        return true;
    if (m_pGroupHead == this || !m_pGroupHead)
        return false;
    // The question passes up from head to head until a group answers true or a node that is its
    // own head, without being a group, answers false.
    return m_pGroupHead->IsInGroup();
}

// ---------------------------------------------------------------------------------------------

C3DContainerObject::C3DContainerObject(WorldContext* context, uint32_t type, bool group)
    : C3DContainer(context, type, group), m_pObject(NULL), m_pTexture(NULL), m_nRange(-1)
{
}

void C3DContainerObject::DrawObject(C3DMatrix* matrix)
{
    if (!m_pObject)
        return;
    // Color and matrix are set again before each draw, so one object can be shown by several
    // containers. A range of -1 stands for the whole object; another value textures and draws that
    // range alone.
    m_pObject->SetColor(m_color);
    m_pObject->SetMatrixPtr(matrix);
    if (m_nRange == -1) {
        if (m_pTexture)
            m_pObject->SetTextureAll(m_pTexture, 0);
        m_pObject->Render();
    } else {
        if (m_pTexture)
            m_pObject->SetTexture(m_pTexture, (uint32_t)m_nRange, 0);
        m_pObject->RenderRange((uint32_t)m_nRange);
    }
}

void C3DContainerObject::Render(uint32_t value)
{
    DrawObject(&m_worldMatrix);
    RenderChildren(value);
}

void C3DContainerObject::RenderWithMatrix(const C3DMatrix* matrix)
{
    // The cast is there because DrawObject takes a writable matrix pointer. The children below
    // receive this same matrix, without their own local one applied.
    DrawObject(const_cast<C3DMatrix*>(matrix));
    RenderChildrenWithMatrix(matrix);
}

void C3DContainerObject::SetObject(C3DObject* object) { m_pObject = object; }
void C3DContainerObject::SetTexture(C3DTexture* texture) { m_pTexture = texture; }
void C3DContainerObject::SetRange(int32_t range) { m_nRange = range; }
C3DObject* C3DContainerObject::GetObject() { return m_pObject; }
C3DTexture* C3DContainerObject::GetTexture() { return m_pTexture; }
int32_t C3DContainerObject::GetRange() { return m_nRange; }

// ---------------------------------------------------------------------------------------------

C3DContainerText::C3DContainerText(WorldContext* context, uint32_t type, bool group)
    : C3DContainer(context, type, group), m_pfnDraw(NULL), m_nUserValue(0), m_fScaleX(0.0f), m_fScaleY(0.0f),
      m_nOption1(0), m_nOption2(0), m_bOwnedText(0), m_szText(NULL)
{
}

C3DContainerText::~C3DContainerText() { FreeText(); }

void C3DContainerText::FreeText()
{
    if (m_bOwnedText && m_szText)
        QFREE(m_szText);
    m_szText = NULL;
    m_bOwnedText = 0;
}

void C3DContainerText::Draw(const C3DMatrix* matrix, const C3DVector* position)
{
    if (!m_pfnDraw)
        return;
    // The length of a matrix row gives the scale along that axis, whatever the rotation: a first
    // row of (0, 2, 0) with a horizontal scale of 1.5 gives 3. Both scales start at 0, so SetScale
    // is needed before text has a size.
    float sx = RowLength(&m_worldMatrix, 0) * m_fScaleX;
    float sy = RowLength(&m_worldMatrix, 1) * m_fScaleY;
    m_pfnDraw(position, m_color, sx, sy, m_nOption1, m_szText, m_nUserValue);
}

void C3DContainerText::Render(uint32_t value)
{
    Draw(&m_worldMatrix, &m_worldPosition);
    RenderChildren(value);
}

void C3DContainerText::RenderWithMatrix(const C3DMatrix* matrix)
{
    C3DVector p = {matrix->m[12], matrix->m[13], matrix->m[14]};
    Draw(matrix, &p);
    RenderChildrenWithMatrix(matrix);
}

void C3DContainerText::SetDrawFunction(PFN_CONTAINERDRAWTEXT function) { m_pfnDraw = function; }
void C3DContainerText::SetUserValue(uint32_t value) { m_nUserValue = value; }

void C3DContainerText::SetScale(float horizontal, float vertical)
{
    m_fScaleX = horizontal;
    m_fScaleY = vertical;
}

void C3DContainerText::SetOption1(uint16_t option) { m_nOption1 = option; }
void C3DContainerText::SetOption2(uint16_t option) { m_nOption2 = option; }

void C3DContainerText::SetTextRef(const char16_t* text)
{
    FreeText();
    // The pointer is kept without a copy and is not marked as owned, so the caller must keep the
    // text alive while it can be drawn.
    m_szText = const_cast<char16_t*>(text);
}

QSTATUS C3DContainerText::SetText(const char16_t* text)
{
    FreeText();
    if (!text)
        return QS_OK;
    m_szText = StrDuplicateW(text);
    if (!m_szText) {
        if (m_pContext)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    // Set only once the copy exists, so FreeText frees copies made here and leaves texts from
    // SetTextRef alone.
    m_bOwnedText = 1;
    return QS_OK;
}

uint16_t C3DContainerText::GetOption2() { return m_nOption2; }
const char16_t* C3DContainerText::GetText() { return m_szText; }
