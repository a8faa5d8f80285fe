// Game-object doubles for drag and drop: elements with the fields drag and drop changes, a hit
// flag per element, and a trace of what the manager asked of the objects.
#pragma once

#include <string>
#include <vector>

#include "HiddenObjects/src.v3/objects/DropObjects.h"
#include "HiddenObjects/src.v3/objects/ObjectsBase.h"

// Holds a small set of named objects and elements in plain vectors and answers the drop manager's
// queries from them. A test fills the objects, sets hit flags and script results, runs the
// manager, and then reads the changed fields and the trace. GetElement hands out pointers into the
// elements, so what the manager changes shows up here directly. Those pointers last only while the
// vectors are not resized. Calls that would run scripts or game actions append text to the trace
// in call order instead.
struct TestDropElement {
    std::string name;
    uint32_t flags = 0;
    uint32_t dropRule = 0;
    uint32_t dropRefs = 0;
    C3DVector offset = {0.0f, 0.0f, 0.0f};
    // Index of a linked element, or -1 for none. GetElement passes it by value, unlike the fields
    // above.
    int32_t linked = -1;
    // Takes the place of geometry: HitTest and PickElement look at this flag and ignore the
    // coordinates.
    bool hit = false;
};

struct TestDropObject {
    std::string name;
    int32_t kind = OBJECT_KIND_LEVEL;
    bool active = true;
    std::vector<TestDropElement> elements;
};

class CTestDropObjects : public CDropObjects {
public:
    std::vector<TestDropObject> objects;
    std::string trace;                 // "call obj function dropped other;" "click ..." and the like
    // Set to a failure before a call to see how the manager reacts; the call is traced either way.
    QSTATUS functionResult = QS_OK;    // what the scripts' functions answer
    QSTATUS useResult = QS_OK;
    // Lets a test notice a manager that asks for bad indices even though GetElement merely returns
    // false. Other methods don't add to it.
    int invalidLookups = 0;            // element lookups outside the objects

    // Has no range check, so both indices must be valid. HitTest and the tracing methods rely on
    // it and share that condition.
    TestDropElement& At(int32_t object, int32_t element) { return objects[object].elements[element]; }

    int32_t GetCount() override { return (int32_t)objects.size(); }
    int32_t GetKind(int32_t object) override { return objects[object].kind; }
    bool IsActive(int32_t object) override { return ValidObject(object) && objects[object].active; }
    // Names are compared exactly and the first match wins; -1 means that no object has the name.
    int32_t FindObject(const char* name) override
    {
        for (size_t i = 0; i < objects.size(); i++)
            if (objects[i].name == name)
                return (int32_t)i;
        return -1;
    }
    uint32_t GetElementCount(int32_t object) override { return (uint32_t)objects[object].elements.size(); }
    // The object is checked in the loop condition, so an invalid one skips the loop and gives -1.
    int32_t FindElement(int32_t object, const char* name) override
    {
        for (size_t i = 0; ValidObject(object) && i < objects[object].elements.size(); i++)
            if (objects[object].elements[i].name == name)
                return (int32_t)i;
        return -1;
    }
    const char* GetElementName(int32_t object, int32_t element) override
    {
        // The pointer belongs to the element's name and is valid until that string changes or the
        // vector is resized. Bad indices give an empty string, never null.
        return Valid(object, element) ? At(object, element).name.c_str() : "";
    }
    bool GetElement(int32_t object, int32_t element, DropElement* out) override
    {
        if (!Valid(object, element)) {
            invalidLookups++;
            return false;
        }
        TestDropElement& e = At(object, element);
        *out = DropElement{&e.flags, &e.dropRule, &e.dropRefs, &e.offset, e.linked};
        return true;
    }
    // Items "name" of the caller or "@object@name", separated by commas.
    void WalkElements(const char* list, int32_t caller, const char16_t*, int32_t, int32_t,
                      const std::function<void(int32_t, int32_t)>& visit) override
    {
        std::string text = list ? list : "";
        size_t start = 0;
        // The test includes start equal to the size, so the piece after a trailing comma is still
        // looked up. A null list becomes one empty piece.
        while (start <= text.size()) {
            size_t comma = text.find(',', start);
            std::string token = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            int32_t object = caller;
            // For "a,@door@key" and caller 2, "a" is looked up in object 2. In the next piece the
            // second '@' is at 5, so the object is "door" and the element "key". This form needs
            // both '@' signs, and spaces are not trimmed.
            if (!token.empty() && token[0] == '@') {
                size_t second = token.find('@', 1);
                object = FindObject(token.substr(1, second - 1).c_str());
                token = token.substr(second + 1);
            }
            // An unknown object or element is skipped without a visit, and the walk goes on with
            // the next piece.
            int32_t element = object >= 0 ? FindElement(object, token.c_str()) : -1;
            if (element >= 0)
                visit(object, element);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    bool HitTest(int32_t object, int32_t element, float, float) override { return At(object, element).hit; }
    // Returns the first hit in object order, then element order, leaving out the dropped element,
    // which lies under the pointer itself. Inactive objects are not filtered out. With no hit, the
    // output parameters keep their old values.
    bool PickElement(float, float, int32_t droppedObject, int32_t droppedElement, int32_t* object,
                     int32_t* element) override
    {
        for (size_t o = 0; o < objects.size(); o++)
            for (size_t e = 0; e < objects[o].elements.size(); e++)
                if (objects[o].elements[e].hit && !((int32_t)o == droppedObject && (int32_t)e == droppedElement)) {
                    *object = (int32_t)o;
                    *element = (int32_t)e;
                    return true;
                }
        return false;
    }
    QSTATUS UseElement(int32_t object, int32_t element) override
    {
        trace += "use " + At(object, element).name + ";";
        return useResult;
    }
    void ClickElement(int32_t object, int32_t element) override { trace += "click " + At(object, element).name + ";"; }
    void OnElementDragged(int32_t object, int32_t element) override
    {
        trace += "dragged " + At(object, element).name + ";";
    }
    // Does nothing and leaves no trace, so a test can't tell from here whether it was called.
    void ResetElementState(int32_t, int32_t) override {}
    void NotifyTutorial(int32_t object, int32_t element) override { trace += "tuto " + At(object, element).name + ";"; }
    QSTATUS CallDropFunction(int32_t object, const char* function, const char* dropped, const char* other) override
    {
        // For object "door", function "onDrop", dropped "key" and other "lock" this adds "call
        // door onDrop key [lock];". The brackets make an empty last name visible.
        trace += "call " + objects[object].name + " " + function + " " + dropped + " [" + other + "];";
        return functionResult;
    }

private:
    bool ValidObject(int32_t object) { return object >= 0 && (size_t)object < objects.size(); }
    bool Valid(int32_t object, int32_t element)
    {
        // The object is checked first, because its element list may be indexed only once it is
        // known to exist.
        return ValidObject(object) && element >= 0 && (size_t)element < objects[object].elements.size();
    }
};
