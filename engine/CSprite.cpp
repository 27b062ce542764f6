// Sprite movement, animation and collision.
#include "engine/CSprite.h"

#include "engine/CImage.h"
#include "engine/Timing.h"

#include <utility>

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
    x += dx;
    y += dy;
    if (frames.empty() || nextChange >= getFrameTime()) {
        return;
    }
    currentFrame++;
    if (currentFrame >= frames.size()) {
        currentFrame = 0;
    }
    nextChange = getFrameTime() + timeFrame;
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

bool checkCollision(int ox, int oy, CSprite *a, CSprite *b) {
    if (a == nullptr || b == nullptr) {
        return false;
    }
    int wa = static_cast<int>(a->getFrameWidth() * 0.5);
    int ha = static_cast<int>(a->getFrameHeight() * 0.5);
    int wb = static_cast<int>(b->getFrameWidth() * 0.5);
    int hb = static_cast<int>(b->getFrameHeight() * 0.5);
    int ax = a->x + ox;
    int ay = a->y + oy;
    if (ax - wa >= b->x + wb || ax + wa <= b->x - wb) {
        return false;
    }
    return !(ay - ha >= b->y + hb || ay + ha <= b->y - hb);
}

bool checkCollision(CSprite *a, CSprite *b) { return checkCollision(0, 0, a, b); }
