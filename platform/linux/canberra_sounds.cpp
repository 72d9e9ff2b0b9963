/*
 * Plays named sounds and sound files through libcanberra and reports each attempt to the event
 * sink. soundNamed() finds a file in the sound themes, while play() and beep() both go through
 * start(), which creates and opens the library context at first use and keeps it for later sounds.
 * A sound that can't be played is a normal outcome: it is reported with "playing" false.
 */
#include "platform/linux/canberra_sounds.h"

#include <canberra.h>
#include <glib.h>

#include "platform/files.h"

namespace vardle::linux_source {

namespace {

const std::vector<const char*> kSoundExtensions = {"oga", "ogg", "wav"};

// Whether anything could play a sound: a sound server's socket, or sound cards. Without one
// the sound library is not even loaded, and a sound fails at once.
bool soundOutputPresent() {
    if (g_getenv("PULSE_SERVER")) return true;
    const char* runtime = g_get_user_runtime_dir();
    for (const char* socket : {"pulse/native", "pipewire-0"})
        if (runtime && g_file_test(joinPath(runtime, socket).c_str(), G_FILE_TEST_EXISTS))
            return true;
    return g_file_test("/dev/snd", G_FILE_TEST_IS_DIR);
}

}  // namespace

CanberraSounds::CanberraSounds(std::vector<std::string> dataDirs, EventSink& events,
                               std::string theme)
    : dirs_(std::move(dataDirs)), events_(events), theme_(std::move(theme)) {}

CanberraSounds::~CanberraSounds() {
    if (context_) ca_context_destroy(context_);
}

const std::vector<std::pair<std::string, ThemeIndex>>& CanberraSounds::chain() {
    // The theme chain is worked out at the first lookup and then kept for the life of the object.
    if (!chain_)
        chain_ = configuredThemeChain(dirs_, "sounds", theme_, "org.gnome.desktop.sound",
                                      "theme-name", "freedesktop");
    return *chain_;
}

std::optional<std::string> CanberraSounds::soundNamed(const std::string& name) {
    if (!isPlainFileName(name)) return std::nullopt;
    // A theme without the name may have a more general one: "dialog-warning-auth" falls back
    // to "dialog-warning".
    std::string wanted = name;
    // Every theme and folder is searched for the full name before it is shortened, so an exact
    // match in a fallback theme wins over a more general sound in the preferred one. "a-b-c" is
    // followed by "a-b" and then "a".
    while (!wanted.empty()) {
        for (auto& [theme, index] : chain()) {
            std::vector<std::string> folders;
            for (auto& d : index.directories)
                if (d.outputProfile.empty() || d.outputProfile == "stereo")
                    folders.push_back(d.path);
            // A theme that lists no usable folder is still searched, in the customary "stereo"
            // folder.
            if (folders.empty()) folders.push_back("stereo");
            for (auto& folder : folders)
                for (auto& dir : dirs_)
                    if (auto file = findWithExtension(
                            joinPath(joinPath(joinPath(dir, "sounds"), theme), folder), wanted,
                            kSoundExtensions))
                        return file;
        }
        // A leading dash leaves an empty name, which ends the loop.
        auto dash = wanted.rfind('-');
        if (dash == std::string::npos) break;
        wanted.resize(dash);
    }
    return std::nullopt;
}

bool CanberraSounds::start(const std::string& file, const std::string& eventId) {
    // Checked only while there is no context; once one exists, the library's own result decides.
    if (!context_ && !soundOutputPresent()) return false;
    if (!context_ && ca_context_create(&context_) != CA_SUCCESS) context_ = nullptr;
    if (context_ && !opened_) {
        ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "vardle2", nullptr);
        // Without a sound device this fails at once; it is tried again at the next sound.
        opened_ = ca_context_open(context_) == CA_SUCCESS;
    }
    if (!opened_) return false;
    // With no file, libcanberra looks up the event id in the sound theme itself. With a file, the
    // id only labels the sound.
    int result = file.empty()
                     ? ca_context_play(context_, 0, CA_PROP_EVENT_ID, eventId.c_str(), nullptr)
                     : ca_context_play(context_, 0, CA_PROP_EVENT_ID, eventId.c_str(),
                                       CA_PROP_MEDIA_FILENAME, file.c_str(), nullptr);
    return result == CA_SUCCESS;
}

bool CanberraSounds::play(const std::string& sound) {
    std::string id = lastPathComponent(sound);
    // "/a/Ping.aiff" gives the id "Ping". A dot in first place is part of the name, so ".ping"
    // stays whole.
    if (auto dot = id.rfind('.'); dot != std::string::npos && dot > 0) id.resize(dot);
    bool playing = start(sound, id);
    // Sent after the attempt, because the event carries its result.
    events_.event("sound", Json::Object{{"file", sound}, {"playing", playing}});
    return playing;
}

void CanberraSounds::beep() {
    auto bell = soundNamed("bell");
    // If no theme file was found, the empty name leaves the choice of the "bell" sound to
    // libcanberra.
    bool playing = start(bell.value_or(""), "bell");
    events_.event("beep", Json::Object{{"playing", playing}});
}

}  // namespace vardle::linux_source
