// Sounds by name, and the system alert sound.
#pragma once

#include <optional>
#include <string>

namespace vardle {

class Sounds {
  public:
    virtual ~Sounds() = default;
    // The sound with this name (a system or application sound), as a reference play takes;
    // nullopt when there is none. A name with a slash, or "." or "..", names no sound.
    virtual std::optional<std::string> soundNamed(const std::string& name) = 0;
    // Starts playing a sound found by soundNamed; true when playing started. Playing goes on
    // after the call returns. Never waits for a sound device that isn't there.
    virtual bool play(const std::string& sound) = 0;
    // The system alert sound.
    virtual void beep() = 0;
};

}  // namespace vardle
