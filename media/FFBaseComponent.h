// Common base of the engine, player, prober and logger components.
#pragma once

#include <string>

namespace kx {

class TFFBaseComponent {
public:
    explicit TFFBaseComponent(TFFBaseComponent* owner = nullptr) : owner_(owner) {}
    virtual ~TFFBaseComponent() = default;
    TFFBaseComponent(const TFFBaseComponent&) = delete;
    TFFBaseComponent& operator=(const TFFBaseComponent&) = delete;

    TFFBaseComponent* Owner() const { return owner_; }
    std::string Name;

private:
    TFFBaseComponent* owner_;
};

} // namespace kx
