// The plug-in's bundle and the frameworks it loads at run time.
#pragma once

#include <glib.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/bundles.h"
#include "platform/events.h"

namespace vardle::linux_source {

// Answers bundle questions from one path and identifier fixed at construction, and loads
// frameworks by folder path. The core bundle path is handed back as given, without checking that
// it exists.
class LoadedBundles : public Bundles {
  public:
    LoadedBundles(std::string path, std::string identifier, EventSink& events)
        : path_(std::move(path)), identifier_(std::move(identifier)), events_(events) {}
    std::optional<std::string> bundlePathForIdentifier(const std::string& identifier) override;
    std::string coreBundlePath() override { return path_; }
    std::string privateFrameworksPath(const std::string& bundlePath) override;
    std::unique_ptr<Module> loadFramework(const std::string& path) override;

  private:
    std::string path_;
    std::string identifier_;
    // Held by reference, so the sink must outlive this object.
    EventSink& events_;
};

}  // namespace vardle::linux_source
