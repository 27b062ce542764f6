// An animated, moving object for scripts: a centre, a velocity and a list of
// frames (image and colour) that advance on a timer.
#pragma once

#include "CVorla.h"

#include <vector>

class CImage;

class CSprite {
public:
    struct tFrame {
        // Shared, so that the image lives as long as the frame however the
        // script drops its own variables; null once the script deletes it.
        CNativeShare<CImage> image;
        int colour; // 0xBBGGRR, -1 white
    };

    void setTimeFrame(int milliseconds);
    // Appends a frame showing the CImage object `image` holds; the first
    // frame sets the sprite's size. Anything else fails the script's call
    // (see CObjectShare::take) and adds no frame.
    bool addFrame(tStackElement *image, int colour);
    // Moves by (dx, dy) and shows the next frame when its time has come.
    void update();

    // The frame on show, or null for a sprite without frames.
    const tFrame *getCurrentFrame() const;
    // The current frame's image, null without frames or once deleted.
    CImage *getFrameImage() const;
    // Size of the current frame's image, 0 by 0 without one.
    int getFrameWidth() const;
    int getFrameHeight() const;

private:
    unsigned int currentFrame = 0;
    int nextChange = 0;
    int timeFrame = 2000;

public:
    // Script-visible fields, registered by their offsets.
    int x = 0;
    int y = 0;
    int dx = 0;
    int dy = 0;
    int width = 0;
    int height = 0;

private:
    void takeFrameSize();

    std::vector<tFrame> frames;
};

// Whether sprite a, moved by (ox, oy), overlaps sprite b. Boxes that only
// touch along an edge do not collide; a null sprite collides with nothing.
bool checkCollision(int ox, int oy, CSprite *a, CSprite *b);
bool checkCollision(CSprite *a, CSprite *b);
