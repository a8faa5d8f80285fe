// The tutorial as the objects layer cues it: something a tutorial step may wait for happened (an
// item dropped, an item's interaction changed, a scene shown), so the tutorial looks at its steps
// again. The tutorial manager answers it; without one nothing happens.
#pragma once

struct WorldContext;

class CTutorialCue {
public:
    virtual ~CTutorialCue() {}

    virtual void ShowNextStep() = 0;
};

// The tutorial cue of the world's shared block (NULL when there is none).
CTutorialCue* GetTutorialCue(WorldContext* context);
