// Routines on C++20 coroutines: a body that waits for frames, seconds or a condition, resumed once per frame.
#pragma once
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/core/Ref.h"

namespace bw {

class Behaviour;

// What the innermost running routine of a chain is waiting for.
struct RoutineWait {
    enum class Kind { None, Frame, Seconds, RealSeconds, Until };
    Kind kind = Kind::None;
    double until = 0;     // clock value to reach
    int64_t frame = 0;    // frame the wait began in
    std::function<bool()> predicate;
};

struct RoutineState;

class Routine {
public:
    struct promise_type {
        RoutineState* state = nullptr;
        std::coroutine_handle<> continuation;  // the routine awaiting this one
        std::exception_ptr error;
        // The behaviour whose member routine this is (empty for lambdas and free functions). A nested routine
        // of another component is cut off when that component goes; see Engine::RunRoutines.
        Ref<Behaviour> owner;
        bool bound = false;
        bool ownerStopped = false;  // the owner was deactivated or destroyed while this frame waited

        promise_type() = default;
        // The compiler hands a member routine's object in as the first argument.
        template <class Self, class... Args>
        explicit promise_type(Self& self, Args&...) {
            // (Some compilers deduce Self as a reference here.)
            if constexpr (std::is_base_of_v<Behaviour, std::remove_cvref_t<Self>>) {
                owner = static_cast<Behaviour*>(&self);
                bound = true;
            }
        }

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : _h(h) {}
    Routine(Routine&& o) noexcept : _h(std::exchange(o._h, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (_h) _h.destroy();
            _h = std::exchange(o._h, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (_h) _h.destroy();
    }
    Handle release() { return std::exchange(_h, {}); }
    bool valid() const { return bool(_h); }

    // co_await other->Fade(): runs the nested routine now and resumes the caller when it has finished.
    // If the nested routine's behaviour is destroyed or its object deactivated first, the nested routine
    // ends there and the caller resumes in that frame's routine phase as if it had finished.
    struct ChildAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(Handle parent) noexcept;
        void await_resume() const noexcept {}
    };
    ChildAwaiter operator co_await() && noexcept { return ChildAwaiter{_h}; }

private:
    Handle _h;
};

// One started routine: the chain of nested routines and the current wait of its innermost one.
struct RoutineState {
    uint64_t id = 0;
    Routine::Handle top;
    Routine::Handle leaf;
    RoutineWait wait;
    bool finished = false;
};

namespace detail {
template <RoutineWait::Kind K>
struct TimedWait {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
}  // namespace detail

// Resume in the next frame's routine phase.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
// Resume at the first routine phase where this much scaled game time has passed.
struct WaitForSeconds : detail::TimedWait<RoutineWait::Kind::Seconds> {
    explicit WaitForSeconds(double s) : TimedWait{s} {}
};
// The same on the unscaled clock.
struct WaitForSecondsRealtime : detail::TimedWait<RoutineWait::Kind::RealSeconds> {
    explicit WaitForSecondsRealtime(double s) : TimedWait{s} {}
};
// Resume at the first routine phase where the predicate holds (checked once per frame).
struct WaitUntil {
    std::function<bool()> predicate;
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    bool await_ready() const { return predicate && predicate(); }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};
struct WaitWhile : WaitUntil {
    explicit WaitWhile(std::function<bool()> p) : WaitUntil([p = std::move(p)] { return !p(); }) {}
};

// The handle StartCoroutine returns; stopping an empty or finished one is harmless.
class Coroutine {
public:
    Coroutine() = default;
    explicit Coroutine(uint64_t id) : _id(id) {}
    uint64_t id() const { return _id; }
    explicit operator bool() const { return _id != 0; }
    bool IsRunning() const;

private:
    uint64_t _id = 0;
};

}  // namespace bw
