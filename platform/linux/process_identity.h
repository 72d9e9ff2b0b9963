// Readers of what names a process's application outright: its systemd unit (from
// /proc/PID/cgroup), its environment and command line (/proc/PID/environ, /proc/PID/cmdline)
// and a sandbox's own info file. They take whatever bytes the files held: truncated, oversized
// or garbage input gives nullopt or fewer pieces, never a crash.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vardle::linux_source {

// The NUL-separated pieces of an environ or cmdline file; a last piece without its NUL is a
// piece too.
std::vector<std::string_view> splitNul(std::string_view text);

// The value of KEY in an environ file's "KEY=value" pieces.
std::optional<std::string> environValue(std::string_view environ, std::string_view key);

// The application id a desktop gave the process's unit, by the desktop-environment naming of
// systemd units: "app[-LAUNCHER]-APPID[@RANDOM].service" or "app[-LAUNCHER]-APPID-RANDOM.scope",
// with "\xNN" escapes undone. The unit is the last one in the cgroup path of the unified
// hierarchy ("0::/user.slice/.../app.slice/app-desktop-org.example.Calculator-4242.scope").
// Since the launcher part is optional, every reading is given, the whole id first: the caller
// keeps the first one that is an installed desktop entry's id.
std::vector<std::string> unitApplicationIds(std::string_view cgroup);

// The "name" of the "[Application]" group of a sandbox's info file (".flatpak-info").
std::optional<std::string> sandboxApplicationId(std::string_view info);

}  // namespace vardle::linux_source
