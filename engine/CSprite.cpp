// Sprite movement, animation and collision.
#include "engine/CSprite.h"

#include "engine/CImage.h"
#include "engine/Saturate.h"
#include "engine/Timing.h"

#include <cstdint>
#include <utility>

// Moves sprites, steps through their frames and tests their overlap. update adds the velocity to
// the position and compares getFrameTime with a stored due time, so frames advance only as
// setFrameTime moves that clock on. The public width and height are copies, refreshed by the first
// frame added and by each frame change; collisions ask the current image instead.
void CSprite::setTimeFrame(int milliseconds) { timeFrame = milliseconds; }

bool CSprite::addFrame(tStackElement *image, int colour) {
    tFrame frame{{}, colour};
    if (!frame.image.take(image)) {
        return false;
    }
    frames.push_back(std::move(frame));
    if (frames.size() == 1) {
        takeFrameSize();
    }
    return true;
}

void CSprite::takeFrameSize() {
    width = getFrameWidth();
    height = getFrameHeight();
}

void CSprite::update() {
    x = saturatingAdd(x, dx);
    y = saturatingAdd(y, dy);
    // The frame changes only once the clock is past the mark: with a timeFrame of 2000, a change
    // at 5000 is followed by one at 7001 or later.
    if (frames.empty() || nextChange >= getFrameTime()) {
        return;
    }
    currentFrame++;
    if (currentFrame >= frames.size()) {
        currentFrame = 0;
    }
    nextChange = saturatingAdd(getFrameTime(), timeFrame);
    takeFrameSize();
}

const CSprite::tFrame *CSprite::getCurrentFrame() const {
    if (currentFrame < frames.size()) {
        return &frames[currentFrame];
    }
    return nullptr;
}

CImage *CSprite::getFrameImage() const {
    const tFrame *frame = getCurrentFrame();
    return frame != nullptr ? frame->image.get() : nullptr;
}

int CSprite::getFrameWidth() const {
    const CImage *image = getFrameImage();
    return image != nullptr ? image->getWidth() : 0;
}

int CSprite::getFrameHeight() const {
    const CImage *image = getFrameImage();
    return image != nullptr ? image->getHeight() : 0;
}

// In 64 bits: positions and offsets may be anywhere in the int range.
bool checkCollision(int ox, int oy, CSprite *a, CSprite *b) {
    if (a == nullptr || b == nullptr) {
        return false;
    }
    // Halves are cut to whole pixels: a width of 5 counts as 2 on either side of the centre. Two
    // 10-wide sprites at x 0 and 10 meet at 5 and do not collide.
    int64_t wa = static_cast<int64_t>(a->getFrameWidth() * 0.5);
    int64_t ha = static_cast<int64_t>(a->getFrameHeight() * 0.5);
    int64_t wb = static_cast<int64_t>(b->getFrameWidth() * 0.5);
    int64_t hb = static_cast<int64_t>(b->getFrameHeight() * 0.5);
    int64_t ax = static_cast<int64_t>(a->x) + ox;
    int64_t ay = static_cast<int64_t>(a->y) + oy;
    if (ax - wa >= b->x + wb || ax + wa <= b->x - wb) {
        return false;
    }
    return !(ay - ha >= b->y + hb || ay + ha <= b->y - hb);
}

bool checkCollision(CSprite *a, CSprite *b) { return checkCollision(0, 0, a, b); }
