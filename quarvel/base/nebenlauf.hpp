// A piece of work that runs on a thread of its own beside the caller, for stages of one run that
// do not depend on each other. The work shares no mutable state with the caller: it gets copies or
// objects the caller leaves alone until it has taken the answer.
//
// holen() answers once with the work's value, or rethrows whatever the work threw, as it was
// thrown (cancellations included). An unused answer is still waited for when the Nebenlauf goes,
// so no thread outlives the scope that started it. When the system gives no thread, the work runs
// in the caller when the answer is taken.
#pragma once

#include <future>
#include <system_error>
#include <utility>

namespace quarvel {

template <class T>
class Nebenlauf {
public:
    template <class F>
    explicit Nebenlauf(F&& arbeit) : zukunft_(starten(std::forward<F>(arbeit))) {}
    Nebenlauf(const Nebenlauf&) = delete;
    Nebenlauf& operator=(const Nebenlauf&) = delete;
    Nebenlauf(Nebenlauf&&) noexcept = default;
    Nebenlauf& operator=(Nebenlauf&&) noexcept = default;
    ~Nebenlauf() {
        if (zukunft_.valid()) zukunft_.wait();
    }

    T holen() { return zukunft_.get(); }

private:
    std::future<T> zukunft_;

    template <class F>
    static std::future<T> starten(F&& arbeit) {
        try {
            return std::async(std::launch::async, arbeit);
        } catch (const std::system_error&) {
            return std::async(std::launch::deferred, std::forward<F>(arbeit));
        }
    }
};

}  // namespace quarvel
