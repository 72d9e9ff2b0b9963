/*
 * Path functions that work on the text alone, without asking the file system whether anything
 * exists; only folder creation goes through Files, using deleteLastPathComponent to find its way
 * up.
 */
#include "platform/files.h"

namespace vardle {

// With only "/a" present, "/a/b/c" makes "/a/b" first and then itself. "/" is its own parent, so
// the parent != path test ends the recursion there.
void createDirectoryWithParents(Files& files, const std::string& path) {
    std::string parent = deleteLastPathComponent(path);
    if (!parent.empty() && parent != path && !files.exists(parent))
        createDirectoryWithParents(files, parent);
    files.createDirectory(path);
}

std::string joinPath(std::string_view base, std::string_view component) {
    std::string out(base);
    while (!component.empty() && component.front() == '/') component.remove_prefix(1);
    if (component.empty()) return out;
    if (out.empty()) return std::string(component);
    if (out.back() != '/') out += '/';
    out += component;
    return out;
}

std::string deleteLastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return "";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    auto slash = path.rfind('/');
    // The size test keeps "/" as "/"; without it the text after the slash would be empty.
    if (slash == std::string_view::npos || path.size() == 1) return std::string(path);
    return std::string(path.substr(slash + 1));
}

bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace vardle
