/*
 * Turns the bytes of index.theme files into lists of folders and parent themes, and follows the
 * parents to an ordered chain of themes to search. configuredThemeChain settles the starting name
 * and hands it to themeChain, which reads each theme's index through parseThemeIndex and queues
 * the parents found there. ThemeDirectory's two size methods work on the numbers parsed into it.
 * Nothing is kept between calls, so each new chain reads the files again.
 */
#include "platform/linux/theme_index.h"

#include <gio/gio.h>
#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "platform/files.h"

namespace vardle::linux_source {

namespace {

constexpr size_t kIndexLimit = 1 << 20;
constexpr size_t kDirectoryLimit = 2000;
constexpr size_t kChainLimit = 16;

// GLib gives 0 for a missing or malformed number, so the error and not the value decides when the
// fallback is used; a real 0 is kept.
int integer(GKeyFile* file, const char* group, const char* key, int fallback) {
    GError* error = nullptr;
    gint v = g_key_file_get_integer(file, group, key, &error);
    if (error) {
        g_error_free(error);
        return fallback;
    }
    // The clamp keeps sums such as size + threshold within 200000 either way, far from int
    // overflow.
    return std::clamp(v, -100000, 100000);
}

std::string text(GKeyFile* file, const char* group, const char* key) {
    gchar* v = g_key_file_get_string(file, group, key, nullptr);
    std::string s = v ? v : "";
    g_free(v);
    return s;
}

std::vector<std::string> list(GKeyFile* file, const char* group, const char* key) {
    std::vector<std::string> out;
    gsize n = 0;
    gchar** v = g_key_file_get_string_list(file, group, key, &n, nullptr);
    // A missing key leaves v null and the list empty; an empty item is dropped, so "a,,b" gives a
    // and b.
    for (gsize i = 0; v && i < n; ++i)
        if (v[i][0]) out.emplace_back(v[i]);
    g_strfreev(v);
    return out;
}

// A folder named by an index stays inside its theme.
bool insideTheme(const std::string& path) {
    if (path.empty() || path.front() == '/') return false;
    size_t start = 0;
    // Parts are compared whole: "a/.." fails at its second part, while "a..b" passes.
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? slash : slash - start);
        if (part == "..") return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

}  // namespace

bool ThemeDirectory::matchesSize(int wanted) const {
    switch (type) {
        case Type::Fixed:
            return wanted == size;
        case Type::Scalable:
            return wanted >= minSize && wanted <= maxSize;
        case Type::Threshold:
            return wanted >= size - threshold && wanted <= size + threshold;
    }
    return false;
}

// Gives 0 exactly where matchesSize is true. Scalable 8 to 512 asked for 600 is 88 away; Threshold
// 48 with 2 asked for 40 is 48 - 2 - 40 = 6 away.
int ThemeDirectory::sizeDistance(int wanted) const {
    switch (type) {
        case Type::Fixed:
            return std::abs(size - wanted);
        case Type::Scalable:
            if (wanted < minSize) return minSize - wanted;
            if (wanted > maxSize) return wanted - maxSize;
            return 0;
        case Type::Threshold:
            if (wanted < size - threshold) return size - threshold - wanted;
            if (wanted > size + threshold) return wanted - size - threshold;
            return 0;
    }
    return 0;
}

std::optional<ThemeIndex> parseThemeIndex(std::string_view bytes) {
    if (bytes.size() > kIndexLimit) return std::nullopt;
    GKeyFile* file = g_key_file_new();
    // Theme indexes separate their lists with commas.
    g_key_file_set_list_separator(file, ',');
    bool loaded =
        g_key_file_load_from_data(file, bytes.data(), bytes.size(), G_KEY_FILE_NONE, nullptr);
    const char* group = nullptr;
    if (loaded) {
        if (g_key_file_has_group(file, "Icon Theme"))
            group = "Icon Theme";
        else if (g_key_file_has_group(file, "Sound Theme"))
            group = "Sound Theme";
    }
    // Data that failed to parse and data without either group end here alike; a theme with no
    // usable folder still gives an index.
    if (!group) {
        g_key_file_free(file);
        return std::nullopt;
    }
    ThemeIndex index;
    // Parent names become path parts in themeChain, so one that isn't a plain file name is dropped
    // here.
    for (auto& name : list(file, group, "Inherits"))
        if (isPlainFileName(name)) index.inherits.push_back(name);
    for (auto& path : list(file, group, "Directories")) {
        if (index.directories.size() >= kDirectoryLimit) break;
        if (!insideTheme(path) || !g_key_file_has_group(file, path.c_str())) continue;
        ThemeDirectory d;
        d.path = path;
        const char* g = path.c_str();
        d.size = integer(file, g, "Size", 0);
        d.scale = integer(file, g, "Scale", 1);
        // Size has to be read first: with Size=48 and no MinSize or MaxSize, both bounds become
        // 48.
        d.minSize = integer(file, g, "MinSize", d.size);
        d.maxSize = integer(file, g, "MaxSize", d.size);
        d.threshold = integer(file, g, "Threshold", 2);
        std::string type = text(file, g, "Type");
        // A missing or unknown Type reads as Threshold.
        d.type = type == "Fixed"      ? ThemeDirectory::Type::Fixed
                 : type == "Scalable" ? ThemeDirectory::Type::Scalable
                                      : ThemeDirectory::Type::Threshold;
        d.outputProfile = text(file, g, "OutputProfile");
        index.directories.push_back(std::move(d));
    }
    g_key_file_free(file);
    return index;
}

std::vector<std::string> standardDataDirs() {
    std::vector<std::string> dirs;
    if (const char* home = g_get_user_data_dir()) dirs.emplace_back(home);
    for (const gchar* const* d = g_get_system_data_dirs(); d && *d; ++d) dirs.emplace_back(*d);
    return dirs;
}

std::optional<std::string> desktopSetting(const char* schemaId, const char* key) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return std::nullopt;
    // GSettings ends the program when asked for a schema or key that isn't installed, so both are
    // looked up before the setting is read.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
    if (!schema) return std::nullopt;
    std::optional<std::string> value;
    if (g_settings_schema_has_key(schema, key)) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        gchar* v = g_settings_get_string(settings, key);
        // An empty value counts as unset, so configuredThemeChain goes on to its fallback.
        if (v && v[0]) value = v;
        g_free(v);
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return value;
}

// Breadth first: if A inherits B and C, and B inherits D, pending grows to A, B, C, D and the
// chain keeps that order. The seen names end a cycle of themes that inherit each other.
std::vector<std::pair<std::string, ThemeIndex>> themeChain(const std::vector<std::string>& dataDirs,
                                                           const std::string& kind,
                                                           const std::string& theme,
                                                           const std::string& fallback) {
    std::vector<std::pair<std::string, ThemeIndex>> chain;
    std::set<std::string> seen;
    std::vector<std::string> pending{theme};
    auto visit = [&](std::string name) {  // a copy: pending grows while it runs
        if (!isPlainFileName(name) || seen.count(name) || chain.size() >= kChainLimit) return;
        seen.insert(name);
        for (auto& dir : dataDirs) {
            gchar* bytes = nullptr;
            gsize size = 0;
            std::string path = joinPath(joinPath(joinPath(dir, kind), name), "index.theme");
            // An unreadable or unusable index lets the next data folder try; the first good one
            // ends the search.
            if (!g_file_get_contents(path.c_str(), &bytes, &size, nullptr)) continue;
            auto index = parseThemeIndex(std::string_view(bytes, size));
            g_free(bytes);
            if (!index) continue;
            for (auto& parent : index->inherits) pending.push_back(parent);
            chain.emplace_back(name, std::move(*index));
            return;
        }
        // A theme without an index is still searched in its standard folders.
        chain.emplace_back(name, ThemeIndex{});
    };
    for (size_t i = 0; i < pending.size() && i < kChainLimit * 4; ++i) visit(pending[i]);
    // A fallback already inherited keeps its earlier place, since visit skips names it has seen.
    visit(fallback);
    return chain;
}

std::vector<std::pair<std::string, ThemeIndex>> configuredThemeChain(
    const std::vector<std::string>& dataDirs, const std::string& kind, const std::string& theme,
    const char* schema, const char* key, const std::string& fallback) {
    std::string name = theme.empty() ? desktopSetting(schema, key).value_or(fallback) : theme;
    return themeChain(dataDirs, kind, name, fallback);
}

std::optional<std::string> findWithExtension(const std::string& folder, const std::string& name,
                                             const std::vector<const char*>& extensions) {
    // The order of the extensions decides when several files exist; a folder bearing the name
    // doesn't count.
    for (const char* ext : extensions) {
        std::string path = joinPath(folder, name + "." + ext);
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) return path;
    }
    return std::nullopt;
}

}  // namespace vardle::linux_source
