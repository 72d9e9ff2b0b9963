/*
 * Turns an icon name or a GIO icon into the path of an image file. A name is searched theme by
 * theme along the chain, then in the loose "icons" and "pixmaps" folders. A GIO icon gives its own
 * file or feeds its names through that same search. The chain is worked out on the first search
 * and kept for later ones.
 */
#include "platform/linux/icon_theme.h"

#include <climits>

#include "platform/files.h"

namespace vardle::linux_source {

namespace {

const std::vector<const char*> kIconExtensions = {"png", "svg", "xpm"};

}  // namespace

IconTheme::IconTheme(std::vector<std::string> dataDirs, std::string theme)
    : dirs_(std::move(dataDirs)), theme_(std::move(theme)) {}

const std::vector<std::pair<std::string, ThemeIndex>>& IconTheme::chain() {
    if (!chain_)
        chain_ = configuredThemeChain(dirs_, "icons", theme_, "org.gnome.desktop.interface",
                                      "icon-theme", "hicolor");
    return *chain_;
}

std::optional<std::string> IconTheme::lookup(const std::string& name, int size) {
    if (!isPlainFileName(name)) return std::nullopt;
    for (auto& [theme, index] : chain()) {
        // Folders drawn for the size first, then the nearest one.
        std::optional<std::string> nearest;
        int best = INT_MAX;
        for (auto& d : index.directories) {
            if (d.scale != 1) continue;
            for (auto& dir : dirs_) {
                auto file =
                    findWithExtension(joinPath(joinPath(joinPath(dir, "icons"), theme), d.path),
                                      name, kIconExtensions);
                if (!file) continue;
                if (d.matchesSize(size)) return file;
                // Strictly less, so the first find wins a tie: distances 8, 8 and 4 leave the
                // third file, 8 and 8 the first.
                if (int distance = d.sizeDistance(size); distance < best) {
                    best = distance;
                    nearest = file;
                }
            }
        }
        // A near fit in this theme beats an exact fit in a theme further down the chain.
        if (nearest) return nearest;
    }
    for (auto& dir : dirs_) {
        if (auto file = findWithExtension(joinPath(dir, "icons"), name, kIconExtensions))
            return file;
        if (auto file = findWithExtension(joinPath(dir, "pixmaps"), name, kIconExtensions))
            return file;
    }
    return std::nullopt;
}

std::optional<std::string> IconTheme::lookup(GIcon* icon, int size) {
    if (!icon) return std::nullopt;
    if (G_IS_FILE_ICON(icon)) {
        GFile* file = g_file_icon_get_file(G_FILE_ICON(icon));
        gchar* path = file ? g_file_get_path(file) : nullptr;
        std::optional<std::string> out;
        // The path is null for a file that has no local path; g_free accepts null, so both cases
        // share one exit.
        if (path && g_file_test(path, G_FILE_TEST_IS_REGULAR)) out = path;
        g_free(path);
        return out;
    }
    if (G_IS_THEMED_ICON(icon)) {
        // GIO owns this null-terminated array, so it is not freed here.
        for (const gchar* const* n = g_themed_icon_get_names(G_THEMED_ICON(icon)); n && *n; ++n)
            if (auto file = lookup(*n, size)) return file;
    }
    return std::nullopt;
}

}  // namespace vardle::linux_source
