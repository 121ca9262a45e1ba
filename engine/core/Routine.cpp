// Routine awaiters: each records what the innermost routine waits for; the engine resumes it.
#include "engine/core/Routine.h"

#include "engine/core/Time.h"

namespace bw {

// Passes control along a chain of nested routines that share one RoutineState. Awaiting a child
// makes it the leaf and starts it at once; finishing makes the waiting parent the leaf again and
// resumes it, or marks the state finished when nobody waits. The timed and conditional awaiters
// record their wait in that state through SetWait.
std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
    promise_type& p = h.promise();
    if (p.continuation) {
        // Hand control back to the routine that awaited this one, in the same resume.
        if (p.state) p.state->leaf = Routine::Handle::from_address(p.continuation.address());
        return p.continuation;
    }
    if (p.state) p.state->finished = true;
    return std::noop_coroutine();
}

std::coroutine_handle<> Routine::ChildAwaiter::await_suspend(Handle parent) noexcept {
    promise_type& cp = child.promise();
    // Sharing the state lets the child's own waits reach the record of the whole chain.
    cp.state = parent.promise().state;
    cp.continuation = parent;
    if (cp.state) cp.state->leaf = child;
    return child;
}

namespace {
void SetWait(Routine::Handle h, RoutineWait::Kind kind, double until) {
    RoutineState* s = h.promise().state;
    if (!s) return;
    s->leaf = h;
    s->wait.kind = kind;
    s->wait.until = until;
    s->wait.frame = Clock::Current().frameCount;
    s->wait.predicate = nullptr;
}
}  // namespace

void NextFrame::await_suspend(Routine::Handle h) const noexcept { SetWait(h, RoutineWait::Kind::Frame, 0); }

template <RoutineWait::Kind K>
void detail::TimedWait<K>::await_suspend(Routine::Handle h) const noexcept {
    const Clock& c = Clock::Current();
    // At time 10, a wait of 2.5 seconds ends at 12.5 on the chosen clock.
    double base = K == RoutineWait::Kind::Seconds ? c.time : c.unscaledTime;
    SetWait(h, K, base + seconds);
}
template struct detail::TimedWait<RoutineWait::Kind::Seconds>;
template struct detail::TimedWait<RoutineWait::Kind::RealSeconds>;

void WaitUntil::await_suspend(Routine::Handle h) {
    // SetWait clears the predicate, so it must run before the new one is stored.
    SetWait(h, RoutineWait::Kind::Until, 0);
    if (RoutineState* s = h.promise().state) s->wait.predicate = std::move(predicate);
}

}  // namespace bw
