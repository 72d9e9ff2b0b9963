// Sounds by name from the freedesktop sound themes, played through libcanberra; the alert
// sound is the theme's "bell".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/linux/theme_index.h"
#include "platform/sounds.h"

struct ca_context;

namespace vardle::linux_source {

class CanberraSounds : public Sounds {
  public:
    // dataDirs: the folders holding "sounds/", most important first. theme: empty for the
    // desktop's own choice, or "freedesktop" without one.
    CanberraSounds(std::vector<std::string> dataDirs, EventSink& events, std::string theme = "");
    ~CanberraSounds() override;
    CanberraSounds(const CanberraSounds&) = delete;
    CanberraSounds& operator=(const CanberraSounds&) = delete;

    std::optional<std::string> soundNamed(const std::string& name) override;
    bool play(const std::string& sound) override;
    void beep() override;

  private:
    const std::vector<std::pair<std::string, ThemeIndex>>& chain();
    bool start(const std::string& file, const std::string& eventId);
    std::vector<std::string> dirs_;
    EventSink& events_;
    std::string theme_;
    std::optional<std::vector<std::pair<std::string, ThemeIndex>>> chain_;
    ca_context* context_ = nullptr;
    bool opened_ = false;
};

}  // namespace vardle::linux_source
