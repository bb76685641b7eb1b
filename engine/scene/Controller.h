// Controllers: the per-screen code components. A controller class registers its public
// operations by name, so layouts can bind control events to them ("Menu.ClickMenu:Home").
//
//   class Menu : public ControllerOf<Menu> {
//   public:
//       static void describe(Operations<Menu>& ops) { ops.add("ClickMenu", &Menu::ClickMenu); }
//       void ClickMenu(const std::string& which);
//   };
//   registry.add<Menu>("Menu");
//
// Life: created (its scene is built; `ins` is set), started (once, the first frame its node
// is shown), shown / hidden (each change of visibility), update and lateUpdate every frame
// while shown, destroyed with its scene. Its tasks and delayed calls end with it.
#pragma once
#include "engine/core/Log.h"
#include "engine/core/Task.h"
#include "engine/scene/Keys.h"
#include "engine/scene/Node.h"
#include "engine/scene/Widgets.h"

#include <charconv>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

namespace engine::scene {

class SceneManager;

class Controller : public Component, public TaskOwner {
public:
    ~Controller() override;

    virtual void created() {}
    virtual void started() {}
    virtual void shown() {}
    virtual void hidden() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    // The phone's back key; return true when handled (it then goes no further).
    virtual bool back() { return false; }
    // A key, the wheel or the secondary click (Keys.h); true when handled, as back().
    virtual bool key(const KeyPress&) { return false; }

    const std::string& className() const { return m_className; }

    // A widget of this scene (or of the persistent objects) by node name or path. A missing
    // one is reported once in the log and replaced by a detached stand-in, so a broken layout
    // shows up loudly without crashing the game.
    template <class T> T& widget(std::string_view nameOrPath) {
        Node* n = findNode(nameOrPath);
        if (n)
            if (T* t = n->get<T>()) return *t;
        return standIn<T>(nameOrPath, n != nullptr);
    }
    Node& nodeNamed(std::string_view nameOrPath);
    Node* findNode(std::string_view nameOrPath) const;

    // Whether started() has run (it runs once, in the first frame the node is shown).
    bool hasStarted() const { return m_started; }

private:
    friend class SceneManager;
    friend class ControllerRegistry;
    template <class T> T& standIn(std::string_view name, bool nodeExists) {
        logError(m_className + ": " + (nodeExists ? "node " : "missing node ") + std::string(name) +
                 (nodeExists ? " lacks the expected widget" : ""));
        auto& n = m_standIns.emplace_back(std::make_unique<Node>(std::string(name)));
        n->setShown(false);
        return n->add<T>();
    }
    std::string m_className;
    bool m_started = false;
    bool m_wasShown = false;
    std::vector<std::unique_ptr<Node>> m_standIns;
};

// Sets the class-wide `ins` to the newest instance; clears it when that instance goes.
// `ins` is set by the registry once the instance is complete: a cast to T inside the base's
// constructor or destructor would name an object that is not (or no longer) a T.
template <class T> class ControllerOf : public Controller {
public:
    static inline T* ins = nullptr;
    ~ControllerOf() override {
        if (s_current == this) {
            ins = nullptr;
            s_current = nullptr;
        }
    }
    static void becomeCurrent(T* instance) {
        ins = instance;
        s_current = instance;
    }

private:
    static inline const ControllerOf* s_current = nullptr;
};

// Converts an event's text argument to an operation's parameter type.
template <class A> A parseArgument(const std::string& text) {
    using D = std::decay_t<A>;
    if constexpr (std::is_same_v<D, std::string>) {
        return text;
    } else if constexpr (std::is_same_v<D, bool>) {
        return text == "true" || text == "True" || text == "1";
    } else if constexpr (std::is_integral_v<D>) {
        D v{};
        std::from_chars(text.data(), text.data() + text.size(), v);
        return v;
    } else {
        static_assert(std::is_floating_point_v<D>);
        try {
            return D(std::stod(text));
        } catch (...) {
            return D{};
        }
    }
}

using Operation = std::function<void(Controller&, const std::string& argument)>;

// A value a layout gives a controller's field: text, number, switch or a list of names.
using FieldValue = std::variant<std::string, double, bool, std::vector<std::string>>;
// Sets the field from the value; false when the value is of another kind.
using FieldSetter = std::function<bool(Controller&, const FieldValue&)>;

template <class F> bool assignField(F& field, const FieldValue& v) {
    if constexpr (std::is_same_v<F, std::string> || std::is_same_v<F, std::vector<std::string>> ||
                  std::is_same_v<F, bool>) {
        if (auto* x = std::get_if<F>(&v)) return field = *x, true;
    } else if constexpr (std::is_arithmetic_v<F>) {
        if (auto* x = std::get_if<double>(&v)) return field = F(*x), true;
    }
    return false;
}

template <class T> class Operations {
public:
    Operations(std::unordered_map<std::string, Operation>& table, std::unordered_map<std::string, FieldSetter>& fields)
        : m_table(table), m_fields(fields) {}
    // An operation of T or of any base class of T (a behaviour shared by a family of
    // controllers is bound as it is, without a forwarding member in each class).
    template <class B>
    requires std::is_base_of_v<B, T>
    void add(const std::string& name, void (B::*op)()) {
        m_table[name] = [op](Controller& c, const std::string&) { (static_cast<T&>(c).*op)(); };
    }
    template <class B, class A>
    requires std::is_base_of_v<B, T>
    void add(const std::string& name, void (B::*op)(A)) {
        m_table[name] = [op](Controller& c, const std::string& a) { (static_cast<T&>(c).*op)(parseArgument<A>(a)); };
    }
    // A field the layout may set ("fields": {"name": value}) before the controller is created.
    template <class F> void field(const std::string& name, F T::*member) {
        m_fields[name] = [member](Controller& c, const FieldValue& v) {
            return assignField(static_cast<T&>(c).*member, v);
        };
    }

private:
    std::unordered_map<std::string, Operation>& m_table;
    std::unordered_map<std::string, FieldSetter>& m_fields;
};

// Controller classes by name: how layouts create them and call their operations.
class ControllerRegistry {
public:
    static ControllerRegistry& instance();

    template <class T> void add(const std::string& name) {
        Entry& e = m_entries[name];
        e.create = [] {
            auto* instance = new T();
            if constexpr (std::is_base_of_v<ControllerOf<T>, T>) ControllerOf<T>::becomeCurrent(instance);
            return std::unique_ptr<Controller>(instance);
        };
        if constexpr (requires(Operations<T> & o) { T::describe(o); }) {
            Operations<T> ops(e.operations, e.fields);
            T::describe(ops);
        }
    }
    bool has(const std::string& name) const { return m_entries.count(name) > 0; }
    // Creates the controller on `node`; null (logged) for an unknown class.
    Controller* create(const std::string& name, Node& node) const;
    // Calls the operation; false (logged) when the class has no such operation.
    bool call(Controller& c, const std::string& operation, const std::string& argument) const;
    // Sets a field the class lets layouts set; false (logged) for an unknown field or a value of another kind.
    bool setField(Controller& c, const std::string& field, const FieldValue& value) const;

private:
    struct Entry {
        std::function<std::unique_ptr<Controller>()> create;
        std::unordered_map<std::string, Operation> operations;
        std::unordered_map<std::string, FieldSetter> fields;
    };
    std::map<std::string, Entry> m_entries;
};

} // namespace engine::scene
