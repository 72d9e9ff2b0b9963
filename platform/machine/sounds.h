// The described machine's sounds.
#pragma once

#include "platform/sounds.h"

namespace vardle {

class DescribedMachine;

// "sounds": {"names": ["chime", "bell"], "device": true}: the sounds there are, and whether
// there is a device to play them on (without one nothing starts playing).
class MachineSounds : public Sounds {
  public:
    explicit MachineSounds(DescribedMachine& m) : m_(m) {}
    std::optional<std::string> soundNamed(const std::string& name) override;
    bool play(const std::string& sound) override;
    void beep() override;

  private:
    DescribedMachine& m_;
};

}  // namespace vardle
