/*
 * Writes a small HTML page that forwards to the address, in a new folder of the user's runtime
 * directory, and starts a browser on that file. Each step that fails puts its reason in why and
 * ends open. The folder's path is kept as soon as the folder exists, so forget, which the
 * destructor also calls, removes it after a later failure too.
 */
#include "host/browser_start.h"

#include <fcntl.h>
#include <glib.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "platform/posix_files.h"

namespace vardle {

bool BrowserStart::open(const std::string& address, std::string& why) {
    std::string base = g_get_user_runtime_dir();
    std::string folder = base + "/vardle-open-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer with its own terminator.
    std::vector<char> tmpl(folder.begin(), folder.end());
    tmpl.push_back('\0');
    if (!mkdtemp(tmpl.data())) {  // made 0700
        why = "can't make a folder for the browser's start page";
        return false;
    }
    folder_ = tmpl.data();
    std::string file = folder_ + "/open.html";
    // O_EXCL makes the call fail if the name already exists, and O_CLOEXEC keeps the descriptor
    // out of started programs.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = "can't write the browser's start page";
        return false;
    }
    std::string page =
        "<!doctype html><meta charset=\"utf-8\"><meta name=\"referrer\" "
        "content=\"no-referrer\"><meta http-equiv=\"refresh\" content=\"0;url=" +
        address + "\"><title>vardle</title><a href=\"" + address + "\">Open vardle</a>\n";
    // A short write counts as a failure, so the browser isn't started on half a page.
    bool written = ::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size());
    ::close(fd);
    if (!written) {
        why = "can't write the browser's start page";
        return false;
    }
    std::vector<std::string> argv;
    const char* browser = g_getenv("BROWSER");
    if (browser && *browser) {
        // BROWSER may list several commands; the first is taken, split into words without a
        // shell, "%s" standing for the file when given.
        std::string first = browser;
        // Without a colon, find gives npos and the whole text is kept; "a:b" gives "a".
        first = first.substr(0, first.find(':'));
        gchar** words = nullptr;
        // If the text can't be split, for example at an unclosed quote, argv stays empty and
        // xdg-open is used below.
        if (g_shell_parse_argv(first.c_str(), nullptr, &words, nullptr)) {
            bool placed = false;
            for (gchar** w = words; *w; ++w) {
                std::string word = *w;
                // Only a word that is exactly "%s" is replaced; "--url=%s" stays as it is and the
                // file is added at the end.
                if (word == "%s") {
                    word = file;
                    placed = true;
                }
                argv.push_back(word);
            }
            g_strfreev(words);
            if (!placed) argv.push_back(file);
        }
    }
    if (argv.empty()) argv = {"xdg-open", file};
    std::vector<char*> args;
    // These pointers lead into argv's strings, so argv must stay unchanged until the spawn.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    GError* error = nullptr;
    // This returns without waiting for the browser: success means it was started, not that it has
    // read the page, so the file has to remain until forget.
    if (!g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                       nullptr, &error)) {
        why = std::string("can't start the browser: ") + (error ? error->message : "");
        if (error) g_error_free(error);
        return false;
    }
    return true;
}

void BrowserStart::forget() {
    if (folder_.empty()) return;
    PosixFiles("").removeTree(folder_);
    folder_.clear();
}

}  // namespace vardle
