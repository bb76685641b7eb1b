// The instance of a service this run uses (the device, the preference store, the data
// folder, the HTTP transport, the audio device, …), one discipline for every one of them:
//
//   class Prefs : public Current<Prefs> { … };
//   CurrentScope<Prefs> installed(&prefs);   // Prefs::current() is &prefs until the scope ends,
//                                            // then whatever was installed before is back
//   Prefs::current()                         // the installed one (there must be one)
//   Prefs::currentOrNull()                   // or null when none is installed
//
// Whoever makes a service installs it with a scope, so nothing points at an instance that is
// gone and nested worlds (tests) hand back the outer one. setCurrent() is the plain switch
// for start-up code that installs one instance for the whole run.
#pragma once
#include <cassert>

namespace engine {

template <class T> class Current {
public:
    static T& current() {
        assert(s_instance && "no instance of this service installed");
        return *s_instance;
    }
    static T* currentOrNull() { return s_instance; }
    static void setCurrent(T* instance) { s_instance = instance; }

private:
    static inline T* s_instance = nullptr;
};

// Installs an instance for its own lifetime; the one before comes back at its end (unless
// something else was installed meanwhile, which then stays).
template <class T> class CurrentScope {
public:
    explicit CurrentScope(T* instance) : m_instance(instance), m_previous(Current<T>::currentOrNull()) {
        Current<T>::setCurrent(instance);
    }
    ~CurrentScope() { end(); }
    // Hands back the one before now (once); for an owner whose teardown must see it.
    void end() {
        if (m_instance && Current<T>::currentOrNull() == m_instance) Current<T>::setCurrent(m_previous);
        m_instance = nullptr;
    }
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;

private:
    T* m_instance;
    T* m_previous;
};

} // namespace engine
