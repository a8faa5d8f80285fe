// Scene-graph containers: a transform, a world matrix composed from the parents, a colour, an
// enabled flag, hit margins and child containers. The object kind draws a 3D object, the text
// kind calls a user drawing function. The engine creates and deletes them.
#pragma once

#include "Qualtro3D/3DObject.h"
#include "QualtroUtils/FIFOList.h"

class C3DObject;
class C3DTexture;

// The engine owns every container it creates: each one sits in C3DEngine's container list as well
// as in its parent's m_children. Delete one through C3DEngine::DeleteContainer, because a plain
// delete leaves a dangling pointer in the engine's list.
class C3DContainer : public C3DTransform {
public:
    // The engine cuts the caller's type to its low 24 bits and, for object and text containers,
    // ORs in a kind constant before passing it here. A plain container asked for with 0x12345678
    // receives 0x345678.
    C3DContainer(WorldContext* context, uint32_t type, bool group);
    // Has to stay virtual: C3DEngine::Release deletes object and text containers through a
    // C3DContainer pointer.
    ~C3DContainer() override;

    virtual void UpdateTransform();
    virtual void Render(uint32_t value);
    virtual void RenderWithMatrix(const C3DMatrix* matrix);
    virtual bool HitTest(const C3DVector2* point);
    // C3DEngine::DeleteTexture casts to C3DContainerObject on the strength of this value, so a
    // class that is not derived from it must not return CONTAINER_KIND_OBJECT.
    virtual uint32_t GetKind();
    virtual uint32_t GetType();
    virtual void GetWorldPosition(C3DVector* out);
    virtual C3DMatrix* GetWorldMatrix();
    virtual void SetAlpha(uint32_t alpha);
    virtual void SetColor(C3DColor color, bool conditional, C3DColor previous);
    virtual uint32_t GetAlpha();
    virtual C3DColor GetColor();
    virtual void GetMargins(float* out4);
    virtual void SetMargins(float left, float top, float right, float bottom);
    virtual void ClearMargins();
    virtual void SetEnabled(bool enabled);
    virtual bool IsEnabled();
    virtual QSTATUS AddChild(C3DContainer* child, bool enabled);
    // On success this must unlink the child and give up the parent's hold on it. If it fails, the
    // engine does both steps itself.
    virtual QSTATUS RemoveChild(C3DContainer* child);
    virtual C3DContainer* FindByType(uint32_t type);
    virtual C3DContainer* PickDeep(const C3DVector2* point);
    virtual void GetChildrenExtents(float* out4, uint32_t kind);
    virtual void UpdateFromParent(const C3DMatrix* parent);
    virtual void SetRoot(C3DContainer* root);
    virtual void SetGroupHead(C3DContainer* head);
    virtual uint32_t AddRef();
    virtual uint32_t ReleaseRef();
    // C3DEngine::DeleteContainer refuses a container while this is above zero, so a child has to
    // leave its parents first.
    virtual uint32_t GetRefCount();
    virtual bool IsGroup();
    virtual uint32_t AddSubGroup();
    virtual uint32_t ReleaseSubGroup();
    virtual uint32_t GetSubGroupCount();
    virtual bool IsInGroup();

    // True when container is this one or lies anywhere below it.
    bool Contains(const C3DContainer* container);
    // Hands out the live list, not a copy. Removing an entry through it bypasses RemoveChild, so
    // the child's count then has to be dropped separately.
    CFIFOList* GetChildren() { return &m_children; }
    C3DContainer* GetRoot() const { return m_pRoot; }
    C3DContainer* GetGroupHead() const { return m_pGroupHead; }

    uint32_t m_nType;
    uint8_t m_bGroup;
    uint32_t m_nSubGroups;
    uint32_t m_nRefCount;
    C3DContainer* m_pRoot;
    C3DContainer* m_pGroupHead;
    C3DVector m_worldPosition;
    C3DMatrix m_worldMatrix;
    C3DColor m_color;
    float m_margins[4];
    uint8_t m_bEnabled;
    CFIFOList m_children;

protected:
    void RenderChildren(uint32_t value);
    void RenderChildrenWithMatrix(const C3DMatrix* matrix);
};

class C3DContainerObject : public C3DContainer {
public:
    C3DContainerObject(WorldContext* context, uint32_t type, bool group);
    // Leaves m_pObject and m_pTexture alone, since the engine destroys objects and textures
    // through its own lists.
    ~C3DContainerObject() override {}

    void Render(uint32_t value) override;
    void RenderWithMatrix(const C3DMatrix* matrix) override;
    virtual void SetObject(C3DObject* object);
    virtual void SetTexture(C3DTexture* texture);
    virtual void SetRange(int32_t range);
    virtual C3DObject* GetObject();
    virtual C3DTexture* GetTexture();
    virtual int32_t GetRange();

    C3DObject* m_pObject;
    // When C3DEngine::DeleteTexture destroys this texture, it first resets the pointer through
    // SetTexture(nullptr).
    C3DTexture* m_pTexture;
    int32_t m_nRange;  // -1: the whole object

protected:
    void DrawObject(C3DMatrix* matrix);
};

// Drawing function of a text container: world position, colour, text scale (x, y), first text
// option, text and user value.
typedef void (*PFN_CONTAINERDRAWTEXT)(const C3DVector* position, C3DColor color, float scaleX, float scaleY,
                                       uint16_t option, const char16_t* text, uint32_t userValue);

class C3DContainerText : public C3DContainer {
public:
    C3DContainerText(WorldContext* context, uint32_t type, bool group);
    ~C3DContainerText() override;

    void Render(uint32_t value) override;
    void RenderWithMatrix(const C3DMatrix* matrix) override;
    virtual void SetDrawFunction(PFN_CONTAINERDRAWTEXT function);
    virtual void SetUserValue(uint32_t value);
    virtual void SetScale(float horizontal, float vertical);
    virtual void SetOption1(uint16_t option);
    virtual void SetOption2(uint16_t option);
    virtual void SetTextRef(const char16_t* text);
    virtual QSTATUS SetText(const char16_t* text);
    virtual uint16_t GetOption2();
    virtual const char16_t* GetText();

    // A plain function pointer, so it cannot hold a capturing lambda or a member function.
    // Per-container state has to travel in the user value.
    PFN_CONTAINERDRAWTEXT m_pfnDraw;
    // Holds 32 bits, so a 64-bit pointer does not fit; an index or handle does.
    uint32_t m_nUserValue;
    float m_fScaleX, m_fScaleY;
    uint16_t m_nOption1, m_nOption2;
    uint8_t m_bOwnedText;
    char16_t* m_szText;

protected:
    void FreeText();
    void Draw(const C3DMatrix* matrix, const C3DVector* position);
};
