// A share that native code holds on a script object, as a script variable
// holds one: while it is held the object stays alive, whatever the script
// does with its own variables; released, the object goes when nothing else
// holds it. A host object that keeps a script object beyond the native call
// that handed it over (a sprite its frame images, say) holds one of these
// instead of a raw pointer to the native side.
#pragma once

#include <type_traits>
#include <typeinfo>

#include "core/vm/tStackElement.h"
#include "utils/VorlaExport.h"

class CScriptVariable;

class VORLA_API CObjectShare {
public:
    CObjectShare() = default;
    CObjectShare(const CObjectShare &) = delete;
    CObjectShare &operator=(const CObjectShare &) = delete;
    CObjectShare(CObjectShare &&other) noexcept;
    CObjectShare &operator=(CObjectShare &&other) noexcept;
    ~CObjectShare() { release(); }

    // Shares the object `value` holds when its native side converts to the
    // class whose pointer type name is `pointerTypeName`, letting go of the
    // object held before. Otherwise (not such an object, or the object is
    // held MAX_SHARES times) it holds nothing, makes the running native call
    // fail with the reason and returns false.
    bool take(const tStackElement *value, const char *pointerTypeName);
    void release();

    CScriptVariable *getObject() const { return object; }
    // The object's native side as that class; null when nothing is held or
    // after the script deleted the object (`delete` destroys its native side
    // at once, shares or not).
    void *getNative() const;

private:
    CScriptVariable *object = nullptr;
    int idxClass = -1;
};

// A CObjectShare of an object whose native side is a T.
template <typename T>
class CNativeShare {
    static_assert(std::is_class_v<T>, "a share holds an object of a registered native class");

public:
    bool take(const tStackElement *value) { return share.take(value, typeid(T *).name()); }
    void release() { share.release(); }
    T *get() const { return static_cast<T *>(share.getNative()); }

private:
    CObjectShare share;
};
