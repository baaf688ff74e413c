#pragma once
#include <functional>
#include <vector>

namespace engine::ui {

// A list of listeners, as the controls expose them: `button->OnClick.AddListener([] { ... });`.
// Invoke calls a copy of the list, so a listener may add or remove listeners while it runs.
template <class... Args>
class Event {
  public:
    using Listener = std::function<void(Args...)>;

    void AddListener(Listener listener) { listeners_.push_back(std::move(listener)); }
    void RemoveAllListeners() { listeners_.clear(); }
    bool Empty() const { return listeners_.empty(); }
    void Invoke(Args... args) const {
        const auto copy = listeners_;
        for (const auto& listener : copy) listener(args...);
    }

  private:
    std::vector<Listener> listeners_;
};

}  // namespace engine::ui
