// A place for the one object of an interface that the program installs at
// run time (the message box handler, the progress window): the installed
// object, or a fallback that is always there while none is installed.
#pragma once

template <typename T>
class Tinstalledslot {
public:
    explicit Tinstalledslot(T& fallback) : fallback_(fallback) {}

    T& current() const { return installed_ ? *installed_ : fallback_; }
    // Installs an object (none returns to the fallback); answers the one
    // installed before, so that a scope can put it back.
    T* install(T* object)
    {
        T* previous = installed_;
        installed_ = object;
        return previous;
    }

private:
    T& fallback_;
    T* installed_ = nullptr;
};
